// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/SortKeys.h"

#include "foundation/text/TextFolding.h"
#include "library/db/LibraryDatabase.h"

namespace Corvelane::Data {

// Builds sort keys in two ways, by ASCII lower-casing or through the library's collator, and joins
// text parts into one list.
std::string lowerAsciiCopy(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string librarySortKey(const LibraryDatabase* database, const std::string& text)
{
    if (text.empty() || !database)
        return {};
    return Util::collationKey(text, database->sortCollator());
}

void appendJoined(std::string& joined, const std::string& part)
{
    // An empty joined counts as "no part yet": the parts "", "a", "" give "a, ".
    if (joined.empty())
        joined = part;
    else
        joined.append(", ").append(part);
}

}  // namespace Corvelane::Data
