// SPDX-License-Identifier: GPL-3.0-or-later
// Streaming descriptions in HTML read into styled runs: what is shown, what is dropped, and
// what hostile input gives.

#include "foundation/text/HtmlToStyledText.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace TestFile_foundation_text_HtmlToStyledTextTest {

using namespace Corvelane::Util;

using Paragraphs = std::vector<std::vector<StyledRun>>;

}  // namespace TestFile_foundation_text_HtmlToStyledTextTest

namespace Corvelane::Platform {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in this namespace and
// not in the test's own. With it, a failed comparison of paragraphs shows each run as quoted text
// with its style words.
void PrintTo(const StyledRun& run, std::ostream* out)
{
    *out << '"' << run.text << '"' << (run.bold ? " bold" : "") << (run.italic ? " italic" : "");
}
}  // namespace Corvelane::Platform

namespace TestFile_foundation_text_HtmlToStyledTextTest {

using namespace Corvelane::Util;
using Paragraphs = std::vector<std::vector<StyledRun>>;

// The braces fill text, bold and italic by position. If the two flags ever swapped places in
// StyledRun, these four helpers would still compile and every bold or italic expectation would be
// turned round.
StyledRun plain(std::string text) { return {std::move(text), false, false}; }
StyledRun bold(std::string text) { return {std::move(text), true, false}; }
StyledRun italic(std::string text) { return {std::move(text), false, true}; }
StyledRun boldItalic(std::string text) { return {std::move(text), true, true}; }

TEST(HtmlToStyledText, RunsAndParagraphs)
{
    // The outer list of expected holds paragraphs, the inner one the runs of a paragraph: {{a},
    // {b}} is two paragraphs, {{a, b}} one paragraph of two runs.
    struct Case {
        const char* name;
        std::string html;
        Paragraphs expected;
    };
    // A run ends only where the style changes: "link" and "u" come from different elements but
    // share one plain run, and the space between bold words is a plain run of its own. A no-break
    // space from an entity survives as C2 A0. An empty expected list means the text was read and
    // had nothing to show, which differs from no value. The literal "a\x01\x7f" "b" is in two
    // pieces because a hex escape takes in all the hex digits that follow, and b is one.
    const std::vector<Case> cases = {
        {"plain text is one run", "Late night jazz", {{plain("Late night jazz")}}},
        {"white space collapses, none at the edges", "  late \n\t night  ", {{plain("late night")}}},
        {"paragraphs break", "<p>One</p><p>Two</p>", {{plain("One")}, {plain("Two")}}},
        {"a line break breaks", "one<br>two<br/>", {{plain("one")}, {plain("two")}}},
        {"headings, lists and divs are blocks", "<h1>Top</h1><ul><li>a</li><li>b</li></ul><div>end</div>",
         {{plain("Top")}, {plain("a")}, {plain("b")}, {plain("end")}}},
        {"bold and italic, nested",
         "a <b>bold</b> and <i>it</i> <strong><em>both</em></strong> <em>x</em>",
         {{plain("a "), bold("bold"), plain(" and "), italic("it"), plain(" "), boldItalic("both"), plain(" "),
           italic("x")}}},
        {"other markup keeps only its text", "<span style=\"color:red\"><a href=\"https://x.test\">link</a></span> <u>u</u>",
         {{plain("link u")}}},
        {"entities are decoded",
         "Tom &amp; Jerry &eacute;&#233;&#x263A; &lt;b&gt;&nbsp;!",
         {{plain("Tom & Jerry \xc3\xa9\xc3\xa9\xe2\x98\xba <b>\xc2\xa0!")}}},
        {"an unknown entity stays as written", "a &bogus; b", {{plain("a &bogus; b")}}},
        {"scripts and styles go with their content",
         "Hi <script>alert('x')</script><style>p { color: red }</style>there",
         {{plain("Hi there")}}},
        {"images, frames and objects go",
         "A<img src=\"https://img.test/a.png\" alt=\"ALT\"> <iframe src=\"https://x.test\">IF</iframe>"
         "<object data=\"x\">OB</object><svg><text>SV</text></svg>B",
         {{plain("A B")}}},
        {"the head and its title go", "<html><head><title>T</title><meta charset=\"x\"></head><body>x</body></html>",
         {{plain("x")}}},
        {"control characters are dropped", "a\x01\x7f" "b", {{plain("ab")}}},
        {"empty blocks give no paragraph", "<p></p><p> </p><div><p>x</p></div>", {{plain("x")}}},
        {"a markup-only text is no paragraph at all", "<p><img src=\"a\"></p>", {}},
    };
    for (const auto& c : cases) {
        const auto text = htmlToStyledText(c.html);
        // The next line dereferences the optional, so this has to be an ASSERT. It leaves the
        // whole test, and the cases after a failing one are not tried.
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(text->paragraphs, c.expected) << c.name << ": " << text->plainText();
    }
}

// Nothing here is an empty optional, so a caller can tell unreadable input from a description that
// holds only markup.
TEST(HtmlToStyledText, WhatIsNotReadGivesNothing)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // One byte past the cap. Together with the text of exactly the cap in HostileButReadable this
    // pins the limit from both sides.
    std::string overCap(kHtmlDescriptionMaxBytes + 1, 'a');
    // The byte E9 opens a three-byte sequence in UTF-8, and the space after it cannot continue
    // one. C3 opens a two-byte sequence that the text ends before completing. ED A0 80 would spell
    // U+D800, a surrogate, which UTF-8 forbids.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"invalid UTF-8", "caf\xe9 au lait"},
        {"a cut multi-byte character", "caf\xc3"},
        {"an encoded surrogate", "a\xed\xa0\x80z"},
        {"over the size cap", overCap},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(htmlToStyledText(c.bytes).has_value()) << c.name;
}

TEST(HtmlToStyledText, HostileButReadable)
{
    // At the cap exactly the text is still read.
    std::string atCap = "<p>";
    // The size is still 3 when the count is worked out, so 3 + (cap - 3) gives exactly the cap.
    atCap += std::string(kHtmlDescriptionMaxBytes - atCap.size(), 'x');
    const auto large = htmlToStyledText(atCap);
    ASSERT_TRUE(large.has_value());
    ASSERT_EQ(large->paragraphs.size(), 1u);
    // The three bytes of the opening tag count towards the cap but not towards the text. Looking
    // at the first run alone also shows that a long text is not cut into several runs.
    EXPECT_EQ(large->paragraphs[0][0].text.size(), kHtmlDescriptionMaxBytes - 3);

    // Deep nesting neither overflows the stack nor loses the style of what it reached.
    std::string deep;
    // The tags are never closed, so every level is still open when the word at the end is reached.
    for (int level = 0; level < 100000; ++level)
        deep += "<b>";
    deep += "deep";
    const auto nested = htmlToStyledText(deep);
    ASSERT_TRUE(nested.has_value());
    // How much text comes through is left open here; whatever run does come out has to be bold.
    for (const auto& paragraph : nested->paragraphs)
        for (const auto& run : paragraph)
            EXPECT_TRUE(run.bold) << run.text;

    // A declared entity is never expanded, an unclosed tag ends the text.
    const auto declared = htmlToStyledText("<!DOCTYPE html [<!ENTITY boom \"BOOM\">]><p>&boom;</p><p>tail<b");
    ASSERT_TRUE(declared.has_value());
    // Only the replacement text is looked for; how the reference itself is shown is left open.
    EXPECT_EQ(declared->plainText().find("BOOM"), std::string::npos) << declared->plainText();
}

TEST(HtmlToStyledText, NothingIsFetched)
{
    // A loopback listener named by an external DTD, an image, a frame and a style sheet: no
    // connection ever reaches it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero from the braces above, so the kernel picks a free one and parallel
    // test runs do not collide.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // From here on the kernel completes incoming connections by itself and queues them, so the
    // test needs no accept and no second thread.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    // Reads back the port the kernel chose; before this call address still says zero.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    const auto text = htmlToStyledText("<!DOCTYPE html PUBLIC \"-//X//DTD X//EN\" \"" + url +
                                       ".dtd\"><link rel=\"stylesheet\" href=\"" + url + ".css\"><p>Hello<img src=\"" +
                                       url + ".png\"><iframe src=\"" + url + "\"></iframe></p>");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->plainText(), "Hello");
    // The parse has returned: any connection it made would be queued on the listener by now.
    pollfd waiting{listener, POLLIN, 0};
    // POLLIN on a listening socket means a connection waits to be accepted. The zero timeout
    // returns at once, and the result 0 says that none does.
    EXPECT_EQ(::poll(&waiting, 1, 0), 0);
    ::close(listener);
}

}  // namespace TestFile_foundation_text_HtmlToStyledTextTest
