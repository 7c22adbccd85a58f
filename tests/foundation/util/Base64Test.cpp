// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/util/Base64.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace TestFile_foundation_util_Base64Test {

using Corvelane::Audio::base64Decode;
using Corvelane::Audio::base64DecodeStrict;
using Corvelane::Audio::base64Encode;

namespace {

// Both fields are std::string because bytes may hold zeros; such a row gives its length
// explicitly, or the literal would end at the first zero.
struct EncodeCase {
    std::string bytes;
    std::string text;
};

// The RFC 4648 test vectors, plus bytes that use the last alphabet characters.
const std::vector<EncodeCase> kEncodeCases{
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xFB\xFF\xBF", 3), "+/+/"},
    {std::string("\0\0\0", 3), "AAAA"},
};

// The seed fixes the sequence, and the standard fixes what mt19937 yields for it, so a failure
// repeats with the same bytes on the next run.
std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(gen() & 0xFF);
    return bytes;
}

// Every line gets the break, the last and shorter one too, so the result ends in a line break.
// Empty text stays empty.
std::string wrapAt76(const std::string& text, const std::string& lineBreak)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 76) {
        out += text.substr(i, 76);
        out += lineBreak;
    }
    return out;
}

}  // namespace

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    // The row FB FF BF splits into the six-bit values 62, 63, 62, 63, which are + and / in turn,
    // the two characters that the URL-safe alphabet replaces.
    for (const auto& c : kEncodeCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Encode(c.bytes), c.text);
        EXPECT_EQ(base64Decode(c.text), c.bytes);
        EXPECT_EQ(base64DecodeStrict(c.text), c.bytes);
    }
}

TEST(Base64, LenientDecodingStopsQuietly)
{
    const std::string foobar = "foobar";
    struct Case {
        const char* name;
        std::string text;
        std::string bytes;
    };
    // Leftover characters give as many whole bytes as their bits fill: "Yg" carries 12 bits and
    // yields b, a lone "Y" carries 6 and yields nothing. Line breaks are skipped only once reading
    // has begun, so a leading one leaves the result empty. The row with a zero byte passes its
    // length, 9, to keep what follows the zero.
    const std::vector<Case> cases{
        {"padding left out", "Zm9vYg", "foob"},
        {"one leftover character gives nothing", "Zm9vY", "foo"},
        {"starts with a line feed", "\nZm9v", ""},
        {"line breaks between characters are skipped", "Zm\r\n9v\nYmFy", foobar},
        {"space ends the reading", "Zm9v YmFy", "foo"},
        {"tab ends the reading", "Zm9v\tYmFy", "foo"},
        {"stops at = even when more follows", "Zm8=Zm9v", "fo"},
        {"URL-safe minus ends it", "Zm9v-_", "foo"},
        {"URL-safe underscore ends it", "Zm9v_", "foo"},
        {"byte 0x80 and above ends it", "Zm9v\xC3\xA9YmFy", "foo"},
        {"zero byte ends it", std::string("Zm9v\0YmFy", 9), "foo"},
        {"only garbage", "!!!!", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lenient decoder reports no error; a caller sees bad input only as a result shorter
        // than expected.
        EXPECT_EQ(base64Decode(c.text), c.bytes);
    }
}

TEST(Base64, StrictDecodingRejectsWhatIsNotWhole)
{
    struct Case {
        const char* name;
        std::string text;
        bool valid;
        std::string bytes;
    };
    // Padding may be missing altogether, but if present it must be exact: "Zm8" needs one = and
    // "Zm9vYg" two. In "Zh==" h is 33, binary 100001; its first two bits complete the byte f and
    // the other four, 0001, belong to no byte and must be zero. The rows that are not valid leave
    // bytes empty, as it is not looked at.
    const std::vector<Case> cases{
        {"padded", "Zm9vYg==", true, "foob"},
        {"padding left out", "Zm9vYg", true, "foob"},
        {"wrapped lines", "Zm9v\r\nYmFy\r\n", true, "foobar"},
        {"one leftover character", "Zm9vY", false, ""},
        {"too much padding", "Zm8==", false, ""},
        {"too little padding", "Zm9vYg=", false, ""},
        {"data after padding", "Zm8=Zm9v", false, ""},
        {"space", "Zm9v YmFy", false, ""},
        {"URL-safe alphabet", "Zm9v-_8=", false, ""},
        {"UTF-8 byte", "Zm9v\xC3\xA9", false, ""},
        {"zero byte", std::string("Zm9v\0", 5), false, ""},
        {"non-zero bits after the last byte", "Zh==", false, ""},
        {"only padding", "====", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.valid) {
            EXPECT_EQ(base64DecodeStrict(c.text), c.bytes);
        } else {
            // Written out instead of EXPECT_THROW so that the message can be compared too. An
            // exception of another type is not caught here, and GoogleTest reports it as a failure
            // of the test.
            try {
                base64DecodeStrict(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid Base64 text");
            }
        }
    }
}

TEST(Base64, RoundTripsEveryLengthAndWrappedText)
{
    // Lengths 0 to 69 pass through each remainder of three many times, and so through no, one and
    // two padding characters.
    for (std::size_t size = 0; size < 70; ++size) {
        const auto bytes = randomBytes(size, static_cast<unsigned>(size));
        const auto text = base64Encode(bytes.data(), bytes.size());
        // Integer division rounds up to whole groups: 4 bytes give (4 + 2) / 3 = 2 groups, 8
        // characters, and 0 bytes give 0.
        ASSERT_EQ(text.size(), (size + 2) / 3 * 4);
        ASSERT_EQ(base64Decode(text), bytes) << size;
        ASSERT_EQ(base64DecodeStrict(text), bytes) << size;
    }
    // 5000 bytes encode to 6668 characters: 87 full lines of 76 and a last one of 56.
    const auto big = randomBytes(5000, 7);
    const auto text = base64Encode(big);
    for (const std::string lineBreak : {"\n", "\r\n"}) {
        EXPECT_EQ(base64Decode(wrapAt76(text, lineBreak)), big);
        EXPECT_EQ(base64DecodeStrict(wrapAt76(text, lineBreak)), big);
    }
}

// coreutils' base64 is the reference encoder and decoder.
TEST(Base64, AgreesWithCoreutils)
{
    Corvelane::Testing::TempDir dir;
    // 4099 is 3 * 1366 + 1, so the encoded text ends in two padding characters.
    const auto bytes = randomBytes(4099, 42);
    {
        // The block closes the stream, so the file is complete before the command reads it.
        std::ofstream out(dir.file("in.bin"), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string peerText;
    // With -w0 the tool writes neither line breaks nor a final one, so its output can be compared
    // as it is.
    ASSERT_EQ(Corvelane::Testing::runCommand("base64 -w0 '" + dir.file("in.bin") + "'", &peerText), 0);
    EXPECT_EQ(base64Encode(bytes), peerText);

    // The peer wraps at 76 columns by default; both decoders read that form.
    std::string wrapped;
    ASSERT_EQ(Corvelane::Testing::runCommand("base64 '" + dir.file("in.bin") + "'", &wrapped), 0);
    EXPECT_EQ(base64Decode(wrapped), bytes);
    EXPECT_EQ(base64DecodeStrict(wrapped), bytes);
}

}  // namespace TestFile_foundation_util_Base64Test
