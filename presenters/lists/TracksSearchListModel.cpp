// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksSearchListModel.h"

#include "controller/lists/LibraryTrackDeletion.h"
#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/VignetteItem.h"
#include "foundation/text/TextFolding.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesIndex.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <atomic>

namespace Corvelane::Controller {

namespace {

// Runs one text search over several sources and shows the results as a single growing table.
// fetchTracks starts a run with its own MergeState and asks the active sources for first pages
// through m_fetchSourcePage. m_requestResults then merges on the pool, fetching a further page
// when a source needs a refill, and m_publish moves the merged tracks into rows on the main
// thread. m_state names the current run; m_requestResults and m_publish drop a run that is no
// longer it, so late answers cannot mix into a newer search. Selected library tracks can be
// deleted, and library changes reload the list or rebuild its menu.
const char* const kTracksSearchColumnsPreference = "TrackListColumnsLocalTrackList";

void markTrackPlayable(Data::Track& track, const PlayableSources& playable)
{
    // The verdict comes from the snapshot taken when the search started, so a location mounted
    // later changes nothing here until fetchTracks runs again.
    track.isPlayable = playable.allows(track.service, track.locationDevOrStreamingId);
}

// A library track, that is a row of the library and not a service's track.
bool isDeletableLibraryTrack(const Data::Track& track)
{
    const bool libraryRecord =
        track.type == Data::TrackType::libraryTrack || track.type == Data::TrackType::libraryReference;
    // All four conditions must hold: a libraryReference that has a row id but also names a service
    // is refused, and so is a track whose objectSource is not the library.
    return libraryRecord && track.track_id && track.objectSource == Data::ObjectSource::library && !track.service;
}

}  // namespace

// The base is initialised before the members, so it reads the raw database pointer while sources
// is still whole; only the last initialiser moves sources away. Keep m_sources last among the
// members that read that parameter.
TracksSearchListModel::TracksSearchListModel(AppController* appController, ListModelMode mode, std::string query,
                                             std::vector<std::uint32_t> activeSources, Sources sources)
    : TracksListModel(appController, mode, sources.database.get()), m_query(std::move(query)),
      m_activeSources(distinctSearchSources(activeSources)), m_sources(std::move(sources))
{
}

TracksSearchListModel::~TracksSearchListModel()
{
    // Covers a model destroyed without close(). After close() the optional is empty, so the
    // listener is not removed twice.
    if (m_changeListener && m_sources.database) m_sources.database->removeChangeListener(*m_changeListener);
}

void TracksSearchListModel::prepare()
{
    if (m_sources.preferences) showTrackImages = m_sources.preferences->getTrackListShowAlbumCovers();
    // The m_changeListener test makes a second prepare() harmless: registering again would
    // overwrite the first id, and that listener could then no longer be removed.
    if (mode == ListModelMode::RemoteRequest || m_changeListener || !m_sources.database) return;
    // The database keeps the callback, so it holds the model weakly; a strong pointer there would
    // keep a closed list alive for as long as it stayed registered.
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_changeListener = m_sources.database->addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto self = weak.lock()) static_cast<TracksSearchListModel&>(*self).libraryChanged(changes);
    });
}

void TracksSearchListModel::close(bool saveState)
{
    if (m_changeListener && m_sources.database) m_sources.database->removeChangeListener(*m_changeListener);
    // Clearing the id lets a later prepare() register again and tells the destructor that nothing
    // is left to remove.
    m_changeListener.reset();
    // The family stores the column layout in the window and lets the view go; a search keeps
    // no first visible row.
    TracksListModel::close(saveState);
}

std::string TracksSearchListModel::readColumnsPreference() const
{
    return m_sources.preferences ? m_sources.preferences->getValue(kTracksSearchColumnsPreference) : std::string();
}

void TracksSearchListModel::writeColumnsPreference(const std::string& layout)
{
    if (m_sources.preferences) m_sources.preferences->setValue(kTracksSearchColumnsPreference, layout);
}

void TracksSearchListModel::fetchTracks(std::function<void(bool)> done)
{
    // Fails without an owner: every step below holds the model weakly.
    auto self = std::static_pointer_cast<TracksSearchListModel>(shared_from_this());
    rows.clear();
    tableRows.clear();
    requestedCount = totalCount = 0;
    totalDuration = 0.0;
    auto state = std::make_shared<MergeState>();
    // Replacing m_state is what cancels the previous run. Its tasks still hold the old MergeState
    // and may go on filling it, but the main thread compares the pointers and ignores them, and
    // their done callbacks are not called.
    m_state = state;
    // Taken once per run, so that the pages of one search judge playability by the same locations
    // and services. Without a lookup the snapshot is a default PlayableSources.
    m_playable = m_sources.playable ? m_sources.playable() : PlayableSources{};
    // Fixed here for the whole run: the first pages, the refills and fetchMoreTracks all work with
    // this size, which is also the number of results one merge asks for.
    m_pageSize = searchRunPageSize(m_activeSources, m_sources.clients, kLargestPage,
                                   [](const Streaming::StreamingServiceClient& client) { return client.pageSize(); });
    startSearchRun(*this, m_activeSources, state, m_pageSize,
                   [this](const std::shared_ptr<MergeState>& run, std::uint32_t key, std::uint64_t pageSize,
                          std::function<void()> answered) { m_fetchSourcePage(run, key, 0, pageSize, std::move(answered)); },
                   [done](ListModel& alive, const std::shared_ptr<MergeState>& run, std::uint64_t pageSize) {
                       static_cast<TracksSearchListModel&>(alive).m_requestResults(run, pageSize, done);
                   });
}

void TracksSearchListModel::fetchMoreTracks(std::function<void(bool)> done)
{
    // Goes on with the same MergeState, so the merge continues from what the earlier ones left in
    // the sources, and m_publish appends to the rows already shown.
    m_requestResults(m_state, m_pageSize, std::move(done));
}

void TracksSearchListModel::m_fetchSourcePage(const std::shared_ptr<MergeState>& state, std::uint32_t key,
                                              std::uint64_t offset, std::uint64_t limit,
                                              std::function<void()> sourceDone)
{
    // The reply handler and the catch branch below both use this one wrapped callback, as do the
    // early returns. Any new way out must call it too while the model lives, or the run waits for
    // this source.
    auto completion = searchPageOnce(std::move(sourceDone));
    std::weak_ptr<ListModel> weak = weak_from_this();
    if (const auto service = searchSourceService(key)) {
        auto client = m_sources.clients ? m_sources.clients(*service) : nullptr;
        // A service without a client has nothing to give: it must not hold the search back.
        if (!client) return completion();
        // Never asks for more than the client's page, and never for less than one: a limit of 100
        // with a client page of 50 becomes 50, and a client page of 0 counts as 1.
        limit = std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::max(client->pageSize(), 1)));
        // Noted before the request leaves, because the answer arrives on another thread and may be
        // stored before searchCatalog has returned.
        noteSearchPageAsked(*state, key, limit);
        try {
            client->searchCatalog(
                m_query, static_cast<std::int64_t>(std::min<std::uint64_t>(offset, INT64_MAX)),
                static_cast<std::int64_t>(limit), 1, true,
                [weak, state, key, completion, query = m_query](bool ok,
                                                                Streaming::StreamingServiceClient::SearchResults results) {
                    // With the model gone there are no rows to publish to, so the run ends here
                    // without calling completion.
                    if (weak.expired()) return;
                    std::vector<ScoredResult<Data::Track>> found;
                    // A failed answer is still stored, with no tracks and ok false, and still
                    // completes: one failing service must not keep the other sources' results from
                    // showing.
                    if (ok) {
                        found.reserve(results.tracks.size());
                        for (auto& track : results.tracks) {
                            // The score is taken from the title before the track is moved into the
                            // list.
                            const double score = Util::titleSimilarity(track.title, query);
                            found.push_back({score, std::move(track)});
                        }
                    }
                    storeStreamingSearchPage(*state, key, ok, results.tracksTotal, std::move(found),
                                             [](const Data::Track& track) { return track.locationDevOrStreamingId; });
                    completion();
                });
        } catch (const std::exception&) {
            storeStreamingSearchPage(*state, key, false, 0, {}, [](const Data::Track& track) {
                return track.locationDevOrStreamingId;
            });
            completion();
        }
        return;
    }
    // An unknown key, or a library source without a database, completes at once with nothing
    // stored, like a service without a client.
    if ((key != kSearchSourceLibrary && key != kSearchSourceMyMusic) || !m_sources.database) return completion();
    noteSearchPageAsked(*state, key, limit);
    // The task works on copies of the query, sources, snapshot and keys, so it does not read the
    // model's members from the pool. The copied sources also hold the database's shared_ptr until
    // the page is done.
    Util::postTask(Util::TaskQueue::global, [weak, state, key, offset, limit, completion, query = m_query,
                                             sources = m_sources, playable = m_playable,
                                             active = m_activeSources] {
        if (weak.expired()) return;
        std::vector<ScoredResult<Data::Track>> found;
        std::int64_t total = 0;
        try {
            auto& database = *sources.database;
            if (key == kSearchSourceLibrary) {
                std::vector<std::int64_t> ids;
                total = Data::Track::searchIds(query, database, static_cast<std::int64_t>(offset),
                                               static_cast<std::int64_t>(limit), ids);
                // One hand-over to the database thread for the whole page.
                database.runSync([&] {
                    for (std::int64_t id : ids) {
                        Data::Track track(&database);
                        // A track deleted since the search is left out; the total still counts it.
                        if (!track.reload(id)) continue;
                        markTrackPlayable(track, playable);
                        const double score = Util::titleSimilarity(track.title, query);
                        found.push_back({score, std::move(track)});
                    }
                });
            } else {
                Data::FavoritesSectionInputs inputs;
                inputs.text = query;
                inputs.offset = static_cast<std::int64_t>(offset);
                inputs.limit = static_cast<std::int64_t>(limit);
                // My Music receives the whole set of chosen sources, not only its own key, because
                // its section depends on which of them are active.
                for (std::uint32_t source : active) inputs.activeSources.insert(static_cast<int>(source));
                inputs.signedInServices = playable.services;
                inputs.presentDevices = playable.locations;
                inputs.favoriteTracksOf = [clients = sources.clients](Streaming::Service service) {
                    auto client = clients ? clients(service) : nullptr;
                    if (!client) return std::vector<Data::Track>();
                    // Held while the return value is copied, so the client cannot change its
                    // favourites halfway through; the search then works on that copy without the
                    // lock.
                    std::lock_guard lock(client->favoritesMutex);
                    return client->favoriteTracks;
                };
                const auto index = sources.favoritesIndex ? sources.favoritesIndex() : nullptr;
                Data::FavoritesSectionPage page = Data::searchFavoritesSection(index.get(), database, inputs);
                total = page.total;
                for (auto& [score, track] : page.items) found.push_back({score, std::move(track)});
            }
        } catch (const std::exception&) {
            // A query the index refuses, or a closed library: the source has nothing.
            found.clear();
            total = 0;
        }
        storeLocalSearchPage(*state, key, total, std::move(found));
        completion();
    });
}

void TracksSearchListModel::m_requestResults(const std::shared_ptr<MergeState>& state, std::size_t count,
                                             std::function<void(bool)> done)
{
    // A restarted search: this merge belongs to a run nobody waits for.
    if (state != m_state) return;
    // Raised by what is asked for, not by what is found; the part a merge could not deliver is
    // taken off again further down.
    requestedCount += count;
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::uint64_t pageSize = m_pageSize;
    Util::postTask(Util::TaskQueue::global, [weak, state, count, pageSize, done] {
        auto alive = std::static_pointer_cast<TracksSearchListModel>(weak.lock());
        if (!alive) return;
        SearchMergePass pass;
        std::uint64_t offset = 0;
        {
            std::lock_guard lock(state->mutex);
            // The total and the merge are handled under one lock because other sources' answers
            // may be stored into the same state at that moment.
            takeSearchTotal(*state);
            // The picks gather in state->merged over several passes: when a source needs a refill,
            // what was already picked stays there until m_publish takes it.
            pass = mergeSearchSources(state->sources, count, state->merged);
            if (pass.refill) offset = state->sources[*pass.refill].requestedOffset;
        }
        if (!pass.refill) {
            Util::postTask(Util::TaskQueue::main, [weak, state, done] {
                if (auto model = std::static_pointer_cast<TracksSearchListModel>(weak.lock()))
                    model->m_publish(state, done);
            });
            return;
        }
        const std::size_t remaining = pass.remaining;
        Util::postTask(Util::TaskQueue::main, [weak, state, remaining] {
            auto model = std::static_pointer_cast<TracksSearchListModel>(weak.lock());
            // The refilled request adds the remainder again, so it is removed first. With 100
            // asked and 40 remaining, the count goes from 100 to 60, and m_requestResults(40)
            // brings it back to 100. The min keeps the unsigned count from wrapping below zero.
            if (model && model->m_state == state) model->requestedCount -= std::min(remaining, model->requestedCount);
        });
        const std::uint32_t key = *pass.refill;
        alive->m_fetchSourcePage(state, key, offset, pageSize, [weak, state, key, remaining, done] {
            endSearchSourceIfDry(*state, key);
            // Back to the main thread before going on, since m_state and requestedCount are used
            // there without a lock. Only the remainder is asked for, not the whole page again.
            Util::postTask(Util::TaskQueue::main, [weak, state, remaining, done] {
                if (auto model = std::static_pointer_cast<TracksSearchListModel>(weak.lock()))
                    model->m_requestResults(state, remaining, done);
            });
        });
    });
}

void TracksSearchListModel::m_publish(const std::shared_ptr<MergeState>& state, std::function<void(bool)> done)
{
    if (state != m_state) return;
    std::vector<Data::Track> picked;
    std::uint64_t total = 0;
    {
        std::lock_guard lock(state->mutex);
        // The swap keeps the lock short and leaves merged empty for the next request; building the
        // rows needs no lock.
        picked.swap(state->merged);
        total = state->availableTotal;
    }
    rows.reserve(rows.size() + picked.size());
    for (auto& track : picked) rows.push_back(std::make_shared<const Data::Track>(std::move(track)));
    totalCount = static_cast<std::size_t>(std::min<std::uint64_t>(total, SIZE_MAX));
    done(true);
}

void TracksSearchListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    // A reset is left entirely to the family. For other pages, a true answer from
    // m_deferPageUntilLoaded ends the call, so nothing is written here for a page that was put
    // off.
    if (reset) return TracksListModel::writePageJson(offset, limit, std::move(reply), true);
    if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) return;
    m_writePagedTracks(offset, limit, reply);
}

std::vector<Data::Track> TracksSearchListModel::selectedLibraryTracks() const
{
    std::vector<Data::Track> collected;
    const auto selected = selectedIndexes();
    if (selected.empty()) return collected;
    // When the table has rows of its own, a selected position counts those and not the tracks, so
    // it is translated first; otherwise the two are the same.
    const std::vector<std::size_t> named = tableRows.empty() ? selected : itemIndexesForRows(selected);
    for (std::size_t index : named) {
        // The list may have shrunk since the selection was read.
        if (index >= rows.size() || !rows[index]) continue;
        const Data::Track& track = *rows[index];
        if (!isDeletableLibraryTrack(track)) continue;
        // Two rows can show the same library track, for example once from the library and once
        // from My Music; the deletion must receive it once.
        const bool known = std::any_of(collected.begin(), collected.end(),
                                       [&](const Data::Track& other) { return other.isSameItem(track); });
        if (!known) collected.push_back(track);
    }
    return collected;
}

bool TracksSearchListModel::canDelete() const
{
    for (std::size_t index : selectedIndexes())
        if (index < rows.size() && rows[index] && isDeletableLibraryTrack(*rows[index])) return true;
    return false;
}

void TracksSearchListModel::deleteSelection(bool)
{
    if (selectedIndexes().empty()) return;
    confirmAndDeleteLibraryTracks(*this, selectedLibraryTracks());
}

void TracksSearchListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    bool reloadList = false;
    bool menus = false;
    // Inserted tracks are not looked at: a new track cannot be a listed row yet, so the table
    // stays as it is until the next search.
    for (const auto& change : changes.inserted)
        if (isChangedTable(change.table, "playlists")) menus = true;
    for (const auto* list : {&changes.deleted, &changes.updated}) {
        for (const auto& change : *list) {
            if (isChangedTable(change.table, "playlists")) {
                // The scan below goes over the rows for each changed track, so it stops being run
                // once one match has decided the reload. Playlist changes are still looked for
                // after that.
                menus = true;
            } else if (!reloadList && isChangedTable(change.table, "tracks")) {
                reloadList = std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
                    return row && row->track_id && *row->track_id == change.rowid;
                });
            }
        }
    }
    // Done once after the loops, however many changes the set holds.
    if (reloadList) reload(false);
    if (menus) buildMoreMenu();
}

}  // namespace Corvelane::Controller
