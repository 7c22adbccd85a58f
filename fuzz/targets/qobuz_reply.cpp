// A Qobuz reply as the service sends it: the body read as JSON, then the root and every
// element of its lists through the track and album readers.

#include "foundation/records/JsonAccess.h"
#include "fuzz/support/FuzzTarget.h"
#include "streaming/qobuz/QobuzJson.h"
#include "streaming/qobuz/QobuzRecords.h"

#include <stdexcept>

using namespace Corvelane;

namespace {

void readBoth(const Data::JsonValue& value)
{
    try {
        Streaming::qobuzTrackFromJson(value);
    } catch (const std::runtime_error&) {
    }
    try {
        Streaming::qobuzAlbumFromJson(value);
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

CORVELANE_FUZZ_TARGET(qobuz_reply)
{
    const Streaming::QobuzDocument document(data, size);
    const Data::JsonValue* root = document.object();
    if (!root) return 0;
    readBoth(*root);
    for (const char* list : {"tracks", "albums", "playlists"}) {
        const Data::JsonValue* items = Data::jsonMember(*root, list);
        if (Data::jsonIsObject(items)) items = Data::jsonMember(*items, "items");
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) readBoth(Data::jsonArrayElement(*items, i));
    }
    return 0;
}
