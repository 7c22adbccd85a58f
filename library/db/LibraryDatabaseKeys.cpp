// SPDX-License-Identifier: GPL-3.0-or-later
// Text keys made with the library's collators, FTS5 query text and the track-query joins.

#include "foundation/text/TextFolding.h"
#include "library/db/LibraryDatabase.h"

#include <array>
#include <cctype>

namespace Corvelane::Data {

std::string LibraryDatabase::matchKey(std::string_view text) const
{
    return Util::collationKey(text, m_searchCollator.get());
}

std::string LibraryDatabase::numericSortKey(std::string_view text) const
{
    return Util::collationKey(text, m_sortCollator.get());
}

namespace {

// Characters that never take part in a search word: they split it instead.
bool isDroppedCharacter(char c)
{
    static constexpr std::string_view dropped = "'^.+-,;:?!&<>=%/";
    return c == '\0' || c == '*' || dropped.find(c) != std::string_view::npos;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A piece made only of ASCII punctuation holds no token for FTS5's tokenizer.
bool holdsToken(std::string_view piece)
{
    for (char c : piece) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || std::isalnum(byte)) return true;
    }
    return false;
}

// An FTS5 string: inside double quotes nothing is an operator; a quote is doubled.
void appendQuoted(std::string& out, std::string_view text)
{
    if (!out.empty()) out += ' ';
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// One blank-separated word: its pieces between dropped characters are exact tokens, the
// last one a prefix search ("c-moll" → "c" "moll"*).
void appendWord(std::string& out, std::string_view word)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= word.size(); ++i) {
        if (i == word.size() || isDroppedCharacter(word[i])) {
            std::string_view piece = word.substr(start, i - start);
            if (holdsToken(piece)) pieces.push_back(piece);
            start = i + 1;
        }
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        appendQuoted(out, pieces[i]);
        if (i + 1 == pieces.size()) out += '*';
    }
}

}  // namespace

std::string LibraryDatabase::ftsMatchQuery(std::string_view text)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            std::size_t close = text.find('"', i + 1);
            std::string_view phrase =
                close == std::string_view::npos ? text.substr(i + 1) : text.substr(i + 1, close - i - 1);
            if (holdsToken(phrase)) appendQuoted(out, phrase);
            i = close == std::string_view::npos ? text.size() : close + 1;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end]) && text[end] != '"') ++end;
        appendWord(out, text.substr(i, end - i));
        i = end;
    }
    // The empty phrase is valid FTS5 and matches nothing, where an empty MATCH is an error.
    if (out.empty()) out = "\"\"";
    return out;
}

std::vector<std::string> LibraryDatabase::ftsMatchPhrases(std::string_view expression)
{
    std::vector<std::string> phrases;
    std::size_t i = 0;
    while (i < expression.size()) {
        if (expression[i] == ' ') {
            ++i;
            continue;
        }
        if (expression[i] != '"') return {};
        // A doubled quote is a quote inside the string.
        std::size_t end = i + 1;
        for (;; ++end) {
            if (end >= expression.size()) return {};
            if (expression[end] != '"') continue;
            if (end + 1 < expression.size() && expression[end + 1] == '"') {
                ++end;
                continue;
            }
            break;
        }
        ++end;
        if (end < expression.size() && expression[end] == '*') ++end;
        if (end < expression.size() && expression[end] != ' ') return {};
        phrases.emplace_back(expression.substr(i, end - i));
        i = end;
    }
    return phrases;
}

std::string LibraryDatabase::joinClausesText(const std::set<TrackJoin>& joins)
{
    static const std::array<const char*, 7> clauses = {
        " LEFT OUTER JOIN albums album ON tracks.album_id = album.album_id",
        " LEFT OUTER JOIN artists composer ON tracks.composer_id = composer.artist_id",
        " LEFT OUTER JOIN artists conductor ON tracks.conductor_id = conductor.artist_id",
        " LEFT OUTER JOIN artists ensemble ON tracks.ensemble_id = ensemble.artist_id",
        " LEFT OUTER JOIN artists soloist ON tracks.soloist_id = soloist.artist_id",
        " LEFT OUTER JOIN tracks_artists trartist ON tracks.track_id = trartist.track_id JOIN artists any_artist "
        "ON any_artist.artist_id = trartist.artist_id",
        " LEFT OUTER JOIN albums albforart ON tracks.album_id = albforart.album_id JOIN albums_artists albart ON "
        "albforart.album_id = albart.album_id JOIN artists any_album_artist ON any_album_artist.artist_id = "
        "albart.artist_id",
    };
    std::string text;
    for (TrackJoin join : joins) {
        auto kind = static_cast<int>(join);
        if (kind >= 0 && kind < static_cast<int>(clauses.size())) text += clauses[static_cast<std::size_t>(kind)];
    }
    return text;
}

}  // namespace Corvelane::Data
