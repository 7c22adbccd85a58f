// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine-level preferences with a fixed key, a fixed type and, where one exists, the
// small rule that derives a value from what is stored. Every call goes to the user-defaults
// store; nothing is cached. The paired remote devices are not here: they are a secret, kept
// by the remote server's paired-device table in the credential store.

#include <cstdint>
#include <string>

namespace Corvelane::Settings::Prefs {

// The kind of the preferred output: 0 this computer's device, 1 a network renderer, 2 a
// Chromecast device. A stored kind above 0 as it is; else 1 when the older network flag is
// set; else the stored value (0 when none). Any thread.
int preferredAudioDeviceType();
// Stores the kind and the older flag with it (1 only for a renderer). Any thread.
void setPreferredAudioDeviceType(int kind);

// Slot buffer memory in MiB: the stored size when it is at least 128, else half of the
// memory beyond 3 GiB, never below 128. Any thread.
std::uint64_t maxAudioBufferSize();
// The same rule over given values. A negative stored size counts as unset: read unsigned it
// would ask for exabytes.
std::uint64_t maxAudioBufferSizeFor(std::int64_t storedMiB, std::uint64_t physicalMemoryMiB);

// For 44100·2^k and 48000·2^k (k 0..3) the stored "CustomSrc<rate>", else the rate itself,
// read from nothing. Any thread.
int customUpsamplingTargets(int sourceRate);
double volumeMaxLevel();
bool useAudioUnits();
// The effect editor windows' frames, a JSON text moved as it is. Any thread.
std::string effectsWindowPositions();
void setEffectsWindowPositions(const std::string& text);
int loopModeActive();
bool shuffleModeActive();
void setDatabaseLocation(const std::string& path);
void setNewDatabaseLocation(const std::string& path);
// 0 while onboarding is switched off, else the steps still to show. Any thread.
int remainingOnboardings();
bool iTunesIntegratedMode();
bool iTunesDeactivateDefaultAudioDevice();
bool iTunesDeactivateVolumeControl();
bool iTunesDeactivatePlayPosition();

}  // namespace Corvelane::Settings::Prefs
