// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/SearchResultItem.h"

#include "foundation/records/EnumNames.h"

namespace Corvelane::Data {

namespace {
// Maps the four kinds of search hit to their JSON names and back; both functions read this one
// table, so a name and its kind are changed together in a single place.
constexpr EnumNames<SearchResultType, 4> kNames({{
    {SearchResultType::track, "track"},
    {SearchResultType::album, "album"},
    {SearchResultType::artist, "artist"},
    {SearchResultType::playlist, "playlist"},
}});
}  // namespace

std::string_view searchResultTypeName(SearchResultType type)
{
    return kNames.name(type);
}

std::optional<SearchResultType> searchResultTypeFromName(std::string_view name)
{
    return kNames.value(name);
}

}  // namespace Corvelane::Data
