// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/ListModelFactory.h"
#include "presenters/sidebar/SourceListPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "foundation/records/SearchJson.h"
#include "controller/app/Services.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "controller/playback/PlaybackController.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/lists/AlbumsFavoritesListModel.h"
#include "presenters/lists/AlbumsInStreamingPlaylistListModel.h"
#include "presenters/lists/AlbumsItunesListModel.h"
#include "presenters/lists/AlbumsLocalListModel.h"
#include "presenters/lists/AlbumsLocalArtistListModel.h"
#include "presenters/lists/AlbumsOfStreamingArtistListModel.h"
#include "presenters/lists/AlbumsOthersFromArtistListModel.h"
#include "presenters/lists/ArtistsFavoritesListModel.h"
#include "presenters/lists/ArtistsLocalListModel.h"
#include "presenters/lists/ArtistsSearchListModel.h"
#include "presenters/lists/ArtistsStreamingFavoritesListModel.h"
#include "presenters/lists/EmptyViewListModel.h"
#include "presenters/lists/GlobalSearchModel.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/lists/DynamicsBatchAnalyzerListModel.h"
#include "presenters/lists/LocalFolderAlbumsListModel.h"
#include "presenters/lists/LocalGenreAlbumsListModel.h"
#include "presenters/lists/LocalFoldersBrowseListModel.h"
#include "presenters/lists/LocalGenresBrowseListModel.h"
#include "presenters/lists/LocalTrackTableListModel.h"
#include "presenters/lists/MoreMenus.h"
#include "presenters/lists/TracksLocalListModel.h"
#include "presenters/lists/StreamingPagedAlbumsListModel.h"
#include "presenters/lists/StreamingPagedTracksListModel.h"
#include "presenters/lists/ArtistsListModel.h"
#include "presenters/lists/ItemsSelectionListModel.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/PdfViewListModel.h"
#include "presenters/lists/PlaylistsBrowseListModel.h"
#include "presenters/lists/PlaylistsSearchListModel.h"
#include "presenters/lists/PlaylistsWithArtistListModel.h"
#include "presenters/lists/RadioDirectoryListModels.h"
#include "presenters/lists/RadiosFavoritesListModel.h"
#include "presenters/lists/RadiosSearchListModel.h"
#include "presenters/lists/SearchResultsListModel.h"
#include "presenters/lists/TracksFavoritesListModel.h"
#include "presenters/lists/TracksOfAlbumListModel.h"
#include "presenters/lists/TracksItunesListModel.h"
#include "presenters/lists/RadioPodcastsListModel.h"
#include "presenters/lists/RadioSelectionListModel.h"
#include "presenters/lists/SelectionStreamingBrowseListModel.h"
#include "presenters/lists/SelectionStreamingGenreListModel.h"
#include "streaming/net/HttpClient.h"
#include "streaming/radio/RadioDirectoryClient.h"
#include "presenters/lists/TracksHistoryListModel.h"
#include "presenters/lists/TracksLocalTrashedListModel.h"
#include "presenters/lists/TracksPlayQueueListModel.h"
#include "presenters/lists/TracksSearchListModel.h"
#include "presenters/lists/TracksStreamingFavoriteListModel.h"
#include "presenters/lists/TracksOfMyMixListModel.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/DetailedAudioSettingsPresenter.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/settings/GeneralSettingsListModel.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/hra/HraClient.h"
#include "streaming/tidal/TidalClient.h"
#include "library/favorites/FavoritesIndex.h"
#include "streaming/radio/RadioDirectoryClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "platform/rapidjson/JsonParse.h"

#include <algorithm>
#include <array>
#include <set>

#include <rapidjson/document.h>

namespace Corvelane::Controller {

namespace {

// Builds the play queue's list from the queue the controller holds at this moment, unlike
// playbackQueue below, which looks the queue up again at each call. Without an application,
// services or a playback controller the model still gets made, with a null queue and an empty play
// request, so the model has to cope with both.
std::shared_ptr<ListModel> playQueueModel(AppController* app, ListModelMode mode)
{
    std::shared_ptr<PlayQueue> queue;
    TracksPlayQueueListModel::PlayRequest play;
    Data::LibraryDatabase* database = app ? app->libraryDatabase.get() : nullptr;
    if (app && app->services && app->services->playbackController) {
        auto controller = app->services->playbackController;
        queue = controller->playQueue;
        // The play request keeps only a weak reference. A request made after the controller is
        // gone then does nothing, and the list does not prolong the controller's life.
        std::weak_ptr<PlaybackController> weak = controller;
        play = [weak](std::size_t index, bool userAction, const std::string& message) {
            if (auto playback = weak.lock()) playback->playQueueIndex(index, userAction, message);
        };
    }
    // The queue and the request are moved because they are not used again here. The database goes
    // in as a raw pointer: the application owns it, and it has to outlive the model.
    return std::make_shared<TracksPlayQueueListModel>(app, mode, database, std::move(queue), std::move(play));
}

// The playback controller's queue when asked (none without one); the lookup does not keep
// the controller alive.
std::function<std::shared_ptr<PlayQueue>()> playbackQueue(AppController* app)
{
    std::weak_ptr<PlaybackController> playback;
    // Without an application or services the weak pointer stays empty, its lock gives null, and
    // the lookup answers that there is no queue. A caller therefore gets a function it can call in
    // either case and tests the answer, not the function.
    if (app && app->services) playback = app->services->playbackController;
    return [playback]() -> std::shared_ptr<PlayQueue> {
        // The controller is held by a shared pointer while its queue is read, so it cannot go away
        // between the test and the read. The caller gets its own share of the queue.
        auto controller = playback.lock();
        return controller ? controller->playQueue : nullptr;
    };
}

// The lists' view of a service's client, asked for at each request: the registry makes a
// service's client on first use. None without a registry.
StreamingClientLookup streamingPlaylistClients(AppController* app)
{
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (app && app->services) registry = app->services->streamingRegistry;
    // The registry is locked anew at each request, so a registry that has gone away in the
    // meantime gives null and is not reached through a stale pointer. Only a real client is
    // wrapped for the lists; without one the answer is a plain null, which callers can test, not a
    // wrapper around nothing.
    return [registry](Streaming::Service service) -> std::shared_ptr<StreamingPlaylistClient> {
        const auto alive = registry.lock();
        const auto client = alive ? alive->client(service) : nullptr;
        return client ? serviceStreamingPlaylistClient(client) : nullptr;
    };
}

// Builds the album grid of one streaming playlist, whose id at the service is the section's text
// id. It reads the section's service without a test, so a section without one must not get here;
// makeListModel turns such sections away through sectionLacksRequiredService before buildModel
// runs.
std::shared_ptr<ListModel> streamingPlaylistAlbumsModel(AppController* app, ListModelMode mode,
                                                       const Data::StackSection& section)
{
    auto queue = playbackQueue(app);
    StreamingClientLookup clients = streamingPlaylistClients(app);
    auto model = std::make_shared<AlbumsInStreamingPlaylistListModel>(app, mode, *section.service, section.stringId,
                                                                      std::move(clients), std::move(queue), nullptr);
    // The grid opens in the user's streaming track order.
    if (app && app->preferences) model->sortDescriptors = app->preferences->getStreamingTrackListSortDescriptors();
    return model;
}

// A tile's page through the controller's navigation, as a child of the page shown; nothing
// without a controller. The controller outlives every page and its models.
std::function<void(const Data::NavItem&)> controllerNavigation(AppController* app)
{
    // Without a controller this returns a function that does nothing, not an empty std::function.
    // A model can call it without a test, where calling an empty std::function would throw
    // std::bad_function_call.
    if (!app) return [](const Data::NavItem&) {};
    return [app](const Data::NavItem& item) {
        // The navigation is tested at the click and not when the page is built, so a click while
        // the controller has no navigation is simply ignored.
        if (app->navigation) app->navigation->navigateTo(item, true);
    };
}

// The service's client, asked for at each fetch: the registry makes it on first use.
std::function<std::shared_ptr<Streaming::StreamingServiceClient>()> clientLookup(AppController* app,
                                                                                 Streaming::Service service)
{
    // The service is captured by value and the registry weakly, so the lookup can be kept as long
    // as the model lives. It answers null once the registry is gone, and callers have to test each
    // answer, even after an earlier one gave a client.
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (app && app->services) registry = app->services->streamingRegistry;
    return [registry, service]() -> std::shared_ptr<Streaming::StreamingServiceClient> {
        auto alive = registry.lock();
        return alive ? alive->client(service) : nullptr;
    };
}

// The radio and podcast directory, asked for at each request: the registry makes it on first
// use. Without one every request fails at once.
std::function<std::shared_ptr<Streaming::RadioDirectoryClient>()> directoryLookup(AppController* app)
{
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (app && app->services) registry = app->services->streamingRegistry;
    return [registry]() -> std::shared_ptr<Streaming::RadioDirectoryClient> {
        auto alive = registry.lock();
        return alive ? alive->radioDirectoryClient() : nullptr;
    };
}

// Adapts the directory client to the two requests a track list makes: the streams of a radio and
// the episodes of a feed. The client's answers carry more than the lists take, an album and for a
// radio two flags, and the callbacks here drop that part.
DirectoryTracks albumTracksDirectory(AppController* app)
{
    auto lookup = directoryLookup(app);
    DirectoryTracks directory;
    directory.getRadio = [lookup](std::uint64_t radio, std::function<void(bool, std::vector<Data::Track>)> answer) {
        auto client = lookup();
        // Without a client the failure is answered before this call returns, on the caller's own
        // stack. The caller must therefore be ready for its answer while it is still inside the
        // request.
        if (!client) return answer(false, {});
        // The answer is copied into the client's callback, which keeps it callable after this
        // function has returned. The streams are moved on, since the callback owns the vector it
        // was given.
        client->getRadio(radio, [answer](bool ok, Data::Album, std::vector<Data::Track> streams, bool, bool) {
            answer(ok, std::move(streams));
        });
    };
    directory.getFeedEpisodes = [lookup](std::uint64_t feed, std::uint64_t offset,
                                         std::function<void(bool, std::uint64_t, std::vector<Data::Track>)> answer) {
        auto client = lookup();
        if (!client) return answer(false, 0, {});
        // The total goes on beside the episodes and is the client's own number, not the size of
        // the vector. The offset is handed to the client unchanged, so paging is left to the list
        // that asks.
        client->getFeedEpisodes(feed, offset,
                                [answer](bool ok, Data::Album, std::uint64_t total, std::vector<Data::Track> episodes) {
                                    answer(ok, total, std::move(episodes));
                                });
    };
    return directory;
}

// Gives the podcast list of a radio its pages, in the same way as the episode requests above: the
// directory is looked up at each call, and without one the answer is a failure with a count of 0
// and no items.
RadioPodcastsListModel::Feeds radioPodcastFeeds(AppController* app)
{
    auto lookup = directoryLookup(app);
    return [lookup](std::uint64_t radio, std::uint64_t offset,
                    std::function<void(bool, std::uint64_t, std::vector<VignetteItem>)> answer) {
        auto client = lookup();
        if (!client) return answer(false, 0, {});
        // Passes the client's count and items on as they came. The lambda gives the items up by
        // moving them, so a page of tiles is not copied a second time.
        client->getFeeds(radio, offset, [answer](bool ok, std::uint64_t count, std::vector<VignetteItem> items) {
            answer(ok, count, std::move(items));
        });
    };
}

// A tile picture through the registry's general HTTP client, without a token; a failed or
// empty download answers false.
std::function<void(const std::string&, std::function<void(bool, std::vector<std::uint8_t>)>)>
registryImageFetch(AppController* app)
{
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (app && app->services) registry = app->services->streamingRegistry;
    // The general client is asked for at each picture. When the registry or the client is not
    // there, the answer comes at once with false and no bytes, before any request is made.
    return [registry](const std::string& address, std::function<void(bool, std::vector<std::uint8_t>)> answer) {
        auto alive = registry.lock();
        auto client = alive ? alive->generalClient() : nullptr;
        if (!client) return answer(false, {});
        Net::HttpClient::fetch(client, address, [answer](bool ok, std::shared_ptr<std::vector<std::uint8_t>> bytes) {
            // The bytes are shared, so they are copied out for the caller and not moved. A null
            // buffer counts as a failure even when the fetch reports success, and gives an empty
            // vector in place of a dereference. A failed fetch that still carries bytes hands them
            // on with false, so the flag tells the result and not the size.
            answer(ok && bytes && !bytes->empty(), bytes ? *bytes : std::vector<std::uint8_t>{});
        });
    };
}

// The category grids of HRA and TIDAL through the registry's clients, asked for at each fetch.
SelectionStreamingGenreListModel::Sources streamingSelectionSources(AppController* app)
{
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (app && app->services) registry = app->services->streamingRegistry;
    SelectionStreamingGenreListModel::Sources sources;
    // The returned bool says whether a request was started. On false the answer was dropped
    // without being called, so the model has to act on the return value; on true the answer has
    // been handed to the client.
    sources.hra = [registry](std::uint32_t kind, bool editors, SelectionStreamingGenreListModel::TilesAnswer answer) {
        const auto alive = registry.lock();
        // The accessor's result is narrowed to the HRA class because getDashboardCategories is
        // called on that type. A null pointer and a client of another class both come out of the
        // cast as null and end in the same false.
        const auto client = std::dynamic_pointer_cast<Streaming::HraClient>(alive ? alive->hraClient() : nullptr);
        if (!client) return false;
        client->getDashboardCategories(kind, editors, std::move(answer));
        return true;
    };
    // Follows the same contract as the HRA source: false means no request and no answer, true
    // means that the TIDAL client now holds the answer. Only the list's number is needed to pick
    // the categories.
    sources.tidal = [registry](std::int32_t list, SelectionStreamingGenreListModel::TilesAnswer answer) {
        const auto alive = registry.lock();
        const auto client = std::dynamic_pointer_cast<Streaming::TidalClient>(alive ? alive->tidalClient() : nullptr);
        if (!client) return false;
        client->getCategories(list, std::move(answer));
        return true;
    };
    sources.images = registryImageFetch(app);
    return sources;
}

// The genre grids of HRA and TIDAL (kind 6) and TIDAL's featured categories (kind 5).
std::shared_ptr<ListModel> streamingSelectionModel(AppController* app, ListModelMode mode,
                                                   const Data::StackSection& section)
{
    // The pointer has the genre model's type so that it can hold either class, and the navigation
    // below is set once for both. This works because the browse model derives from the genre
    // model.
    std::shared_ptr<SelectionStreamingGenreListModel> model;
    // The browse model takes no id, while the genre model gets the section's integer id. Both read
    // the section's service without a test, so it has to be there by now.
    if (section.kind == SelectionStreamingBrowseListModel::kContentKind)
        model = std::make_shared<SelectionStreamingBrowseListModel>(app, mode, *section.service,
                                                                    streamingSelectionSources(app));
    else
        model = std::make_shared<SelectionStreamingGenreListModel>(app, mode, *section.service, section.integerId,
                                                                   streamingSelectionSources(app));
    // The controller outlives every page and its models.
    if (app) model->navigate = [app](const Data::NavItem& item) {
        if (app->navigation) app->navigation->navigateTo(item, true);
    };
    return model;
}

// Builds the tiles by which radios or podcasts are narrowed down. The model asks for its values
// through one function that looks the directory up, checks the kind of filter, and turns the
// directory's values into tiles.
std::shared_ptr<ListModel> radioSelectionModel(AppController* app, ListModelMode mode, const Data::StackSection& section)
{
    auto lookup = directoryLookup(app);
    RadioSelectionListModel::FilterValues values =
        [lookup](bool podcasts, int kind, const std::string& parent, std::uint64_t offset,
                 std::function<void(bool, std::uint64_t, std::vector<SelectionItem>)> answer) {
            auto client = lookup();
            // The kind arrives as a plain int, so its range is checked before the cast below turns
            // it into the client's enumeration. Kinds 2, 3 and 4 pass; 1 or 5 is answered as a
            // failure with no tiles, and the directory is not asked.
            if (!client || kind < 2 || kind > 4) return answer(false, 0, {});
            client->getFilterValues(
                podcasts, static_cast<Streaming::RadioSelectionKind>(kind), parent, offset,
                [answer](bool ok, std::uint64_t count, std::vector<Streaming::DirectoryFilterValue> found) {
                    std::vector<SelectionItem> tiles;
                    // The values are taken by non-const reference because their strings are moved
                    // into the tiles. The vector belongs to this callback and is not read
                    // afterwards.
                    for (auto& value : found) {
                        SelectionItem tile;
                        tile.id = std::move(value.id);
                        // Only a value marked as a child filter leads to a further level of
                        // filters. A value of another type becomes a final filter, so a type added
                        // to the directory later would be treated as final until it is handled
                        // here.
                        tile.type = value.type == Streaming::DirectoryFilterValue::childFilter
                                        ? SelectionItemType::childFilter
                                        : SelectionItemType::finalFilter;
                        tile.name = std::move(value.name);
                        tile.imageUri = std::move(value.imageUri);
                        tiles.push_back(std::move(tile));
                    }
                    // The count is the directory's own number and is not recomputed from the
                    // tiles. Do not replace it with the size of the vector: the request works by
                    // offset, so the two need not agree.
                    answer(ok, count, std::move(tiles));
                });
        };
    // The section carries the whole state of the page: its option, the kind of filter in the
    // integer id and the parent value in the text id. The image fetch is a separate function, so
    // tile pictures do not go through the filter request.
    auto model = std::make_shared<RadioSelectionListModel>(app, mode, section.option,
                                                           static_cast<int>(section.integerId), section.stringId,
                                                           std::move(values), registryImageFetch(app));
    // The controller outlives every page and its models.
    if (app) model->navigate = [app](const Data::NavItem& item) {
        if (app->navigation) app->navigation->navigateTo(item, true);
    };
    return model;
}

// A library artist's other albums reach a service only when the section names both the
// service and the artist there; a streaming-only artist always does.
std::shared_ptr<ListModel> otherAlbumsModel(AppController* app, ListModelMode mode, const Data::StackSection& section)
{
    AlbumsOthersFromArtistListModel::Source source;
    source.asComposer = section.option;
    // The sign of the integer id decides which artist is meant. An id of 0 or more is a row of the
    // library, and the album to leave out is then a library album too; a negative id means an
    // artist known only at a service.
    if (section.integerId >= 0) {
        source.localArtistId = section.integerId;
        source.excludedAlbumId = section.otherIntegerId;
        source.streamingArtistId = section.streamingArtistId;
        // Both halves are needed: with an artist id but no service, or the reverse, the service
        // and the streaming album to leave out keep their defaults. The library ids set above
        // stand in each case.
        if (section.service && section.streamingArtistId) {
            source.excludedStreamingAlbumId = section.stringId;
            source.service = *section.service;
        }
    } else {
        // An absent artist id becomes 0 here, so this branch does not dereference an empty
        // optional. The service has no such fallback and must be present, which makeListModel
        // checks for streaming sections before it builds.
        source.streamingArtistId = section.streamingArtistId.value_or(0);
        source.excludedStreamingAlbumId = section.stringId;
        source.service = *section.service;
    }
    // The lookup is made before the source is moved into the model, because it reads the service
    // from it. Building the lookup asks for no client yet; that happens when the model calls it.
    auto client = clientLookup(app, source.service);
    return std::make_shared<AlbumsOthersFromArtistListModel>(app, mode, std::move(source),
                                                             app ? app->libraryDatabase : nullptr, std::move(client));
}

// What the search sections ask of the application's streaming registry, looked up at each
// call (none without a registry); the lookups do not keep the registry alive.
struct RegistrySearchLookups {
    // Stays empty without an application or services. Each lookup made from it then takes the same
    // path as with a registry that has gone away.
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;

    explicit RegistrySearchLookups(AppController* app)
    {
        if (app && app->services) registry = app->services->streamingRegistry;
    }
    GlobalSearchModel::ClientLookup clients() const
    {
        // The capture copies the weak pointer out of this object instead of capturing the object
        // itself. Several callers build a temporary RegistrySearchLookups, take one lookup from it
        // and let it go at the end of the statement, so a lambda holding this would point at a
        // destroyed object.
        return [registry = registry](Streaming::Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            auto alive = registry.lock();
            return alive ? alive->client(service) : nullptr;
        };
    }
    std::function<std::shared_ptr<Data::FavoritesIndex>()> favoritesIndex() const
    {
        // Answers null when the registry is gone, so a search has to test the index before it
        // reads favourites. The weak pointer is copied for the same reason as in clients.
        return [registry = registry]() -> std::shared_ptr<Data::FavoritesIndex> {
            auto alive = registry.lock();
            return alive ? alive->favoritesIndex() : nullptr;
        };
    }
    std::function<std::set<Streaming::Service>()> signedInServices() const
    {
        // Returns a set built at each call, so a sign-in or sign-out after the page was opened
        // shows in the next answer. Without a registry the set is empty, which a search reads as
        // no service signed in.
        return [registry = registry]() -> std::set<Streaming::Service> {
            auto alive = registry.lock();
            return alive ? alive->loggedInServices() : std::set<Streaming::Service>{};
        };
    }
};

// The search page's one section: the text and sources of its query, or the sidebar's keys.
std::shared_ptr<ListModel> globalSearchModel(AppController* app, ListModelMode mode, const Data::StackSection& section)
{
    // The query is settled once, when the model is built. The sidebar's keys are passed as the
    // fallback that sectionSearch uses when the section's own query names no sources.
    const Data::SearchQuery search = sectionSearch(section.stringId, sidebarSearchSources(app));
    GlobalSearchModel::Sources sources;
    if (app) {
        sources.database = app->libraryDatabase;
        sources.preferences = app->preferences;
    }
    const RegistrySearchLookups lookups(app);
    // This is a reference to a member of a local object, but the lambda below captures it by copy,
    // which copies the weak pointer and not the reference. The lookup can therefore outlive this
    // function.
    const auto& registry = lookups.registry;
    sources.clients = lookups.clients();
    sources.favoritesIndex = lookups.favoritesIndex();
    sources.signedInServices = lookups.signedInServices();
    // The registry itself serves as the source of pictures. The shared pointer from the lock
    // converts to its base type, and an expired registry gives a null source.
    sources.pictures = [registry]() -> std::shared_ptr<Data::PictureSource> { return registry.lock(); };
    // Only the first page is asked for, with offset 0, and the client's count is dropped. The
    // search page thus gets one list of tiles, not a paged one.
    sources.directory = [lookup = directoryLookup(app)](const std::string& words, bool podcasts,
                                                        std::function<void(std::vector<VignetteItem>)> answer) {
        auto directory = lookup();
        // Answers with an empty list when there is no directory, so the search page hears back on
        // this path too. It cannot tell this from a search that found nothing.
        if (!directory) return answer({});
        auto callback = [answer](bool ok, std::uint64_t, std::vector<VignetteItem> items) {
            // A failed search gives an empty list even if the client handed some items over with
            // it.
            answer(ok ? std::move(items) : std::vector<VignetteItem>{});
        };
        if (podcasts)
            directory->searchFeeds(words, 0, callback);
        else
            directory->searchRadios(words, 0, callback);
    };
    // The controller outlives every page and its models.
    sources.sectionKeys = [app] { return sidebarSearchSources(app); };
    auto queue = playbackQueue(app);
    // Tells whether the current queue is a local one that mirrors iTunes. With no queue, or one of
    // another class, the cast gives null and the answer is false.
    sources.queueMirrorsItunes = [queue] {
        auto* local = dynamic_cast<LocalPlayQueue*>(queue().get());
        return local && local->isITunesQueue();
    };
    // Plays a found track by replacing the queue with that single track, starting at index 0. The
    // text passed along is the localized name under which the change can be undone.
    sources.playTrack = [queue](Data::Track track) {
        // The shared pointer is kept in a variable so that the queue stays alive while the raw
        // pointer from the cast is in use.
        auto current = queue();
        auto* local = dynamic_cast<LocalPlayQueue*>(current.get());
        // A queue that mirrors iTunes is not replaced, nor is one that is not local. In both cases
        // the request ends without a change, and the caller gets no sign of it.
        if (!local || local->isITunesQueue()) return;
        std::vector<Data::Track> tracks{std::move(track)};
        local->setTracks(std::move(tracks), 0, true, Util::localizedString("PlayQueueUndoSetTracks"));
    };
    sources.queueTrack = [queue](Data::Track track, bool next) {
        // The queue is asked for at the time of the request, so the track goes to the queue in use
        // then and not to the one from when the page was opened. When ownPlayQueue gives null the
        // track is dropped.
        auto* local = ownPlayQueue(queue());
        if (!local) return;
        if (next)
            local->playNext({std::move(track)});
        else
            local->appendTracks({std::move(track)}, Util::localizedString("PlayQueueUndoAddToPlayQueue"), false);
    };
    if (app) sources.navigate = [app](const Data::NavItem& item) {
        if (app->navigation) app->navigation->navigateTo(item, true);
    };
    // The model receives its source keys as a vector of 32-bit numbers, built from the range of
    // the query's own container. The sources are moved last, after each function has been put in.
    return std::make_shared<GlobalSearchModel>(
        app, mode, search.query, std::vector<std::uint32_t>(search.activeSources.begin(), search.activeSources.end()),
        std::move(sources));
}

// The track search of a search page: the text and sources of its query, or the sidebar's keys.
std::shared_ptr<ListModel> tracksSearchModel(AppController* app, ListModelMode mode, const Data::StackSection& section)
{
    // Settles text and sources as the other search sections do, so the sections of one search page
    // that carry the same query text agree on both.
    const Data::SearchQuery search = sectionSearch(section.stringId, sidebarSearchSources(app));
    TracksSearchListModel::Sources sources;
    if (app) {
        // Without an application the database and preferences keep their defaults and no playable
        // function is set. The lookups below are still set, but answer null.
        sources.database = app->libraryDatabase;
        sources.preferences = app->preferences;
        // The controller outlives every page and its models.
        sources.playable = [app] { return app->playableSources(); };
    }
    // The temporary lives only until the end of this statement. The lookup it returns carries its
    // own copy of the weak pointer and stays usable.
    sources.clients = RegistrySearchLookups(app).clients();
    sources.favoritesIndex = RegistrySearchLookups(app).favoritesIndex();
    return std::make_shared<TracksSearchListModel>(
        app, mode, search.query, std::vector<std::uint32_t>(search.activeSources.begin(), search.activeSources.end()),
        std::move(sources));
}

// The artist (or, with the section's option, composer) search of a search page.
std::shared_ptr<ListModel> artistsSearchModel(AppController* app, ListModelMode mode, const Data::StackSection& section)
{
    // The section's text id carries the query in the same form as for the other searches; whether
    // artists or composers are meant is not part of it and is read from the section's option
    // below.
    const Data::SearchQuery search = sectionSearch(section.stringId, sidebarSearchSources(app));
    ArtistsSearchListModel::Sources sources;
    if (app) sources.database = app->libraryDatabase;
    sources.clients = RegistrySearchLookups(app).clients();
    sources.favoritesIndex = RegistrySearchLookups(app).favoritesIndex();
    // The signed-in services come as a function and not as a set, so the model sees the state at
    // the time it asks.
    sources.signedInServices = RegistrySearchLookups(app).signedInServices();
    return std::make_shared<ArtistsSearchListModel>(
        app, mode, search.query, section.option,
        std::vector<std::uint32_t>(search.activeSources.begin(), search.activeSources.end()), std::move(sources));
}

// Searches playlists in the library and at the services. This model takes its database and client
// lookup as plain arguments, with no favourites index and no list of signed-in services, unlike
// the album and artist searches.
std::shared_ptr<ListModel> playlistsSearchModel(AppController* app, ListModelMode mode,
                                                const Data::StackSection& section)
{
    const Data::SearchQuery search = sectionSearch(section.stringId, sidebarSearchSources(app));
    auto model = std::make_shared<PlaylistsSearchListModel>(
        app, mode, search.query, std::vector<std::uint32_t>(search.activeSources.begin(), search.activeSources.end()),
        app ? app->libraryDatabase : nullptr, RegistrySearchLookups(app).clients());
    // The controller outlives every page and its models.
    if (app) model->navigate = [app](const Data::NavItem& item) {
        if (app->navigation) app->navigation->navigateTo(item, true);
    };
    return model;
}

// The album search of a search section: its text and sources, or the sidebar's keys.
std::shared_ptr<ListModel> albumsSearchModel(AppController* app, ListModelMode mode, const Data::StackSection& section)
{
    const Data::SearchQuery search = sectionSearch(section.stringId, sidebarSearchSources(app));
    // One object gives the three lookups below. Each copies the weak pointer, so none depends on
    // this local after the function returns.
    const RegistrySearchLookups lookups(app);
    SearchResultsListModel::Sources sources;
    if (app) sources.database = app->libraryDatabase;
    sources.clients = lookups.clients();
    sources.favoritesIndex = lookups.favoritesIndex();
    sources.signedInServices = lookups.signedInServices();
    return std::make_shared<SearchResultsListModel>(
        app, mode, search.query, std::vector<std::uint32_t>(search.activeSources.begin(), search.activeSources.end()),
        std::move(sources));
}

// The clients whose favourites the favourites lists show: services with credentials whose
// client is signed in, in the services' order. Any thread.
SignedInClients signedInClients(AppController* app)
{
    // Only the weak registry is fixed here. The list of clients is worked out anew at each call,
    // so an account signed in or out while the page is open changes what the next call returns.
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (app && app->services) registry = app->services->streamingRegistry;
    return [registry] {
        std::vector<std::shared_ptr<Streaming::StreamingServiceClient>> clients;
        auto alive = registry.lock();
        if (!alive) return clients;
        for (auto service : Streaming::allServices) {
            // The credentials are tested first because the registry makes a client on first use: a
            // service without credentials is skipped before a client is made for it.
            if (!alive->hasCredentials(service)) continue;
            // Credentials alone are not enough, since the client must also be signed in at this
            // moment. A service with stored credentials but no session is left out, and the others
            // keep their order.
            if (auto client = alive->client(service); client && client->isLoggedIn()) clients.push_back(client);
        }
        return clients;
    };
}

// The radio search over the favourites index and the directory of the application's registry.
std::shared_ptr<ListModel> radiosSearchModel(AppController* app, ListModelMode mode, const Data::StackSection& section)
{
    const Data::SearchQuery search = sectionSearch(section.stringId, sidebarSearchSources(app));
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (app && app->services) registry = app->services->streamingRegistry;
    RadiosSearchListModel::Sources sources;
    // Reads one page of favourites and answers directly, unlike the directory source below. Tiles
    // are appended to the caller's vector, which is not cleared here, so what it already holds
    // stays in front.
    sources.favorites = [registry](const std::string& text, std::int64_t offset, std::int64_t limit, bool podcasts,
                                   std::vector<VignetteItem>& out) -> std::int64_t {
        const auto alive = registry.lock();
        const auto index = alive ? alive->favoritesIndex() : nullptr;
        // Without a registry or an index the total is 0 and the caller's vector is left as it was.
        if (!index) return 0;
        std::vector<Data::SearchResultItem> found;
        // The total is the number the index returns, while the vector receives the rows for this
        // offset and limit. The two must stay apart, as the total is what this function returns
        // and the rows only become tiles.
        const std::int64_t total = podcasts ? index->searchPodcasts(text, offset, limit, found)
                                            : index->searchRadios(text, offset, limit, found);
        for (const auto& result : found) {
            VignetteItem tile;
            tile.objectSource = podcasts ? Data::ObjectSource::podcast : Data::ObjectSource::radio;
            tile.streamingId = result.streamingId;
            tile.title = result.title;
            tile.subtitle = result.subtitle;
            tile.imageUri = result.imageUrl;
            // Each result comes from the favourites index, so the tile is marked as a favourite
            // without a further lookup.
            tile.favorite = true;
            out.push_back(std::move(tile));
        }
        return total;
    };
    // Starts a search in the directory and returns whether it did. False means that there was no
    // client and the answer will not be called, so the model must not wait for it.
    sources.directory = [registry](const std::string& text, std::uint64_t offset, bool podcasts,
                                   std::function<void(bool, std::uint64_t, std::vector<VignetteItem>)> answer) {
        const auto alive = registry.lock();
        const auto client = alive ? alive->radioDirectoryClient() : nullptr;
        if (!client) return false;
        if (podcasts) client->searchFeeds(text, offset, std::move(answer));
        else client->searchRadios(text, offset, std::move(answer));
        return true;
    };
    return std::make_shared<RadiosSearchListModel>(
        app, mode, section.option, search.query,
        std::vector<std::uint32_t>(search.activeSources.begin(), search.activeSources.end()), std::move(sources));
}

// The record the page read while building `section`, when it is the section's own library
// playlist: the list takes it rather than reading it again on the main thread.
const Data::Playlist* handedRecord(const Data::StackSection& section)
{
    const auto& record = section.record;
    // Takes the record only when it has an id, that id equals the section's, and it belongs to no
    // service. For a section with id 12, a library record with id 12 is used; one with id 13, or a
    // service's playlist numbered 12, gives null and the caller reads the row itself.
    if (!record || !record->playlistId || *record->playlistId != section.integerId || record->service) return nullptr;
    // The pointer is borrowed from the section's record and is valid only as long as the section
    // keeps it. The callers copy the playlist from it while they build the model and do not store
    // the pointer.
    return record.get();
}

// Builds the album grid of a library playlist. It uses the record already read when handedRecord
// accepts it, and otherwise reads the row from the database, where a row that is not found means
// no model.
std::shared_ptr<ListModel> localAlbumsModel(AppController* app, ListModelMode mode, const Data::StackSection& section)
{
    // The section's integer id is the grid's playlist; without its row there is no grid.
    if (!app || !app->libraryDatabase) return nullptr;
    Data::Playlist playlist(app->libraryDatabase.get());
    if (const auto* read = handedRecord(section)) {
        playlist = *read;
        // Set after the copy, because the assignment takes over the record as it was read. The
        // playlist must point at the database that this application's model works with.
        playlist.database = app->libraryDatabase.get();
    } else {
        try {
            // Two failures end the same way: a false result when the row is not there, and an
            // exception when the read itself fails. Catching it here gives the caller a null model
            // in both cases.
            if (!playlist.reload(section.integerId)) return nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    auto model = std::make_shared<AlbumsLocalListModel>(app, mode, std::move(playlist), app->libraryDatabase,
                                                        app->preferences);
    // The functions capture the raw application pointer, which was tested at the top, so no
    // further test is needed here. They read the playable sources and the navigation at each call,
    // not once for the page.
    model->playableSources = [app] { return app->playableSources(); };
    model->navigate = [app](const Data::NavItem& item) {
        if (app->navigation) app->navigation->navigateTo(item, true);
    };
    return model;
}

// Picks the model's class by the section's kind and gives it the parts of the application it
// needs. Callers go through makeListModel, which first refuses unknown kinds and streaming
// sections without their service, and which catches what the constructors throw; several cases
// below dereference the section's service on that ground.
std::shared_ptr<ListModel> buildModel(AppController* app, ListModelMode mode, const Data::StackSection& section)
{
    switch (section.kind) {
    case EmptyViewListModel::kContentKind: {
        auto model = std::make_shared<EmptyViewListModel>(app, mode);
        // For an empty page the section's text id is the message to show and not an id.
        model->message = section.stringId;
        return model;
    }
    case PdfViewListModel::kContentKind:
        return std::make_shared<PdfViewListModel>(app, mode, section.stringId);
    case GeneralSettingsListModel::kContentKind: {
        // The detailed audio settings (kind 3) exist only inside this page, over the audio
        // settings the composition made.
        std::weak_ptr<Settings::AudioSettingsPresenter> audio;
        // The settings are stored under a more general type, so the cast may give null. The weak
        // pointer is then empty, and the detailed page is still made, without audio settings
        // behind it.
        if (app) audio = std::dynamic_pointer_cast<Settings::AudioSettingsPresenter>(app->audioSettings);
        return std::make_shared<GeneralSettingsListModel>(
            app, mode, std::make_shared<DetailedAudioSettingsPresenter>(app, mode, std::move(audio)), section.integerId);
    }
    case AlbumsItunesListModel::kContentKind: {
        // Without a library file the reader cannot open and the grid takes its failure path.
        auto itunes = app && app->services && app->services->iTunesLibrary ? app->services->iTunesLibrary
                                                                            : Platform::unavailableITunesLibrary();
        auto model = std::make_shared<AlbumsItunesListModel>(app, mode, section.integerId,
                                                             app ? app->libraryDatabase : nullptr,
                                                             app ? app->preferences : nullptr, std::move(itunes));
        // The locations are asked for at each use, so a volume that comes or goes while the page
        // is open is taken into account. Without an application the function stays unset.
        if (app) model->availableLocations = [app] { return app->playableSources().locations; };
        return model;
    }
    case AlbumsLocalListModel::kContentKind:
        return localAlbumsModel(app, mode, section);
    case AlbumsLocalArtistListModel::kContentKind: {
        // Without the artist's row the constructor throws: no model.
        if (!app || !app->libraryDatabase) return nullptr;
        // The constructor's exception is not caught here. It passes through buildModel to
        // makeListModel, which turns it into a null model.
        auto model = std::make_shared<AlbumsLocalArtistListModel>(app, mode, app->libraryDatabase, section.integerId,
                                                                  section.option);
        model->navigate = controllerNavigation(app);
        return model;
    }
    case TracksPlayQueueListModel::kContentKind:
        return playQueueModel(app, mode);
    case AlbumsInStreamingPlaylistListModel::kContentKind:
        return streamingPlaylistAlbumsModel(app, mode, section);
    case LocalGenreAlbumsListModel::kContentKind: {
        // The genre's name is the section's text id; empty for tracks without a genre.
        auto model = std::make_shared<LocalGenreAlbumsListModel>(app, mode, section.stringId,
                                                                 app ? app->libraryDatabase : nullptr,
                                                                 app ? app->preferences : nullptr);
        // The controller outlives every page and its models.
        if (app) model->playableSources = [app] { return app->playableSources(); };
        return model;
    }
    case AlbumsOthersFromArtistListModel::kContentKind:
        return otherAlbumsModel(app, mode, section);
    case PlaylistsSearchListModel::kContentKind:
        return playlistsSearchModel(app, mode, section);
    case SearchResultsListModel::kContentKind:
        return albumsSearchModel(app, mode, section);
    case PlaylistsWithArtistListModel::kContentKind: {
        // A negative id is no library artist; an empty name searches no service.
        std::optional<std::int64_t> artist;
        // The limit includes 0, so an id of 0 counts as a library artist and only negative ids
        // leave the optional empty. The name is decided separately, so a section can carry an
        // artist, a name, both or neither.
        if (section.integerId >= 0) artist = section.integerId;
        std::optional<std::string> name;
        if (!section.otherStringId.empty()) name = section.otherStringId;
        auto model = std::make_shared<PlaylistsWithArtistListModel>(
            app, mode, artist, std::move(name), section.service, app ? app->libraryDatabase : nullptr,
            app ? app->preferences : nullptr, RegistrySearchLookups(app).clients());
        if (app) model->navigate = [app](const Data::NavItem& item) {
            if (app->navigation) app->navigation->navigateTo(item, true);
        };
        return model;
    }
    case PlaylistsBrowseListModel::kContentKind:
        return std::make_shared<PlaylistsBrowseListModel>(app, mode, section, playlistsBrowseHost(app));
    case GlobalSearchModel::kContentKind:
        return globalSearchModel(app, mode, section);
    case AlbumsOfStreamingArtistListModel::kContentKind:
        // Dereferences two optionals, the service and the artist at that service. For kinds 19 and
        // 43 sectionLacksRequiredService demands both, not just the service.
        return std::make_shared<AlbumsOfStreamingArtistListModel>(app, mode, *section.service,
                                                                  *section.streamingArtistId, section.option,
                                                                  clientLookup(app, *section.service));
    case TracksStreamingFavoriteListModel::kContentKind:
        return std::make_shared<TracksStreamingFavoriteListModel>(
            app, mode, *section.service, app ? app->libraryDatabase.get() : nullptr, app ? app->preferences : nullptr,
            clientLookup(app, *section.service), playbackQueue(app));
    case TracksOfMyMixListModel::kContentKind:
        return std::make_shared<TracksOfMyMixListModel>(
            app, mode, *section.service, section.stringId, app ? app->preferences : nullptr,
            TracksOfMyMixListModel::registryClient(app && app->services ? app->services->streamingRegistry : nullptr));
    case ArtistsLocalListModel::kContentKind:
        return std::make_shared<ArtistsLocalListModel>(app, mode, app ? app->libraryDatabase : nullptr,
                                                       app ? app->preferences : nullptr);
    case ArtistsStreamingFavoritesListModel::kContentKind:
        return std::make_shared<ArtistsStreamingFavoritesListModel>(
            app, mode, *section.service, app ? app->libraryDatabase : nullptr, app ? app->preferences : nullptr,
            clientLookup(app, *section.service));
    case AlbumsFavoritesListModel::kContentKind:
        // Several services can feed this list, so it gets the function that gathers the signed-in
        // clients in place of a lookup for one service.
        return std::make_shared<AlbumsFavoritesListModel>(app, mode, app ? app->libraryDatabase : nullptr,
                                                          app ? app->preferences : nullptr, signedInClients(app));
    case AlbumsStreamingFavoritesListModel::kContentKind: {
        // A section without a service, or with a number outside the services, is Qobuz's.
        const auto service = section.service.value_or(Streaming::Service::Qobuz);
        return std::make_shared<AlbumsStreamingFavoritesListModel>(app, mode, service,
                                                                   app ? app->libraryDatabase : nullptr,
                                                                   app ? app->preferences : nullptr,
                                                                   clientLookup(app, service));
    }
    case ArtistsFavoritesListModel::kContentKind:
        return std::make_shared<ArtistsFavoritesListModel>(app, mode, app ? app->libraryDatabase : nullptr,
                                                           app ? app->preferences : nullptr, signedInClients(app));
    case TracksFavoritesListModel::kContentKind: {
        auto model = std::make_shared<TracksFavoritesListModel>(app, mode, app ? app->libraryDatabase : nullptr,
                                                                app ? app->preferences : nullptr, signedInClients(app));
        if (app) model->availableLocations = [app] { return app->playableSources().locations; };
        return model;
    }
    case RadioSelectionListModel::kContentKind:
        return radioSelectionModel(app, mode, section);
    // Both kinds share one builder, which looks at the kind again to choose the class.
    case SelectionStreamingBrowseListModel::kContentKind:
    case SelectionStreamingGenreListModel::kContentKind:
        return streamingSelectionModel(app, mode, section);
    case RadioPodcastsListModel::kContentKind:
        return std::make_shared<RadioPodcastsListModel>(app, mode, section.integerId, radioPodcastFeeds(app));
    case TracksItunesListModel::kContentKind: {
        // Without a library file the reader cannot open and the list takes its failure path.
        auto itunes = app && app->services && app->services->iTunesLibrary ? app->services->iTunesLibrary
                                                                            : Platform::unavailableITunesLibrary();
        return std::make_shared<TracksItunesListModel>(app, mode, section.integerId,
                                                       app ? app->libraryDatabase : nullptr,
                                                       app ? app->preferences : nullptr, std::move(itunes));
    }
    case TracksOfAlbumListModel::kContentKind: {
        // The model may come back null, and each addition below tests for that before it touches
        // the model. A null result goes on to the caller as no model.
        auto model = TracksOfAlbumListModel::fromSection(app, mode, section, app ? app->libraryDatabase : nullptr,
                                                         app ? app->preferences : nullptr);
        // An album from the library has no service and so gets no client. The directory is set
        // whether or not there is a service, since it depends only on the registry.
        if (model && section.service) model->client = clientLookup(app, *section.service);
        if (model) model->directory = albumTracksDirectory(app);
        if (model && app) model->playableSources = [app] { return app->playableSources(); };
        return model;
    }
    case TracksLocalTrashedListModel::kContentKind:
        return std::make_shared<TracksLocalTrashedListModel>(app, mode, app ? app->libraryDatabase.get() : nullptr,
                                                             app ? app->preferences : nullptr);
    case TracksHistoryListModel::kContentKind:
        return std::make_shared<TracksHistoryListModel>(app, mode, app ? app->libraryDatabase.get() : nullptr,
                                                        app ? app->preferences : nullptr);
    case DynamicsBatchAnalyzerListModel::kContentKind:
        // Without an application the list gets an empty function for the albums waiting to be
        // analysed. The type is spelled out so that both sides of the conditional agree, and the
        // model must test the function before it calls it.
        return std::make_shared<DynamicsBatchAnalyzerListModel>(
            app, mode, app ? app->libraryDatabase : nullptr,
            app ? app->pendingBatchAlbums : std::function<std::vector<std::int64_t>()>{});
    case LocalFolderAlbumsListModel::kContentKind: {
        // The volume is the section's text id, the folder its second one.
        auto model = std::make_shared<LocalFolderAlbumsListModel>(app, mode, section.stringId, section.otherStringId,
                                                                  app ? app->libraryDatabase : nullptr,
                                                                  app ? app->preferences : nullptr);
        if (app) model->playableSources = [app] { return app->playableSources(); };
        return model;
    }
    case LocalFoldersBrowseListModel::kContentKind:
        return std::make_shared<LocalFoldersBrowseListModel>(app, mode, app ? app->libraryDatabase : nullptr,
                                                             app ? app->preferences : nullptr);
    case LocalGenresBrowseListModel::kContentKind:
        return std::make_shared<LocalGenresBrowseListModel>(app, mode, app ? app->libraryDatabase : nullptr,
                                                            app ? app->preferences : nullptr);
    case LocalGenreTracksListModel::kContentKind:
        return std::make_shared<LocalGenreTracksListModel>(app, mode, section.stringId,
                                                           app ? app->libraryDatabase : nullptr,
                                                           app ? app->preferences : nullptr);
    case TracksLocalListModel::kContentKind:
        // The section's integer id is the playlist; without its row the constructor throws,
        // and there is no model.
    {
        // A record read earlier for this page saves a second read on the main thread. Otherwise
        // the id alone goes in and the constructor reads the row.
        const auto* read = handedRecord(section);
        auto model = read ? std::make_shared<TracksLocalListModel>(app, mode, *read,
                                                                   app ? app->libraryDatabase : nullptr,
                                                                   app ? app->preferences : nullptr)
                          : std::make_shared<TracksLocalListModel>(app, mode, section.integerId,
                                                                   app ? app->libraryDatabase : nullptr,
                                                                   app ? app->preferences : nullptr);
        // Importing files is offered only when the application has a folder sync. Without one the
        // function stays unset, which is how the model can tell that files cannot be taken in.
        if (const auto folderSync = app && app->services ? app->services->folderSync : nullptr)
            model->importFiles = [folderSync](std::vector<std::string> paths, bool keepOrder) {
                std::vector<Data::Track> imported;
                // The imported tracks are collected in the vector passed by reference and returned
                // when the call is done, so the caller waits for the import. The paths are moved,
                // while the wish to keep their order is passed on unchanged.
                folderSync->importPaths(std::move(paths), imported, keepOrder);
                return imported;
            };
        // A library playlist can also hold entries from services, so it gets the lookup by service
        // and not a client for one of them.
        model->streamingClients = streamingPlaylistClients(app);
        return model;
    }
    case LocalFolderTracksListModel::kContentKind:
        return std::make_shared<LocalFolderTracksListModel>(app, mode, section.stringId, section.otherStringId,
                                                            app ? app->libraryDatabase : nullptr,
                                                            app ? app->preferences : nullptr);
    case TracksStreamingArtistTopTracksListModel::kContentKind:
        return std::make_shared<TracksStreamingArtistTopTracksListModel>(
            app, mode, *section.service, *section.streamingArtistId, clientLookup(app, *section.service),
            app ? app->preferences : nullptr);
    case TracksStreamingPurchasedListModel::kContentKind: {
        // A purchases page without a service shows the Qobuz purchases.
        const auto service = section.service.value_or(Streaming::Service::Qobuz);
        auto model = std::make_shared<TracksStreamingPurchasedListModel>(app, mode, service, clientLookup(app, service),
                                                                         app ? app->preferences : nullptr);
        model->playQueue = playbackQueue(app);
        return model;
    }
    case TracksOfStreamingPlaylistListModel::kContentKind: {
        // The lookup is kept in a variable because it is used twice: the model gets a copy for its
        // later requests, and it is called once below while the page is being built.
        auto lookup = clientLookup(app, *section.service);
        auto model = std::make_shared<TracksOfStreamingPlaylistListModel>(app, mode, *section.service, section.stringId,
                                                                          lookup, app ? app->preferences : nullptr);
        // This call asks for the client at once, so the registry makes it now if it was not made
        // before. Without a client the model keeps the aspect ratio it started with.
        if (const auto client = lookup())
            model->playlistImageAspectRatio = static_cast<float>(client->playlistImageAspectRatio());
        return model;
    }
    case TracksStreamingFeaturedListModel::kContentKind:
        return std::make_shared<TracksStreamingFeaturedListModel>(app, mode, *section.service, section.integerId,
                                                                  section.stringId, clientLookup(app, *section.service),
                                                                  app ? app->preferences : nullptr);
    case AlbumsStreamingFeaturedListModel::kContentKind: {
        auto model = std::make_shared<AlbumsStreamingFeaturedListModel>(
            app, mode, *section.service, section.integerId, section.stringId, section.option,
            clientLookup(app, *section.service), app ? app->preferences : nullptr);
        // Set without a test for the application, since controllerNavigation returns a callable
        // function even for a null controller.
        model->navigate = controllerNavigation(app);
        return model;
    }
    case AlbumsStreamingSimilarListModel::kContentKind: {
        // The album's streaming id, and for Qobuz the genre whose best sellers stand in.
        auto model = std::make_shared<AlbumsStreamingSimilarListModel>(
            app, mode, *section.service, section.stringId, section.otherIntegerId, clientLookup(app, *section.service));
        model->navigate = controllerNavigation(app);
        return model;
    }
    case AlbumsStreamingPurchasedListModel::kContentKind:
        return std::make_shared<AlbumsStreamingPurchasedListModel>(app, mode, *section.service,
                                                                   clientLookup(app, *section.service),
                                                                   app ? app->libraryDatabase : nullptr);
    case RadioRelatedStationsListModel::kContentKind:
    case RadioStationsListModel::kContentKind:
    case PodcastStationsListModel::kContentKind: {
        // The three station lists share one directory lookup and differ only in the request they
        // send. The weak pointer is captured by copy, so the lookup can live on in the page
        // functions after this case has returned.
        std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
        if (app && app->services) registry = app->services->streamingRegistry;
        const auto directory = [registry]() -> std::shared_ptr<Streaming::RadioDirectoryClient> {
            const auto alive = registry.lock();
            return alive ? alive->radioDirectoryClient() : nullptr;
        };
        // The related stations come first because the integer id means something else for them:
        // here it is the radio whose relatives are wanted, whereas for the two lists below it is
        // the kind of filter.
        if (section.kind == RadioRelatedStationsListModel::kContentKind) {
            const auto radioId = static_cast<std::uint64_t>(section.integerId);
            return std::make_shared<RadioRelatedStationsListModel>(
                app, mode, [directory, radioId](std::uint64_t offset, RadioDirectoryPagedListModel::PageAnswer answer) {
                    const auto client = directory();
                    // False tells the paged list that no request was started and that its answer
                    // will not be called. The other two lists follow the same rule.
                    if (!client) return false;
                    client->getRadios(radioId, offset, std::move(answer));
                    return true;
                });
        }
        // The filter value is checked by the directory: a text it does not know fails at once.
        const auto kind = static_cast<Streaming::RadioSelectionKind>(static_cast<std::uint32_t>(section.integerId));
        // The text is copied because the page function is called after the section may be gone. A
        // reference to the section's own string would not last as long as the model.
        const std::string filter = section.stringId;
        if (section.kind == RadioStationsListModel::kContentKind)
            return std::make_shared<RadioStationsListModel>(
                app, mode, [directory, kind, filter](std::uint64_t offset, RadioDirectoryPagedListModel::PageAnswer answer) {
                    const auto client = directory();
                    if (!client) return false;
                    client->getRadiosByFilter(kind, filter, offset, std::move(answer));
                    return true;
                });
        // Of the three kinds in this case only the podcasts are left here. They use the same
        // filter kind and text as the radios, but ask for feeds.
        return std::make_shared<PodcastStationsListModel>(
            app, mode, [directory, kind, filter](std::uint64_t offset, RadioDirectoryPagedListModel::PageAnswer answer) {
                const auto client = directory();
                if (!client) return false;
                client->getFeedsByFilter(kind, filter, offset, std::move(answer));
                return true;
            });
    }
    case RadiosSearchListModel::kContentKind:
        return radiosSearchModel(app, mode, section);
    case TracksSearchListModel::kContentKind:
        return tracksSearchModel(app, mode, section);
    case RadiosFavoritesListModel::kContentKind:
        return std::make_shared<RadiosFavoritesListModel>(
            app, mode, section.option, app ? app->libraryDatabase : nullptr, app ? app->preferences : nullptr,
            [lookup = directoryLookup(app)](bool podcasts) -> std::optional<std::vector<VignetteItem>> {
                const auto directory = lookup();
                // No value means that there is no directory to ask, whereas an empty vector means
                // that the user has no favourites. The model can tell the two apart only because
                // of this return.
                if (!directory) return std::nullopt;
                return podcasts ? directory->podcastFavorites() : directory->radioFavorites();
            });
    case ArtistsSearchListModel::kContentKind:
        return artistsSearchModel(app, mode, section);
    default:
        // Kinds 3 and 34 never get a model; the other kinds get theirs with their class.
        return nullptr;
    }
}

// The kinds whose content belongs to one streaming service.
constexpr std::array<Data::StackContentKind, 15> kServiceKinds = {5,  6,  15, 16, 17, 18, 19, 21,
                                                                 33, 43, 44, 45, 46, 47, 48};

// Decides whether a section's content comes from a streaming service. The answer is used twice, so
// a change here affects both: sectionLacksRequiredService refuses such a section without a
// service, and makeListModel copies the section's service to the finished model.
bool isStreamingContent(const Data::StackSection& section)
{
    if (std::find(kServiceKinds.begin(), kServiceKinds.end(), section.kind) != kServiceKinds.end()) return true;
    // This kind is used for library and streaming content alike, so the sign of the id decides: id
    // 7 is library content, id -1 is streaming.
    if (section.kind == 14) return section.integerId < 0;
    // This kind counts as streaming only when the second text id holds exactly this word. With
    // another text the section needs no service.
    if (section.kind == 35) return section.otherStringId == "streamingTemp";
    return false;
}

}  // namespace

// Gives the keys of the sidebar's current entries. It is empty when the application, its services
// or the source list is not there, and a search that falls back on it then has no sources.
std::vector<std::uint32_t> sidebarSearchSources(AppController* app)
{
    std::vector<std::uint32_t> keys;
    if (!app || !app->services || !app->services->sourceList) return keys;
    // The keys are worked out from the entries at each call and nothing is cached, so the search
    // page that calls this again later sees a changed sidebar.
    return sourceListItemKeys(app->services->sourceList->entries);
}

// Turns a section's text into a query. An object is read as a query, a text that is not JSON or
// not an object leaves the query at its defaults, and both then fall back on the sidebar's sources
// if they name none. Only an object that cannot be read as a query skips that fallback.
Data::SearchQuery sectionSearch(const std::string& stringId, const std::vector<std::uint32_t>& sidebarSources)
{
    Data::SearchQuery search;
    rapidjson::Document document;
    Platform::parseJsonText(document, stringId);
    // Both tests are needed: the text miles fails to parse, while 42 parses but is no object.
    // Neither is taken as words to search for; the query stays at its defaults and goes on to the
    // fallback below.
    if (!document.HasParseError() && document.IsObject()) {
        try {
            search = Data::searchQueryFromJson(document);
        } catch (const std::exception&) {
            // A malformed query searches nothing, and nowhere.
            return {};
        }
    }
    // The sidebar fills in only when the query names no source. With sidebar keys 1 and 2, a query
    // that names 2 keeps just 2, and one that names none searches both.
    if (search.activeSources.empty()) search.activeSources.assign(sidebarSources.begin(), sidebarSources.end());
    return search;
}

// Guards the dereferences in buildModel: a section that passes has the optionals its kind is known
// to need. A kind that is added there and reads the service directly has to be covered by
// isStreamingContent as well.
bool sectionLacksRequiredService(const Data::StackSection& section)
{
    if (!isStreamingContent(section)) return false;
    if (!section.service) return true;
    // Kinds 19 and 43 also need the artist's id at the service. Kind 19 with a service but no
    // artist is refused, while kind 5 with a service passes.
    return (section.kind == 19 || section.kind == 43) && !section.streamingArtistId;
}

// Makes the model for a section, or returns null when the kind is unknown, the service or artist
// it needs is absent, the class has no model, or building it throws. The checks run before
// buildModel, and the parts that many classes share are filled in afterwards, so a class can set
// its own first.
std::shared_ptr<ListModel> makeListModel(AppController* appController, ListModelMode mode,
                                         const Data::StackSection& section)
{
    // The cast to unsigned lets one comparison refuse both ends of the range: -1 becomes
    // 4294967295, far above the count, and the count itself is refused as well.
    if (static_cast<std::uint32_t>(section.kind) >= static_cast<std::uint32_t>(Data::kStackContentKindCount))
        return nullptr;
    if (sectionLacksRequiredService(section)) return nullptr;
    try {
        // The model may be null here. The casts below then give null too, so each block is skipped
        // and the null is returned at the end.
        auto model = buildModel(appController, mode, section);
        // Grids and tables play into the playback controller's queue (none without one).
        if (auto grid = std::dynamic_pointer_cast<VignettesListModel>(model)) {
            // Only a lookup that the class or its case has not already set is filled in, so a list
            // with its own queue keeps it. The directory below is judged by its radio request
            // alone, and then replaced as a whole.
            if (!grid->playQueue) grid->playQueue = playbackQueue(appController);
            // Station and feed tiles play what the directory lists for them.
            if (!grid->directory.getRadio) grid->directory = albumTracksDirectory(appController);
        }
        if (auto table = std::dynamic_pointer_cast<TracksListModel>(model); table && !table->playQueue)
            table->playQueue = playbackQueue(appController);
        // An artist tile opens the artist's page.
        if (auto artists = std::dynamic_pointer_cast<ArtistsListModel>(model); artists && !artists->navigate)
            artists->navigate = controllerNavigation(appController);
        // Every streaming list knows its service (a library artist's other albums may carry one
        // too, set by its own class).
        if (model && isStreamingContent(section)) model->service = section.service;
        return model;
    } catch (const std::exception&) {
        // A row that is not found or a failed read reaches this point as an exception from a
        // constructor. The caller sees the same null as for an unknown kind. Exceptions not
        // derived from std::exception are not caught.
        return nullptr;
    }
}

// Makes a model from a kind alone, for a remote request and without an application. The other
// fields of the section keep their defaults, so kinds that need more give null: the library's
// album grid, for one, returns no model without a database.
std::shared_ptr<ListModel> makeListModel(Data::StackContentKind kind)
{
    Data::StackSection section;
    section.kind = kind;
    return makeListModel(nullptr, ListModelMode::RemoteRequest, section);
}

// Hands the view factory to the model, whose base class has no place for it, by trying the known
// classes in turn. The first match takes the factory, so a class derived from another in the chain
// must be tested before it if it needs different treatment. A model that matches none is left
// unchanged and the factory is dropped.
void setListViewFactory(ListModel& model, std::shared_ptr<ListViewFactory> factory)
{
    // The factory is moved only in the branch that is taken, so the later tests still see it
    // whole. The list classes store even a null factory, whereas the settings page at the end uses
    // the factory at once to make its view and therefore tests it first.
    if (auto* grid = dynamic_cast<VignettesListModel*>(&model)) grid->viewFactory = std::move(factory);
    else if (auto* table = dynamic_cast<TracksListModel*>(&model)) table->viewFactory = std::move(factory);
    else if (auto* artists = dynamic_cast<ArtistsListModel*>(&model)) artists->viewFactory = std::move(factory);
    else if (auto* tiles = dynamic_cast<ItemsSelectionListModel*>(&model)) tiles->viewFactory = std::move(factory);
    else if (auto* search = dynamic_cast<GlobalSearchModel*>(&model)) search->viewFactory = std::move(factory);
    else if (auto* browser = dynamic_cast<FolderItemsListModel*>(&model)) browser->viewFactory = std::move(factory);
    else if (auto* batch = dynamic_cast<DynamicsBatchAnalyzerListModel*>(&model)) batch->viewFactory = std::move(factory);
    else if (auto* booklet = dynamic_cast<PdfViewListModel*>(&model)) booklet->viewFactory = std::move(factory);
    else if (auto* settings = dynamic_cast<GeneralSettingsListModel*>(&model); settings && factory)
        settings->settingsView = factory->makeSettingsView(*settings);
}

}  // namespace Corvelane::Controller
