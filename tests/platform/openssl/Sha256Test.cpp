// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/openssl/Sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>

namespace TestFile_platform_openssl_Sha256Test {

using Corvelane::Platform::sha256;

// The digest as lowercase hex, two digits a byte, the form the published digests below are written
// in, so that a failed comparison prints both as text.
std::string hex(const std::array<std::uint8_t, 32>& digest)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        // High half first: 0xba gives 11, then 10, so "ba".
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

// The published test vectors, around the lengths where the padding takes a second block.
TEST(Sha256, GivesTheStandardsDigests)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    // Padding adds at least nine bytes, a marker and an eight-byte length: the 56-byte message
    // needs 65 and so spills into a second 64-byte block.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(sha256(c.message)), c.digest) << c.message.size() << " bytes";
}

// Every length from none to three blocks and some over, of random bytes: the digest libcrypto
// gives for them.
TEST(Sha256, AgreesWithLibcryptoAtEveryLength)
{
    // The fixed seed gives the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 random(7);
    for (std::size_t length = 0; length <= 300; ++length) {
        std::string message(length, '\0');
        // The cast keeps one byte of each number. Zero bytes may occur, so the message's length
        // must come from its size.
        for (char& byte : message) byte = static_cast<char>(random());
        std::array<std::uint8_t, 32> expected{};
        unsigned int size = 0;
        // A failed call stops the test here, before the zeroed array could be taken for a digest.
        ASSERT_EQ(EVP_Digest(message.data(), message.size(), expected.data(), &size, EVP_sha256(), nullptr), 1);
        EXPECT_EQ(hex(sha256(message)), hex(expected)) << length << " bytes";
    }
}

}  // namespace TestFile_platform_openssl_Sha256Test
