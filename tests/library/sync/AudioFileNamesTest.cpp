// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/AudioFileNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvelane::Data {
namespace TestFile_library_sync_AudioFileNamesTest {

// What a folder scan takes for audio, by the last element's extension alone.
TEST(AudioFileNames, TakesTheFormatsByTheirExtension)
{
    struct Case {
        const char* path;
        bool audio;
        const char* why;
    };
    // The test creates none of these files, so the answers rest on the path's text. FLAC and Opus
    // match in any case, whereas cue, ape and wv match in lower case only. "/m/.flac" counts as
    // audio, although std::filesystem would give that name an empty extension.
    const std::vector<Case> cases{
        {"/m/a.flac", true, "a format the loaders read"},
        {"/m/a.FLAC", true, "in any case"},
        {"/m/a.Opus", true, "mixed case"},
        {"/m/a.aiff", true, "four letters"},
        {"/m/a.tar.ogg", true, "the last dot counts"},
        {"a.mp3", true, "a name without a folder"},
        {"/m/a.cue", true, "a cue sheet"},
        {"/m/a.CUE", false, "a cue sheet only as written"},
        {"/m/a.ape", true, "Monkey's Audio"},
        {"/m/a.APE", false, "Monkey's Audio only as written"},
        {"/m/a.wv", true, "WavPack"},
        {"/m/a.Wv", false, "WavPack only as written"},
        {"/m/.flac", true, "a hidden file's name is its extension"},
        {"/m/a.oggx", false, "a longer extension"},
        {"/m/a.flacc", false, "five letters"},
        {"/m/a.og", false, "a shorter one"},
        {"/m/a.", false, "an empty extension"},
        {"/m/flac", false, "no dot"},
        {"/m/a.flac/", false, "a trailing separator"},
        {"/m.flac/readme", false, "a dot in the folder only"},
        {"/m/a.jpg", false, "a picture"},
        {"/m/a.fl\xc3\xa1", false, "bytes beyond ASCII"},
        {"", false, "nothing"},
    };
    for (const auto& c : cases) {
        // The reason is attached to a failure below, and as EXPECT_EQ does not stop the loop, one
        // run reports every row that disagrees.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(isAudioFileCandidate(c.path), c.audio) << c.path;
    }
}

}  // namespace TestFile_library_sync_AudioFileNamesTest
}  // namespace Corvelane::Data
