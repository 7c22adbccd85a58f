// SPDX-License-Identifier: GPL-3.0-or-later
// The runs a JSON string takes unchanged, found eight bytes at a time: every byte value at
// every place of two words and a tail, in both modes, and random texts against a byte-by-byte
// reading.

#include "foundation/text/JsonPlainRun.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace TestFile_foundation_text_JsonPlainRunTest {

using Corvelane::Util::jsonPlainRunEnd;

namespace {

bool needsCare(unsigned char c, bool asciiOnly)
{
    return c < 0x20 || c == '"' || c == '\\' || (asciiOnly && c >= 0x80);
}

// The same run, one byte at a time.
std::size_t plainRunEndByBytes(const std::string& text, std::size_t i, bool asciiOnly)
{
    while (i < text.size() && !needsCare(static_cast<unsigned char>(text[i]), asciiOnly)) ++i;
    return i;
}

}  // namespace

TEST(JsonPlainRun, EveryByteAtEveryPlaceEndsTheRunOnlyWhenItNeedsCare)
{
    for (const bool asciiOnly : {false, true})
        for (int value = 0; value < 256; ++value)
            for (std::size_t at = 0; at < 19; ++at) {
                std::string text(19, 'a');
                text[at] = static_cast<char>(value);
                const std::size_t expected = needsCare(static_cast<unsigned char>(value), asciiOnly) ? at : text.size();
                ASSERT_EQ(jsonPlainRunEnd(text.data(), text.size(), 0, asciiOnly), expected)
                    << "byte " << value << " at " << at << (asciiOnly ? ", ASCII only" : "");
            }
}

TEST(JsonPlainRun, RandomTextsEndWhereAByteByByteReadingEnds)
{
    std::mt19937 random(7);
    // Mostly plain letters, with the bytes a borrow between neighbours could confuse.
    static const char bytes[] = "abcXYZ !~/\x7f\x80\xbf\xff\x1f\x20\x21\"\\\x00\x01\x5c\x22";
    const std::string alphabet(bytes, sizeof bytes - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 40, 'q');
        for (auto& c : text)
            if (random() % 4 == 0) c = alphabet[random() % alphabet.size()];
        const std::size_t from = text.empty() ? 0 : random() % (text.size() + 1);
        for (const bool asciiOnly : {false, true})
            ASSERT_EQ(jsonPlainRunEnd(text.data(), text.size(), from, asciiOnly), plainRunEndByBytes(text, from, asciiOnly))
                << "round " << round << (asciiOnly ? ", ASCII only" : "");
    }
}

}  // namespace TestFile_foundation_text_JsonPlainRunTest
