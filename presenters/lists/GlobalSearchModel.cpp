// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/GlobalSearchModel.h"

#include "controller/app/AppController.h"
#include "controller/actions/TrackActions.h"
#include "controller/app/Services.h"
#include "presenters/lists/MoreMenus.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "foundation/dispatch/PromisedTask.h"
#include "foundation/log/Log.h"
#include "foundation/records/JsonTypes.h"
#include "foundation/records/SearchJson.h"
#include "foundation/records/VignetteItem.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/text/TextFolding.h"
#include "foundation/util/Strings.h"
#include "platform/dispatch/BriefWait.h"
#include "platform/dispatch/Dispatch.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesIndex.h"
#include "library/images/ImageAddress.h"
#include "library/images/ImageRecord.h"
#include "library/images/PictureSource.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "streaming/client/StreamingServiceClient.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace Corvelane::Controller {

using Data::ObjectSource;
using Data::SearchResultType;

namespace {

constexpr std::int32_t kGlobalSearchMyMusicKey = 2000;
constexpr std::int32_t kGlobalSearchRadiosKey = 3000;
constexpr std::int32_t kGlobalSearchPodcastsKey = 4000;
constexpr std::int32_t kGlobalSearchLibraryKey = 6000;
// How long the main thread looks for the library's answer at the end of a run's start: a
// small library answers within it (the database thread's wake-up and a few statements); a
// large one takes milliseconds and posts its answer as the other sources do.
constexpr std::chrono::microseconds kGlobalSearchLibraryLook{100};

std::string globalSearchImageAddress(const char* kind, std::int64_t id)
{
    return std::string("localdb://") + kind + "/" + std::to_string(id);
}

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

GlobalSearchModel::GlobalSearchModel(AppController* appController, ListModelMode mode, std::string query,
                                     std::vector<std::uint32_t> activeSources, Sources sources)
    : ItemlessListModel(appController, mode), m_query(Util::utf8Prefix(query, kMaxQueryBytes)),
      m_state(std::make_unique<SearchState>()), m_activeSources(std::move(activeSources)),
      m_sources(std::move(sources))
{
}

GlobalSearchModel::~GlobalSearchModel() = default;

void GlobalSearchModel::buildMoreMenu()
{
    moreMenu.clear();
    moreMenu.push_back(MenuItem{Util::localizedString("MoreMenuPlayNext"), {}});
    moreMenu.push_back(MenuItem{Util::localizedString("MoreMenuAddToPlayQueue"), {}});
}

// --- builders ---

GlobalSearchModel::Result GlobalSearchModel::makeTrackResult(Data::Track& track, ObjectSource source,
                                                             const std::string& query)
{
    Result result;
    result.type = SearchResultType::track;
    result.objectSource = source;
    result.title = track.title;
    result.subtitle = track.artistsText().value_or(std::string());
    if (auto album = track.album()) {
        if (track.service) {
            result.imageUrl = album->imageUrl(300, 300);
        } else {
            result.imageId = album->frontCoverImageId;
            if (result.imageId) result.imageUrl = globalSearchImageAddress("image", *result.imageId);
        }
    }
    if (track.track_id) {
        result.localId = *track.track_id;
    } else {
        result.streamingService = track.service;
        result.streamingId = track.locationDevOrStreamingId;
    }
    result.isMqa = track.mqa != 0;
    result.isHires = (track.sampleRate > 48000 || track.bitdepth > 20) && (!track.service || track.hiRes);
    result.hitScore = Util::titleSimilarity(result.title, query);
    if (!result.subtitle.empty()) result.hitScore = std::max(result.hitScore, Util::titleSimilarity(result.subtitle, query));
    return result;
}

GlobalSearchModel::Result GlobalSearchModel::makeAlbumResult(Data::Album& album, ObjectSource source,
                                                             const std::string& query)
{
    Result result;
    result.type = SearchResultType::album;
    result.objectSource = source;
    result.title = album.title;
    result.subtitle = album.artistsText(false);
    if (album.albumId) {
        result.localId = *album.albumId;
        result.imageId = album.frontCoverImageId;
        if (result.imageId) result.imageUrl = globalSearchImageAddress("image", *result.imageId);
    } else {
        result.streamingService = album.service;
        result.streamingId = album.parentDeviceOrStreamingId;
        result.imageUrl = album.imageUrl(300, 300);
    }
    result.isMqa = album.mqa != 0;
    result.isHires = (album.sampleRate > 48000 || album.bitdepth > 16) && (!album.service || album.isHiResStreamable);
    result.hitScore = Util::titleSimilarity(result.title, query);
    return result;
}

GlobalSearchModel::Result GlobalSearchModel::makeArtistResult(const Data::Artist& artist, ObjectSource source,
                                                              const std::string& query, bool artistIsComposer)
{
    Result result;
    result.type = SearchResultType::artist;
    result.objectSource = source;
    result.artistIsComposer = artistIsComposer;
    result.title = artist.name;
    if (artist.artist_id) {
        result.localId = *artist.artist_id;
        result.imageId = artist.image_id;
        result.imageUrl = artist.image_id ? globalSearchImageAddress("image", *artist.image_id)
                                          : globalSearchImageAddress("artistimage", *artist.artist_id);
    } else {
        result.streamingService = artist.service;
        result.streamingId = std::to_string(artist.streamingId);
        result.localId = artist.streamingId;
        result.imageUrl = artist.imageUrl(300, 300);
    }
    result.hitScore = Util::titleSimilarity(result.title, query);
    return result;
}

GlobalSearchModel::Result GlobalSearchModel::makePlaylistResult(const Data::Playlist& playlist, ObjectSource source,
                                                                const std::string& query)
{
    Result result;
    result.type = SearchResultType::playlist;
    result.objectSource = source;
    result.title = playlist.title;
    if (playlist.playlistId) {
        result.localId = *playlist.playlistId;
        result.imageId = playlist.imageId;
        result.imageUrl = playlist.imageId ? globalSearchImageAddress("image", *playlist.imageId)
                                           : globalSearchImageAddress("playlistimage", *playlist.playlistId);
    } else {
        result.streamingService = playlist.service;
        result.streamingId = playlist.streamingId;
        if (!playlist.mediumImageUrls.empty())
            result.imageUrl = playlist.mediumImageUrls.front();
        else if (!playlist.smallImageUrls.empty())
            result.imageUrl = playlist.smallImageUrls.front();
    }
    result.hitScore = Util::titleSimilarity(result.title, query);
    return result;
}

GlobalSearchModel::Result GlobalSearchModel::makeDirectoryResult(const VignetteItem& item, ObjectSource source,
                                                                 const std::string& query)
{
    Result result;
    result.type = SearchResultType::album;
    result.objectSource = source;
    result.title = item.title;
    result.streamingId = item.streamingId;
    result.imageUrl = item.imageUri;
    result.hitScore = Util::titleSimilarity(result.title, query);
    return result;
}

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

// --- the page ---

void GlobalSearchModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool clearFirst)
{
    if ((m_needsInitialSearch || reloadNeeded) && !loading && !m_answerAtOnce) {
        reloadNeeded = false;
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_answerEarlierAtOnce();
        m_completion = [weak, offset, limit, reply](bool finished) {
            if (auto alive = weak.lock()) alive->writePageJson(offset, limit, reply, !finished);
        };
        // On the main queue, as every run: the history branch answers from there.
        Util::postTask(Util::TaskQueue::main, [weak] {
            if (auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock())) alive->reload();
        });
        return;
    }
    // A request answered now stands for whoever waited: the earlier one hears first.
    if (!m_answerAtOnce) m_answerEarlierAtOnce();
    std::string page;
    {
        std::lock_guard lock(m_state->resultsMutex);
        if (clearFirst) {
            historicResults.clear();
            topResults.clear();
            for (auto* group : {&resultTracks, &resultAlbums, &resultArtists, &resultComposers, &resultPlaylists,
                                &resultRadios, &resultPodcasts})
                group->clear();
        }
        page = m_pageJson();
    }
    reply(page);
}

std::string GlobalSearchModel::m_pageJson() const
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    const auto group = [&](const char* key, const char* titleKey, const char* seeAll, std::optional<bool> option,
                           const std::vector<Result>& results) {
        writer.Key(key);
        writer.StartObject();
        writer.Key("title");
        const std::string title = Util::localizedString(titleKey);
        writer.String(title.c_str(), static_cast<rapidjson::SizeType>(title.size()));
        if (seeAll) {
            writer.Key("seeAllViewType");
            writer.String(seeAll);
        }
        if (option) {
            writer.Key("seeAllOption");
            writer.Bool(*option);
        }
        writer.Key("items");
        writer.StartArray();
        for (const auto& result : results) Data::searchResultToJson(result, writer);
        writer.EndArray();
        writer.EndObject();
    };
    writer.StartObject();
    if (remoteViewId >= 0) {
        writer.Key("viewId");
        writer.Int64(remoteViewId);
    }
    if (!historicResults.empty()) {
        group("historicResults", "SearchHistoryResultsTitle", nullptr, std::nullopt, historicResults);
    } else {
        if (!topResults.empty()) {
            writer.Key("topResults");
            writer.StartObject();
            writer.Key("title");
            writer.String("Top Results");
            writer.Key("items");
            writer.StartObject();
            for (const auto& [key, result] : topResults) {
                const std::string name = std::to_string(key);
                writer.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
                Data::searchResultToJson(result, writer);
            }
            writer.EndObject();
            writer.EndObject();
        }
        const struct {
            const char* key;
            const char* title;
            const char* seeAll;
            std::optional<bool> option;
            const std::vector<Result>* results;
        } groups[] = {
            {"resultAlbums", "HeaderTypeSelAlbums", "searchAlbums", std::nullopt, &resultAlbums},
            {"resultTracks", "HeaderTypeSelTracks", "searchTracks", std::nullopt, &resultTracks},
            {"resultArtists", "HeaderTypeSelArtists", "searchArtists", false, &resultArtists},
            {"resultComposers", "HeaderTypeSelComposers", "searchArtists", true, &resultComposers},
            {"resultPlaylists", "HeaderTypeSelPlaylists", "searchPlaylists", std::nullopt, &resultPlaylists},
            {"resultRadios", "HeaderTypeSelRadios", "searchRadios", false, &resultRadios},
            {"resultPodcasts", "HeaderTypeSelPodcasts", "searchRadios", true, &resultPodcasts},
        };
        for (const auto& each : groups)
            if (!each.results->empty()) group(each.key, each.title, each.seeAll, each.option, *each.results);
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// --- remote routes ---

void GlobalSearchModel::setSearchText(const std::string& text)
{
    std::lock_guard lock(m_state->queryMutex);
    m_query = Util::utf8Prefix(text, kMaxQueryBytes);
}

void GlobalSearchModel::setActiveSources(const std::vector<std::uint32_t>& sources)
{
    const auto known = m_sources.sectionKeys ? m_sources.sectionKeys() : std::vector<std::uint32_t>{};
    std::vector<std::uint32_t> kept;
    for (std::uint32_t key : sources)
        if (std::find(known.begin(), known.end(), key) != known.end() &&
            std::find(kept.begin(), kept.end(), key) == kept.end())
            kept.push_back(key);
    m_activeSources = std::move(kept);
}

void GlobalSearchModel::setPendingCompletion(std::function<void(bool flag)> completion)
{
    m_answerEarlierAtOnce();
    m_completion = std::move(completion);
}

void GlobalSearchModel::m_answerEarlierAtOnce()
{
    if (!m_completion) return;
    // The request it belongs to gets the page as it stands, not silence.
    auto earlier = std::exchange(m_completion, {});
    const bool was = std::exchange(m_answerAtOnce, true);
    earlier(true);
    m_answerAtOnce = was;
}

// --- activation ---

void GlobalSearchModel::activateResult(const Result& result)
{
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = result.title;
    item.service = result.streamingService;
    item.integerId = result.localId;
    item.stringId = result.streamingId;
    switch (result.type) {
    case SearchResultType::track:
        if (m_sources.queueMirrorsItunes && m_sources.queueMirrorsItunes()) return;
        if (!m_withTrack(result, m_sources.playTrack)) return;
        break;
    case SearchResultType::album:
        item.viewType = Data::NavViewType::albumDetails;
        item.otherStringId = Data::objectSourceName(result.objectSource);
        break;
    case SearchResultType::artist:
        item.viewType = Data::NavViewType::artistDetails;
        item.option = result.artistIsComposer;
        if (result.streamingService) {
            errno = 0;
            char* end = nullptr;
            const long long number = std::strtoll(result.streamingId.c_str(), &end, 10);
            if (end == result.streamingId.c_str() || errno == ERANGE) return;
            item.integerId = number;
        }
        break;
    case SearchResultType::playlist: item.viewType = Data::NavViewType::playlistDetails; break;
    default: return;
    }
    if (m_sources.preferences) {
        if (!m_query.empty()) Remote::addQueryToHistory(*m_sources.preferences, m_query);
        addResultToHistory(*m_sources.preferences, result);
    }
    if (result.type != SearchResultType::track && m_sources.navigate) m_sources.navigate(item);
}

bool GlobalSearchModel::m_withTrack(const Result& result, std::function<void(Data::Track track)> use)
{
    if (!use) return true;
    if (result.streamingService) {
        auto client = m_sources.clients ? m_sources.clients(*result.streamingService) : nullptr;
        if (!client) return true;
        std::weak_ptr<ListModel> weak = weak_from_this();
        client->getTrack(result.streamingId, [weak, use](bool ok, const Data::Track* track, std::int32_t) {
            if (!ok || !track) return;
            // The queue and playback belong to the main thread.
            Util::postTask(Util::TaskQueue::main, [weak, use, copy = *track] {
                auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
                if (!alive) return;
                if (alive->m_sources.queueMirrorsItunes && alive->m_sources.queueMirrorsItunes()) return;
                use(copy);
            });
        });
        return true;
    }
    if (!m_sources.database) return false;
    Data::Track track(m_sources.database.get());
    bool loaded = false;
    try {
        loaded = track.reload(result.localId);
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) return false;
    use(track);
    return true;
}

std::vector<MenuItem> GlobalSearchModel::resultMenu(const Result& result)
{
    std::vector<MenuItem> menu;
    if (result.type != SearchResultType::track || (m_sources.queueMirrorsItunes && m_sources.queueMirrorsItunes()))
        return menu;
    std::weak_ptr<ListModel> weak = weak_from_this();
    const auto withTrack = [weak, result](std::function<void(Data::Track)> use) {
        if (auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock())) alive->m_withTrack(result, std::move(use));
    };
    const auto queue = [weak](bool next) {
        return [weak, next](Data::Track track) {
            auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
            if (alive && alive->m_sources.queueTrack) alive->m_sources.queueTrack(std::move(track), next);
        };
    };
    menu.emplace_back(Util::localizedString("MoreMenuPlayNext"), [withTrack, queue] { withTrack(queue(true)); });
    menu.emplace_back(Util::localizedString("MoreMenuAddToPlayQueue"), [withTrack, queue] { withTrack(queue(false)); });
    Data::LibraryDatabase* database = m_sources.database.get();
    UndoStack* undo = appController ? appController->undoStack.get() : nullptr;
    auto add = addToPlaylistMenuItem(database, std::nullopt, [withTrack, database, undo](std::int64_t playlistId) {
        withTrack([database, undo, playlistId](Data::Track track) {
            try {
                appendToLibraryPlaylist(database, undo, playlistId, {std::move(track)}, "AddTracksToPlaylistUndo");
            } catch (const std::exception&) {
                // A track that cannot be stored leaves the playlist as it was.
            }
        });
    });
    if (add) menu.push_back(std::move(*add));
    return menu;
}

void GlobalSearchModel::showAllResults(std::uint32_t type, bool composers)
{
    switch (type) {
    case 1: return m_showAll("TrackSearchResultHeader", Data::NavViewType::searchTracks, false);
    case 2: return m_showAll("AlbumSearchResultHeader", Data::NavViewType::searchAlbums, false);
    case 4:
        return m_showAll(composers ? "ComposerSearchResultHeader" : "ArtistSearchResultHeader",
                         Data::NavViewType::searchArtists, composers);
    case 8: return m_showAll("PlaylistSearchResultHeader", Data::NavViewType::searchPlaylists, false);
    default: return;
    }
}

void GlobalSearchModel::showAllRadioResults(bool podcasts)
{
    m_showAll(podcasts ? "PodcastSearchResultHeader" : "RadioSearchResultHeader", Data::NavViewType::searchRadios,
              podcasts);
}

void GlobalSearchModel::m_showAll(const char* headerKey, Data::NavViewType page, bool option)
{
    Data::SearchQuery search;
    search.query = m_query;
    search.activeSources.assign(m_activeSources.begin(), m_activeSources.end());
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    Data::searchQueryToJson(search, writer);
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = Util::localizedString(headerKey) + m_query;
    item.viewType = page;
    item.integerId = -1;
    item.stringId = std::string(buffer.GetString(), buffer.GetSize());
    item.option = option;
    if (!m_query.empty() && m_sources.preferences) Remote::addQueryToHistory(*m_sources.preferences, m_query);
    if (m_sources.navigate) m_sources.navigate(item);
}

// --- histories ---

void GlobalSearchModel::addResultToHistory(Data::LibraryPreferences& preferences, const Result& result)
{
    constexpr std::size_t kKeptBeforeInsert = 10;
    std::vector<Result> history = preferences.getSearchResultsHistory();
    const auto same = std::find_if(history.begin(), history.end(), [&](const Result& entry) {
        return entry.type == result.type && entry.localId == result.localId &&
               entry.streamingService == result.streamingService && entry.streamingId == result.streamingId;
    });
    if (same != history.end())
        history.erase(same);
    else if (history.size() > kKeptBeforeInsert)
        history.resize(kKeptBeforeInsert);
    history.insert(history.begin(), result);
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartArray();
    for (const auto& entry : history) Data::searchResultToJson(entry, writer);
    writer.EndArray();
    preferences.setValue("SearchResultsHistory", std::string(buffer.GetString(), buffer.GetSize()));
}

// --- typing ---

std::string GlobalSearchModel::appliedQuery() const
{
    return m_query;
}

std::uint64_t GlobalSearchModel::searchGeneration() const
{
    return static_cast<std::uint64_t>(m_state->generation.load());
}

void GlobalSearchModel::startFirstCharacterSearch(const std::string& query)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_firstCharacter.schedule(kFirstCharacterDelayMs, false, [weak, query] {
        auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
        // A longer text typed meanwhile has been searched through the watcher.
        if (!alive || !alive->m_query.empty() || alive->m_state->generation.load() != 1) return;
        alive->setAppliedQuery(query);
        alive->reload();
    });
}

bool GlobalSearchModel::storePendingQuery(const std::string& query)
{
    std::lock_guard lock(m_state->queryMutex);
    m_state->pendingQuery = Util::utf8Prefix(query, kMaxQueryBytes);
    if (m_state->queryWorkerRunning) return false;
    m_state->queryWorkerRunning = true;
    return true;
}

void GlobalSearchModel::startQueryWatcher()
{
    m_idleOnce = false;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Main-queue ticks: nothing waits or sleeps between them.
    m_queryWatcher.schedule(kTypingTickMs, true, [weak] {
        if (auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock())) alive->m_queryTick();
    });
}

void GlobalSearchModel::m_queryTick()
{
    std::unique_lock lock(m_state->queryMutex);
    if (m_query != m_state->pendingQuery) {
        m_query = m_state->pendingQuery;
        lock.unlock();
        m_idleOnce = false;
        reload();
        return;
    }
    if (m_idleOnce) {
        m_state->queryWorkerRunning = false;
        lock.unlock();
        m_queryWatcher.cancel();
        return;
    }
    m_idleOnce = true;
}

void GlobalSearchModel::setAppliedQuery(const std::string& query)
{
    std::lock_guard lock(m_state->queryMutex);
    m_query = Util::utf8Prefix(query, kMaxQueryBytes);
}

// --- the view ---

void GlobalSearchModel::attachView(std::shared_ptr<GlobalSearchView> view)
{
    if (m_view) m_view->setController(nullptr);
    m_view = std::move(view);
    if (m_view) m_view->setController(this);
}

namespace {

// The sidebar of the window, which shows its sections as search sources while a search page
// has a view; none without one.
std::shared_ptr<SourceListPresenter> windowSidebar(AppController* app)
{
    return app && app->services ? std::dynamic_pointer_cast<SourceListPresenter>(app->services->sourceList) : nullptr;
}

}  // namespace

void GlobalSearchModel::createView()
{
    if (m_view || !viewFactory) return;
    auto view = viewFactory->makeSearchView(*this);
    if (!view) return;
    attachView(std::move(view));
    if (const auto sidebar = windowSidebar(appController)) sidebar->showSearchSources(m_activeSources);
}

void GlobalSearchModel::destroyView()
{
    if (Dispatch::isMainThread()) {
        m_viewRetry.cancel();
        auto view = std::exchange(m_view, nullptr);
        if (!view) return;
        view->setController(nullptr);
        // The sidebar leaves its search mode with the page.
        if (const auto sidebar = windowSidebar(appController); sidebar && sidebar->showsSearchSources()) {
            sidebar->setShowsSearchSources(false);
            sidebar->reloadTopLevelItems();
        }
        return;
    }
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        if (auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock())) alive->destroyView();
    });
}

void GlobalSearchModel::reloadView(std::size_t firstItem, bool restoreScroll)
{
    const auto view = m_view;
    if (!view) return;
    if (!view->viewAppeared()) {
        view->setNeedToReloadView(true);
        std::weak_ptr<ListModel> weak = weak_from_this();
        // One more try once the view had time to appear; none after that.
        m_viewRetry.schedule(kViewRetryMs, false, [weak, firstItem, restoreScroll] {
            auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
            if (!alive || !alive->m_view) return;
            const auto shown = alive->m_view;
            if (shown->viewAppeared() || !shown->isViewLoaded()) return;
            shown->setViewAppeared(true);
            alive->reloadView(firstItem, restoreScroll);
        });
        return;
    }
    view->setPreviousResultsShown(!historicResults.empty());
    if (!historicResults.empty()) view->reloadPreviousResults();
    view->reloadTopResults();
    view->setActiveCategories(activeSearchCategories([this](SearchResultCategory category) -> std::size_t {
        switch (category) {
        case SearchResultCategory::tracks: return resultTracks.size();
        case SearchResultCategory::albums: return resultAlbums.size();
        case SearchResultCategory::artists: return resultArtists.size();
        case SearchResultCategory::composers: return resultComposers.size();
        case SearchResultCategory::playlists: return resultPlaylists.size();
        case SearchResultCategory::radios: return resultRadios.size();
        case SearchResultCategory::podcasts: return resultPodcasts.size();
        default: return 0;
        }
    }));
    view->reloadCategories();
}

void GlobalSearchModel::requestResultImage(int collectionId, std::int64_t imageId, bool hasImageId,
                                           const std::string& imageUrl)
{
    const auto database = m_sources.database;
    if (!database || (!hasImageId && imageUrl.empty())) return;
    const auto pictures = m_sources.pictures ? m_sources.pictures() : nullptr;
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::int64_t generation = m_state->generation.load();
    // Delivered on any thread; the model is touched on the main thread, and only while the
    // search that found the result is the current one.
    auto deliver = [weak, generation, collectionId, imageId, hasImageId, imageUrl](bool success, Data::ImageBytes bytes) {
        if (!success || !bytes) return;
        Dispatch::runOnMain([weak, generation, collectionId, imageId, hasImageId, imageUrl, bytes] {
            auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
            if (!alive || alive->m_state->generation.load() != generation) return;
            alive->showResultImage(collectionId, hasImageId ? imageId : 0, hasImageId,
                                   hasImageId ? std::string() : imageUrl, *bytes);
        });
    };
    try {
        if (hasImageId) {
            Data::ImageRecord record(*database);
            if (!record.load(imageId)) return;
            record.requestData(kResultImageSize, kResultImageSize, pictures.get(), Data::ImageRecord::albumCover,
                               std::move(deliver));
            return;
        }
        Data::resolveImageUrl(imageUrl, static_cast<std::int32_t>(kResultImageSize), *database, pictures.get(),
                              std::move(deliver));
    } catch (const std::exception& error) {
        logMessage(std::string("Global search: a result picture failed: ") + error.what(), Util::LogWarning);
    }
}

void GlobalSearchModel::showResultImage(int collectionId, std::int64_t imageId, bool hasImageId,
                                        const std::string& imageUrl, const std::vector<std::uint8_t>& bytes)
{
    if (!m_view || collectionId < 0 || collectionId > static_cast<int>(SearchResultCategory::podcasts)) return;
    const auto category = static_cast<SearchResultCategory>(collectionId);
    const auto matches = [&](const Result& result) {
        if (hasImageId) return result.imageId && *result.imageId == imageId;
        return !result.imageId && result.imageUrl == imageUrl;
    };
    std::optional<std::size_t> index;
    const auto firstIn = [&](const std::vector<Result>& results) {
        const auto found = std::find_if(results.begin(), results.end(), matches);
        if (found != results.end()) index = static_cast<std::size_t>(found - results.begin());
    };
    switch (category) {
    case SearchResultCategory::history: firstIn(historicResults); break;
    case SearchResultCategory::topResults: {
        std::size_t position = 0;
        for (const auto& entry : topResults) {
            if (matches(entry.second)) {
                index = position;
                break;
            }
            ++position;
        }
        break;
    }
    case SearchResultCategory::tracks: firstIn(resultTracks); break;
    case SearchResultCategory::albums: firstIn(resultAlbums); break;
    case SearchResultCategory::artists: firstIn(resultArtists); break;
    case SearchResultCategory::composers: firstIn(resultComposers); break;
    case SearchResultCategory::playlists: firstIn(resultPlaylists); break;
    case SearchResultCategory::radios: firstIn(resultRadios); break;
    case SearchResultCategory::podcasts: firstIn(resultPodcasts); break;
    }
    if (!index || *index >= m_view->shownItemCount(category)) return;
    m_view->setResultImage(category, *index, bytes);
}

}  // namespace Corvelane::Controller
