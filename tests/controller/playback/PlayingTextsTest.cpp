// SPDX-License-Identifier: GPL-3.0-or-later
// The texts that describe what plays: rates, the device input, the signal path of the
// technical display, lossy file types and the transport's time texts.

#include "controller/playback/PlayingTexts.h"
#include "foundation/strings/LocalizedString.h"

#include <gtest/gtest.h>

namespace TestFile_controller_playback_PlayingTextsTest {

using namespace Corvelane::Controller;

// Checks functions that turn rates, formats and frame counts into display strings, by exact
// comparison, line breaks included. Each test is a table of named rows and one loop; the loops use
// EXPECT, so a wrong row prints its behaviour and the later rows still run. The first table
// already holds the finished strings, while the other two hold inputs and call the function in the
// loop. The signal paths are built by copying one another, so a field changed in one also changes
// the copies taken after it.
TEST(PlayingTexts, RatesFileTypesAndTimes)
{
    struct Case {
        const char* behaviour;
        // Filled by the call in the row itself, while the table is built, so functions with
        // different parameters share one table.
        std::string text;
        std::string expected;
    };
    // Positions and lengths are frames, hence the products: 3725 * 44100 frames at 44100 Hz are
    // 3725 s, 62 * 60 + 5, read as 62:05. With 200 s in all and 75 s plus 10 frames played, 124
    // whole seconds are left, so -02:04; the started second is dropped. A position past the end
    // must give -00:00, where a plain unsigned subtraction would wrap. A reading with a minus is
    // added to the position: 65 s + 195 s = 260 s, 04:20. DSD names are the bit rate over 44100:
    // 2822400 / 44100 = 64.
    const std::vector<Case> cases{
        {"a multiple of 1000 Hz is whole", kiloHertzText(96000), "96"},
        {"88200 Hz has one decimal", kiloHertzText(88200), "88.2"},
        {"44100 Hz", kiloHertzText(44100), "44.1"},
        {"352800 Hz", kiloHertzText(352800), "352.8"},
        {"DSD64 from its bit rate", dsdRateText(2822400), "DSD64"},
        {"DSD128", dsdRateText(5644800), "DSD128"},
        {"an AAC file carries its bit rate", fileTypeText("AAC", 256), "AAC 256 kbps"},
        {"any AAC variant too", fileTypeText("AAC LC", 128), "AAC LC 128 kbps"},
        {"MP3", fileTypeText("MP3", 320), "MP3 320 kbps"},
        {"ALAC alone", fileTypeText("ALAC", 1411), "ALAC"},
        {"an MP3 look-alike is not MP3", fileTypeText("MP3 Pro", 64), "MP3 Pro"},
        {"elapsed minutes are not wrapped at the hour", elapsedTimeText(3725ull * 44100, 44100), "62:05"},
        {"elapsed at the start", elapsedTimeText(0, 96000), "00:00"},
        {"elapsed with no rate", elapsedTimeText(1000, 0), "--:--"},
        {"remaining counts down in whole seconds", remainingTimeText(200ull * 44100, 75ull * 44100 + 10, 44100), "-02:04"},
        {"remaining past the end is zero", remainingTimeText(10ull * 44100, 20ull * 44100, 44100), "-00:00"},
        {"remaining with no rate", remainingTimeText(10, 0, 0), "--:--"},
        {"the position reads against the length", positionReadingText("01:05", "04:20"), "01:05 of 04:20"},
        {"a remaining time adds up to the length", positionReadingText("01:05", "-03:15"), "01:05 of 04:20"},
        {"minutes past the hour", positionReadingText("62:05", "-00:55"), "62:05 of 63:00"},
        {"hours, minutes and seconds", positionReadingText("1:02:05", "2:00:00"), "62:05 of 120:00"},
        {"no length yet: the position alone", positionReadingText("00:10", "--:--"), "00:10"},
        {"nothing playing reads nothing", positionReadingText("", ""), ""},
        {"no rate reads nothing", positionReadingText("--:--", "--:--"), ""},
        {"the position in words", positionReadingWords("06:33", "08:08"), "6 minutes 33 seconds of 8 minutes 8 seconds"},
        {"one of each, and whole minutes", positionReadingWords("01:01", "-01:59"), "1 minute 1 second of 3 minutes"},
        {"under a minute in seconds alone", positionReadingWords("00:00", "00:59"), "0 seconds of 59 seconds"},
        {"past the hour in minutes", positionReadingWords("1:02:05", "2:00:00"), "62 minutes 5 seconds of 120 minutes"},
        {"no length yet: the words of the position alone", positionReadingWords("00:10", "--:--"), "10 seconds"},
        {"nothing playing says nothing", positionReadingWords("--:--", "--:--"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.behaviour;
}

TEST(PlayingTexts, DeviceInput)
{
    struct Case {
        const char* behaviour;
        // The signal text takes its rate from outputRate and the input text from deviceRate; the
        // first row sets them apart, 88200 against 96000, so a swap shows.
        std::uint32_t outputRate, deviceRate;
        // In the rows, streamFormat 0 reads as PCM, 1 as DSD and 3 as MQA, and 7 leaves the kind
        // empty; an mqaStatus of 1 turns format 0 into MQA.
        int bits, streamFormat, mqaStatus;
        std::string signal, input;
    };
    // An unknown kind keeps its line break, so the numbers stay on the second line. In the DoP row
    // each PCM frame carries 16 DSD bits: 176400 * 16 = 2822400, which is DSD64, so both texts
    // name the same rate although the two numbers differ.
    const std::vector<Case> cases{
        {"PCM shows the output rate, the input the device's", 88200, 96000, 24, 0, 0, "PCM\n24 / 88.2", "PCM\n24 / 96"},
        {"an MQA device status wins over PCM", 44100, 44100, 24, 0, 1, "MQA\n24 / 44.1", "MQA\n24 / 44.1"},
        {"MQA stream formats", 96000, 96000, 24, 3, 0, "MQA\n24 / 96", "MQA\n24 / 96"},
        {"an unknown format has no kind", 44100, 44100, 16, 7, 0, "\n16 / 44.1", "\n16 / 44.1"},
        {"DSD over PCM", 176400, 2822400, 24, 1, 0, "DSD64\n(DoP)", "DSD64"},
        {"native DSD", 5644800, 5644800, 1, 1, 0, "DSD128", "DSD128"},
    };
    for (const auto& c : cases) {
        const auto texts = deviceInputTexts(c.outputRate, c.deviceRate, c.bits, c.streamFormat, c.mqaStatus);
        EXPECT_EQ(texts.signal, c.signal) << c.behaviour;
        EXPECT_EQ(texts.input, c.input) << c.behaviour;
    }
}

TEST(PlayingTexts, SignalPath)
{
    SignalPath flac;
    flac.hasTrack = true;
    flac.fileType = "FLAC";
    flac.sourceBits = 16;
    flac.sourceRate = 44100;
    flac.decodedRate = 44100;
    flac.decodedFloat = true;
    // Float stages read as 64 bits in the expected texts; these 24 bits appear only in the last
    // one, volumeControl.
    flac.processingBits = 24;
    flac.upsampledRate = 176400;
    flac.finalRate = 176400;
    flac.processingFloat = true;
    // The copies below inherit this, which is why the integer and MQA rows still expect software
    // volume active while their float steps are off.
    flac.softwareVolumeCapable = true;

    // Copied after flac is complete: file type, source format and volume capability carry over,
    // and only the float flags, the processing bits and the later rates are set anew.
    SignalPath integer = flac;
    integer.decodedFloat = false;
    integer.processingFloat = false;
    integer.processingBits = 16;
    integer.upsampledRate = 44100;
    integer.finalRate = 44100;

    // DSD128 sent as DoP: 352800 frames a second carry 5644800 bits per channel.
    SignalPath dop;
    dop.hasTrack = true;
    // The one path that sets outputKind, and the one whose stages read as DoP.
    dop.outputKind = 1;
    dop.fileType = "DSF";
    dop.sourceBits = 1;
    dop.sourceRate = 5644800;
    dop.decodedRate = 352800;
    dop.upsampledRate = 352800;
    // Counted in bits like sourceRate, while the two rates above count frames.
    dop.finalRate = 5644800;

    SignalPath mqa = integer;
    mqa.sourceMqaKind = 2;
    mqa.sourceRate = 88200;
    mqa.decodedRate = 88200;
    // finalRate stays at the 44100 copied from integer, yet the row expects 88.2 in every stage:
    // on this path the last text does not come from finalRate.
    mqa.upsampledRate = 88200;

    SignalPathSettings everythingOn{true, 3, true, 2};
    struct Case {
        const char* behaviour;
        SignalPath path;
        SignalPathSettings settings;
        // Rows fill this by position: five texts, then four flags for processing, upsampling,
        // volume levelling and software volume. Reordering the flags in SignalPathTexts would
        // shift their meaning here without a compile error.
        SignalPathTexts expected;
    };
    // flac appears with the settings on and off and expects the same five texts both times: the
    // texts follow the path, and the settings move only the flags. The text without a track is
    // looked up, so the row does not depend on the language.
    const std::vector<Case> cases{
        {"FLAC decoded in float and converted to 176.4 kHz", flac, everythingOn,
         {"FLAC\n16 / 44.1\n> PCM\n64 / 44.1", "PCM\n64 / 44.1", "PCM\n64 / 176.4", "PCM\n64 / 176.4",
          "PCM\n24 / 176.4", true, true, true, true}},
        {"an integer path shows no float step active whatever the settings", integer, everythingOn,
         {"FLAC\n16 / 44.1\n> PCM\n16 / 44.1", "PCM\n16 / 44.1", "PCM\n16 / 44.1", "PCM\n16 / 44.1",
          "PCM\n16 / 44.1", false, false, false, true}},
        {"settings off", flac, SignalPathSettings{false, 0, false, 1},
         {"FLAC\n16 / 44.1\n> PCM\n64 / 44.1", "PCM\n64 / 44.1", "PCM\n64 / 176.4", "PCM\n64 / 176.4",
          "PCM\n24 / 176.4", false, false, false, false}},
        {"DSD128 played as DoP", dop, everythingOn,
         {"DSF\nDSD128\n> DSD128\n(DoP)", "DSD128\n(DoP)", "DSD128\n(DoP)", "DSD128\n(DoP)", "DSD128\n(DoP)", false,
          false, false, false}},
        {"an MQA source is named", mqa, everythingOn,
         {"FLAC MQA\n16 / 88.2\n> PCM\n16 / 88.2", "PCM\n16 / 88.2", "PCM\n16 / 88.2", "PCM\n16 / 88.2",
          "PCM\n16 / 88.2", false, false, false, true}},
        {"no track", SignalPath{}, everythingOn,
         {Corvelane::Util::localizedString("SettingsNoTrackPlaying"), "-- / --", "-- / --", "-- / --", "-- / --",
          false, false, false, false}},
    };
    for (const auto& c : cases) {
        // Nine checks share one row, so its name is attached to the scope rather than to each
        // check.
        SCOPED_TRACE(c.behaviour);
        const auto texts = signalPathTexts(c.path, c.settings);
        EXPECT_EQ(texts.loading, c.expected.loading);
        EXPECT_EQ(texts.processing, c.expected.processing);
        EXPECT_EQ(texts.upsampling, c.expected.upsampling);
        EXPECT_EQ(texts.volumeLevelling, c.expected.volumeLevelling);
        EXPECT_EQ(texts.volumeControl, c.expected.volumeControl);
        EXPECT_EQ(texts.processingActive, c.expected.processingActive);
        EXPECT_EQ(texts.upsamplingActive, c.expected.upsamplingActive);
        EXPECT_EQ(texts.volumeLevellingActive, c.expected.volumeLevellingActive);
        EXPECT_EQ(texts.softwareVolumeActive, c.expected.softwareVolumeActive);
    }
}

}  // namespace TestFile_controller_playback_PlayingTextsTest
