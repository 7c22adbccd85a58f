// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/albums/AlbumFolder.h"

#include <array>
#include <cctype>

namespace Corvelane::Data {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSeparatorMark(char c)
{
    return c == '(' || c == '[' || c == '-' || c == '_' || c == '.' || c == '/' || c == '\\';
}

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

std::size_t skipBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && isBlank(text[at])) ++at;
    return at;
}

// Whether text[at..] is a disc marker running to the end: a word, blanks, a number or one
// letter, blanks, then an optional "]" and an optional ")".
bool discMarkerRunsToEnd(std::string_view text, std::size_t at)
{
    static constexpr std::array<std::string_view, 7> words{"cd", "disk", "disc", "disque", "part", "vol.", "volume"};
    for (std::string_view word : words) {
        if (!startsWithNoCase(text, at, word)) continue;
        std::size_t p = skipBlanks(text, at + word.size());
        if (p >= text.size()) continue;
        const unsigned char c = static_cast<unsigned char>(text[p]);
        if (std::isdigit(c)) {
            while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
        } else if (c < 0x80 && std::isalpha(c)) {
            ++p;
        } else {
            continue;
        }
        p = skipBlanks(text, p);
        if (p < text.size() && text[p] == ']') ++p;
        if (p < text.size() && text[p] == ')') ++p;
        if (p == text.size()) return true;
    }
    return false;
}

// Whether a separator starts at `at` and a disc marker follows it up to the end. The
// separator is one or more blanks, or one mark with optional blanks on both sides.
bool discSuffixStartsAt(std::string_view text, std::size_t at)
{
    const std::size_t afterBlanks = skipBlanks(text, at);
    if (afterBlanks > at && discMarkerRunsToEnd(text, afterBlanks)) return true;
    if (afterBlanks < text.size() && isSeparatorMark(text[afterBlanks]))
        return discMarkerRunsToEnd(text, skipBlanks(text, afterBlanks + 1));
    return false;
}

}  // namespace

std::string albumFolderOfPath(std::string_view path)
{
    const std::size_t lastSlash = path.rfind('/');
    if (lastSlash == std::string_view::npos) return {};
    std::string_view folder = path.substr(0, lastSlash);
    // A disc marker runs to the folder's end and holds no "/", so only the folder's last
    // element can hold it, with the "/" before that element (and blanks before the "/") as its
    // separator at the most: no earlier start can match, and the search begins there. The
    // leftmost start wins, as a search for the pattern anchored at the end would find.
    std::size_t from = folder.rfind('/');
    if (from == std::string_view::npos)
        from = 0;
    while (from > 0 && isBlank(folder[from - 1]))
        --from;
    for (std::size_t at = from; at < folder.size(); ++at) {
        if (discSuffixStartsAt(folder, at)) {
            folder = folder.substr(0, at);
            break;
        }
    }
    if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    return std::string(folder);
}

}  // namespace Corvelane::Data
