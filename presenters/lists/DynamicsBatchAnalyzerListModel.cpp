// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/DynamicsBatchAnalyzerListModel.h"

#include "foundation/strings/LocalizedString.h"
#include "library/albums/AlbumQueries.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageRecord.h"
#include "controller/app/AppController.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/VignetteItem.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "remote/settings/LocalLibraryRoutes.h"

#include <algorithm>
#include <cctype>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

namespace {

// Only the table name is lowered, so name must be given in lower case: "Albums" matches "albums".
// The cast matters because tolower is undefined for negative char values.
bool batchPageTableIs(const std::string& table, const char* name)
{
    std::string lower = table;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower == name;
}

}  // namespace

// The change listener is not added here but at the first reload, since weak_from_this gives
// nothing until a shared pointer owns the model.
DynamicsBatchAnalyzerListModel::DynamicsBatchAnalyzerListModel(AppController* appController, ListModelMode mode,
                                                               std::shared_ptr<Data::LibraryDatabase> database,
                                                               std::function<std::vector<std::int64_t>()> pendingAlbums)
    : ItemlessListModel(appController, mode), m_database(std::move(database)), m_pendingAlbums(std::move(pendingAlbums))
{
}

// Covers a model destroyed without close; after close the listener is already reset and nothing is
// removed twice.
DynamicsBatchAnalyzerListModel::~DynamicsBatchAnalyzerListModel()
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

// Stops listening before the base class closes. m_started stays true, so a reload after this does
// not listen again.
void DynamicsBatchAnalyzerListModel::close(bool saveState)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    ListModel::close(saveState);
}

// Starts listening at the first call, then rebuilds the list: the query and the batch queue are
// read on a worker, the items are replaced on the main thread, and the view is redrawn last. The
// argument makes no difference.
void DynamicsBatchAnalyzerListModel::reload(bool)
{
    if (!m_started) {
        m_started = true;
        // A model made for a remote request does not follow library changes.
        if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_database) {
            std::weak_ptr<ListModel> weak = weak_from_this();
            // The listener holds the model weakly, so being registered with the database does not
            // keep it alive.
            m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
                if (const auto self = weak.lock()) static_cast<DynamicsBatchAnalyzerListModel&>(*self).libraryChanged(changes);
            });
        }
    }
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_reloadWith([weak, database = m_database, pending = m_pendingAlbums](std::function<void(bool)> done) {
        Dispatch::runAsync([weak, database, pending, done = std::move(done)] {
            std::vector<VignetteItem> found;
            if (database) {
                try {
                    database->runSync([&] { return Data::queryAlbumsWithoutDynamicRange(*database, found); });
                } catch (...) {
                    // A query that throws leaves an empty list, without half of its rows, and the
                    // load still finishes.
                    found.clear();
                }
            }
            // Called on the worker, so the function given to the constructor must be fit to run
            // off the main thread.
            const std::vector<std::int64_t> queued = pending ? pending() : std::vector<std::int64_t>{};
            // On this page favorite means marked for analysis; albums already waiting in the batch
            // queue start out marked.
            for (auto& item : found)
                item.favorite = std::find(queued.begin(), queued.end(), item.albumId) != queued.end();
            // The items change only on the main thread, where the waiting pages are written.
            Dispatch::runOnMain([weak, found = std::move(found), done]() mutable {
                if (const auto self = weak.lock()) {
                    auto& model = static_cast<DynamicsBatchAnalyzerListModel&>(*self);
                    // A reload (a library change, often a sync the user never asked for) keeps
                    // the marks set on albums still listed; an album new to the list takes its
                    // mark from the batch queue.
                    std::unordered_map<std::int64_t, bool> marks;
                    // Read before the items are replaced. If album 5 was listed and marked, and
                    // the new result has 5 and 9 with only 9 queued, both end up marked: 5 keeps
                    // its mark and 9 takes the queue's.
                    for (const auto& item : model.items) marks.emplace(item.albumId, item.favorite);
                    for (auto& item : found)
                        if (const auto it = marks.find(item.albumId); it != marks.end()) item.favorite = it->second;
                    model.items = std::move(found);
                    // Forgetting the covers lets changed pictures be loaded again, and ones that
                    // failed be tried again.
                    model.m_covers.clear();
                }
                // Called even when the model is gone, so the load is always reported as finished.
                done(true);
            });
        });
    }, [weak](bool) {
        if (const auto self = weak.lock()) self->reloadView(0, false);
    });
}

void DynamicsBatchAnalyzerListModel::createView()
{
    createTableView(*this, viewFactory.get());
}

void DynamicsBatchAnalyzerListModel::destroyView()
{
    destroyModelView(*this);
}

void DynamicsBatchAnalyzerListModel::reloadView(std::size_t index, bool singleItem)
{
    // Without a table, as before createView, there is nothing to redraw; the items are already up
    // to date.
    if (!view || !view->table) return;
    if (singleItem) view->table->reloadRow(index);
    else view->table->reloadAll();
}

// Shows a row's cover from the cache or loads it in the background. The cache is keyed by album
// id, because row numbers change with every reload.
void DynamicsBatchAnalyzerListModel::loadCover(std::size_t index)
{
    if (index >= items.size() || !items[index].imageId || !m_database) return;
    const std::int64_t albumId = items[index].albumId;
    if (const auto found = m_covers.find(albumId); found != m_covers.end()) {
        // An empty entry means the cover is still loading or could not be had; either way no
        // second load is started.
        if (found->second && view && view->table) view->table->setRowImage(index, found->second);
        return;
    }
    // Entered before the load begins, so that asking again for the same row meanwhile does not
    // load the picture twice.
    m_covers.emplace(albumId, nullptr);
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runAsync([weak, database = m_database, imageId = *items[index].imageId, albumId,
                        generation = m_fetchGeneration] {
        Data::ImageBytes bytes;
        Data::ImageRecord record(*database);
        // Stored bytes come at once; without a picture source an address fails at once.
        if (record.load(imageId))
            record.requestData(600, 600, nullptr, Data::ImageRecord::albumCover, [&bytes](bool ok, Data::ImageBytes data) {
                if (ok) bytes = std::move(data);
            });
        Dispatch::runOnMain([weak, albumId, generation, bytes] {
            const auto self = weak.lock();
            // The generation was noted when the load began; if the list has been fetched again
            // since, the picture belongs to an older list and is dropped.
            if (!self || self->fetchGeneration() != generation) return;
            auto& model = static_cast<DynamicsBatchAnalyzerListModel&>(*self);
            // An empty result is kept as well, so a missing cover is not requested again until a
            // reload clears the cache.
            model.m_covers[albumId] = bytes;
            if (!bytes || bytes->empty() || !model.view || !model.view->table) return;
            // The row is looked up again by album, since the index from the start of the load may
            // no longer be right.
            for (std::size_t row = 0; row < model.items.size(); ++row)
                if (model.items[row].albumId == albumId) model.view->table->setRowImage(row, bytes);
        });
    });
}

// False only for an index outside the list. Setting the mark an album already has succeeds without
// redrawing the row.
bool DynamicsBatchAnalyzerListModel::setMarked(std::size_t index, bool on)
{
    if (index >= items.size()) return false;
    if (items[index].favorite != on) {
        items[index].favorite = on;
        reloadView(index, true);
    }
    return true;
}

// Hands over the ids marked at this moment, even if there are none. False without a controller or
// without local library settings of the expected type; otherwise the answer is that of
// startAlbumAnalysis.
bool DynamicsBatchAnalyzerListModel::startAnalysis()
{
    auto* settings = appController ? dynamic_cast<Remote::LocalLibrarySettings*>(appController->localLibrarySettings.get())
                                   : nullptr;
    return settings && settings->startAlbumAnalysis(markedAlbumIds());
}

// An inserted album always reloads, as it may belong in the list; an updated or deleted one does
// so only if it is listed. Returning at the first match means that a change set with many albums
// causes a single reload.
void DynamicsBatchAnalyzerListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    for (const auto& change : changes.inserted)
        if (batchPageTableIs(change.table, "albums")) return reload(false);
    const auto listed = [&](std::int64_t id) {
        return std::any_of(items.begin(), items.end(), [id](const VignetteItem& item) { return item.albumId == id; });
    };
    // The row id of a change in the albums table is compared with the album ids of the items.
    for (const auto* list : {&changes.updated, &changes.deleted})
        for (const auto& change : *list)
            if (batchPageTableIs(change.table, "albums") && listed(change.rowid)) return reload(false);
}

// The ids come in list order, read from the marks as they stand now.
std::vector<std::int64_t> DynamicsBatchAnalyzerListModel::markedAlbumIds() const
{
    std::vector<std::int64_t> ids;
    for (const auto& item : items)
        if (item.favorite) ids.push_back(item.albumId);
    return ids;
}

// Answers with one page of the list as JSON. With reset the items are emptied and the answer goes
// out at once, with totalItems 0 and no items. Otherwise a page asked for before the list has
// loaded may be put off, and this call then returns without replying.
void DynamicsBatchAnalyzerListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) {
        items.clear();
    } else if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) {
        return;
    }
    rapidjson::StringBuffer buffer;
    Data::JsonWriter w(buffer);
    w.StartObject();
    // A negative remoteViewId means there is no remote view, and the key is left out.
    if (remoteViewId >= 0) {
        w.Key("viewId");
        w.Int64(remoteViewId);
    }
    w.Key("objectType");
    w.String("album");
    w.Key("totalItems");
    // The size of the whole list, not of this page, so the receiver can tell whether more pages
    // follow.
    w.Uint64(items.size());
    w.Key("offset");
    w.Uint64(offset);
    w.Key("limit");
    w.Uint64(limit);
    w.Key("title");
    w.String(Util::localizedString("AudioDynTitle"));
    w.Key("info");
    w.String(Util::localizedString("AudioDynExplanation"));
    w.Key("actions");
    w.StartArray();
    w.StartObject();
    w.Key("name");
    w.String(Util::localizedString("AudioDynStartButton"));
    w.Key("actionId");
    w.String("albumsRgAnalysis");
    w.EndObject();
    w.EndArray();
    w.Key("items");
    w.StartArray();
    // Comparing i - offset with limit avoids the overflow that offset + limit could cause. With 25
    // items, offset 20 and limit 10 write items 20 to 24; an offset past the end writes an empty
    // array.
    for (std::size_t i = offset; i < items.size() && i - offset < limit; ++i) writeVignetteJson(items[i], w);
    w.EndArray();
    w.EndObject();
    reply(std::string(buffer.GetString(), buffer.GetSize()));
}

}  // namespace Corvelane::Controller
