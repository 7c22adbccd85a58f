// SPDX-License-Identifier: GPL-3.0-or-later
// The other record readers of outside JSON: navigation items and sidebar entries, search
// queries, sort descriptors, artists and albums; each object goes to every reader and
// what a reader accepts is written back.

#include "foundation/records/NavItemJson.h"
#include "foundation/records/SearchJson.h"
#include "fuzz/support/FuzzTarget.h"
#include "fuzz/support/JsonFuzz.h"
#include "fuzz/support/JsonOutput.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/sorting/TrackSortDescriptor.h"

using namespace Corvelane;

namespace {

template <typename Read>
void tryRead(Read&& read)
{
    try {
        Fuzz::JsonOutput out;
        read(out.writer);
    } catch (const std::exception&) {
    }
}

}  // namespace

CORVELANE_FUZZ_TARGET(record_json)
{
    Fuzz::forEachJsonRecord(data, size, [](const Data::JsonValue& value) {
        tryRead([&](Data::JsonWriter& w) { Data::navItemToJson(Data::navItemFromJson(value), w); });
        tryRead([&](Data::JsonWriter& w) { Data::sourceListItemToJson(Data::sourceListItemFromJson(value), w); });
        tryRead([&](Data::JsonWriter& w) { Data::searchQueryToJson(Data::searchQueryFromJson(value), w); });
        tryRead([&](Data::JsonWriter& w) { Data::TrackSortDescriptor::fromJson(value).toJson(w); });
        tryRead([&](Data::JsonWriter& w) { Data::Artist(nullptr, value).toJson(w, true); });
        tryRead([&](Data::JsonWriter& w) { Data::Album(nullptr, value).toJson(w, true); });
    });
    return 0;
}
