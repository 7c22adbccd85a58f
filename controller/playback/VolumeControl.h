// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the player reads the output's volume controls: the kinds an engine stores a level for,
// the scopes a request names, and the maximum level every relative volume is a fraction of.
// The operations themselves are the playback controller's (setVolume, volumeUp, ...).

#include <cstdint>

namespace Corvelane::Controller {

// What an engine stores a level for (bits of its volume-control set).
enum VolumeKind : int { volumeKindDeviceMaster = 1, volumeKindDeviceVirtualMaster = 2, volumeKindSoftware = 4 };
// What a request names: the control in use, the device's, or the software one.
enum VolumeControlScope : int { volumeScopeMain = 0, volumeScopeDevice = 1, volumeScopeSoftware = 2 };

// The kind of the control in use, from the set for the main scope: the device's master,
// else its virtual master, else the software gain (also for an empty set).
int mainVolumeKind(std::uint32_t controls);
// The device's kind from the set for the device scope; 0 when the device has no control.
int deviceVolumeKind(std::uint32_t controls);
// "CVLVolumeMaxLevel" as a fraction; a value that is not a percentage above 0 counts as 100.
double maxVolumeFraction();
// The value stored under "VolumeControlSWValue": the output's volume as a fraction of the
// maximum level (percent), at most 1; 0 without a maximum level.
double softwareVolumeToStore(double maxLevelPercent, double outputVolume);

}  // namespace Corvelane::Controller
