// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/stream/StreamChecks.h"

#include <algorithm>

#include "tests/support/AudioFixtures.h"

namespace Corvelane::Testing {

// Opens a stream, reads it to its end and compares the result with what the ffmpeg program makes
// of the same input. openNetworkSource() gives a source or null, readAllFloats() drains it from
// where it stands, and ffmpegDecode() supplies the samples that sameSamples() expects. The two
// comparisons report sizes and the first difference, so a failing test prints one short line.
std::shared_ptr<Audio::AudioFileLoader> openNetworkSource(const std::string& url, const std::string& mimeType)
{
    auto source = Audio::AudioFileLoader::create(url, 8, Audio::AudioDeviceDescription::makeOffline(), mimeType, "");
    if (source)
        source->processChannels = source->channels;
    return source;
}

std::vector<float> readAllFloats(Audio::AudioFileLoader& source, std::int32_t& status)
{
    const std::size_t chunk = 3001;  // no multiple of any packet size
    // A source that reports 0 channels counts as one, so the buffer is never empty.
    const std::size_t width = std::max(source.channels, 1u);
    std::vector<float> got, buffer(chunk * width);
    status = 0;
    for (;;) {
        const std::int64_t n = source.readInterleavedFloat(buffer.data(), chunk, status);
        if (n <= 0)
            break;
        // Reads count frames, not floats: 1152 stereo frames append 2304 floats. Appending before
        // the status check keeps samples that arrive together with a nonzero status.
        got.insert(got.end(), buffer.begin(), buffer.begin() + n * std::int64_t(width));
        if (status != 0)
            break;
    }
    return got;
}

std::vector<float> ffmpegDecode(TempDir& dir, const std::string& input, const std::string& options)
{
    const std::string raw = dir.file("peer.f32");
    // The output name is fixed, so a second decode in the same folder overwrites the first.
    if (runCommand("ffmpeg -v error -y " + options + " -i " + shellQuote(input) + " -f f32le " + shellQuote(raw)) != 0)
        return {};
    return readRawFloats(raw);
}

::testing::AssertionResult sameSamples(const std::vector<float>& got, const std::vector<float>& expected)
{
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << got.size() << " samples against " << expected.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i])
            return ::testing::AssertionFailure() << "sample " << i << ": " << got[i] << " against " << expected[i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    // If one string begins the other, this stops at the shorter length: "abc" against "abcd" gives
    // 3.
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes against " << expected.size()
                                         << ", first difference at " << at;
}

}  // namespace Corvelane::Testing
