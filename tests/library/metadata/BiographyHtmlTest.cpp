// SPDX-License-Identifier: GPL-3.0-or-later
// The biography HTML from outside made safe to show: what a hostile or careless reply carries
// and what of it survives.

#include <gtest/gtest.h>

#include <string>

#include "library/metadata/BiographyHtml.h"
#include "foundation/strings/HtmlText.h"

namespace TestFile_library_metadata_BiographyHtmlTest {

using namespace Corvelane::Online;

// Elements fall into three groups: kept without their attributes (p, b, small, lists), unwrapped
// so that only their text stays (a, span, div), and dropped with all they contain (script, style,
// object, form, svg, headings). Comparing the complete output catches leftovers as well as lost
// text.
TEST(BiographyHtml, HostileMarkupIsDroppedAndTextSurvives)
{
    struct Case {
        const char* what;
        std::string input;
        std::string kept;
    };
    // For "<b><i>x</b>y</i>" the closing b first closes the i inside it, giving "<b><i>x</i></b>";
    // y follows as plain text, and the later closing i matches nothing open and is dropped. Nested
    // dropped elements of one name are counted, so the first closing object tag doesn't end the
    // outer one and "still" is lost as well.
    const Case cases[] = {
        {"script with its code", "<p>Born<script>alert(1)</script> here</p>", "<p>Born here</p>"},
        {"script in capitals, closing tag with blanks", "a<SCRIPT type=x>evil()</SCRIPT >b", "ab"},
        {"script whose code holds a closing-looking string", "a<script>x='</p>'</script>b", "ab"},
        {"unterminated script takes the rest", "a<script>alert(1)<p>more", "a"},
        {"style sheet", "<style>p{color:red}</style><p>x</p>", "<p>x</p>"},
        {"event attribute on a kept element", "<p onclick=\"steal()\">x</p>", "<p>x</p>"},
        {"event attribute on a dropped element", "<img src=x onerror=alert(1)>y", "y"},
        {"attribute value holding a '>'", "<p title=\"a>b\" onmouseover='x()'>t</p>", "<p>t</p>"},
        {"javascript: link", "<a href=\"javascript:alert(1)\">click</a>", "click"},
        {"link with an entity-hidden scheme", "<a href=\"jav&#x61;script:x\">c</a>", "c"},
        {"frame and object", "<iframe src=//evil></iframe><object data=x>o</object>k", "k"},
        {"form with its fields", "<form action=//evil><input name=p>text</form>after", "after"},
        {"svg with a script in it", "<svg><script>x()</script><a>y</a></svg>z", "z"},
        {"section heading", "<h2><span id=Life>Life</span></h2><p>Text</p>", "<p>Text</p>"},
        {"comment", "a<!-- <script>x()</script> -->b", "ab"},
        {"unterminated comment", "a<!-- never closed <p>b", "a"},
        {"doctype and processing instruction", "<!DOCTYPE html><?xml x?>t", "t"},
        {"well-formed references kept", "&amp; &eacute; &#233; &#xE9;", "&amp; &eacute; &#233; &#xE9;"},
        {"bare ampersand and broken references escaped", "R&B &#; &x &#xZ;", "R&amp;B &amp;#; &amp;x &amp;#xZ;"},
        {"entity-encoded tags stay text", "&lt;script&gt;x&lt;/script&gt;", "&lt;script&gt;x&lt;/script&gt;"},
        {"stray brackets escaped", "1 < 2 > 0 <3", "1 &lt; 2 &gt; 0 &lt;3"},
        {"allowed elements lose their attributes", "<b class=x>B</b><small style=\"x\">s</small><br/>",
         "<b>B</b><small>s</small><br>"},
        {"spans, divs and links keep their text", "<div><span>a</span> <a href=\"/wiki/X\">link</a></div>", "a link"},
        {"badly nested elements are closed in order", "<b><i>x</b>y</i>", "<b><i>x</i></b>y"},
        {"elements left open are closed", "<blockquote><p>quote", "<blockquote><p>quote</p></blockquote>"},
        {"a closing tag without its element is dropped", "</p>x</ul>", "x"},
        {"nested dropped elements of one name", "<object><object>in</object>still</object>out", "out"},
        {"tag that never ends takes the rest", "x<p onclick=\"a>", "x"},
        {"lists", "<ul><li>one<li>two</ul>", "<ul><li>one</li><li>two</li></ul>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitiseBiographyHtml(c.input), c.kept) << c.what;
}

TEST(BiographyHtml, HugeRepliesAreCutAtTheCapWithTheirElementsClosed)
{
    // Linear on long runs that a backtracking pattern would choke on.
    const std::string longComment = "<p>a</p><!--" + std::string(5'000'000, '-');
    // The comment never ends, so everything after the paragraph is discarded. Five million
    // characters make a scan that starts over at each position show up as a very slow test.
    EXPECT_EQ(sanitiseBiographyHtml(longComment), "<p>a</p>");
    const std::string longTag = "<p>a</p><b title=\"" + std::string(5'000'000, 'x');
    // The same for a tag that ends inside a quoted attribute value: no b element may be opened
    // from it.
    EXPECT_EQ(sanitiseBiographyHtml(longTag), "<p>a</p>");

    // The opening tags take 15 bytes and the text 80,000. The text has to stay longer than
    // MaxBiographyBytes, or nothing is cut and the checks below lose their point.
    std::string text = "<blockquote><p>";
    for (int i = 0; i < 40'000; ++i)
        text += "\xC3\xA9";  // é, two bytes: the cut must not split it
    const std::string out = sanitiseBiographyHtml(text);
    // The limit applies to the finished output, including the closing tags added after the cut, so
    // room for them has to be kept back.
    EXPECT_LE(out.size(), MaxBiographyBytes);
    // The lower bound stops a cut that throws away far more than needed; 64 bytes leave room for
    // the closing tags and a character that didn't fit.
    EXPECT_GT(out.size(), MaxBiographyBytes - 64);
    // Must stop the test here: for a shorter output, size() - 17 would wrap around and substr
    // would throw.
    ASSERT_GE(out.size(), 17u);
    EXPECT_EQ(out.substr(out.size() - 17), "</p></blockquote>");
    // Takes off the 15 bytes of opening and 17 bytes of closing tags, which leaves only the text.
    const std::string body = out.substr(15, out.size() - 15 - 17);
    // Each é is two bytes, so an odd length would mean that the cut went through one.
    EXPECT_EQ(body.size() % 2, 0u);
    // find_first_not_of treats its argument as a set of bytes, so this shows that no tag or other
    // character got in between.
    EXPECT_EQ(body.find_first_not_of("\xC3\xA9"), std::string::npos);
}

TEST(BiographyHtml, EscapedTextCannotLeaveAnAttribute)
{
    // Both quote characters are escaped along with the angle brackets, since a bare quote would
    // end the attribute value around the text. The ampersand of an inserted reference must not be
    // escaped again, or "&quot;" would turn into "&amp;quot;".
    EXPECT_EQ(Corvelane::Util::escapeHtml("https://x/\"><script>'&"), "https://x/&quot;&gt;&lt;script&gt;&#39;&amp;");
}

}  // namespace TestFile_library_metadata_BiographyHtmlTest
