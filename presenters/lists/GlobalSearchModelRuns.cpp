// SPDX-License-Identifier: GPL-3.0-or-later
// A search run: the sources it asks (library, the user's music, the services' catalogs, the
// radio and podcast directories), each answer's hand-off to the main thread, and the results
// published as the answers come in.

#include "presenters/lists/GlobalSearchModel.h"

#include "controller/app/AppController.h"
#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/VignetteItem.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesIndex.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/BriefWait.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <chrono>

namespace Corvelane::Controller {

using Data::ObjectSource;

namespace {

constexpr std::int32_t kGlobalSearchMyMusicKey = 2000;
constexpr std::int32_t kGlobalSearchRadiosKey = 3000;
constexpr std::int32_t kGlobalSearchPodcastsKey = 4000;
constexpr std::int32_t kGlobalSearchLibraryKey = 6000;
// How long the main thread looks for the library's answer at the end of a run's start: a
// small library answers within it (the database thread's wake-up and a few statements); a
// large one takes milliseconds and posts its answer as the other sources do.
constexpr std::chrono::microseconds kGlobalSearchLibraryLook{100};

// Only the first hit of each kind competes; an equal score keeps the earlier candidate.
void offerGlobalSearchCandidate(std::optional<Data::SearchResultItem>& best, const std::vector<Data::SearchResultItem>& hits)
{
    if (hits.empty()) return;
    if (!best || !(best->hitScore >= hits.front().hitScore)) best = hits.front();
}

void appendGlobalSearchHits(std::vector<Data::SearchResultItem>& to, std::vector<Data::SearchResultItem>& from)
{
    std::move(from.begin(), from.end(), std::back_inserter(to));
    from.clear();
}

}  // namespace

// Off the main thread a task may hold the last reference to the model: it is let go on the
// main queue, where the model lives. A source that delivers hands the reference on to the task
// that finishes it there, so one post does both.
struct GlobalSearchReleaseOnMain {
    std::shared_ptr<GlobalSearchModel> model;
    ~GlobalSearchReleaseOnMain()
    {
        if (model) Util::postTask(Util::TaskQueue::main, [last = std::move(model)] {});
    }
};

// How the library's answer of a run reaches the main thread: posted to the main queue, or,
// while the main thread still looks for it at the end of the run's start, taken by it there.
enum GlobalSearchLibraryHandOff : int {
    globalSearchLibraryPosted = 0,
    globalSearchMainLooks = 1,
    globalSearchLibraryTaken = 2,
    globalSearchMainGaveUp = 3,
};

// One search run: its generation, the copy of the text it searches, and how many of its
// sources have still to be counted (main thread only).
struct GlobalSearchModel::Run {
    std::int64_t generation = 0;
    std::string query;
    std::int64_t pendingSources = 0;
    // The library's hand-off (GlobalSearchLibraryHandOff), and the library task's hold on
    // the model once the main thread took its answer: let go there.
    std::atomic<int> libraryHandOff{globalSearchLibraryPosted};
    std::shared_ptr<GlobalSearchModel> libraryHold;
};

// --- a run ---

void GlobalSearchModel::reload()
{
    loading = true;
    m_needsInitialSearch = false;
    const std::int64_t generation = m_state->generation.fetch_add(1) + 1;
    m_deadlines.clear();
    {
        std::lock_guard lock(m_state->resultsMutex);
        historicResults.clear();
        topResults.clear();
        for (auto* group : {&resultTracks, &resultAlbums, &resultArtists, &resultComposers, &resultPlaylists,
                            &resultRadios, &resultPodcasts, &m_state->pendingTracks, &m_state->pendingAlbums,
                            &m_state->pendingArtists, &m_state->pendingComposers, &m_state->pendingPlaylists,
                            &m_state->pendingRadios, &m_state->pendingPodcasts})
            group->clear();
        m_state->pendingTops.clear();
        m_state->closedSources.clear();
    }
    if (m_query.empty()) return m_loadHistory();

    auto run = std::make_shared<Run>();
    run->generation = generation;
    run->query = m_query;
    m_run = run;
    // A key given twice is searched once: it would otherwise be counted once and delivered twice.
    std::vector<std::int32_t> keys;
    for (std::uint32_t key : m_activeSources) {
        const auto signedKey = static_cast<std::int32_t>(std::min<std::uint32_t>(key, 0x7fffffff));
        if (std::find(keys.begin(), keys.end(), signedKey) == keys.end()) keys.push_back(signedKey);
    }
    run->pendingSources = static_cast<std::int64_t>(keys.size());
    // Nothing to search still answers: an empty run is finished at once.
    if (keys.empty()) return m_publishResults(true);
    for (std::int32_t key : keys) {
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_deadlines[key].schedule(kSourceDeadlineMs, false, [weak, run, key] {
            auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
            if (alive && alive->m_deliver(run, key, [](SearchState&) {})) alive->m_finishSource(run);
        });
    }
    // The library first: its task is then the first on the database thread, ahead of the
    // favourites' search, which reaches that thread through a pool thread and, over a large
    // library, takes longer than the library's own search.
    std::stable_partition(keys.begin(), keys.end(), [](std::int32_t key) { return key == kGlobalSearchLibraryKey; });
    for (std::int32_t key : keys) {
        if (m_state->generation.load() != generation) return;
        m_startSource(run, key);
    }
    m_takeLibraryAnswer(run);
}

void GlobalSearchModel::m_takeLibraryAnswer(const std::shared_ptr<Run>& run)
{
    if (run->libraryHandOff.load(std::memory_order_acquire) == globalSearchLibraryPosted) return;
    // Taken here, the answer needs no post to the main queue and the main thread no wake-up
    // for it. The look is bounded; past it the library task posts its answer.
    Dispatch::waitBriefly(
        [&run] { return run->libraryHandOff.load(std::memory_order_acquire) == globalSearchLibraryTaken; },
        kGlobalSearchLibraryLook);
    int state = globalSearchMainLooks;
    if (run->libraryHandOff.compare_exchange_strong(state, globalSearchMainGaveUp, std::memory_order_acq_rel) ||
        state != globalSearchLibraryTaken)
        return;
    // Let go here, after the finish: the task handed its hold on the model over with the answer.
    const auto hold = std::move(run->libraryHold);
    m_finishSource(run);
}

void GlobalSearchModel::m_startSource(const std::shared_ptr<Run>& run, std::int32_t key)
{
    switch (key / 1000) {
    case 2:
        if (key == kGlobalSearchMyMusicKey) return m_searchMyMusic(run);
        break;
    case 3:
    case 4:
        if (key == kGlobalSearchRadiosKey || key == kGlobalSearchPodcastsKey) return m_searchDirectory(run, key);
        break;
    case 5:
        if (key - 5000 <= 2) return m_searchCatalog(run, key);
        break;
    case 6:
        if (key == kGlobalSearchLibraryKey) return m_searchLibrary(run);
        break;
    default: break;
    }
    // A key of no source searches nothing: it finishes on a later main-queue turn.
    std::weak_ptr<ListModel> weak = weak_from_this();
    Util::postTask(Util::TaskQueue::main, [weak, run, key] {
        auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
        if (alive && alive->m_deliver(run, key, [](SearchState&) {})) alive->m_finishSource(run);
    });
}

bool GlobalSearchModel::m_deliver(const std::shared_ptr<Run>& run, std::int32_t key,
                                  const std::function<void(SearchState&)>& merge)
{
    std::lock_guard lock(m_state->resultsMutex);
    if (m_state->generation.load() != run->generation) return false;
    if (!m_state->closedSources.insert(key).second) return false;
    merge(*m_state);
    return true;
}

void GlobalSearchModel::m_finishOnMain(const std::shared_ptr<Run>& run)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    Util::postTask(Util::TaskQueue::main, [weak, run] {
        if (auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock())) alive->m_finishSource(run);
    });
}

void GlobalSearchModel::m_finishHeldOnMain(std::shared_ptr<GlobalSearchModel> model, const std::shared_ptr<Run>& run)
{
    if (!model) return;
    Util::postTask(Util::TaskQueue::main, [model = std::move(model), run]() mutable {
        model->m_finishSource(run);
        model.reset();
    });
}

void GlobalSearchModel::m_finishSource(const std::shared_ptr<Run>& run)
{
    // A superseded run's last source must not end the loading of the current one.
    if (m_state->generation.load() != run->generation || run->pendingSources <= 0) return;
    const bool isLast = --run->pendingSources == 0;
    if (isLast) m_deadlines.clear();
    m_publishResults(isLast);
}

void GlobalSearchModel::m_searchLibrary(const std::shared_ptr<Run>& run)
{
    auto database = m_sources.database;
    std::weak_ptr<ListModel> weak = weak_from_this();
    if (!database) {
        if (m_deliver(run, kGlobalSearchLibraryKey, [](SearchState&) {})) m_finishOnMain(run);
        return;
    }
    // One task on the database thread: the record loads inside it run inline, without a round
    // trip each. The main thread looks for its answer once every source has started.
    run->libraryHandOff.store(globalSearchMainLooks, std::memory_order_release);
    database->runAsync([weak, run, database] {
        GlobalSearchReleaseOnMain keep{std::static_pointer_cast<GlobalSearchModel>(weak.lock())};
        GlobalSearchModel* alive = keep.model.get();
        if (!alive) return;
        std::vector<Result> tracks, albums, artists, composers, playlists;
        std::optional<Result> best;
        const auto moved = [&] { return alive->m_state->generation.load() != run->generation; };
        // A text the full-text index rejects, or a database failure, is a source without hits.
        try {
            std::vector<std::int64_t> ids;
            Data::Track::searchIds(run->query, *database, 0, kHitsPerKind, ids);
            for (std::int64_t id : ids) {
                Data::Track track(database.get());
                if (track.reload(id)) tracks.push_back(makeTrackResult(track, ObjectSource::library, run->query));
            }
            offerGlobalSearchCandidate(best, tracks);
            if (moved()) return;
            ids.clear();
            Data::Album::searchFts(run->query, *database, 0, kHitsPerKind, ids);
            for (std::int64_t id : ids) {
                Data::Album album(database.get());
                if (album.reload(id)) albums.push_back(makeAlbumResult(album, ObjectSource::library, run->query));
            }
            offerGlobalSearchCandidate(best, albums);
            if (moved()) return;
            for (bool composer : {false, true}) {
                ids.clear();
                Data::Artist::searchFts(run->query, *database, composer, 0, kHitsPerKind, ids);
                auto& into = composer ? composers : artists;
                for (std::int64_t id : ids) {
                    Data::Artist artist(database.get());
                    if (artist.loadSync(id))
                        into.push_back(makeArtistResult(artist, ObjectSource::library, run->query, composer));
                }
                offerGlobalSearchCandidate(best, into);
                if (moved()) return;
            }
            ids.clear();
            Data::Playlist::searchFts(run->query, *database, 0, kHitsPerKind, ids);
            for (std::int64_t id : ids) {
                Data::Playlist playlist(database.get());
                if (Data::Playlist::load(playlist, id))
                    playlists.push_back(makePlaylistResult(playlist, ObjectSource::library, run->query));
            }
            offerGlobalSearchCandidate(best, playlists);
        } catch (const std::exception&) {
            tracks.clear();
            albums.clear();
            artists.clear();
            composers.clear();
            playlists.clear();
            best.reset();
        }
        if (alive->m_deliver(run, kGlobalSearchLibraryKey, [&](SearchState& state) {
                appendGlobalSearchHits(state.pendingTracks, tracks);
                appendGlobalSearchHits(state.pendingAlbums, albums);
                appendGlobalSearchHits(state.pendingArtists, artists);
                appendGlobalSearchHits(state.pendingComposers, composers);
                appendGlobalSearchHits(state.pendingPlaylists, playlists);
                if (best) state.pendingTops[kGlobalSearchLibraryKey] = *best;
            })) {
            // Handed to the main thread while it looks, else posted; `alive` is not used after.
            run->libraryHold = std::move(keep.model);
            int state = globalSearchMainLooks;
            if (!run->libraryHandOff.compare_exchange_strong(state, globalSearchLibraryTaken,
                                                             std::memory_order_acq_rel))
                m_finishHeldOnMain(std::move(run->libraryHold), run);
        }
    });
}

void GlobalSearchModel::m_searchMyMusic(const std::shared_ptr<Run>& run)
{
    const auto active = [this](std::uint32_t key) {
        return std::find(m_activeSources.begin(), m_activeSources.end(), key) != m_activeSources.end();
    };
    const bool libraryActive = active(static_cast<std::uint32_t>(kGlobalSearchLibraryKey));
    std::set<Streaming::Service> withCatalogue;
    for (auto service : Streaming::allServices)
        if (active(5000 + static_cast<std::uint32_t>(service))) withCatalogue.insert(service);
    auto index = m_sources.favoritesIndex ? m_sources.favoritesIndex() : nullptr;
    const auto services = m_sources.signedInServices ? m_sources.signedInServices() : std::set<Streaming::Service>{};
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The index and the library block on their databases: a pool thread waits, not the main one.
    Util::postTask(Util::TaskQueue::global, [weak, run, index, services, withCatalogue, libraryActive,
                                             database = m_sources.database] {
        GlobalSearchReleaseOnMain keep{std::static_pointer_cast<GlobalSearchModel>(weak.lock())};
        GlobalSearchModel* alive = keep.model.get();
        if (!alive) return;
        const auto moved = [&] { return alive->m_state->generation.load() != run->generation; };
        std::vector<Result> tracks, albums, artists, composers, radios, podcasts;
        std::optional<Result> best;
        // Among the index's hits a later candidate needs a strictly better score.
        const auto offerStrictly = [&](const std::vector<Result>& hits) {
            if (!hits.empty() && (!best || hits.front().hitScore > best->hitScore)) best = hits.front();
        };
        try {
            for (auto service : index ? services : std::set<Streaming::Service>{}) {
                std::vector<Result> found[4];
                index->searchTracks(run->query, service, 0, kHitsPerKind, found[0]);
                offerStrictly(found[0]);
                index->searchAlbums(run->query, service, 0, kHitsPerKind, found[1]);
                offerStrictly(found[1]);
                index->searchArtists(run->query, service, false, 0, kHitsPerKind, found[2]);
                offerStrictly(found[2]);
                index->searchArtists(run->query, service, true, 0, kHitsPerKind, found[3]);
                offerStrictly(found[3]);
                if (moved()) return;
                // The service's own catalogue search reports these when it runs.
                if (withCatalogue.count(service)) continue;
                appendGlobalSearchHits(tracks, found[0]);
                appendGlobalSearchHits(albums, found[1]);
                appendGlobalSearchHits(artists, found[2]);
                appendGlobalSearchHits(composers, found[3]);
            }
            if (index) {
                index->searchRadios(run->query, 0, kHitsPerKind, radios);
                offerStrictly(radios);
                index->searchPodcasts(run->query, 0, kHitsPerKind, podcasts);
                offerStrictly(podcasts);
            }
        } catch (const std::exception&) {
            // An index that fails is a source of no hits; the library's favourites still count.
        }
        std::vector<Result> local[4];
        try {
            // In one database task, as the library search.
            if (database && !moved()) database->runSync([&] {
                std::vector<std::int64_t> ids;
                Data::Track::searchIdsInCollection(run->query, *database, 0, kHitsPerKind, ids);
                for (std::int64_t id : ids) {
                    Data::Track track(database.get());
                    if (track.reload(id)) local[0].push_back(makeTrackResult(track, ObjectSource::library, run->query));
                }
                offerGlobalSearchCandidate(best, local[0]);
                ids.clear();
                Data::Album::searchFavoritesFts(run->query, *database, 0, kHitsPerKind, ids);
                for (std::int64_t id : ids) {
                    Data::Album album(database.get());
                    if (album.reload(id)) local[1].push_back(makeAlbumResult(album, ObjectSource::library, run->query));
                }
                offerGlobalSearchCandidate(best, local[1]);
                for (bool composer : {false, true}) {
                    ids.clear();
                    Data::Artist::searchFavoritesFts(run->query, *database, composer, 0, kHitsPerKind, ids);
                    auto& into = local[composer ? 3 : 2];
                    for (std::int64_t id : ids) {
                        Data::Artist artist(database.get());
                        if (artist.loadSync(id))
                            into.push_back(makeArtistResult(artist, ObjectSource::library, run->query, composer));
                    }
                    offerGlobalSearchCandidate(best, into);
                }
            });
        } catch (const std::exception&) {
            for (auto& hits : local) hits.clear();
        }
        // The library source lists the same records when it runs.
        if (!libraryActive) {
            appendGlobalSearchHits(tracks, local[0]);
            appendGlobalSearchHits(albums, local[1]);
            appendGlobalSearchHits(artists, local[2]);
            appendGlobalSearchHits(composers, local[3]);
        }
        if (alive->m_deliver(run, kGlobalSearchMyMusicKey, [&](SearchState& state) {
                appendGlobalSearchHits(state.pendingTracks, tracks);
                appendGlobalSearchHits(state.pendingAlbums, albums);
                appendGlobalSearchHits(state.pendingArtists, artists);
                appendGlobalSearchHits(state.pendingComposers, composers);
                appendGlobalSearchHits(state.pendingRadios, radios);
                appendGlobalSearchHits(state.pendingPodcasts, podcasts);
                if (best) state.pendingTops[kGlobalSearchMyMusicKey] = *best;
            }))
            m_finishHeldOnMain(std::move(keep.model), run);
    });
}

void GlobalSearchModel::m_searchCatalog(const std::shared_ptr<Run>& run, std::int32_t key)
{
    const auto service = static_cast<Streaming::Service>(key - 5000);
    auto client = m_sources.clients ? m_sources.clients(service) : nullptr;
    if (!client) {
        if (m_deliver(run, key, [](SearchState&) {})) m_finishOnMain(run);
        return;
    }
    std::weak_ptr<ListModel> weak = weak_from_this();
    try {
        client->searchCatalog(
            run->query, 0, kHitsPerKind, std::nullopt, true,
            [weak, run, key](bool ok, Streaming::StreamingServiceClient::SearchResults found) {
                GlobalSearchReleaseOnMain keep{std::static_pointer_cast<GlobalSearchModel>(weak.lock())};
        GlobalSearchModel* alive = keep.model.get();
                if (!alive || alive->m_state->generation.load() != run->generation) return;
                std::vector<Result> tracks, albums, artists, playlists;
                if (ok) {
                    for (auto& track : found.tracks)
                        tracks.push_back(makeTrackResult(track, ObjectSource::streamingTemp, run->query));
                    for (auto& album : found.albums)
                        albums.push_back(makeAlbumResult(album, ObjectSource::streamingTemp, run->query));
                    for (const auto& artist : found.artists)
                        artists.push_back(makeArtistResult(artist, ObjectSource::streamingTemp, run->query, false));
                    for (const auto& playlist : found.playlists)
                        playlists.push_back(makePlaylistResult(playlist, ObjectSource::streamingTemp, run->query));
                }
                if (alive->m_deliver(run, key, [&](SearchState& state) {
                        appendGlobalSearchHits(state.pendingTracks, tracks);
                        appendGlobalSearchHits(state.pendingAlbums, albums);
                        appendGlobalSearchHits(state.pendingArtists, artists);
                        appendGlobalSearchHits(state.pendingPlaylists, playlists);
                        if (ok && found.mostPopular) state.pendingTops[key] = *found.mostPopular;
                    }))
                    m_finishHeldOnMain(std::move(keep.model), run);
            });
    } catch (const std::exception&) {
        if (m_deliver(run, key, [](SearchState&) {})) m_finishOnMain(run);
    }
}

void GlobalSearchModel::m_searchDirectory(const std::shared_ptr<Run>& run, std::int32_t key)
{
    const bool podcasts = key == kGlobalSearchPodcastsKey;
    if (!m_sources.directory) {
        if (m_deliver(run, key, [](SearchState&) {})) m_finishOnMain(run);
        return;
    }
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_sources.directory(run->query, podcasts, [weak, run, key, podcasts](std::vector<VignetteItem> items) {
        GlobalSearchReleaseOnMain keep{std::static_pointer_cast<GlobalSearchModel>(weak.lock())};
        GlobalSearchModel* alive = keep.model.get();
        if (!alive) return;
        std::vector<Result> found;
        for (std::size_t i = 0; i < items.size() && i < static_cast<std::size_t>(kHitsPerKind); ++i)
            found.push_back(makeDirectoryResult(items[i], podcasts ? ObjectSource::podcast : ObjectSource::radio,
                                                run->query));
        if (alive->m_deliver(run, key, [&](SearchState& state) {
                if (!found.empty()) state.pendingTops[key] = found.front();
                appendGlobalSearchHits(podcasts ? state.pendingPodcasts : state.pendingRadios, found);
            }))
            m_finishHeldOnMain(std::move(keep.model), run);
    });
}

void GlobalSearchModel::m_publishResults(bool isLast)
{
    {
        std::lock_guard lock(m_state->resultsMutex);
        auto& state = *m_state;
        const std::pair<std::vector<Result>*, std::vector<Result>*> sorted[] = {
            {&state.pendingTracks, &resultTracks},         {&state.pendingAlbums, &resultAlbums},
            {&state.pendingArtists, &resultArtists},       {&state.pendingComposers, &resultComposers},
            {&state.pendingPlaylists, &resultPlaylists}};
        for (const auto& [pending, group] : sorted) {
            std::stable_sort(pending->begin(), pending->end(),
                             [](const Result& a, const Result& b) { return a.hitScore > b.hitScore; });
            // Once every source is in, nothing merges into the pending lists any more.
            if (isLast) {
                *group = std::move(*pending);
                pending->clear();
            } else {
                *group = *pending;
            }
        }
        appendGlobalSearchHits(resultRadios, state.pendingRadios);
        appendGlobalSearchHits(resultPodcasts, state.pendingPodcasts);
        for (auto& [key, best] : state.pendingTops) topResults[key] = std::move(best);
        state.pendingTops.clear();
    }
    if (isLast) loading = false;
    switch (mode) {
    case ListModelMode::App:
        // The window's page shows each publication.
        reloadView(0, false);
        onResultsShown(!isLast || m_query.empty());
        break;
    case ListModelMode::RemoteRequest:
        if (isLast) m_answerCompletion();
        break;
    case ListModelMode::RemoteClient:
        if (m_completion)
            m_answerCompletion();
        else if (appController)
            sendRemoteViewUpdate(remoteViewId, appController->remoteControl.get());
        break;
    }
}

void GlobalSearchModel::m_answerCompletion()
{
    if (!m_completion) return;
    playingItemIndex.reset();
    // Taken out first: answering writes the page, which lets go of a waiting completion.
    auto completion = std::exchange(m_completion, {});
    completion(true);
}

void GlobalSearchModel::m_loadHistory()
{
    std::vector<Result> history;
    if (m_sources.preferences) {
        try {
            history = m_sources.preferences->getSearchResultsHistory();
        } catch (const std::exception&) {
            history.clear();
        }
    }
    {
        std::lock_guard lock(m_state->resultsMutex);
        historicResults = std::move(history);
        if (m_sources.offline && m_sources.offline())
            std::erase_if(historicResults, [](const Result& r) { return r.objectSource != ObjectSource::library; });
    }
    loading = false;
    if (m_completion)
        m_answerCompletion();
    else if (mode == ListModelMode::App) {
        reloadView(0, false);
        onResultsShown(false);
    }
}

}  // namespace Corvelane::Controller
