// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksLocalTrashedListModel.h"

#include "controller/app/AppController.h"
#include "foundation/records/JsonAccess.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/text/TextFolding.h"
#include "foundation/util/Base64.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TrashAndItunesQueries.h"
#include "remote/settings/LocalLibraryRoutes.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

namespace {

// Album title, disc number, track number, file location, all ascending.
const std::vector<Data::TrackSortDescriptor>& trashDisplayOrder()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Each pair holds a sort column and whether it ascends, and earlier pairs outrank
    // later ones.
    static const std::vector<Data::TrackSortDescriptor> order{{2, true}, {13, true}, {12, true}, {31, true}};
    return order;
}

// Adds members to whatever JSON object is open in the borrowed writer, so the caller must have
// started that object and must keep the writer alive. The collator may be null, as it is for a
// model without a database.
struct TrashJsonWriter {
    Data::JsonWriter& writer;
    const Platform::IcuCollator* collator;

    void key(std::string_view name) { Data::writeJsonKey(writer, name); }
    void text(std::string_view name, std::string_view value)
    {
        key(name);
        Data::writeJsonText(writer, value);
    }
    void integer(std::string_view name, std::int64_t value)
    {
        key(name);
        writer.Int64(value);
    }
    void boolean(std::string_view name, bool value)
    {
        key(name);
        writer.Bool(value);
    }
    // A collation key is raw bytes, not text, so it travels as Base64. An empty value gives an
    // empty string without asking for a key, which keeps the member present in the output.
    void sortKey(std::string_view name, const std::string& value)
    {
        text(name, value.empty() ? std::string() : Audio::base64Encode(Util::collationKey(value, collator)));
    }
    void librarySource()
    {
        integer("objectSourceIntId", 0);
        text("objectSource", "library");
    }
    // Writes one complete object, so inside an object a key must come first, while inside an array
    // it can stand alone. The performer and composer flags are always opposites.
    void person(const std::string& name, bool composer)
    {
        writer.StartObject();
        integer("type", 0);
        text("name", name);
        text("sortName", name);
        sortKey("sortBinaryName", name);
        librarySource();
        boolean("isPerformer", !composer);
        boolean("isComposer", composer);
        boolean("isEnsemble", false);
        writer.EndObject();
    }

    // Optional fields that the record lacks are left out altogether rather than written as null,
    // so a reader must test for their presence.
    void track(const Data::TrashedTrack& record)
    {
        writer.StartObject();
        librarySource();
        integer("type", 0);
        // Either measure is enough: 44100 Hz at 24 bits and 96000 Hz at 16 bits both count, while
        // 48000 Hz at 16 bits does not, because both comparisons are strict.
        boolean("hiRes", record.sampleRate > 48000 || record.bitdepth > 16);
        // The id is written only for a stored record, the same condition under which
        // m_selectedTrackIds hands it to the restore and delete actions.
        if (record.stored) integer("track_id", record.trackId);
        text("title", record.title);
        text("sortTitle", record.title);
        sortKey("sortBinaryTitle", record.title);
        if (record.grouping) text("grouping", *record.grouping);
        // The names are one string in the record and are not split: the array holds a single
        // person even when the string names several.
        if (record.artistsNames) {
            key("artists");
            writer.StartArray();
            person(*record.artistsNames, false);
            writer.EndArray();
            sortKey("sortBinaryArtists", *record.artistsNames);
        }
        // The album object is built from the track's own record, so its sample rate and bit depth
        // are those of this track.
        if (record.albumTitle) {
            key("album");
            writer.StartObject();
            integer("type", 0);
            librarySource();
            text("title", *record.albumTitle);
            text("sortTitle", *record.albumTitle);
            sortKey("sortBinaryTitle", *record.albumTitle);
            integer("sampleRate", record.sampleRate);
            integer("bitdepth", record.bitdepth);
            integer("audioChannels", 2);
            writer.EndObject();
            sortKey("sortBinaryAlbum", *record.albumTitle);
        }
        if (record.genre) text("genre", *record.genre);
        if (record.composerName) {
            key("composer");
            person(*record.composerName, true);
        }
        key("totalTime");
        writer.Double(record.totalTimeSeconds);
        if (record.trackNumber) integer("trackNumber", *record.trackNumber);
        if (record.discNumber) integer("discNumber", *record.discNumber);
        integer("sampleRate", record.sampleRate);
        integer("bitdepth", record.bitdepth);
        integer("audioChannels", 2);
        if (record.iTunesPersistentId) integer("iTunesPersistentID", *record.iTunesPersistentId);
        if (record.locationBookmark) text("locationBookmark", Audio::base64Encode(*record.locationBookmark));
        text("locationDevOrStreamingId", record.locationDevUuid);
        text("locationRelPath", record.locationRelPath);
        integer("locationType", record.locationType);
        text("fileType", record.fileType);
        if (record.cueSheetBookmark) text("cueSheetBookmark", Audio::base64Encode(*record.cueSheetBookmark));
        writer.EndObject();
    }
};

}  // namespace

TracksLocalTrashedListModel::TracksLocalTrashedListModel(AppController* appController, ListModelMode mode,
                                                         Data::LibraryDatabase* database,
                                                         std::shared_ptr<Data::LibraryPreferences> preferences)
    : TracksListModel(appController, mode, database), m_preferences(std::move(preferences))
{
}

// Covers a model destroyed without close. After close the handle is empty, so the listener is not
// removed twice.
TracksLocalTrashedListModel::~TracksLocalTrashedListModel()
{
    if (m_changeListener && database) database->removeChangeListener(*m_changeListener);
}

void TracksLocalTrashedListModel::close(bool saveState)
{
    if (m_changeListener && database) database->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    TracksListModel::close(saveState);
}

int TracksLocalTrashedListModel::tableKind() const
{
    return kTrackListTypeWithoutLeadingColumn;
}

// Must run once a shared pointer owns the model: before that weak_from_this gives an empty pointer
// and every change would be dropped. Calling it again adds no second listener, since the handle is
// already set.
void TracksLocalTrashedListModel::prepare()
{
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && database) {
        // The database keeps the callback, so a strong pointer in it would keep the model alive
        // for as long as it is registered.
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<TracksLocalTrashedListModel&>(*self).libraryChanged(changes);
        });
    }
    if (m_preferences) showAlbumCovers = m_preferences->getTrackListShowAlbumCovers();
}

// Returns at the first list that names the table, so a change set that both inserts and deletes
// trashed tracks causes one reload, not two.
void TracksLocalTrashedListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    for (const auto* list : {&changes.inserted, &changes.deleted, &changes.updated}) {
        const bool touched = std::any_of(list->begin(), list->end(), [](const Data::DbChange& change) {
            return isChangedTable(change.table, "trashed_tracks");
        });
        if (touched) return reload(false);
    }
}

void TracksLocalTrashedListModel::fetchTracks(std::function<void(bool)> done)
{
    if (!database) return done(false);
    // The order is fixed text made here; the worker holds the model only weakly, so a page
    // closed meanwhile is destroyed on the main thread as always.
    const std::string order = trashOrderClause(trashDisplayOrder());
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runAsync([weak, done, database = database, order] {
        // The closure for the main thread shares this vector instead of copying the records. The
        // worker fills it and never touches the model's own trashedTracks.
        auto records = std::make_shared<std::vector<Data::TrashedTrack>>();
        try {
            auto loaded = Data::TrashedTrack::loadAll(*database, order);
            if (!loaded) return done(false);
            *records = std::move(*loaded);
        } catch (const std::exception&) {
            return done(false);
        }
        Dispatch::runOnMain([weak, done, records] {
            auto alive = weak.lock();
            if (!alive) return;
            auto& model = static_cast<TracksLocalTrashedListModel&>(*alive);
            // Records, counts and duration are replaced together on the main thread, before done
            // is told, so its receiver sees figures that match the rows.
            model.trashedTracks = std::move(*records);
            double duration = 0.0;
            for (const auto& record : model.trashedTracks) duration += record.totalTimeSeconds;
            // The whole trash is read in one go, so the requested count equals the total at once.
            model.totalCount = model.requestedCount = model.trashedTracks.size();
            model.totalDuration = duration;
            done(true);
        });
    });
}

void TracksLocalTrashedListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) {
        indexLetters.clear();
        rows.clear();
        totalCount = 0;
        totalDuration = 0.0;
    } else if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) {
        return;
    }
    const std::size_t count = trashedTracks.size();
    // Offset and limit come from a remote client: their sum may not fit.
    const std::size_t end = offset >= count ? offset : offset + std::min(limit, count - offset);
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    // The collator comes from the database, so the binary sort keys follow the library's own
    // collation.
    TrashJsonWriter json{writer, database ? database->sortCollator() : nullptr};
    writer.StartObject();
    if (remoteViewId >= 0) json.integer("viewId", remoteViewId);
    json.text("objectType", "track");
    json.key("offset");
    writer.Uint64(offset);
    json.key("limit");
    writer.Uint64(limit);
    json.key("totalItems");
    writer.Uint64(totalCount);
    json.key("totalDuration");
    writer.Double(std::max(totalDuration, 0.0));
    json.key("imageAspectRatio");
    writer.Double(imageAspectRatio);
    json.key("initialFirstVisibleItemIndex");
    writer.Uint64(savedFirstVisibleTrack());
    json.text("title", Util::localizedString("LocalTrashViewTitle"));
    json.key("actions");
    writer.StartArray();
    for (const auto& [name, action] : {std::pair{"LocalTrashRestoreButton", "restoreTrashedTracks"},
                                       std::pair{"LocalTrashDeleteButton", "deleteTrashedTracks"}}) {
        writer.StartObject();
        json.text("name", Util::localizedString(name));
        json.text("actionId", action);
        writer.EndObject();
    }
    writer.EndArray();
    json.key("items");
    writer.StartArray();
    // With 100 records, offset 90 and limit 50 give min(50, 10) = 10, so rows 90 to 99 are
    // written. Offset 120 makes the end equal to the offset and the items array stays empty.
    for (std::size_t index = offset; index < end; ++index) {
        writer.StartObject();
        json.text("type", "track");
        json.key("track");
        json.track(trashedTracks[index]);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    // The buffer dies with this method, so the reply receives its own copy, taken by length.
    reply(std::string(buffer.GetString(), buffer.GetSize()));
}

std::vector<int> TracksLocalTrashedListModel::availableColumns() const
{
    return {0, 2, 1, 5, 3, 4, 15, 17, 14, 25, 26, 38, 40};
}

// Each of these is also in availableColumns, though in another order; 4, 38 and 40 are offered
// there but not shown by default.
std::vector<int> TracksLocalTrashedListModel::defaultColumns() const
{
    return {2, 17, 15, 1, 0, 5, 3, 14, 26, 25};
}

// Selected indexes are taken as positions in trashedTracks. One past the end, or one whose record
// is not stored, is skipped: with five records, selecting 0, 3 and 7 while record 3 is not stored
// yields only the id of record 0.
std::vector<std::int64_t> TracksLocalTrashedListModel::m_selectedTrackIds() const
{
    std::vector<std::int64_t> ids;
    for (std::size_t index : selectedIndexes())
        if (index < trashedTracks.size() && trashedTracks[index].stored) ids.push_back(trashedTracks[index].trackId);
    return ids;
}

namespace {

// The trash actions of the local-library settings, when the controller has them.
Remote::LocalLibrarySettings* trashActionsOf(AppController* appController)
{
    // The result is null without a controller, without settings, or with settings of another type,
    // since dynamic_cast passes a null pointer through. Callers must test it.
    if (!appController) return nullptr;
    return dynamic_cast<Remote::LocalLibrarySettings*>(appController->localLibrarySettings.get());
}

}  // namespace

void TracksLocalTrashedListModel::restoreSelection()
{
    auto* actions = trashActionsOf(appController);
    if (!actions) return;
    // Holds the model until the call returns, so it survives even if its last other owner lets go
    // meanwhile. The model must be owned by a shared pointer, or this throws.
    const auto keep = shared_from_this();
    // The rows are not edited here; they follow when a change to the trash table reaches
    // libraryChanged. An empty selection is passed on as an empty list.
    actions->restoreTrashedTracks(m_selectedTrackIds());
}

void TracksLocalTrashedListModel::deleteSelection()
{
    auto* actions = trashActionsOf(appController);
    if (!actions) return;
    // Needed for the same reason as in restoreSelection: the action runs while this method is
    // still on the stack.
    const auto keep = shared_from_this();
    actions->deleteTrashedTracks(m_selectedTrackIds());
}

}  // namespace Corvelane::Controller
