// SPDX-License-Identifier: GPL-3.0-or-later
// An HRA reply through the three record readers: the root, the "results" and "tracks" lists
// and the lists one "data" deeper.

#include "foundation/records/JsonAccess.h"
#include "fuzz/support/FuzzTarget.h"
#include "streaming/hra/HraJson.h"
#include "streaming/hra/HraRecords.h"

#include <stdexcept>

using namespace Corvelane;

namespace {

// Runs one parsed reply through the readers: the root itself, then its lists, then the lists
// inside its "data" object. Each reader has its own try block, so a std::runtime_error from one
// does not keep the next from seeing the same value.
void readHraRecords(const Data::JsonValue& value)
{
    try {
        Streaming::hraTrackFromJson(value);
    } catch (const std::runtime_error&) {
    }
    try {
        Streaming::hraAlbumFromJson(value);
    } catch (const std::runtime_error&) {
    }
    try {
        Streaming::hraPlaylistFromJson(value);
    } catch (const std::runtime_error&) {
    }
}

void readHraLists(const Data::JsonValue& object)
{
    for (const char* list : {"results", "tracks", "data"}) {
        const Data::JsonValue* items = Data::jsonMember(object, list);
        // An object under one of these names is read as a record itself, an array element by
        // element.
        if (Data::jsonIsObject(items)) readHraRecords(*items);
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) readHraRecords(Data::jsonArrayElement(*items, i));
    }
}

}  // namespace

CORVELANE_FUZZ_TARGET(hra_records)
{
    const Streaming::ReplyDocument document(data, size);
    const Data::JsonValue* root = document.object();
    if (!root) return 0;
    readHraRecords(*root);
    readHraLists(*root);
    // For {"data":{"tracks":[{}]}} the call above read "data" as one record; this one reaches the
    // element of its "tracks".
    if (const auto* inner = Data::jsonMember(*root, "data"); Data::jsonIsObject(inner)) readHraLists(*inner);
    return 0;
}
