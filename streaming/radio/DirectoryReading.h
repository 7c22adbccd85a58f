// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the radio and podcast directory's documents read: the envelope of every list with its
// paging record, the three-part identifiers of its objects, the picture nearest to the size
// the grids show, and the tile made from one list entry. One reader for every list.

#include "foundation/records/JsonAccess.h"
#include "foundation/records/VignetteItem.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Streaming {

// The kinds of radio lists, and of the filters whose values open them.
enum class RadioSelectionKind : std::uint32_t { local = 0, hq = 1, place = 2, language = 3, genre = 4 };

struct DirectoryPaging {
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
};

// The entries of one page, read; `count` is the whole list's size less the entries of other
// kinds, never below 0.
struct DirectoryPage {
    std::uint64_t count = 0;
    std::vector<Controller::VignetteItem> tiles;
};

// Entries per page of every list.
inline constexpr std::uint64_t kDirectoryPageSize = 20;

// The "collection" record of a reply's "content"; 0 for each value absent, negative or not an
// integer. Any thread, as everything below.
DirectoryPaging parseCollectionPaging(const Data::JsonValue& content);

// `url` with the page parameter for `offset`: none below one page, else "p" = offset / 20 + 1,
// joined with "?" or "&".
std::string directoryPageUrl(const std::string& url, std::uint64_t offset);

// The kind (element 1) of a three-part "id" array; nothing for any other value.
std::optional<std::string_view> directoryIdKind(const Data::JsonValue* id);
// Its key (element 2) as text: an unsigned integer in decimal, a text unchanged; nothing
// for anything else.
std::optional<std::string> directoryIdKey(const Data::JsonValue* id);
// A key that is a number: decimal digits only, within 64 bits.
std::optional<std::uint64_t> directoryNumericKey(std::string_view key);

// The "url" of the element of "images" whose "width" is nearest to 600 (the first of equals;
// none 10000 or more away); empty without one.
std::string chooseDirectoryPicture(const Data::JsonValue& record);
// Whether "actions" holds one whose id key is "favorite.remove" (the directory offers to
// remove it: it is a favourite).
bool directoryIsFavorite(const Data::JsonValue& record);

// The page a list reply holds, or nothing when it has no "content" object.
std::optional<DirectoryPage> readDirectoryPage(const char* data, std::size_t length, bool podcasts);

}  // namespace Corvelane::Streaming
