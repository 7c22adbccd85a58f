// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two kinds of sort key the records carry: collation keys of the library's sort
// collator for library items, ASCII-lower-cased text for everything else.

#include <string>
#include <string_view>

namespace Corvelane::Data {

class LibraryDatabase;

// A copy with A-Z turned into a-z; every other byte (multi-byte UTF-8 included) kept.
std::string lowerAsciiCopy(std::string_view text);

// The collation key of `text` under the library's sort collator; an empty text (or no
// database) gives an empty key without touching the collator. Any thread.
std::string librarySortKey(const LibraryDatabase* database, const std::string& text);

// Joins texts with ", ": a leading empty part leaves no separator, later empty parts do.
void appendJoined(std::string& joined, const std::string& part);

}  // namespace Corvelane::Data
