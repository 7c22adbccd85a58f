// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/PageJson.h"

#include "controller/lists/ListModel.h"
#include "foundation/records/JsonAccess.h"

#include <rapidjson/writer.h>

namespace Corvelane::Controller {

namespace {

// Opens the page: "viewId" (only for a model the remote knows by one) and "objectType".
void writePageStart(Data::JsonWriter& writer, const ListModel& model, const char* objectType)
{
    // The object opened here stays open when the function returns; writePageTail closes it for a
    // page begun with writePageHead.
    writer.StartObject();
    // 0 is a valid id; only a negative one means that the model has none.
    if (model.remoteViewId >= 0) {
        Data::writeJsonKey(writer, "viewId");
        writer.Int64(model.remoteViewId);
    }
    Data::writeJsonKey(writer, "objectType");
    Data::writeJsonText(writer, objectType);
}

}  // namespace

// Leaves both the page object and the "items" array open, so the caller writes nothing but the
// items themselves before it calls writePageTail.
void writePageHead(Data::JsonWriter& writer, const ListModel& model, const char* objectType, std::size_t offset,
                   std::size_t limit, std::size_t totalItems)
{
    writePageStart(writer, model, objectType);
    Data::writeJsonKey(writer, "offset");
    writer.Uint64(offset);
    Data::writeJsonKey(writer, "limit");
    writer.Uint64(limit);
    Data::writeJsonKey(writer, "totalItems");
    writer.Uint64(totalItems);
    Data::writeJsonKey(writer, "items");
    writer.StartArray();
}

// Takes the total before offset and limit, the reverse of writePageHead; all three share one type,
// so a swapped call still compiles. It opens no array and already writes "imageAspectRatio",
// whereas writePageTail closes an array and writes that key itself.
void writeTileGridPageHead(Data::JsonWriter& writer, const ListModel& model, const char* objectType,
                           std::size_t totalItems, std::size_t offset, std::size_t limit)
{
    writePageStart(writer, model, objectType);
    Data::writeJsonKey(writer, "totalItems");
    writer.Uint64(totalItems);
    Data::writeJsonKey(writer, "offset");
    writer.Uint64(offset);
    Data::writeJsonKey(writer, "limit");
    writer.Uint64(limit);
    Data::writeJsonKey(writer, "imageAspectRatio");
    writer.Double(model.imageAspectRatio);
}

void writePageTail(Data::JsonWriter& writer, const ListModel& model, std::size_t savedFirstVisible,
                   double totalDuration, std::optional<std::int64_t> totalTracks)
{
    // Closes the array writePageHead opened, so each item's own object must be complete by now.
    writer.EndArray();
    Data::writeJsonKey(writer, "imageAspectRatio");
    writer.Double(model.imageAspectRatio);
    Data::writeJsonKey(writer, "initialFirstVisibleItemIndex");
    writer.Uint64(savedFirstVisible);
    // Without letters the key is left out altogether, not written as an empty array. With A at 0
    // and B at 14 it holds {"letter":"A","index":0} and {"letter":"B","index":14}.
    if (!model.indexLetters.empty()) {
        Data::writeJsonKey(writer, "indexLetters");
        writer.StartArray();
        for (const auto& letter : model.indexLetters) {
            writer.StartObject();
            Data::writeJsonKey(writer, "letter");
            Data::writeJsonText(writer, letter.letter);
            Data::writeJsonKey(writer, "index");
            writer.Int64(letter.index);
            writer.EndObject();
        }
        writer.EndArray();
    }
    // The test is for presence, not value: a playing item at index 0 is still written.
    if (model.playingItemIndex) {
        Data::writeJsonKey(writer, "playingItemIndex");
        writer.Uint64(*model.playingItemIndex);
    }
    if (totalTracks) {
        Data::writeJsonKey(writer, "totalTracks");
        writer.Int64(*totalTracks);
    }
    Data::writeJsonKey(writer, "totalDuration");
    writer.Double(totalDuration);
    writer.EndObject();
}

}  // namespace Corvelane::Controller
