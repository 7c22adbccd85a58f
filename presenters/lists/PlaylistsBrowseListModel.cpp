// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/PlaylistsBrowseListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/log/Log.h"
#include "foundation/records/NavItem.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/FilterBrowser.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/Track.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/TrashAndItunesQueries.h"
#include "presenters/pages/StackSection.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <charconv>
#include <stdexcept>

namespace Corvelane::Controller {

namespace {

// Builds the grid of playlist and folder tiles for one page, keeps it current, and answers the
// opening of a tile or a request for its tracks. fetchItems reads the credentials, collectItems
// gathers the tiles on the global queue, and the result returns to the main queue, where items and
// sections are replaced together. From startLoading until close or destruction, a database
// listener triggers a reload when the playlists table changes. A tile carries its own source,
// service and ids, so it is enough by itself to find a shortcut, build a navigation item or fetch
// tracks.
constexpr const char* kBrowseScrollPositionKey = "PlaylistsBrowseScrollPosition";
// navItemFor tests only whether the group value is empty, so a playlist tile must leave it empty
// or it would open another browse page.
constexpr const char* kFolderTileValue = "folder";

// The iTunes/Music playlists and folders directly inside `folder` (the top level without
// one), in the library's order; the whole-library playlist and the special ones are left out.
std::vector<VignetteItem> itunesPlaylistTiles(const Platform::ITunesLibrary& library, std::optional<std::int64_t> folder)
{
    std::vector<VignetteItem> tiles;
    for (const Platform::ITunesPlaylist& playlist : library.playlists) {
        if (playlist.isMaster || !playlist.isVisible || playlist.distinguishedKind != 0) continue;
        // Only one level is taken: for folder 42 a playlist must have 42 as its parent, and
        // playlists in folders below it do not appear.
        if (playlist.parentId != folder) continue;
        VignetteItem tile;
        tile.isPlaylist = true;
        tile.isItunes = true;
        tile.objectSource = Data::ObjectSource::library;
        // albumId carries the persistent id here. The isItunes flag is what keeps it from being
        // read as a playlist_id, and fetchItemTracks chooses its reader by that flag.
        tile.albumId = playlist.persistentId;
        tile.title = playlist.name;
        tile.imageUri = "localdb://iTunesplaylist/" + std::to_string(playlist.persistentId);
        if (playlist.kind == Platform::ITunesPlaylistKind::folder) tile.groupPredValue = kFolderTileValue;
        // A shortcut in the sidebar may name it, as for the panel's iTunes/Music rows.
        tile.canFavorite = true;
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

// The tile's part of the playlists directly inside `parent` (the top level without one), in
// the order of their titles compared without case: only the columns a tile shows are read.
struct BrowsedPlaylistRow {
    std::int64_t id = 0;
    std::string title;
    Data::PlaylistType type = Data::PlaylistType::normal;
};

std::vector<BrowsedPlaylistRow> browsedChildren(Data::LibraryDatabase* database, std::optional<std::int64_t> parent)
{
    std::vector<BrowsedPlaylistRow> children;
    if (!database) return children;
    try {
        database->runSync([&] {
            // IS instead of = lets one statement serve both cases: with NULL bound it finds the
            // rows whose parent_id is NULL, where = would match none.
            auto statement = Platform::tryCachedStatement(
                database->connection(),
                "SELECT playlist_id, title, type FROM playlists WHERE parent_id IS ? ORDER BY title COLLATE NOCASE");
            if (!statement) throw std::runtime_error("the statement does not compile");
            statement->bindOptionalInt64(1, parent);
            int code;
            while ((code = statement->stepResult()) == Platform::SqliteCode::Row)
                children.push_back({statement->columnInt64(0), statement->columnText(1),
                                    static_cast<Data::PlaylistType>(statement->columnInt64(2))});
            // The loop also ends on an error code; only Done proves that every row was seen.
            if (code != Platform::SqliteCode::Done) throw std::runtime_error("the read did not finish");
        });
    } catch (const std::exception& error) {
        // A failed read is an empty section.
        logMessage(std::string("Reading the browsed playlists failed: ") + error.what(), Util::LogWarning);
        // Rows read before the failure are dropped too, so a partial list never passes for the
        // whole one.
        children.clear();
    }
    return children;
}

// The range is half open: first 5 and end 8 cover tiles 5, 6 and 7. When both are equal the group
// has no tiles and gets no heading.
void appendGroup(std::vector<VignetteSection>& sections, std::size_t first, std::size_t end, std::string heading)
{
    if (end > first)
        sections.push_back({static_cast<std::int64_t>(first), static_cast<std::int64_t>(end), std::move(heading)});
}

// A service tile is identified by its service and streaming id, and its albumId is not consulted.
// The other tiles are identified by albumId together with the iTunes flag.
PlaylistRef browsedPlaylistRef(const VignetteItem& tile)
{
    if (tile.service) return makeStreamingPlaylistRef(*tile.service, tile.streamingId);
    PlaylistRef ref;
    ref.localId = tile.albumId;
    // An iTunes/Music playlist's persistent id may equal a library playlist's id.
    ref.isItunes = tile.isItunes;
    return ref;
}

// An empty result covers three different pages: a service's page, the top page and the top level
// of the iTunes/Music library. The model's flags tell them apart. The ids 0 and -1 are special
// only with the option set; without it they are passed on as the id of a library folder.
std::optional<std::int64_t> browsedFolder(const Data::StackSection& section)
{
    if (section.service || !section.otherStringId.empty()) return std::nullopt;
    // The iTunes/Music page of no folder (an id of 0, or -1 as navigation items leave it) is
    // the top level of that library.
    if (section.option && (section.integerId == 0 || section.integerId == -1)) return std::nullopt;
    return section.integerId;
}

}  // namespace

VignetteItem localPlaylistTile(std::int64_t id, const std::string& title, Data::PlaylistType type)
{
    VignetteItem tile;
    tile.isPlaylist = true;
    tile.objectSource = Data::ObjectSource::library;
    tile.albumId = id;
    tile.title = title;
    tile.imageUri = "localdb://playlistimage/" + std::to_string(id);
    if (type == Data::PlaylistType::folder) tile.groupPredValue = kFolderTileValue;
    tile.canFavorite = false;
    return tile;
}

VignetteItem streamingPlaylistTile(const Data::Playlist& playlist, std::int32_t imageSize)
{
    VignetteItem tile;
    tile.isPlaylist = true;
    tile.objectSource = Data::ObjectSource::streamingTemp;
    tile.service = playlist.service;
    tile.streamingId = playlist.streamingId;
    tile.title = playlist.title;
    tile.imageUrls = playlist.imageUrls(imageSize);
    // The first address also serves as the single image; without addresses imageUri keeps its
    // default.
    if (!tile.imageUrls.empty()) tile.imageUri = tile.imageUrls.front();
    tile.canFavorite = false;
    return tile;
}


// Only ASCII letters are folded, so "Zoo" follows "apple" and "abc" precedes "ABCD", while a title
// that begins with a byte above 0x7F, as an accented letter does in UTF-8, sorts after every title
// beginning with a plain letter.
bool compareVignetteTitles(const VignetteItem& a, const VignetteItem& b)
{
    const std::string left = Data::lowerAsciiCopy(a.title);
    const std::string right = Data::lowerAsciiCopy(b.title);
    // std::string compares its bytes as unsigned char, and a common start puts the shorter first.
    return left < right;
}

void sortVignettesByFoldedTitle(std::vector<VignetteItem>& tiles, std::size_t first)
{
    // Besides skipping an empty range, this keeps the unsigned subtraction below from wrapping
    // when `first` lies past the end.
    if (first >= tiles.size()) return;
    // Each title folded once, not twice per comparison.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(tiles.size() - first);
    for (std::size_t i = first; i < tiles.size(); ++i) keys.emplace_back(Data::lowerAsciiCopy(tiles[i].title), i);
    // Stable: equal folded titles keep the service's order from one load to the next, so a
    // remote client paging through the grid sees every tile once.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<VignetteItem> sorted;
    sorted.reserve(keys.size());
    // The tiles go through a second vector because moving them within the first would overwrite
    // tiles not yet read. With `first` 10 and the titles B, a, C, the keys are (b, 10), (a, 11),
    // (c, 12); sorted, they take tiles 11, 10, 12, which are then written back to positions 10 to
    // 12.
    for (const auto& key : keys) sorted.push_back(std::move(tiles[key.second]));
    std::move(sorted.begin(), sorted.end(), tiles.begin() + static_cast<std::ptrdiff_t>(first));
}

// The page is fixed at construction: the section is read once into constant members. When the
// section names no service, streamingService still holds a value, so showsStreaming has to be
// tested before it is used.
PlaylistsBrowseListModel::PlaylistsBrowseListModel(AppController* appController, ListModelMode mode,
                                                   const Data::StackSection& section, PlaylistsBrowseHost host)
    : VignettesListModel(appController, mode),
      folderId(browsedFolder(section)),
      showsItunes(!section.service && section.otherStringId.empty() && section.option),
      showsStreaming(section.service.has_value()),
      streamingService(section.service.value_or(Streaming::Service::Qobuz)),
      m_host(std::move(host))
{
    showsPlaylists = true;
    // viewHeight divides by this ratio: an itemSize of 150 gives 150 / 1.5 + 70 = 170. A service
    // page takes its client's ratio instead and keeps this one when no client is available.
    imageAspectRatio = kLocalImageAspectRatio;
    if (showsStreaming) {
        service = section.service;
        if (const auto client = m_host.client ? m_host.client(streamingService) : nullptr)
            imageAspectRatio = client->playlistImageAspectRatio();
    }
}

// Covers a model that is dropped without close. After close the listener id is empty, so the
// listener is not removed twice.
PlaylistsBrowseListModel::~PlaylistsBrowseListModel()
{
    if (m_changeListener && m_host.database) m_host.database->removeChangeListener(*m_changeListener);
}

bool PlaylistsBrowseListModel::canDelete() const
{
    const auto selected = selectedIndexes();
    if (selected.empty()) return false;
    // One unfit tile refuses the whole selection: two library playlists and one iTunes/Music
    // playlist together cannot be deleted. An index past the current tiles refuses it as well.
    for (std::size_t index : selected) {
        if (index >= items.size()) return false;
        const VignetteItem& tile = items[index];
        const bool library = tile.objectSource == Data::ObjectSource::library && !tile.isItunes;
        const bool streaming = tile.objectSource == Data::ObjectSource::streamingTemp && tile.service;
        if (!library && !streaming) return false;
    }
    return true;
}

void PlaylistsBrowseListModel::close(bool saveState)
{
    if (m_changeListener && m_host.database) m_host.database->removeChangeListener(*m_changeListener);
    // Clearing the id lets a later startLoading register a new listener, since it does so only
    // when none is held.
    m_changeListener.reset();
    // Only a model in App mode stores its position, so models serving other modes do not overwrite
    // it. The clamp keeps the conversion from size_t to int within range.
    if (saveState && mode == ListModelMode::App)
        saveFirstVisibleItem(static_cast<int>(std::min<std::size_t>(firstVisibleItem(), INT32_MAX)));
    VignettesListModel::close(saveState);
}

bool PlaylistsBrowseListModel::saveFirstVisibleItem(int index)
{
    if (!m_host.preferences || index < 0) return false;
    // One key serves the top page, the folder pages and the service pages alike, so the stored
    // value is the last position saved by any of them.
    m_host.preferences->setValue(kBrowseScrollPositionKey, std::to_string(index));
    return true;
}

std::size_t PlaylistsBrowseListModel::savedFirstVisibleItem() const
{
    if (!m_host.preferences) return 0;
    std::string text;
    try {
        text = m_host.preferences->getValue(kBrowseScrollPositionKey);
    } catch (const std::exception&) {
        return 0;
    }
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // The whole text must be a decimal number. "120" gives 120; "12x" stops before the end, "-1"
    // is no unsigned number and a value too large for size_t reports an error, so these give 0,
    // the top of the grid.
    if (text.empty() || error != std::errc() || stop != end) return 0;
    return value;
}

void PlaylistsBrowseListModel::startLoading()
{
    // A model serving a single remote request does not follow later changes. The test for an
    // existing listener keeps a repeated startLoading from registering a second one, whose
    // predecessor's id would then be lost.
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_host.database) {
        // The listener holds the model weakly; a strong pointer would let the database keep the
        // model alive, and its destructor would never remove the listener.
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = m_host.database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<PlaylistsBrowseListModel&>(*self).onDatabaseChanges(changes);
        });
    }
    VignettesListModel::startLoading();
}

void PlaylistsBrowseListModel::onDatabaseChanges(const Data::DbChangeSet& changes)
{
    auto touchesPlaylists = [](const std::vector<Data::DbChange>& rows) {
        return std::any_of(rows.begin(), rows.end(),
                           [](const Data::DbChange& row) { return Data::lowerAsciiCopy(row.table) == "playlists"; });
    };
    if (!touchesPlaylists(changes.inserted) && !touchesPlaylists(changes.updated) && !touchesPlaylists(changes.deleted))
        return;
    // Posting lets the change notification return before the reload starts. If the model is gone
    // by the time the task runs, the lock gives null and nothing happens.
    std::weak_ptr<ListModel> weak = weak_from_this();
    Util::postTask(Util::TaskQueue::main, [weak] {
        const auto self = std::static_pointer_cast<PlaylistsBrowseListModel>(weak.lock());
        if (self) self->reload(false);
    });
}

// The branches are tried in order: service page, iTunes/Music page, library folder, top page. Only
// the top page forms groups. The result is built in a local object and the model's own items and
// sections stay untouched, which is what allows this to run away from the main thread.
PlaylistsBrowseListModel::Collected
PlaylistsBrowseListModel::collectItems(const std::set<Streaming::Service>& withCredentials) const
{
    Collected collected;
    auto& tiles = collected.items;
    // Pictures are requested at 400 pixels or more: a tile of 150 at scale 2 comes to 300 and is
    // raised to 400, while one of 250 at scale 2 asks for 500.
    const auto imageSize =
        static_cast<std::int32_t>(std::max(400.0, std::trunc(itemSize * backingScaleFactor)));
    Data::LibraryDatabase* database = m_host.database.get();
    // Appends the tiles of the service's cached playlists.
    auto servicePlaylists = [&](Streaming::Service service) {
        const auto client = m_host.client ? m_host.client(service) : nullptr;
        if (!client) return;
        // A copy made under the client's lock; the tiles are built outside it.
        const std::vector<Data::Playlist> cached = client->cachedUserPlaylistsCopy();
        // Grown geometrically: an exact reserve per service would move every tile again for
        // each group.
        if (tiles.capacity() < tiles.size() + cached.size())
            tiles.reserve(std::max(tiles.size() + cached.size(), 2 * tiles.capacity()));
        // The streaming id is what later opens the playlist and fetches its tracks, so a cached
        // entry without one gets no tile.
        for (const Data::Playlist& playlist : cached)
            if (!playlist.streamingId.empty()) tiles.push_back(streamingPlaylistTile(playlist, imageSize));
    };
    auto itunesTiles = [&](std::optional<std::int64_t> folder) {
        const auto library = m_host.iTunes ? m_host.iTunes->open() : nullptr;
        return library ? itunesPlaylistTiles(*library, folder) : std::vector<VignetteItem>{};
    };

    if (showsStreaming) {
        servicePlaylists(streamingService);
    } else if (showsItunes) {
        tiles = itunesTiles(folderId);
    } else if (folderId) {
        // Inside a folder every child row becomes a tile; the selection by type below applies to
        // the top page alone.
        for (const BrowsedPlaylistRow& child : browsedChildren(database, folderId))
            tiles.push_back(localPlaylistTile(child.id, child.title, child.type));
    } else {
        // `first` marks where the current group begins and is set again before each group is
        // appended. With 12 library tiles followed by 5 from iTunes/Music, the sections cover 0 to
        // 12 and 12 to 17. Tiles must therefore be added group by group, never in between.
        std::size_t first = tiles.size();
        const std::vector<BrowsedPlaylistRow> topLevel = browsedChildren(database, std::nullopt);
        tiles.reserve(topLevel.size() + 256);
        for (const BrowsedPlaylistRow& playlist : topLevel) {
            const bool shown = playlist.type == Data::PlaylistType::normal || playlist.type == Data::PlaylistType::smart
                               || playlist.type == Data::PlaylistType::folder;
            if (shown) tiles.push_back(localPlaylistTile(playlist.id, playlist.title, playlist.type));
        }
        appendGroup(collected.sections, first, tiles.size(), Util::localizedString("SourceListMyPlaylists"));

        first = tiles.size();
        if (m_host.preferences && m_host.preferences->getLibraryLastiTunesSynchronization()) {
            auto found = itunesTiles(std::nullopt);
            std::move(found.begin(), found.end(), std::back_inserter(tiles));
        }
        appendGroup(collected.sections, first, tiles.size(), Util::localizedString("PlaylistsItunes"));

        if (m_host.client) {
            const Streaming::Service reference = m_host.preferences ? m_host.preferences->getStreamingReferenceService()
                                                                    : Streaming::Service::Qobuz;
            // The preferred service leads and is not repeated: with TIDAL as the reference the
            // order is TIDAL, Qobuz, HRA.
            std::vector<Streaming::Service> order{reference};
            for (auto other : {Streaming::Service::Qobuz, Streaming::Service::TIDAL, Streaming::Service::HRA})
                if (other != reference) order.push_back(other);
            for (const Streaming::Service service : order) {
                // Tested before the client is asked for, because the lookup makes a client on
                // first use and a service without credentials needs none.
                if (!withCredentials.count(service)) continue;
                const auto client = m_host.client(service);
                if (!client || !client->isLoggedIn()) continue;
                first = tiles.size();
                servicePlaylists(service);
                // Sorting from `first` on leaves the earlier groups in place. A service's own page
                // is not sorted here and keeps the order of the client's cache.
                sortVignettesByFoldedTitle(tiles, first);
                appendGroup(collected.sections, first, tiles.size(), std::string(Streaming::serviceDisplayName(service)));
            }
        }
    }
    // A lone group needs no heading to set it apart, so the grid is then shown without sections.
    // Folder and service pages arrive here with none.
    if (collected.sections.size() < 2) collected.sections.clear();
    return collected;
}

// Two tasks follow each other: the first builds the tiles on the global queue, the second
// publishes them on the main queue and calls `done`. Credentials are read before the first task
// because that lookup belongs to the main thread.
void PlaylistsBrowseListModel::fetchItems(std::function<void(bool)> done)
{
    // Throws std::bad_weak_ptr for a model not owned through a shared pointer.
    auto self = std::static_pointer_cast<PlaylistsBrowseListModel>(shared_from_this());
    std::weak_ptr<ListModel> weak = self;
    std::set<Streaming::Service> withCredentials;
    if (m_host.hasCredentials)
        for (const auto known : Streaming::allServices)
            if (m_host.hasCredentials(known)) withCredentials.insert(known);
    // The strong pointer keeps the model alive while collectItems runs on it; the weak one decides
    // afterwards whether anybody still wants the result.
    Util::postTask(Util::TaskQueue::global, [self, weak, withCredentials, done = std::move(done)]() mutable {
        Collected collected;
        try {
            collected = self->collectItems(withCredentials);
        } catch (const std::exception& error) {
            // The assignment did not take place, so `collected` is still empty and the page is
            // published without tiles.
            logMessage(std::string("Building the playlists browse tiles failed: ") + error.what(), Util::LogWarning);
        }
        // Behind a shared pointer the tiles are not duplicated when the second task is copied.
        auto shared = std::make_shared<Collected>(std::move(collected));
        // The job's hold on the model ends on the main thread, where the model is let go.
        auto held = std::make_shared<std::shared_ptr<PlaylistsBrowseListModel>>(std::move(self));
        Util::postTask(Util::TaskQueue::main, [weak, shared, held, done] {
            // This must come before the lock. If the job was the model's last owner, the model is
            // destroyed here, the lock gives null and `done` is not called; in the other order the
            // lock would always succeed.
            held->reset();
            const auto model = std::static_pointer_cast<PlaylistsBrowseListModel>(weak.lock());
            if (!model) return;
            // The shortcuts are the sidebar's, read on the main thread.
            if (model->m_host.hasShortcut)
                for (VignetteItem& tile : shared->items) tile.favorite = model->m_host.hasShortcut(browsedPlaylistRef(tile));
            // The counts are taken before the tiles are moved away, as the moved-from vector no
            // longer tells its size. Both counts are equal because one load brings everything;
            // fetchNextPage has nothing to add.
            model->totalItems = static_cast<std::int64_t>(shared->items.size());
            model->requestedCount = model->totalItems;
            model->items = std::move(shared->items);
            model->sections = std::move(shared->sections);
            done(true);
        });
    });
}

std::vector<Data::Track> PlaylistsBrowseListModel::m_itunesTracks(std::int64_t persistentId) const
{
    const auto library = m_host.iTunes ? m_host.iTunes->open() : nullptr;
    if (!library || !m_host.database) return {};
    // Points into library->playlists, so `library` must stay in scope until the read below has
    // finished.
    const Platform::ITunesPlaylist* playlist = nullptr;
    for (const auto& candidate : library->playlists)
        if (candidate.persistentId == persistentId) {
            playlist = &candidate;
            break;
        }
    if (!playlist) return {};
    std::vector<Data::TrackSortDescriptor> descriptors;
    bool sortManual = false;
    if (m_host.preferences) {
        descriptors = m_host.preferences->getLibraryTrackListSortDescriptors();
        sortManual = m_host.preferences->getLibraryTrackListSortManualPlaylists();
    }
    Data::LibraryDatabase& database = *m_host.database;
    PositionedTracks found;
    // Sorting needs the preference, at least one descriptor and a clause that could be made from
    // them. If one of these is lacking, the items are matched without an order clause.
    const auto order = sortManual && !descriptors.empty() ? Data::orderByClause(descriptors, "tracks") : std::nullopt;
    const bool read = database.runSync([&] {
        return order ? sortItunesPlaylistItems(database, playlist->itemPersistentIds, *order, found)
                     : matchItunesPlaylistItems(database, playlist->itemPersistentIds, found);
    });
    // A failed read gives no tracks, even if some were already found.
    return read ? std::move(found.tracks) : std::vector<Data::Track>{};
}

// `loaded` separates a playlist that could not be loaded, where it stays false, from one that was
// loaded but holds no tracks.
std::vector<Data::Track> PlaylistsBrowseListModel::m_libraryTracks(std::int64_t playlistId, bool& loaded) const
{
    loaded = false;
    std::vector<Data::Track> tracks;
    if (!m_host.database) return tracks;
    Data::Playlist playlist(m_host.database.get());
    if (!Data::Playlist::load(playlist, playlistId)) return tracks;
    loaded = true;
    std::optional<Data::Predicate> filter;
    if (!playlist.filterBrowser.empty()) {
        std::vector<Data::Predicate> parts;
        for (const auto& criterion : playlist.filterBrowser) parts.push_back(Data::FilterBrowser::applyCriterion(criterion));
        // A track has to meet all the criteria of the playlist's browser. Without criteria the
        // filter stays empty instead of becoming a compound with no parts.
        filter = Data::Predicate(Data::CompoundType::andPredicate, std::move(parts));
    }
    std::vector<Data::TrackSortDescriptor> descriptors;
    bool sortManual = false;
    if (m_host.preferences) {
        descriptors = m_host.preferences->getLibraryTrackListSortDescriptors();
        sortManual = m_host.preferences->getLibraryTrackListSortManualPlaylists();
    }
    // A playlist of any other type than normal takes the list's sort descriptors as they are. A
    // normal one has a manual order, which is replaced only when the preference asks for it and
    // descriptors exist.
    if (playlist.type != Data::PlaylistType::normal) {
        playlist.tracks(true, filter, descriptors, tracks);
    } else {
        const Data::Playlist::SortDescriptors sort =
            sortManual && !descriptors.empty() ? Data::Playlist::SortDescriptors(descriptors) : std::nullopt;
        playlist.tracks(false, filter, sort, tracks);
    }
    return tracks;
}

// A caller must cope with both timings: a service tile is answered later through the main queue,
// whereas a bad index, a missing client, an iTunes/Music playlist and a library playlist are
// answered before this returns. Failures that are handled here arrive as an empty list, not as an
// error.
void PlaylistsBrowseListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    if (index >= items.size()) return answer({});
    const VignetteItem tile = items[index];
    if (tile.service) {
        const auto client = m_host.client ? m_host.client(*tile.service) : nullptr;
        if (!client) return answer({});
        // The sort preferences are read here, on the caller's thread, and copied into the
        // callback, which runs on the client's thread and so need not touch the preferences.
        const bool sortOn = m_host.preferences && m_host.preferences->getStreamingTrackListSort();
        const auto descriptors = sortOn ? m_host.preferences->getStreamingTrackListSortDescriptors()
                                        : std::vector<Data::TrackSortDescriptor>{};
        auto answered = std::make_shared<std::atomic<bool>>(false);
        client->getPlaylist(tile.streamingId, 0, client->maxItemCount(),
                            [answered, answer = std::move(answer), sortOn, descriptors](bool ok,
                                                                                      const Data::Playlist* playlist) {
                                // Only the first reply counts. exchange returns the old value,
                                // false once and true from then on, and being atomic it lets a
                                // single caller through even if two replies arrive together. The
                                // flag is shared so that copies of the callback see the same one.
                                if (answered->exchange(true)) return;
                                std::vector<Data::Track> tracks;
                                if (ok && playlist) {
                                    // Only playlists of the type streamingNormal are sorted;
                                    // others are read without a sort. A failed request skips this
                                    // block and still answers, with no tracks.
                                    const bool sorted = sortOn && playlist->type == Data::PlaylistType::streamingNormal;
                                    playlist->tracks(false, std::nullopt,
                                                     sorted ? Data::Playlist::SortDescriptors(descriptors) : std::nullopt,
                                                     tracks);
                                }
                                // The answer feeds the play queue, which lives on the main
                                // thread; the client answers on its own.
                                Util::postTask(Util::TaskQueue::main,
                                               [answer, tracks = std::move(tracks)]() mutable { answer(std::move(tracks)); });
                            });
        return;
    }
    if (tile.isItunes) return answer(m_itunesTracks(tile.albumId));
    bool loaded = false;
    std::vector<Data::Track> tracks;
    try {
        tracks = m_libraryTracks(tile.albumId, loaded);
    } catch (const std::exception& error) {
        logMessage(std::string("Reading a browsed playlist's tracks failed: ") + error.what(), Util::LogWarning);
        // The exception may come after tracks were stored, so the list is emptied before it is
        // handed on.
        tracks.clear();
    }
    answer(std::move(tracks));
}

// The group value alone decides between a browse page and a details page. The option marks an
// iTunes/Music tile, so that the persistent id in integerId is not taken for a library id: an
// iTunes/Music folder with id 42 gives a browse page with option true and integerId 42.
Data::NavItem PlaylistsBrowseListModel::navItemFor(const VignetteItem& tile)
{
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = tile.title;
    item.viewType = tile.groupPredValue.empty() ? Data::NavViewType::playlistDetails : Data::NavViewType::playlistsBrowse;
    item.service = tile.service;
    item.integerId = tile.albumId;
    item.stringId = tile.streamingId;
    item.option = tile.isItunes;
    return item;
}

void PlaylistsBrowseListModel::openItem(std::size_t index)
{
    // The index comes from a view or a remote client.
    if (index >= items.size() || !m_host.navigate) return;
    // The navigation item is built before the call and owns its values, so it does not depend on
    // the tile staying in the grid.
    m_host.navigate(navItemFor(items[index]));
}

}  // namespace Corvelane::Controller
