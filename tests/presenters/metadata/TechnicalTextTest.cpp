// SPDX-License-Identifier: GPL-3.0-or-later
// The format line of the metadata panels over the resolutions files really carry.

#include "presenters/metadata/TechnicalText.h"

#include "foundation/strings/LocalizedString.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_metadata_TechnicalTextTest {

using Corvelane::Controller::Editor::formatAlbumTechInfo;
using Corvelane::Controller::Editor::formatTrackTechInfo;
using Corvelane::Util::localizedString;

// One row of the table below: the arguments of formatTrackTechInfo in their order, then the line
// expected from them. The labels are kept as marks so that the table holds whatever the localized
// strings say.
struct TrackCase {
    const char* behaviour;
    std::string prefix;
    std::int32_t sampleRate, bitDepth, channels, mqa;
    std::string expected;  // "{S}" stands for the stereo label, "{M}" mono, "{Q}" MQA, "{QS}" MQA Studio
};

// Puts the localized labels in place of the marks. The closing brace is part of each mark, so
// "{Q}" is not found inside "{QS}".
std::string expand(std::string text)
{
    const std::pair<std::string, std::string> labels[] = {
        {"{QS}", localizedString("MQAMqaStudio")},
        {"{Q}", localizedString("MQAMqa")},
        {"{S}", localizedString("TransportChannelsStereo")},
        {"{M}", localizedString("TransportChannelsMono")},
    };
    // Each mark is searched again from the start until none is left, so a label must not contain
    // its own mark or the inner loop would not end.
    for (const auto& [mark, label] : labels)
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), label);
    return text;
}

TEST(TechnicalText, TrackLines)
{
    const std::string longCodec(100, 'C');
    // One bit at 2,822,400 Hz or more is named as DSD with the rate divided by 44,100 and the
    // fraction dropped: 2822400 gives 64, 3072000 gives 69.66 and so DSD69. Other lines print kHz,
    // with one decimal unless the rate is a whole number of kHz.
    const std::vector<TrackCase> cases = {
        {"PCM 16/44.1 stereo", "FLAC", 44100, 16, 2, 0, "FLAC 16bit / 44.1kHz {S}"},
        {"PCM 24/96 mono", "FLAC", 96000, 24, 1, 0, "FLAC 24bit / 96kHz {M}"},
        {"float 32 at 352.8", "WAV", 352800, 32, 2, 0, "WAV 32bit / 352.8kHz {S}"},
        {"rounded to one decimal", "WAV", 11025, 8, 2, 0, "WAV 8bit / 11.0kHz {S}"},
        {"22.05 prints 22.1", "WAV", 22050, 16, 2, 0, "WAV 16bit / 22.1kHz {S}"},
        {"DSD64", "DSF", 2822400, 1, 2, 0, "DSF DSD64 {S}"},
        {"DSD128", "DSF", 5644800, 1, 2, 0, "DSF DSD128 {S}"},
        {"DSD256", "DSF", 11289600, 1, 2, 0, "DSF DSD256 {S}"},
        {"48k family DSD64 named against 44,100", "DSF", 3072000, 1, 2, 0, "DSF DSD69 {S}"},
        {"48k family DSD128", "DSF", 6144000, 1, 2, 0, "DSF DSD139 {S}"},
        {"48k family DSD256", "DSF", 12288000, 1, 2, 0, "DSF DSD278 {S}"},
        {"1 bit just below the DSD threshold is PCM", "DSF", 2822399, 1, 2, 0, "DSF 1bit / 2822.4kHz {S}"},
        {"24 bit at the DSD rate is PCM", "WAV", 2822400, 24, 2, 0, "WAV 24bit / 2822.4kHz {S}"},
        {"zero channels", "FLAC", 44100, 16, 0, 0, "FLAC 16bit / 44.1kHz 0 ch."},
        {"negative channels keep the sign", "FLAC", 44100, 16, -3, 0, "FLAC 16bit / 44.1kHz -3 ch."},
        {"six channels with MQA Studio", "FLAC", 48000, 24, 6, 2, "FLAC 24bit / 48kHz 6 ch. {QS}"},
        {"MQA after stereo", "FLAC", 44100, 24, 2, 1, "FLAC 24bit / 44.1kHz {S} {Q}"},
        {"unknown rate keeps only the MQA label", "FLAC", 0, 16, 2, 1, "FLAC {Q}"},
        {"unknown depth keeps only the prefix", "FLAC", 44100, 0, 2, 0, "FLAC"},
        {"an unknown MQA kind adds nothing", "FLAC", 44100, 16, 2, 7, "FLAC 16bit / 44.1kHz {S}"},
        {"a 100-character codec name is kept whole", longCodec, 44100, 16, 2, 0, longCodec + " 16bit / 44.1kHz {S}"},
        {"the largest values fit; the rate goes through single precision", "X", 2147483001, 2147483647, 2, 0,
         "X 2147483647bit / 2147483.0kHz {S}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTrackTechInfo(c.prefix, c.sampleRate, c.bitDepth, c.channels, c.mqa), expand(c.expected))
            << c.behaviour;
}

// An album line is the track line with an empty prefix, which leaves the space in front. The rate
// is unsigned here: 3,000,000,000 is above the signed 32-bit limit of 2,147,483,647, and divided
// by 44,100 it gives 68027.
TEST(TechnicalText, AlbumLinesStartWithASpaceAndMatchTheTrackRule)
{
    EXPECT_EQ(formatAlbumTechInfo(96000, 24, 2, 0), expand(" 24bit / 96kHz {S}"));
    EXPECT_EQ(formatAlbumTechInfo(5644800, 1, 2, 2), expand(" DSD128 {S} {QS}"));
    EXPECT_EQ(formatAlbumTechInfo(0, 0, 0, 1), expand(" {Q}"));
    // With nothing known the line is empty, without a lone space.
    EXPECT_EQ(formatAlbumTechInfo(0, 0, 0, 0), "");
    // Rates above what a signed field holds stay positive for an album.
    EXPECT_EQ(formatAlbumTechInfo(3000000000u, 1, 2, 0), expand(" DSD68027 {S}"));
    // The first two rates lie below the DSD threshold and the last two at or above it, so both
    // branches are compared at one bit. The cast loses nothing, as the rates are positive.
    for (std::int32_t rate : {44100, 88200, 2822400, 6144000})
        EXPECT_EQ(formatAlbumTechInfo(static_cast<std::uint32_t>(rate), 1, 2, 1), formatTrackTechInfo("", rate, 1, 2, 1));
}

}  // namespace TestFile_presenters_metadata_TechnicalTextTest
