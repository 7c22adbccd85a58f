// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksDocument.h"

#include "controller/lists/ListModel.h"
#include "controller/lists/Pasteboard.h"
#include "foundation/records/JsonAccess.h"
#include "library/tracks/Track.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

namespace {

const Data::JsonValue* itemsOf(const rapidjson::Document& document)
{
    if (document.HasParseError() || !document.IsObject()) return nullptr;
    auto kind = Data::jsonString(Data::jsonMember(document, "CorvelaneDataType"));
    if (!kind || kind->substr(0, 6) != "Tracks") return nullptr;
    const Data::JsonValue* items = Data::jsonMember(document, "Items");
    return Data::jsonIsArray(items) ? items : nullptr;
}

}  // namespace

std::string writeTracksDocument(const std::vector<const Data::Track*>& tracks)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartObject();
    Data::writeJsonKey(writer, "CorvelaneDataType");
    Data::writeJsonText(writer, "Tracks");
    Data::writeJsonKey(writer, "Items");
    writer.StartArray();
    for (const Data::Track* track : tracks) {
        // The full local form reads nothing from the library; the record stays as it is.
        const_cast<Data::Track*>(track)->toJson(writer, false, false);
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<std::size_t> tracksDocumentItemCount(const std::string& text)
{
    rapidjson::Document document;
    // Iterative as the library reads its stored JSON: a pasteboard text from any program
    // cannot nest deep enough to exhaust the stack.
    Platform::parseJsonText(document, text);
    const Data::JsonValue* items = itemsOf(document);
    if (!items) return std::nullopt;
    return Data::jsonArraySize(items);
}

std::optional<std::vector<Data::Track>> readTracksDocument(const std::string& text, Data::LibraryDatabase* database)
{
    rapidjson::Document document;
    // Iterative as the library reads its stored JSON: a pasteboard text from any program
    // cannot nest deep enough to exhaust the stack.
    Platform::parseJsonText(document, text);
    const Data::JsonValue* items = itemsOf(document);
    if (!items) return std::nullopt;
    return readTrackArray(*items, database);
}

std::vector<Data::Track> readTrackArray(const Data::JsonValue& array, Data::LibraryDatabase* database)
{
    std::vector<Data::Track> tracks;
    for (std::size_t i = 0; i < Data::jsonArraySize(&array); ++i) {
        try {
            tracks.push_back(Data::Track::fromJson(database, Data::jsonArrayElement(array, i)));
        } catch (const std::exception&) {
            // One bad item does not spoil the others.
        }
    }
    return tracks;
}

void copyToPasteboard(ListModel& model, Pasteboard& pasteboard)
{
    std::string text = model.copy();
    pasteboard.clear();
    pasteboard.setText(kTracksDocumentType, text);
}

void cutToPasteboard(ListModel& model, Pasteboard& pasteboard)
{
    if (!model.canDelete()) return;
    std::string text = model.copy();
    if (text.empty()) return;
    pasteboard.clear();
    pasteboard.setText(kTracksDocumentType, text);
    model.deleteSelection(true);
}

void pasteFromPasteboard(ListModel& model, const Pasteboard& pasteboard)
{
    auto text = pasteboard.text(kTracksDocumentType);
    if (text && model.canPaste(*text)) model.paste(*text);
}

}  // namespace Corvelane::Controller
