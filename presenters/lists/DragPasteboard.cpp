// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/DragPasteboard.h"

#include "foundation/records/JsonAccess.h"
#include "library/tracks/Track.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/VignettesListModel.h"
#include "platform/rapidjson/JsonParse.h"

#include <algorithm>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

namespace {

// Writes the tracks in the order given, as one JSON array; no pointer may be null. asReference
// chooses between the short form that refers to library tracks and the full records.
std::string trackArray(const std::vector<const Data::Track*>& tracks, bool asReference)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartArray();
    // The local forms write from the fields alone; the records stay as they are.
    for (const Data::Track* track : tracks) const_cast<Data::Track*>(track)->toJson(writer, asReference, false);
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// False both when the pasteboard has no text of this type and when the text is not valid JSON, so
// the readers need only one check. The shape of the document is left to them.
bool parse(const Pasteboard& pasteboard, const char* type, rapidjson::Document& document)
{
    auto text = pasteboard.text(type);
    if (!text) return false;
    // Iterative: a drag from another program cannot nest deep enough to exhaust the stack.
    Platform::parseJsonText(document, *text);
    return !document.HasParseError();
}

}  // namespace

// Writes two texts: the tracks behind the rows and the row numbers themselves. If rows 0, 1 and 2
// are dragged and row 0 stands for no track, the first text has two tracks and the second is still
// [0,1,2], so the two arrays must not be paired by position.
bool writeTableDrag(TracksListModel& model, const std::vector<std::size_t>& rows, Pasteboard& pasteboard)
{
    std::vector<std::size_t> indexes;
    for (std::size_t row : rows) {
        auto index = model.trackForRow(row);
        // A track reached through several rows is taken once, at its first place, and an index
        // beyond the model's rows is ignored.
        if (index && *index < model.rows.size() && std::find(indexes.begin(), indexes.end(), *index) == indexes.end())
            indexes.push_back(*index);
    }
    // Checked before anything is written, so a refused drag leaves the pasteboard untouched.
    if (indexes.empty()) return false;
    std::vector<const Data::Track*> tracks;
    for (std::size_t index : indexes) tracks.push_back(model.rows[index].get());
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartArray();
    for (std::size_t row : rows) writer.Uint64(row);
    writer.EndArray();
    pasteboard.setText(kDraggedTracksType, trackArray(tracks, true));
    pasteboard.setText(kDraggedRowsType, std::string(buffer.GetString(), buffer.GetSize()));
    return true;
}

bool writeGridDrag(VignettesListModel& model, const std::vector<std::size_t>& indexes, Pasteboard& pasteboard)
{
    // Several tiles, none, or an index past the end refuse the drag before the pasteboard is
    // touched.
    if (indexes.size() != 1 || indexes.front() >= model.items.size()) return false;
    // A tile that has not answered in time is still dragged, carrying an empty text that no
    // drop takes.
    const auto delivered = model.tracksAtHand(indexes);
    if (!delivered) {
        pasteboard.setText(kDraggedTracksType, "");
        return true;
    }
    // The pointers lead into the delivered tracks, which stay in place until the array has been
    // written.
    std::vector<const Data::Track*> tracks;
    for (const auto& track : *delivered) tracks.push_back(&track);
    // Full records rather than references, unlike a table drag.
    pasteboard.setText(kDraggedTracksType, trackArray(tracks, false));
    return true;
}

// Only type and the three values that identify the playlist vary. The empty name, the zero
// cellHeight and the three false flags are constants that readDraggedPlaylist does not look at.
void writePlaylistDrag(const DraggedPlaylist& playlist, Pasteboard& pasteboard)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartObject();
    Data::writeJsonKey(writer, "name");
    Data::writeJsonText(writer, "");
    Data::writeJsonKey(writer, "cellHeight");
    writer.Double(0.0);
    Data::writeJsonKey(writer, "type");
    writer.Int(playlist.type);
    // A missing row id or service is left out altogether, because the reader tells the two kinds
    // of playlist apart by whether streamingService is there.
    if (playlist.playlistId) {
        Data::writeJsonKey(writer, "playlist_id");
        writer.Int64(*playlist.playlistId);
    }
    if (playlist.streamingService) {
        Data::writeJsonKey(writer, "streamingService");
        writer.Int(*playlist.streamingService);
    }
    // Written for library playlists too, then normally as an empty text.
    Data::writeJsonKey(writer, "streamingId");
    Data::writeJsonText(writer, playlist.streamingId);
    for (const char* flag : {"expanded", "hasShortcut", "isCreatingPlaylist"}) {
        Data::writeJsonKey(writer, flag);
        writer.Bool(false);
    }
    writer.EndObject();
    pasteboard.setText(kDraggedPlaylistType, std::string(buffer.GetString(), buffer.GetSize()));
}

std::vector<Data::Track> readDraggedTracks(const Pasteboard& pasteboard, Data::LibraryDatabase* database)
{
    rapidjson::Document document;
    if (!parse(pasteboard, kDraggedTracksType, document)) return {};
    return readTrackArray(document, database);
}

// Elements that are no 32-bit unsigned number are skipped and the others keep their order:
// [3,null,5] gives 3 and 5. A missing or broken text gives an empty list.
std::vector<std::size_t> readDraggedRows(const Pasteboard& pasteboard)
{
    std::vector<std::size_t> rows;
    rapidjson::Document document;
    if (!parse(pasteboard, kDraggedRowsType, document)) return rows;
    for (std::size_t i = 0; i < Data::jsonArraySize(&document); ++i)
        if (auto row = Data::jsonUint32(&Data::jsonArrayElement(document, i))) rows.push_back(*row);
    return rows;
}

std::optional<DraggedPlaylist> readDraggedPlaylist(const Pasteboard& pasteboard)
{
    rapidjson::Document document;
    // The object check has to come before the member lookups below, since valid JSON may also be
    // an array or a plain value.
    if (!parse(pasteboard, kDraggedPlaylistType, document) || !document.IsObject()) return std::nullopt;
    DraggedPlaylist playlist;
    auto type = Data::jsonInt64(Data::jsonMember(document, "type"));
    // The type is required for both kinds of playlist; without it the entry is refused.
    if (!type) return std::nullopt;
    playlist.type = static_cast<int>(*type);
    // A streaming playlist is known by its service and id, a library one by its row.
    if (auto service = Data::jsonInt64(Data::jsonMember(document, "streamingService"))) {
        // The service takes precedence: when it is present, a playlist_id in the same text is not
        // read and playlistId stays empty. A missing streamingId becomes an empty text.
        playlist.streamingService = static_cast<int>(*service);
        playlist.streamingId = std::string(Data::jsonString(Data::jsonMember(document, "streamingId")).value_or(""));
    } else {
        playlist.playlistId = Data::jsonInt64(Data::jsonMember(document, "playlist_id"));
        // Without a service the row id is all that identifies the playlist, so an entry with
        // neither is refused.
        if (!playlist.playlistId) return std::nullopt;
    }
    return playlist;
}

}  // namespace Corvelane::Controller
