// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few live queries and writes a device record makes on its device: the current I/O
// buffer size for the diagnostics, full level for the models that bypass volume, and the
// data sources of network-attached devices. The device layer that built the record gives
// one; records without one skip those calls.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Audio {

class DeviceControl {
public:
    virtual ~DeviceControl() = default;
    // Main thread for all.
    virtual std::uint32_t currentBufferFrames() { return 0; }
    virtual void setOutputVolumeScalar(float) {}
    virtual void setVirtualMasterVolume(float) {}
    virtual void setMute(bool) {}
    // Empty when the query fails (the source is then left out of the diagnostics).
    virtual std::optional<std::string> dataSourceName(std::uint32_t) { return std::nullopt; }
    virtual std::vector<std::uint32_t> selectedDataSources() { return {}; }
};

}  // namespace Corvelane::Audio
