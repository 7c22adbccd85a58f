// SPDX-License-Identifier: GPL-3.0-or-later
// Every source decodes bit-exact against the reference decoder of its format.

#include "tests/support/SourceTree.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/loaders/AudioFileApeLoader.h"
#include "audio/loaders/AudioFileReader.h"
#include "audio/loaders/AudioFileWavPackLoader.h"
#include "audio/loaders/FlacDecoderSource.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_DecoderTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Encodes a generated tone with the usual command-line tools, decodes it once with a reference
// decoder and once with the project's own source, and demands equal samples. Each row of Cases
// names the commands, the source class to build and the sample layout the reference writes. The
// test body fills in the paths, reads the source in odd-sized chunks to its end and brings the
// reference's integers to the 24-bit scale the sources deliver. Float output is compared unscaled.
// The APE case stands apart and decodes a fixture from the source tree instead of encoding one.
enum class Kind { Flac, WavPack, Ffmpeg, Ape };

// How the reference writes its samples, and how ours compare with them.
enum class Reference { Int16, Int24, Int32High, Float32 };

struct DecodeCase {
    // Becomes part of the gtest name, so it may hold only letters, digits and underscores and has
    // to be unique.
    const char* name;
    Kind kind;
    int rate;
    int channels;
    const char* soxFormat;   // source WAV/AIFF made by sox
    const char* encode;      // shell command: {in} -> {out}
    const char* outName;
    const char* reference;   // shell command: {out} -> {ref}
    // Selects both the read call, float or integer, and how the reference's samples are scaled
    // before the comparison.
    Reference refKind;
};

// Replaces every occurrence of the key. The search goes on behind the inserted value, so a value
// that contains the key itself can't cause an endless loop.
std::string substitute(std::string text, const std::string& key, const std::string& value)
{
    for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size()))
        text.replace(pos, key.size(), value);
    return text;
}

std::shared_ptr<Audio::AudioFileLoader> makeSource(Kind kind, const std::string& url, int channels)
{
    switch (kind) {
    case Kind::Flac:
        return std::make_shared<Audio::FlacDecoderSource>(url, channels, "", false);
    case Kind::WavPack:
        return std::make_shared<Audio::AudioFileWavPackLoader>(url, channels, "", false);
    case Kind::Ffmpeg:
        return std::make_shared<Audio::AudioFileReader>(url, channels, "");
    case Kind::Ape:
        return std::make_shared<Audio::AudioFileApeLoader>(url, channels, "");
    }
    // Each enumerator returns above; this is reached only with a value outside the enumeration.
    return nullptr;
}

// In the row with the large cover the picture is a temporary file of 300000 random bytes. The exit
// status of metaflac is saved before that file is removed, since the status of rm would otherwise
// hide a failed import.
const DecodeCase Cases[] = {
    {"flac16_44k", Kind::Flac, 44100, 2, "-b 16", "flac -s -f {in} -o {out}", "a.flac",
     "flac -s -d -f --force-raw-format --endian=little --sign=signed {out} -o {ref}", Reference::Int16},
    {"flac24_96k", Kind::Flac, 96000, 2, "-b 24", "flac -s -f {in} -o {out}", "a.flac",
     "flac -s -d -f --force-raw-format --endian=little --sign=signed {out} -o {ref}", Reference::Int24},
    {"flac24_384k_mono", Kind::Flac, 384000, 1, "-b 24", "flac -s -f {in} -o {out}", "a.flac",
     "flac -s -d -f --force-raw-format --endian=little --sign=signed {out} -o {ref}", Reference::Int24},
    {"flac16_48k_6ch", Kind::Flac, 48000, 6, "-b 16", "flac -s -f {in} -o {out}", "a.flac",
     "flac -s -d -f --force-raw-format --endian=little --sign=signed {out} -o {ref}", Reference::Int16},
    // A cover large enough that the decoder reads the file through a view without it.
    {"flac24_44k_large_cover", Kind::Flac, 44100, 2, "-b 24",
     "flac -s -f {in} -o {out} && jpg=$(mktemp --suffix=.jpg) && head -c 300000 /dev/urandom > \"$jpg\" && "
     "metaflac --import-picture-from=\"3|image/jpeg||320x320x24|$jpg\" {out}; status=$?; rm -f \"$jpg\"; exit $status",
     "a.flac", "flac -s -d -f --force-raw-format --endian=little --sign=signed {out} -o {ref}", Reference::Int24},
    {"ogg_flac24_88k", Kind::Flac, 88200, 2, "-b 24", "flac -s -f --ogg {in} -o {out}", "a.oga",
     "flac -s -d -f --ogg --force-raw-format --endian=little --sign=signed {out} -o {ref}", Reference::Int24},
    {"wavpack16", Kind::WavPack, 44100, 2, "-b 16", "wavpack -q -y {in} -o {out}", "a.wv", "wvunpack -q -y --raw {out} -o {ref}",
     Reference::Int16},
    {"wavpack24_3ch", Kind::WavPack, 48000, 3, "-b 24", "wavpack -q -y -h {in} -o {out}", "a.wv",
     "wvunpack -q -y --raw {out} -o {ref}", Reference::Int24},
    {"wavpack_float", Kind::WavPack, 44100, 2, "-b 32 -e floating-point", "wavpack -q -y {in} -o {out}", "a.wv",
     "wvunpack -q -y --raw {out} -o {ref}", Reference::Float32},
    {"wav24", Kind::Ffmpeg, 96000, 2, "-b 24", "cp {in} {out}", "a.wav", "ffmpeg -v error -y -i {out} -f s32le {ref}",
     Reference::Int32High},
    {"aiff16", Kind::Ffmpeg, 44100, 2, "-b 16", "sox {in} {out}", "a.aiff", "ffmpeg -v error -y -i {out} -f s32le {ref}",
     Reference::Int32High},
    {"alac24", Kind::Ffmpeg, 48000, 2, "-b 24", "ffmpeg -v error -y -i {in} -c:a alac {out}", "a.m4a",
     "ffmpeg -v error -y -i {out} -f s32le {ref}", Reference::Int32High},
    {"aac", Kind::Ffmpeg, 44100, 2, "-b 16", "ffmpeg -v error -y -i {in} -c:a aac -b:a 128k {out}", "a.m4a",
     "ffmpeg -v error -y -i {out} -f f32le {ref}", Reference::Float32},
    {"mp3", Kind::Ffmpeg, 44100, 2, "-b 16", "ffmpeg -v error -y -i {in} -c:a libmp3lame -b:a 192k {out}", "a.mp3",
     "ffmpeg -v error -y -i {out} -f f32le {ref}", Reference::Float32},
};

class DecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecoderTest, DecodesLikeTheReferenceDecoder)
{
    const DecodeCase& c = GetParam();
    TempDir dir;
    const std::string out = dir.file(c.outName);
    const std::string ref = dir.file("ref.raw");
    // The tone, its encoding and the reference decoder's reading of it made once for the build
    // folders, from the kept files: each test reads copies.
    const std::string in = cachedFixtureFile(soxToneRecipe(c.rate, c.channels, 1.3, c.soxFormat), ".wav");
    ASSERT_FALSE(in.empty());
    // Only {in} is filled in. {out} stays in the text, because the fixture helpers take the
    // command with that placeholder.
    const std::string encode = substitute(c.encode, "{in}", shellQuote(in));
    ASSERT_EQ(makeFixtureFile(out, encode), 0) << encode;
    // The extension is handed on because tools such as sox and ffmpeg choose the container by the
    // name of the output file.
    const std::string encoded = cachedFixtureFile(encode, std::filesystem::path(c.outName).extension().string());
    // The order matters: {out} first becomes the encoded file, and only then is {ref} renamed to
    // {out}, the helper's mark for its result. The other way round both would become the input
    // path.
    const std::string reference = substitute(substitute(c.reference, "{out}", shellQuote(encoded)), "{ref}", "{out}");
    ASSERT_EQ(makeFixtureFile(ref, reference), 0) << reference;

    auto source = makeSource(c.kind, fileUrl(out), c.channels);
    ASSERT_TRUE(source->open(fileUrl(out)));
    EXPECT_EQ(source->sampleRate, std::uint32_t(c.rate));
    EXPECT_EQ(source->channels, std::uint32_t(c.channels));

    const std::size_t chunk = 10007;  // not a multiple of any block size
    if (c.refKind == Reference::Float32) {
        const std::vector<float> expected = readRawFloats(ref);
        std::vector<float> got;
        // Chunk counts frames, the buffer holds samples: 10007 frames in stereo need 20014.
        std::vector<float> buffer(chunk * std::size_t(c.channels));
        std::int32_t status = 0;
        while (true) {
            const auto n = source->readInterleavedFloat(buffer.data(), chunk, status);
            ASSERT_GE(n, 0);
            got.insert(got.end(), buffer.begin(), buffer.begin() + n * c.channels);
            // A short read means the end. Were the length a multiple of the chunk, one more read
            // of 0 frames would end the loop.
            if (std::uint64_t(n) < chunk)
                break;
        }
        EXPECT_EQ(status, Audio::ReadStatusEnd);
        ASSERT_EQ(got.size(), expected.size());
        // Exact equality on purpose, with no tolerance, even for the lossy formats.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "sample " << i;
        return;
    }
    std::vector<std::int32_t> expected;
    switch (c.refKind) {
    case Reference::Int16:
        // 16-bit samples are raised to the 24-bit scale: 1 becomes 256 and -32768 becomes
        // -8388608.
        expected = readRawIntegers(ref, 2);
        for (auto& v : expected)
            v *= 256;
        break;
    case Reference::Int24:
        expected = readRawIntegers(ref, 3);
        break;
    default:
        // The reference holds the sample in the upper bits of a 32-bit word, so the low byte is
        // dropped: 0x12345600 becomes 0x123456. The shift keeps the sign.
        expected = readRawIntegers(ref, 4);
        for (auto& v : expected)
            v >>= 8;
        break;
    }
    std::vector<std::int32_t> got;
    std::vector<std::int32_t> buffer(chunk * std::size_t(c.channels));
    std::int32_t status = 0;
    while (true) {
        const auto n = source->readInterleavedInt32(buffer.data(), chunk, status);
        ASSERT_GE(n, 0);
        got.insert(got.end(), buffer.begin(), buffer.begin() + n * c.channels);
        if (std::uint64_t(n) < chunk)
            break;
    }
    // Checked first so that a wrong length is reported as two numbers.
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got, expected);
    // Frames, not samples: 1.3 s at 44100 Hz are 57330 frames, which is 114660 stereo samples.
    EXPECT_EQ(source->totalFrames, std::int64_t(expected.size() / std::size_t(c.channels)));
}

INSTANTIATE_TEST_SUITE_P(Formats, DecoderTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApeDecoderTest, CommittedFixtureMatchesFfmpeg)
{
    TempDir dir;
    const std::string ape = Corvelane::Testing::sourceDir() + "/tests/fixtures/audio/tone-44100-16-stereo.ape";
    const std::string ref = dir.file("ref.raw");
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(ape) + " -f s16le " + shellQuote(ref)), 0);
    std::vector<std::int32_t> expected = readRawIntegers(ref, 2);
    Audio::AudioFileApeLoader source(fileUrl(ape), 2, "");
    ASSERT_TRUE(source.open(fileUrl(ape)));
    EXPECT_EQ(source.formatName(), "APE");
    // The sample count covers both channels, so each plane has twice the room the frames need.
    std::vector<double> left(expected.size()), right(expected.size());
    double* planes[] = {left.data(), right.data()};
    std::int32_t status = 0;
    // Asks for twice the frames the file has, so this one call must deliver the whole file and
    // stop at its end.
    const auto n = source.readPlanar(planes, expected.size(), status);
    ASSERT_EQ(std::size_t(n) * 2, expected.size());
    for (std::size_t f = 0; f < std::size_t(n); ++f) {
        // The reference is interleaved while the source fills one plane per channel. 16384 must
        // read as exactly 0.5, as division by a power of two loses nothing in a double.
        ASSERT_EQ(left[f], expected[2 * f] / 32768.0) << f;
        ASSERT_EQ(right[f], expected[2 * f + 1] / 32768.0) << f;
    }
}

}  // namespace

}  // namespace TestFile_audio_DecoderTest
