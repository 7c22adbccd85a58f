// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/text/TextFolding.h"

#include "platform/icu/IcuCollator.h"
#include "platform/icu/IcuMarks.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace Corvelane::Util {

namespace {

// Reduces human-written text to forms that can be compared, and scores how alike two titles are. A
// title comparison strips marks, splits the result into words and pairs them greedily by byte edit
// distance. Separators are recognised by ASCII values alone, so the bytes of a multi-byte UTF-8
// character stay together in one word. Initials and sort keys go through ICU where plain bytes do
// not suffice, and tag removal is a separate scan with its own bounded matching.
bool isAsciiBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// Printable ASCII that is neither a letter, a digit nor a blank.
bool isAsciiPunctuation(unsigned char c)
{
    // The range test comes first, so the locale behind isalnum has no say over bytes from 0x80 up.
    // A line feed is neither blank nor punctuation and stays inside its word.
    return c > 0x20 && c < 0x7f && !std::isalnum(c);
}

// Levenshtein distance kept in one row instead of a full table. It counts bytes, so swapping one
// accented letter for another can cost more than 1.
std::size_t byteEditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1, which the single row has already overwritten by
        // the time it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            std::size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

double wordSimilarity(const std::string& x, const std::string& y)
{
    // A leading separator yields an empty word; this gives it no likeness to anything and keeps
    // two empty words from dividing zero by zero.
    if (x.empty() || y.empty()) return 0.0;
    double longest = static_cast<double>(std::max(x.size(), y.size()));
    // "color" and "colour" are 1 edit apart with a longest length of 6, giving about 0.83.
    return 1.0 - static_cast<double>(byteEditDistance(x, y)) / longest;
}

// The length of a match of `pattern` at the very start of `text`, or -1.
long matchAtStart(const std::regex& pattern, std::string_view text)
{
    std::match_results<std::string_view::const_iterator> match;
    // match_continuous pins the match to the first byte, so a name further along the window does
    // not count.
    if (!std::regex_search(text.begin(), text.end(), match, pattern, std::regex_constants::match_continuous))
        return -1;
    return static_cast<long>(match.length(0));
}

}  // namespace

std::string removeDiacritics(std::string_view text)
{
    if (text.empty()) return {};
    // ASCII has nothing to decompose: the rules give it back unchanged.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    return Platform::icuWithoutNonspacingMarks(text);
}

std::size_t firstCharacterLength(std::string_view text)
{
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text.front());
    // A stray continuation byte (0x80 to 0xBF) falls through to 1, so a caller always moves
    // forward on non-empty text.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    return length;
}

std::string foldedInitial(std::string_view text)
{
    if (text.empty()) return {};
    const unsigned char first = static_cast<unsigned char>(text.front());
    if (first < 0x80) return std::string(1, static_cast<char>(std::toupper(first)));
    return Platform::icuUppercaseWithoutNonspacingMarks(text.substr(0, firstCharacterLength(text)));
}

std::string collationKey(std::string_view text, const Platform::IcuCollator* collator)
{
    if (text.empty()) return {};
    if (!collator) return std::string(text);
    std::string key = collator->sortKey(text);
    // A text that converts to nothing (only bytes ICU drops) keys as itself.
    if (key.empty()) return std::string(text);
    return key;
}

std::vector<std::string> splitWords(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!isAsciiBlank(c) && !isAsciiPunctuation(c)) {
            ++i;
            continue;
        }
        // At a leading separator this stores an empty word: "(Live) Mix" gives "", "Live", "Mix".
        words.emplace_back(text.substr(start, i - start));
        while (i < text.size() && (isAsciiBlank(static_cast<unsigned char>(text[i])) ||
                                   isAsciiPunctuation(static_cast<unsigned char>(text[i]))))
            ++i;
        start = i;
    }
    if (start < text.size() || words.empty()) words.emplace_back(text.substr(start));
    return words;
}

double titleSimilarity(std::string first, std::string second)
{
    std::vector<std::string> wordsA = splitWords(removeDiacritics(first));
    std::vector<std::string> wordsB = splitWords(removeDiacritics(second));
    const bool aIsShorter = wordsA.size() <= wordsB.size();
    const std::vector<std::string>& shorter = aIsShorter ? wordsA : wordsB;
    // A copy, because paired words are erased from it; what remains at the end is the unmatched
    // part of the longer title.
    std::vector<std::string> longer = aIsShorter ? wordsB : wordsA;

    double total = 0.0;
    for (const std::string& x : shorter) {
        if (longer.empty()) continue;
        double best = 0.0;
        std::size_t bestIndex = longer.size();
        for (std::size_t j = 0; j < longer.size(); ++j) {
            double s = wordSimilarity(x, longer[j]);
            // Strictly greater: the earliest of equal candidates wins, and a word with no likeness
            // at all leaves bestIndex at its "none" value.
            if (s > best) {
                best = s;
                bestIndex = j;
            }
        }
        if (bestIndex == longer.size()) continue;
        total += best;
        // A weak pairing still adds its score, but its word stays available to later words and
        // counts as unmatched below. "cat" against "cow" scores 0.33 / 1.4, about 0.24.
        if (best > 0.6) longer.erase(longer.begin() + static_cast<std::ptrdiff_t>(bestIndex));
    }
    // "Love Me" against "Love Me Do" gives 2 / (2 + 0.4), about 0.83.
    double divisor = static_cast<double>(shorter.size()) + 0.4 * static_cast<double>(longer.size());
    return divisor == 0.0 ? 0.0 : total / divisor;
}

std::string stripHtmlTags(std::string_view text, const std::string& tagPattern)
{
    // The pattern only ever runs over a short window after a '<', never over the whole text:
    // libstdc++'s regex recurses per character and would overflow on a long biography.
    constexpr std::size_t window = 256;
    const std::regex name("(?:" + tagPattern + ")", std::regex::ECMAScript);
    // The group keeps the alternation together, so the blank is required after every alternative
    // and not just the last.
    const std::regex nameThenBlank("(?:" + tagPattern + ")[[:blank:]]", std::regex::ECMAScript);

    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            out += text[i++];
            continue;
        }
        long length = -1;
        std::size_t nameStart = i + 1;
        if (nameStart < text.size() && text[nameStart] == '/') {
            ++nameStart;
            length = matchAtStart(name, text.substr(nameStart, window));
        } else {
            length = matchAtStart(nameThenBlank, text.substr(nameStart, window));
        }
        // The closing bracket is sought in the whole text, not just the window, so a tag with long
        // attributes is still removed.
        std::size_t close = length < 0 ? std::string_view::npos : text.find('>', nameStart + static_cast<std::size_t>(length));
        if (close == std::string_view::npos) {
            // No complete matching tag starts here: the '<' is kept as text and scanning resumes
            // at the next byte.
            out += text[i++];
            continue;
        }
        i = close + 1;
    }
    // Trimming follows removal because dropping a tag can expose blanks at either end.
    std::size_t begin = out.find_first_not_of(" \n");
    if (begin == std::string::npos) return {};
    std::size_t end = out.find_last_not_of(" \n");
    return out.substr(begin, end - begin + 1);
}

}  // namespace Corvelane::Util
