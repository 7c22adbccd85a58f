// SPDX-License-Identifier: GPL-3.0-or-later
// Diacritic folding, collation keys, word splitting, title similarity and tag removal.

#include "foundation/text/TextFolding.h"
#include "platform/icu/IcuCollator.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace TestFile_foundation_text_TextFoldingTest {

using namespace Corvelane::Util;
using Corvelane::Platform::IcuCollator;

TEST(TextFolding, RemoveDiacriticsAgreesWithUconv)
{
    // Each text becomes one line of the file given to uconv, so a case must not contain a line
    // feed; a tab is fine. In the decomposed case CC 81 is the combining acute accent U+0301,
    // which goes and leaves the bare e.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Beyoncé Knowles", "Beyonce Knowles"},
        {"ñandú Å", "nandu A"},
        {"Dvořák Škroup", "Dvorak Skroup"},
        {"øß stay", "øß stay"},                // no decomposition
        {"e\xcc\x81", "e"},                     // already decomposed
        {"Ünïcödé CASE", "Unicode CASE"},       // case kept
        {"AC/DC - Live [1980] ~!@#$%^&*_+=`\"\t|", "AC/DC - Live [1980] ~!@#$%^&*_+=`\"\t|"},  // ASCII as it is
    };
    Corvelane::Testing::TempDir dir;
    std::ofstream input(dir.file("in.txt"));
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(removeDiacritics(text), expected) << text;
        input << text << "\n";
    }
    // Closing flushes the stream; without it uconv could read a file that is still empty or cut
    // short.
    input.close();
    // ICU's own command-line tool, same rules, same expected output.
    std::string peer;
    // The rule splits letters from their marks (NFD), removes the nonspacing marks (Mn) and joins
    // what is left (NFC). The single quotes keep the shell away from the brackets and semicolons.
    ASSERT_EQ(Corvelane::Testing::runCommand("uconv -f utf-8 -t utf-8 -x '::NFD; ::[:Mn:] Remove; ::NFC;' '" +
                                                 dir.file("in.txt") + "'",
                                             &peer),
              0);
    std::string ours;
    // The same line feed after each text as in the input file, the empty first one included, so
    // that the two outputs can be compared whole.
    for (const auto& [text, expected] : cases) ours += removeDiacritics(text) + "\n";
    EXPECT_EQ(ours, peer);
}

TEST(TextFolding, CollationKeysCompareBytewiseInCollatorOrder)
{
    auto numeric = IcuCollator::create("en_US", IcuCollator::Kind::NumericSort);
    auto search = IcuCollator::create("en_US", IcuCollator::Kind::CaseInsensitiveSearch);
    // Both collators are used through get() below, where a null one would select the uncollated
    // path instead of failing.
    ASSERT_TRUE(numeric && search);

    // The two plain cases: an empty text has an empty key, and without a collator the text is its
    // own key.
    EXPECT_EQ(collationKey("", numeric.get()), "");
    EXPECT_EQ(collationKey("abc", nullptr), "abc");

    // Each pair: first < second under the sort collator, compared as raw bytes.
    const std::vector<std::pair<std::string, std::string>> ordered = {
        {"Track 2", "Track 10"}, {"a", "B"}, {"Äpfel", "apple"}, {"abc", "abcd"}, {"resume", "résumé"},
        // Long titles key to their last character, on either side of the short-text buffer.
        {std::string(127, 'a') + "1", std::string(127, 'a') + "2"},
        {std::string(300, 'a') + "1", std::string(300, 'a') + "2"},
        {std::string(100, 'x') + "\xC3\xA9" + std::string(100, 'x') + "1",
         std::string(100, 'x') + "\xC3\xA9" + std::string(100, 'x') + "2"},
    };
    for (const auto& [first, second] : ordered) {
        std::string a = collationKey(first, numeric.get());
        std::string b = collationKey(second, numeric.get());
        // std::string compares its characters as unsigned bytes, the way memcmp does. By plain
        // text "Track 10" would come first, since 1 is below 2; the numeric collator weighs 10
        // against 2 as whole numbers.
        EXPECT_LT(a, b) << first << " / " << second;
        // ICU ends a sort key with a zero byte, and the key handed out must come without it.
        EXPECT_NE(a.back(), '\0');
    }
    // Bytes that are not UTF-8 key as U+FFFD, short or long.
    EXPECT_EQ(collationKey("a\xFF", numeric.get()), collationKey("a\xEF\xBF\xBD", numeric.get()));
    EXPECT_EQ(collationKey(std::string(200, 'a') + "\xFF", numeric.get()),
              collationKey(std::string(200, 'a') + "\xEF\xBF\xBD", numeric.get()));
    // The sort collator keeps titles apart that differ only in case. The search collator ignores
    // case but still tells a from ä.
    EXPECT_NE(collationKey("Bach", numeric.get()), collationKey("bach", numeric.get()));
    EXPECT_EQ(collationKey("Bach", search.get()), collationKey("BACH", search.get()));
    EXPECT_NE(collationKey("Bach", search.get()), collationKey("Bäch", search.get()));
}

TEST(TextFolding, SplitWords)
{
    // A run of separators counts as one, and one at the end adds nothing, but one at the start
    // gives an empty first word. So "(Live) Song" gives "", "Live" and "Song", and an empty text
    // gives one empty word, not an empty list.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {""}},
        {"a,,b", {"a", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a"}},
        {"Rock and Roll (Live)", {"Rock", "and", "Roll", "Live"}},
        {"(Live) Song", {"", "Live", "Song"}},
        {"AC/DC", {"AC", "DC"}},
        {"Café\tdéjà-vu", {"Café", "déjà", "vu"}},  // non-ASCII bytes never separate
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(splitWords(text), words) << text;
}

TEST(TextFolding, TitleSimilarity)
{
    struct Case {
        const char* a;
        const char* b;
        double score;
    };
    // Equal words count 1 each in any order, and each word the longer title has extra adds 0.4 to
    // the divisor: "Yesterday (Remastered 2009)" has two, hence 1 / (1 + 0.8). Words that differ
    // score by their letters: Song and Sang share three of four, 0.75. Case counts as a
    // difference, a diacritic does not.
    const std::vector<Case> cases = {
        {"Hello World", "Hello World", 1.0},
        {"Hello World", "World Hello", 1.0},
        {"Hello", "(Live)", 0.0},
        {"Song", "Song Live", 1.0 / 1.4},
        {"Song", "Sang", 0.75},
        {"abc", "xyz", 0.0},
        {"Live", "live", 0.75},
        {"Yesterday", "Yesterday (Remastered 2009)", 1.0 / 1.8},
        {"Hey Jude", "Hey Jude - Remastered", 2.0 / 2.4},
        {"Café", "Cafe", 1.0},
    };
    // Fractions such as 1 / 1.4 have no exact binary form, so the scores are compared within a
    // small tolerance.
    for (const auto& c : cases) EXPECT_NEAR(titleSimilarity(c.a, c.b), c.score, 1e-9) << c.a << " / " << c.b;
}

TEST(TextFolding, StripHtmlTags)
{
    struct Case {
        std::string text;
        std::string pattern;
        std::string expected;
    };
    // An opening tag goes only when it has attributes, so a bare <div> stays while its closing tag
    // goes. A closing tag matches on the start of its name: the pattern a also takes </abbr>. With
    // a[[:blank:]] the tag </a> stays, as no blank follows its a. Spaces and line feeds are
    // trimmed at the edges, tabs are not.
    const std::vector<Case> cases = {
        {"  \n<div class=\"bio\">Text</div>\n ", "(a|div)", "Text"},
        {"<a href=\"x\">Link</a> text", "(a|div)", "Link text"},
        {"<div>bare</div>", "(a|div)", "<div>bare"},
        {"<h2 id=1>Title</h2> <a href=y>b</a>", "(a[[:blank:]]|h2|div)", "Title <a href=y>b</a>"},
        {"<abbr title=x>keep</abbr>", "(a|div)", "<abbr title=x>keep"},
        {"\tTab kept\t", "(a|div)", "\tTab kept\t"},
        {"unclosed <a href=", "(a|div)", "unclosed <a href="},
    };
    for (const auto& c : cases) EXPECT_EQ(stripHtmlTags(c.text, c.pattern), c.expected) << c.text;

    // A long text is scanned, never handed whole to the regular-expression engine.
    std::string longText = "<a href=x>" + std::string(2'000'000, 'z') + "</a>";
    // The 10 characters of the opening tag and the 4 of the closing one are gone, and every z is
    // still there.
    EXPECT_EQ(stripHtmlTags(longText, "(a|div)").size(), 2'000'000u);
}

}  // namespace TestFile_foundation_text_TextFoldingTest
