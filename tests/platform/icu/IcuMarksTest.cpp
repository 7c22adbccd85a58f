// SPDX-License-Identifier: GPL-3.0-or-later
// Accents taken out of texts by normalisation alone: for every text of the table the result is
// the one ICU's own transliterator "NFD; [:Mn:] Remove; NFC" gives (and, in capitals, the one
// "NFD; [:Mn:] Remove; NFC; Any-Upper" gives), scripts with precomposed
// letters, stacked marks, syllables that decompose and compose again, marks that are not
// nonspacing, and malformed UTF-8 among them; also on several threads at once.

#include "platform/icu/IcuMarks.h"
#include "platform/icu/IcuTransliterator.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace TestFile_platform_icu_IcuMarksTest {

using namespace Corvelane::Platform;

namespace {

const std::vector<std::string>& texts()
{
    static const std::vector<std::string> all{
        "",
        "Plain ASCII, with punctuation: (1999) & 50%",
        "Dvo\u0159\u00e1k \u2014 Symfonie \u010d. 9",
        "Sigur R\u00f3s",
        "Bj\u00f6rk Gu\u00f0mundsd\u00f3ttir",
        "Ni\u00f1o \u00c9l\u00e8ve \u00c7a \u00e7a",
        "e\u0301 decomposed, a\u0308 too",
        "\u1ec6 Vi\u1ec7t Nam \u0111\u1eb9p l\u1eafm",
        "\u00f8 \u0142 \u00df \u00e6 \u0131 stay",
        "\u01c6 \u01c5 \u0149 \u1e9e \u03c2 \u0390 \u1f80 \ufb00 case mappings",
        "\u0391\u03b8\u03ae\u03bd\u03b1 \u1f08\u03b8\u03b7\u03bd\u1fb6",
        "\u041c\u0443\u0441\u043e\u0440\u0433\u0441\u043a\u0438\u0439 \u0419\u043e\u0433\u0430 \u0451\u0436",
        "\ud55c\uad6d\uc5b4 \uc74c\uc545",
        "\u65e5\u672c\u8a9e\u306e\u30a2\u30eb\u30d0\u30e0 \u30ac\u30fc\u30c9",
        "\u0939\u093f\u0928\u094d\u0926\u0940 \u0938\u0902\u0917\u0940\u0924",
        "\u05e2\u05b4\u05d1\u05b0\u05e8\u05b4\u05d9\u05ea",
        "\u0627\u0644\u0645\u064f\u0648\u0633\u0650\u064a\u0642\u064e\u0649",
        "Emoji \U0001F3B5 and \U0001F44D\U0001F3FD",
        "Enclosing \u20dd and spacing marks \u0903",
        "\ufb01 ligature, \u2460 circled, \u212b angstrom",
        "Malformed \xff\xfe bytes \xc3",
        "Lone continuation \x80 and truncated \xe2\x82",
    };
    return all;
}

}  // namespace

TEST(IcuMarks, EveryTextComesOutAsTheTransliteratorGivesIt)
{
    const IcuTransliterator reference("NFD; [:Mn:] Remove; NFC");
    const IcuTransliterator upperReference("NFD; [:Mn:] Remove; NFC; Any-Upper");
    for (const std::string& text : texts()) {
        EXPECT_EQ(icuWithoutNonspacingMarks(text), reference.transliterate(text)) << text;
        EXPECT_EQ(icuUppercaseWithoutNonspacingMarks(text), upperReference.transliterate(text)) << text;
    }
    EXPECT_EQ(icuWithoutNonspacingMarks("Dvo\u0159\u00e1k"), "Dvorak");
    EXPECT_EQ(icuWithoutNonspacingMarks("\u1ec6"), "E");
    EXPECT_EQ(icuUppercaseWithoutNonspacingMarks("\u00e9"), "E");
    EXPECT_EQ(icuUppercaseWithoutNonspacingMarks("\u00df"), "SS");
}

TEST(IcuMarks, ThreadsAtOnceGetTheSameTexts)
{
    std::vector<std::string> expected;
    for (const std::string& text : texts())
        expected.push_back(icuWithoutNonspacingMarks(text));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (std::size_t i = 0; i < texts().size(); ++i)
                    if (icuWithoutNonspacingMarks(texts()[i]) != expected[i])
                        ++mismatches[static_cast<std::size_t>(t)];
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace TestFile_platform_icu_IcuMarksTest
