// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/BiographyHtml.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace Corvelane::Online {

namespace {

constexpr std::array<std::string_view, 13> KeptElements = {"p",  "br",  "b",   "strong", "i",     "em",        "ul",
                                                          "ol", "li",  "sup", "sub",    "small", "blockquote"};
// Dropped with everything inside them: their content is code, a form or the section heading.
constexpr std::array<std::string_view, 14> DroppedElements = {
    "script", "style",  "iframe", "object", "embed", "noscript", "template",
    "svg",    "math",   "form",   "textarea", "select", "title",  "h2"};

bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A character reference "&name;", "&#digits;" or "&#xhex;" starting at `at`: its length, or 0.
std::size_t referenceLength(std::string_view html, std::size_t at)
{
    std::size_t i = at + 1;
    if (i < html.size() && html[i] == '#') {
        ++i;
        const bool hex = i < html.size() && (html[i] == 'x' || html[i] == 'X');
        if (hex)
            ++i;
        const std::size_t digits = i;
        while (i < html.size() && i - digits < 8 &&
               (hex ? std::isxdigit(static_cast<unsigned char>(html[i])) : std::isdigit(static_cast<unsigned char>(html[i]))))
            ++i;
        if (i == digits)
            return 0;
    } else {
        const std::size_t name = i;
        while (i < html.size() && i - name < 32 && isAlnum(html[i]))
            ++i;
        if (i == name || !isLetter(html[name]))
            return 0;
    }
    return i < html.size() && html[i] == ';' ? i + 1 - at : 0;
}

struct Tag {
    std::string name;  // lower case
    bool closing = false;
    std::size_t end = 0;  // just past the '>'
    bool unterminated = false;
};

// The tag that starts at `at` ('<' followed by a letter, or "</" and a letter); quoted
// attribute values may hold '>'. False when no tag starts there.
bool readTag(std::string_view html, std::size_t at, Tag& tag)
{
    std::size_t i = at + 1;
    tag.closing = i < html.size() && html[i] == '/';
    if (tag.closing)
        ++i;
    if (i >= html.size() || !isLetter(html[i]))
        return false;
    tag.name.clear();
    tag.unterminated = false;
    while (i < html.size() && (isAlnum(html[i]) || html[i] == '-')) {
        if (tag.name.size() < 32)
            tag.name += char(std::tolower(static_cast<unsigned char>(html[i])));
        ++i;
    }
    char quote = 0;
    for (; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            tag.end = i + 1;
            return true;
        }
    }
    tag.end = html.size();
    tag.unterminated = true;
    return true;
}

// Past the end of the element named `name` whose opening tag ends at `from`; the input's end
// when it is never closed. Nested elements of the same name are counted.
std::size_t pastElement(std::string_view html, std::size_t from, const std::string& name)
{
    std::size_t depth = 1;
    std::size_t i = from;
    Tag tag;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (!readTag(html, i, tag)) {
            ++i;
            continue;
        }
        if (tag.name == name) {
            // Raw-text elements cannot nest: their first closing tag ends them.
            if (tag.closing) {
                if (--depth == 0)
                    return tag.end;
            } else if (name != "script" && name != "style" && name != "textarea" && name != "title") {
                ++depth;
            }
        }
        i = tag.end;
    }
    return html.size();
}

}  // namespace

std::string sanitiseBiographyHtml(std::string_view html)
{
    std::string out;
    std::vector<std::string> open;
    // Room kept for the closing tags of what is open when the cap is reached.
    auto fits = [&](std::size_t more) { return out.size() + more + open.size() * 13 <= MaxBiographyBytes; };
    std::size_t i = 0;
    Tag tag;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<' && html.compare(i, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        if (c == '<' && i + 1 < html.size() && (html[i + 1] == '!' || html[i + 1] == '?')) {
            const std::size_t end = html.find('>', i);
            i = end == std::string_view::npos ? html.size() : end + 1;
            continue;
        }
        if (c == '<' && readTag(html, i, tag)) {
            // A tag that never ends would swallow the rest: nothing after it is trusted.
            if (tag.unterminated)
                break;
            i = tag.end;
            if (!tag.closing && listed(DroppedElements, tag.name)) {
                i = pastElement(html, tag.end, tag.name);
                continue;
            }
            if (!listed(KeptElements, tag.name))
                continue;
            if (tag.name == "br") {
                if (!tag.closing && fits(4))
                    out += "<br>";
                continue;
            }
            if (!tag.closing) {
                // A paragraph or list item begun while one is open ends the open one.
                if ((tag.name == "p" || tag.name == "li") && !open.empty() && open.back() == tag.name) {
                    out += "</" + open.back() + ">";
                    open.pop_back();
                }
                if (!fits(tag.name.size() + 2))
                    break;
                out += "<" + tag.name + ">";
                open.push_back(tag.name);
                continue;
            }
            // A closing tag closes what was opened since its element; one without an open
            // element is dropped.
            const auto at = std::find(open.rbegin(), open.rend(), tag.name);
            if (at == open.rend())
                continue;
            const std::size_t keep = std::size_t(open.rend() - at) - 1;
            while (open.size() > keep) {
                out += "</" + open.back() + ">";
                open.pop_back();
            }
            continue;
        }
        std::string piece;
        if (c == '&') {
            const std::size_t length = referenceLength(html, i);
            piece = length ? std::string(html.substr(i, length)) : std::string("&amp;");
            i += length ? length : 1;
        } else if (c == '<') {
            piece = "&lt;";
            ++i;
        } else if (c == '>') {
            piece = "&gt;";
            ++i;
        } else {
            const std::size_t end = std::min(html.find_first_of("<>&", i), html.size());
            piece = std::string(html.substr(i, end - i));
            i = end;
        }
        if (!fits(piece.size())) {
            // Cut at a character boundary.
            std::size_t room = MaxBiographyBytes - out.size() - open.size() * 13;
            room = std::min(room, piece.size());
            while (room > 0 && room < piece.size() && (static_cast<unsigned char>(piece[room]) & 0xC0) == 0x80)
                --room;
            if (piece[0] != '&')
                out.append(piece, 0, room);
            break;
        }
        out += piece;
    }
    while (!open.empty()) {
        out += "</" + open.back() + ">";
        open.pop_back();
    }
    return out;
}

}  // namespace Corvelane::Online
