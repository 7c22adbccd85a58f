#include "presenters/lists/TracksListModel.h"

#include "controller/actions/TrackActions.h"
#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/lists/Pasteboard.h"
#include "foundation/strings/LocalizedString.h"
#include "library/tracks/Track.h"
#include "library/db/DbChangeSet.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/IndexLetters.h"
#include "presenters/lists/MoreMenus.h"
#include "presenters/lists/PageJson.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"

#include <algorithm>
#include <unordered_set>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

TrackTableChange TracksListModel::trackTableChange(const Data::DbChangeSet& changes, const std::vector<Row>& rows)
{
    std::unordered_set<std::int64_t> listed;
    for (const auto& row : rows)
        if (row && row->track_id) listed.insert(*row->track_id);
    TrackTableChange result;
    for (const auto& change : changes.inserted) {
        if (isChangedTable(change.table, "tracks")) result.reload = true;
        else if (isChangedTable(change.table, "playlists")) result.playlists = true;
    }
    for (const auto* list : {&changes.updated, &changes.deleted}) {
        for (const auto& change : *list) {
            if (isChangedTable(change.table, "tracks") && listed.count(change.rowid)) result.reload = true;
            else if (isChangedTable(change.table, "playlists")) result.playlists = true;
        }
    }
    return result;
}

TracksListModel::TracksListModel(AppController* appController, ListModelMode mode, Data::LibraryDatabase* database)
    : ListModel(appController, mode), database(database)
{
}

TracksListModel::~TracksListModel()
{
    destroyModelView(*this);
}

void TracksListModel::reloadView(std::size_t row, bool singleRow)
{
    if (!view || !view->table) return;
    if (auto section = view->section.lock()) section->setHidden(rows.empty());
    if (singleRow) view->table->reloadRow(row);
    else view->table->reloadAll();
}

std::size_t TracksListModel::firstVisibleItem() const
{
    if (!view || !view->table) return 0;
    return view->table->firstVisibleRow().value_or(0);
}

void TracksListModel::createView()
{
    createTableView(*this, viewFactory.get());
}

void TracksListModel::destroyView()
{
    destroyModelView(*this);
}

void TracksListModel::reload(bool)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_reloadWith([this, weak](std::function<void(bool)> done) {
        // The letters follow every published fetch, in every mode, before anyone is told.
        fetchTracks([weak, done = std::move(done)](bool ok) {
            if (auto self = weak.lock(); self && ok) self->computeIndexLetters();
            done(ok);
        });
    });
}

void TracksListModel::computeIndexLetters()
{
    indexLetters.clear();
    if (totalCount <= 50 || rows.size() != totalCount || !showsIndexLetters()) return;
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const auto& row : rows) texts.push_back(indexTextOfTrack(*row));
    indexLetters = indexLettersOfTexts(texts);
}

void TracksListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) {
        rows.clear();
        totalCount = 0;
        totalDuration = 0.0;
    } else if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) {
        return;
    }
    // Offset and limit come from a remote client: their sum may not fit.
    const std::size_t end = offset >= rows.size() ? offset : offset + std::min(limit, rows.size() - offset);
    // The last page's buffer is written again: a client paging through a long table costs
    // no new memory (and no page faults) per page.
    if (!m_pageBuffer) m_pageBuffer = std::make_unique<rapidjson::StringBuffer>();
    rapidjson::StringBuffer& buffer = *m_pageBuffer;
    buffer.Clear();
    Data::JsonWriter writer(buffer);
    writePageHead(writer, *this, "track", offset, limit, pageTotalItems());
    for (std::size_t row = offset; row < end; ++row) {
        auto index = trackForRow(row);
        if (!index || *index >= rows.size()) continue;
        const Data::Track& shared = *rows[*index];
        if (shared.remoteRelationsAtHand()) {
            // Nothing is loaded, so the shared row is written as it stands.
            const_cast<Data::Track&>(shared).toJson(writer, false, true);
        } else {
            // The remote form fills the relations it shows; the shared row stays untouched.
            Data::Track track = shared;
            track.toJson(writer, false, true);
        }
    }
    writePageTail(writer, *this, savedFirstVisibleTrack(), totalDuration);
    std::string page(buffer.GetString(), buffer.GetSize());
    // A huge page (a client may ask for every row) is not kept.
    if (buffer.GetSize() > kKeptPageBufferBytes) m_pageBuffer.reset();
    reply(page);
}

std::string TracksListModel::copy()
{
    std::vector<const Data::Track*> tracks;
    for (std::size_t row : m_selection) {
        auto index = trackForRow(row);
        if (index && *index < rows.size()) tracks.push_back(rows[*index].get());
    }
    if (tracks.empty()) return {};
    return writeTracksDocument(tracks);
}

namespace {

// Looked up when asked rather than kept by the entries, so a pasteboard the window toolkit
// puts in later is the one the menu uses.
Pasteboard* generalPasteboard(const ListModel& model)
{
    return model.appController ? model.appController->pasteboard.get() : nullptr;
}

}  // namespace

void TracksListModel::applyMoreMenu()
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto entry = [&weak](const char* key, std::function<bool(ListModel&)> rule, std::function<void(ListModel&)> run) {
        // The rule is asked again when the entry runs: a remote or a stale menu may run an
        // entry that is no longer enabled, and then nothing happens.
        MenuItem item(Util::localizedString(key), [weak, rule, run] {
            auto self = weak.lock();
            if (self && rule(*self)) run(*self);
        });
        item.enabledWhen = [weak, rule] {
            auto self = weak.lock();
            return self && rule(*self);
        };
        return item;
    };
    if (!moreMenu.empty()) moreMenu.push_back(MenuItem::separatorItem());
    moreMenu.push_back(entry(
        "MoreMenuCut", [](ListModel& model) { return generalPasteboard(model) && model.canCut(); },
        [](ListModel& model) { cutToPasteboard(model, *generalPasteboard(model)); }));
    moreMenu.push_back(entry(
        "MoreMenuCopy", [](ListModel& model) { return generalPasteboard(model) && model.canCopy(); },
        [](ListModel& model) { copyToPasteboard(model, *generalPasteboard(model)); }));
    moreMenu.push_back(entry(
        "MoreMenuPaste",
        [](ListModel& model) {
            Pasteboard* pasteboard = generalPasteboard(model);
            if (!pasteboard) return false;
            auto text = pasteboard->text(kTracksDocumentType);
            return text && model.canPaste(*text);
        },
        [](ListModel& model) { pasteFromPasteboard(model, *generalPasteboard(model)); }));
    moreMenu.push_back(entry(
        "MoreMenuDelete", [](ListModel& model) { return model.canDelete(); },
        [](ListModel& model) { model.deleteSelection(false); }));
}

std::vector<Data::Track> TracksListModel::m_tracksOfRows(const std::vector<std::size_t>& wanted) const
{
    std::vector<Data::Track> tracks;
    if (wanted.empty()) {
        tracks.reserve(rows.size());
        for (const auto& row : rows) tracks.push_back(*row);
        return tracks;
    }
    for (std::size_t row : wanted) {
        const auto index = trackForRow(row);
        if (index && *index < rows.size()) tracks.push_back(*rows[*index]);
    }
    return tracks;
}

namespace {

}  // namespace

bool TracksListModel::playNext(const std::vector<std::size_t>& wanted)
{
    auto* queue = ownPlayQueue(playQueue ? playQueue() : nullptr);
    if (!queue) return false;
    queue->playNext(m_tracksOfRows(wanted));
    return true;
}

bool TracksListModel::addToPlayQueue(const std::vector<std::size_t>& wanted)
{
    auto* queue = ownPlayQueue(playQueue ? playQueue() : nullptr);
    if (!queue) return false;
    queue->appendTracks(m_tracksOfRows(wanted), Util::localizedString("PlayQueueUndoAddToPlayQueue"), false);
    return true;
}

bool TracksListModel::addToPlaylist(std::int64_t playlistId, const std::vector<std::size_t>& wanted)
{
    if (!database) return false;
    const std::vector<Data::Track> tracks = m_tracksOfRows(wanted);
    if (tracks.empty()) return false;
    try {
        return appendToLibraryPlaylist(database, appController ? appController->undoStack.get() : nullptr, playlistId,
                                       tracks, "AddTracksToPlaylistUndo")
            .has_value();
    } catch (const std::exception&) {
        // A track that cannot be stored leaves the playlist as it was.
        return false;
    }
}

void TracksListModel::buildMoreMenu()
{
    if (!appController || !appController->services || !appController->services->playlistsPanel) return;
    moreMenu.clear();
    std::weak_ptr<ListModel> weak = weak_from_this();
    if (contentKind() != kPlayQueueContentKind) {
        moreMenu.emplace_back(Util::localizedString("MoreMenuPlayNext"), [weak] {
            if (auto self = weak.lock()) self->playNext(self->selectedIndexes());
        });
        moreMenu.emplace_back(Util::localizedString("MoreMenuAddToPlayQueue"), [weak] {
            if (auto self = weak.lock()) self->addToPlayQueue(self->selectedIndexes());
        });
    }
    if (auto add = addToPlaylistMenuItem(*this, database)) moreMenu.push_back(std::move(*add));
}

std::vector<int> TracksListModel::libraryTrackColumns()
{
    return {0,  2,  1,  5,  6,  3,  8,  9,  7,  4,  21, 11, 12, 10, 20, 15, 17, 19, 14,
            25, 26, 27, 24, 36, 37, 38, 39, 28, 29, 30, 32, 22, 31, 33, 23, 13, 40};
}

std::vector<int> TracksListModel::streamingTrackColumns(std::optional<Streaming::Service> service)
{
    if (service == Streaming::Service::TIDAL) return {15, 0, 2, 5, 4, 14, 20, 28};
    return {15, 0, 2, 5, 3, 4, 14, 25, 26, 20, 28};
}

std::vector<int> TracksListModel::streamingTrackDefaultColumns(std::optional<Streaming::Service> service)
{
    if (service == Streaming::Service::TIDAL) return {15, 0, 2, 5, 14, 28};
    return {15, 0, 2, 5, 14, 26, 25};
}

std::optional<std::size_t> TracksListModel::rowForTrack(std::size_t trackIndex) const
{
    if (trackIndex < rows.size()) return trackIndex;
    return std::nullopt;
}

std::optional<std::size_t> TracksListModel::trackForRow(std::size_t row) const
{
    if (row < rows.size()) return row;
    return std::nullopt;
}

}  // namespace Corvelane::Controller
