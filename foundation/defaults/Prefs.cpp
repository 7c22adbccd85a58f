// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/defaults/Prefs.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/system/SystemInfo.h"

#include <algorithm>

namespace Corvelane::Settings::Prefs {

using Util::UserDefaults;

// The newer kind key wins whenever it is above 0, so a stored 2 returns 2 whatever the older flag
// says. With kind 0 and the flag set the result is 1; with neither it is 0.
int preferredAudioDeviceType()
{
    const auto type = UserDefaults::getInteger("PreferredAudioDeviceType");
    // The store holds 64 bits, so the value is clamped before the cast; a huge number becomes
    // INT32_MAX instead of wrapping to some other kind.
    if (type > 0) return static_cast<int>(std::min<std::int64_t>(type, INT32_MAX));
    if (UserDefaults::getInteger("PreferredAudioDeviceIsNetwork") != 0) return 1;
    // Only zero or a negative value gets this far, so just the lower bound needs clamping.
    return static_cast<int>(std::max<std::int64_t>(type, INT32_MIN));
}

void setPreferredAudioDeviceType(int kind)
{
    UserDefaults::setInteger("PreferredAudioDeviceType", kind);
    // The flag has to be cleared for other kinds: preferredAudioDeviceType() falls back to it when
    // the kind is 0, so a leftover 1 would turn a choice of 0 back into 1.
    UserDefaults::setInteger("PreferredAudioDeviceIsNetwork", kind == 1 ? 1 : 0);
}

std::uint64_t maxAudioBufferSizeFor(std::int64_t storedMiB, std::uint64_t physicalMemoryMiB)
{
    if (storedMiB >= 128) return static_cast<std::uint64_t>(storedMiB);
    // This test also keeps the unsigned subtraction below from wrapping on machines with less than
    // 3072 MiB. At exactly 3328 both branches give 128, so there is no jump; 8192 gives 2560.
    if (physicalMemoryMiB <= 3072 + 2 * 128) return 128;
    return (physicalMemoryMiB - 3072) / 2;
}

std::uint64_t maxAudioBufferSize()
{
    return maxAudioBufferSizeFor(UserDefaults::getInteger("MaxAudioBufferSize"), Util::physicalMemorySize());
}

int customUpsamplingTargets(int sourceRate)
{
    switch (sourceRate) {
    case 44100: case 48000: case 88200: case 96000:
    case 176400: case 192000: case 352800: case 384000:
        // A rate without a stored or registered value gives 0 here, not the rate itself.
        return static_cast<int>(UserDefaults::getInteger("CustomSrc" + std::to_string(sourceRate)));
    default:
        return sourceRate;
    }
}

double volumeMaxLevel() { return UserDefaults::getDouble("CVLVolumeMaxLevel"); }
bool useAudioUnits() { return UserDefaults::getInteger("AUUseAudioUnits") != 0; }
std::string effectsWindowPositions() { return UserDefaults::getString("EffectsWinPositions"); }
void setEffectsWindowPositions(const std::string& text) { UserDefaults::setString("EffectsWinPositions", text); }
int loopModeActive() { return static_cast<int>(UserDefaults::getInteger("LoopModeActive")); }
bool shuffleModeActive() { return UserDefaults::getInteger("ShuffleModeActive") != 0; }
void setDatabaseLocation(const std::string& path) { UserDefaults::setString("DatabaseV4Location", path); }
void setNewDatabaseLocation(const std::string& path) { UserDefaults::setString("NewDatabaseLocation", path); }

int remainingOnboardings()
{
    // The remaining count is only masked, not changed, so it shows again once the switch is back
    // on.
    if (UserDefaults::getInteger("ShowOnboarding") == 0) return 0;
    return static_cast<int>(UserDefaults::getInteger("RemainingOnboardings"));
}

bool iTunesIntegratedMode() { return UserDefaults::getInteger("iTunesIntegratedMode") != 0; }
bool iTunesDeactivateDefaultAudioDevice() { return UserDefaults::getInteger("iTunesDeactivateDefaultAudioDevice") != 0; }
bool iTunesDeactivateVolumeControl() { return UserDefaults::getInteger("CVLiTunesDeactivateVolumeControl") != 0; }
bool iTunesDeactivatePlayPosition() { return UserDefaults::getInteger("CVLiTunesDeactivatePlayPosition") != 0; }

}  // namespace Corvelane::Settings::Prefs
