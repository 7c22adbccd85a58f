// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/libxml2/HtmlStyledText.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>

namespace Corvelane::Platform {

namespace {

// Reduces HTML to paragraphs of bold or italic runs. parseHtmlStyledText has libxml2 build a
// document, walks its nodes depth first, asks htmlElementRole how to treat an element and feeds
// HtmlRunCollector with element edges and text. The collector's state is the open paragraph and
// two nesting counters, so an enter() needs its matching leave(). finish() closes the last
// paragraph and moves the text out, so it comes last.
enum class HtmlElementRole { inline_, dropped, block, bold, italic };

HtmlElementRole htmlElementRole(const xmlChar* rawName)
{
    // libxml2's HTML parser gives element names in lower case.
    const std::string_view name = rawName ? reinterpret_cast<const char*>(rawName) : "";
    // What would load something or run something, and what is not shown as text.
    static constexpr std::array<std::string_view, 23> dropped = {
        "script", "style",  "img",   "head",   "title",  "noscript", "template", "iframe",
        "frame",  "frameset", "object", "embed", "applet", "svg",    "math",     "audio",
        "video",  "canvas", "picture", "source", "link",  "meta",   "base"};
    static constexpr std::array<std::string_view, 32> blocks = {
        "p",      "div",     "br",     "h1",      "h2",     "h3",      "h4",         "h5",
        "h6",     "li",      "ul",     "ol",      "dl",     "dt",      "dd",         "blockquote",
        "pre",    "table",   "tr",     "caption", "section", "article", "header",    "footer",
        "hr",     "address", "figure", "figcaption", "center", "nav", "aside",      "main"};
    if (name == "b" || name == "strong")
        return HtmlElementRole::bold;
    if (name == "i" || name == "em")
        return HtmlElementRole::italic;
    for (const auto& each : dropped)
        if (name == each)
            return HtmlElementRole::dropped;
    for (const auto& each : blocks)
        if (name == each)
            return HtmlElementRole::block;
    // An unlisted element such as "span" or "a" has no effect of its own, but the text inside it
    // is kept.
    return HtmlElementRole::inline_;
}

// Collects runs the way a browser lays text out: white space collapsed to one space, none
// at the start or end of a paragraph, a block element's edges as paragraph breaks.
class HtmlRunCollector {
public:
    void enter(HtmlElementRole role)
    {
        if (role == HtmlElementRole::block)
            breakParagraph();
        else if (role == HtmlElementRole::bold)
            ++m_bold;
        else if (role == HtmlElementRole::italic)
            ++m_italic;
    }
    void leave(HtmlElementRole role)
    {
        if (role == HtmlElementRole::block)
            breakParagraph();
        else if (role == HtmlElementRole::bold)
            --m_bold;
        else if (role == HtmlElementRole::italic)
            --m_italic;
    }
    void appendText(const xmlChar* content)
    {
        if (!content)
            return;
        // "a", two spaces, a line feed and "b" become "a b": the first space is kept and the
        // others find it at the end. The test looks at the last run whatever its style, so spaces
        // collapse across a change to bold too. White space before the first word finds an empty
        // paragraph and is dropped. A non-breaking space is two other bytes in UTF-8 and stays.
        for (const char* each = reinterpret_cast<const char*>(content); *each; ++each) {
            // Where char is signed, UTF-8 bytes from 0x80 up would be negative and the control
            // character test below would drop them.
            const auto byte = static_cast<unsigned char>(*each);
            if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f') {
                // The space belongs to the run it was written in; one between two words.
                if (!m_paragraph.empty() && m_paragraph.back().text.back() != ' ')
                    appendByte(' ');
                continue;
            }
            // Other control characters are never shown.
            if (byte < 0x20 || byte == 0x7f)
                continue;
            appendByte(*each);
        }
    }
    StyledText finish()
    {
        breakParagraph();
        return std::move(m_text);
    }

private:
    void appendByte(char byte)
    {
        const bool bold = m_bold > 0;
        const bool italic = m_italic > 0;
        // Starts a new run when the style changes. A run is created just as a byte is about to
        // enter it, so no run in the paragraph is empty; the calls of text.back() rely on that.
        if (m_paragraph.empty() || m_paragraph.back().bold != bold || m_paragraph.back().italic != italic)
            m_paragraph.push_back(StyledRun{std::string(), bold, italic});
        m_paragraph.back().text.push_back(byte);
    }
    void breakParagraph()
    {
        // No space at the end of a paragraph.
        if (!m_paragraph.empty() && m_paragraph.back().text.back() == ' ') {
            // One removal is enough, since spaces were collapsed. If the run held nothing else it
            // goes too, and the run before it cannot end in a space, or this one would not have
            // been added.
            m_paragraph.back().text.pop_back();
            if (m_paragraph.back().text.empty())
                m_paragraph.pop_back();
        }
        // Adjacent edges, such as one paragraph's end and the next one's start, break twice, and
        // this test keeps the second from adding an empty paragraph.
        if (!m_paragraph.empty())
            m_text.paragraphs.push_back(std::move(m_paragraph));
        // A moved-from vector has no guaranteed content, so it is cleared before it is used again.
        m_paragraph.clear();
    }

    StyledText m_text;
    std::vector<StyledRun> m_paragraph;
    // Counters and not flags: with "b" inside "strong" the count goes to 2 and back to 1, so text
    // after the inner element stays bold.
    int m_bold = 0;
    int m_italic = 0;
};

struct HtmlDocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

}  // namespace

std::string StyledText::plainText() const
{
    std::string out;
    for (std::size_t index = 0; index < paragraphs.size(); ++index) {
        if (index > 0)
            out += '\n';
        for (const auto& run : paragraphs[index])
            out += run.text;
    }
    return out;
}

std::optional<StyledText> parseHtmlStyledText(const std::string& html, std::size_t maxBytes)
{
    static std::once_flag once;
    // Sets up libxml2's global state once, before the first parse, even when several threads
    // arrive together.
    std::call_once(once, [] { xmlInitParser(); });
    // htmlReadMemory takes the length as an int, so the last test keeps the cast below from
    // changing the value.
    if (html.empty() || html.size() > maxBytes || html.size() > std::size_t(std::numeric_limits<int>::max()))
        return std::nullopt;
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, HtmlDocumentDeleter> doc(
        htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8", options));
    if (!doc)
        return std::nullopt;

    // Walked without recursion: the depth of the markup is the sender's to choose.
    HtmlRunCollector collector;
    const xmlNode* node = doc->children;
    while (node) {
        bool descend = false;
        if (node->type == XML_ELEMENT_NODE) {
            const HtmlElementRole role = htmlElementRole(node->name);
            // A dropped element is neither entered nor descended into, which skips everything
            // beneath it.
            if (role != HtmlElementRole::dropped) {
                collector.enter(role);
                // An element without children is left at once. For "br" the two calls still break
                // the paragraph between the texts around it.
                if (node->children)
                    descend = true;
                else
                    collector.leave(role);
            }
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            collector.appendText(node->content);
        }
        if (descend) {
            node = node->children;
            continue;
        }
        // Moves to the next sibling or, at the last one, climbs and leaves the parent whose
        // children are done. For text in "b" in "p" it leaves "b", then "p". The climb passes
        // through entered elements alone, and the role found again from the name matches the one
        // used on entry. Reaching the document node ends the walk.
        while (node) {
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->parent;
            if (!node || node->type != XML_ELEMENT_NODE) {
                node = nullptr;
                break;
            }
            collector.leave(htmlElementRole(node->name));
        }
    }
    return collector.finish();
}

}  // namespace Corvelane::Platform
