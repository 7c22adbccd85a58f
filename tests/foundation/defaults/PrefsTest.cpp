// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/defaults/Prefs.h"
#include "foundation/defaults/UserDefaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace TestFile_foundation_defaults_PrefsTest {

using namespace Corvelane;
using Util::UserDefaults;

namespace {

// Checks the typed accessors of Settings::Prefs against the raw keys beneath them. Tests store
// values through UserDefaults and read them through Prefs, or set through Prefs and read the raw
// key, so both key names and fallback rules are pinned. The fixture builds its temporary home
// first and then registers the defaults in SetUp, before the test body stores or reads a setting.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override { Util::registerUserDefaults(); }
    Testing::TempHome home;
};

}  // namespace

TEST_F(PrefsTest, PreferredDeviceKindFallsBackToTheOlderNetworkFlag)
{
    // An empty optional means the key is left unstored, which is not the same case as a stored 0.
    struct Case {
        const char* what;
        std::optional<std::int64_t> type;
        std::optional<std::int64_t> network;
        int expected;
    };
    // A kind other than zero wins, even a negative one. Kind 0 counts as no choice, so the flag
    // decides: type 0 with flag 1 gives 1.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, 0},
        {"only the older flag", std::nullopt, 1, 1},
        {"a Chromecast kind wins over the flag", 2, 1, 2},
        {"a renderer kind", 1, 0, 1},
        {"zero with the flag", 0, 1, 1},
        {"a negative kind without the flag", -3, 0, -3},
    };
    for (const auto& c : cases) {
        // The rows share one store, so both keys are cleared first. Otherwise a row with an empty
        // optional would read what an earlier row stored.
        UserDefaults::removeValue("PreferredAudioDeviceType");
        UserDefaults::removeValue("PreferredAudioDeviceIsNetwork");
        if (c.type) UserDefaults::setInteger("PreferredAudioDeviceType", *c.type);
        if (c.network) UserDefaults::setInteger("PreferredAudioDeviceIsNetwork", *c.network);
        EXPECT_EQ(Settings::Prefs::preferredAudioDeviceType(), c.expected) << c.what;
    }
}

TEST_F(PrefsTest, SettingTheDeviceKindKeepsTheOlderFlagInStep)
{
    // Kind 2 comes after 1 so that the flag has to go back from 1 to 0. A flag left at 1 would
    // make the final kind 0 read back as 1.
    for (const int kind : {1, 2, 0}) {
        Settings::Prefs::setPreferredAudioDeviceType(kind);
        EXPECT_EQ(UserDefaults::getInteger("PreferredAudioDeviceType"), kind);
        EXPECT_EQ(UserDefaults::getInteger("PreferredAudioDeviceIsNetwork"), kind == 1 ? 1 : 0) << kind;
        EXPECT_EQ(Settings::Prefs::preferredAudioDeviceType(), kind);
    }
}

TEST_F(PrefsTest, BufferSizeIsTheStoredSizeOrDerivedFromMemory)
{
    struct Case {
        std::int64_t stored;
        std::uint64_t memoryMiB;
        std::uint64_t expected;
    };
    // The derived sizes fit half the memory less 1536 MiB, with a floor of 128: 8192 gives 4096 -
    // 1536 = 2560, and 3330 gives 129. A stored size under 128 counts as unset, so 100 yields
    // 2560, while 5000 is taken even with 2048 MiB of memory.
    const Case cases[] = {
        {0, 8192, 2560},  {0, 16384, 6656}, {0, 4096, 512}, {0, 2048, 128}, {0, 3328, 128},
        {0, 3330, 129},   {0, 0, 128},      {100, 8192, 2560}, {128, 8192, 128}, {5000, 2048, 5000},
        // Read unsigned, a negative size would be an exabyte buffer: it counts as unset.
        {-1, 8192, 2560},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Settings::Prefs::maxAudioBufferSizeFor(c.stored, c.memoryMiB), c.expected)
            << c.stored << " MiB stored, " << c.memoryMiB << " MiB of memory";

    // A stored 300 is above the floor, so the result does not depend on the memory of the machine
    // running the test.
    UserDefaults::setInteger("MaxAudioBufferSize", 300);
    EXPECT_EQ(Settings::Prefs::maxAudioBufferSize(), 300u);
}

TEST_F(PrefsTest, UpsamplingTargetsAreReadOnlyForTheEightRates)
{
    EXPECT_EQ(Settings::Prefs::customUpsamplingTargets(22050), 22050);
    EXPECT_EQ(Settings::Prefs::customUpsamplingTargets(44100), 44100);
    UserDefaults::setInteger("CustomSrc44100", 176400);
    // A value under this key must have no effect: 22050 is still answered with itself below.
    UserDefaults::setInteger("CustomSrc22050", 88200);
    EXPECT_EQ(Settings::Prefs::customUpsamplingTargets(44100), 176400);
    EXPECT_EQ(Settings::Prefs::customUpsamplingTargets(22050), 22050);
    EXPECT_EQ(Settings::Prefs::customUpsamplingTargets(384000), 384000);
}

TEST_F(PrefsTest, OnboardingStepsAreNoneWhileOnboardingIsOff)
{
    EXPECT_EQ(Settings::Prefs::remainingOnboardings(), 2);
    UserDefaults::setInteger("RemainingOnboardings", 5);
    EXPECT_EQ(Settings::Prefs::remainingOnboardings(), 5);
    // The switch overrides the count: 0 is expected although 5 was stored just before.
    UserDefaults::setInteger("ShowOnboarding", 0);
    EXPECT_EQ(Settings::Prefs::remainingOnboardings(), 0);
}

TEST_F(PrefsTest, RegisteredDefaultsShowThroughTheAccessors)
{
    // Nothing has been stored yet in this test, so these reads must come before the setters below.
    EXPECT_DOUBLE_EQ(Settings::Prefs::volumeMaxLevel(), 100.0);
    EXPECT_FALSE(Settings::Prefs::useAudioUnits());
    EXPECT_EQ(Settings::Prefs::loopModeActive(), 0);
    EXPECT_FALSE(Settings::Prefs::shuffleModeActive());
    EXPECT_FALSE(Settings::Prefs::iTunesIntegratedMode());
    EXPECT_TRUE(Settings::Prefs::iTunesDeactivateDefaultAudioDevice());
    EXPECT_FALSE(Settings::Prefs::iTunesDeactivateVolumeControl());
    EXPECT_FALSE(Settings::Prefs::iTunesDeactivatePlayPosition());
    EXPECT_EQ(Settings::Prefs::effectsWindowPositions(), "");

    Settings::Prefs::setEffectsWindowPositions("[{},{},{},{}]");
    Settings::Prefs::setDatabaseLocation("/tmp/a b/library.db");
    Settings::Prefs::setNewDatabaseLocation("/tmp/new.db");
    // Reading by raw key pins the names under which the setters store. A renamed key would no
    // longer find values saved earlier.
    EXPECT_EQ(UserDefaults::getString("EffectsWinPositions"), "[{},{},{},{}]");
    EXPECT_EQ(UserDefaults::getString("DatabaseV4Location"), "/tmp/a b/library.db");
    EXPECT_EQ(UserDefaults::getString("NewDatabaseLocation"), "/tmp/new.db");
}

}  // namespace TestFile_foundation_defaults_PrefsTest
