// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/AlbumsLocalListModel.h"

#include "presenters/lists/AlbumSortCriteria.h"

#include "controller/lists/PlaylistTracksUndo.h"
#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/UndoStack.h"
#include "controller/lists/LibraryTrackDeletion.h"
#include "presenters/lists/PlaylistEntriesRemoval.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"

#include "foundation/records/NavItem.h"
#include "foundation/records/ObjectSource.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/albums/LibraryAlbumList.h"
#include "library/artists/Artist.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/predicates/FilterBrowser.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/KeptAlbumsListing.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/MoreMenus.h"
#include "presenters/pages/AlbumDetailsPage.h"
#include "presenters/pages/MainStackPresenter.h"
#include "controller/queue/LocalPlayQueue.h"
#include "library/tracks/TrackListEntry.h"
#include "library/sync/AudioFileNames.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <map>

namespace Corvelane::Controller {

namespace {

// The album-sort menu's entries, as track sort keys.
constexpr int kLocalAlbumsSortKeys[] = {2, 5, 4, 3, 7, 8, 9, 16, 17, 25, 31, 18};

// Grouping column (predicate key) of each first sort key 0 to 32; -1: the album alone.
constexpr int kLocalAlbumsGroupColumns[] = {3,  150, -1, -1, 11, 102, 2,  14, 12, 13, 29, 16, 0,  1,  15, 32, 33,
                                            27, 28,  20, 35, 36, 18,  17, 19, 31, 21, 23, 25, 24, 26, 34, 22};

// More than a window of tiles: the top of the grid as it opens, shown before the rest is read.
constexpr std::size_t kFirstShownTiles = 120;

// What one fetch produced, handed from the pool to the main thread.
struct LocalAlbumsFetched {
    Data::Playlist playlist;
    // Shared with the kept read they came from or were kept as: a new view copies no tile.
    SharedTiles<VignetteItem> items;
    std::vector<VignetteSection> sections;
    std::int64_t trackCount = 0;
    double totalDuration = 0.0;
    // The kept read the tiles came from (or were kept as), for a remote client's grid.
    std::shared_ptr<const KeptAlbumsListing> kept;
};

bool sameLocalAlbumTiles(const std::vector<VignetteItem>& a, const std::vector<VignetteItem>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const VignetteItem& x = a[i];
        const VignetteItem& y = b[i];
        if (!sameListItemKey(x, y) || x.title != y.title || x.subtitle != y.subtitle || x.imageId != y.imageId
            || x.favorite != y.favorite)
            return false;
    }
    return true;
}

bool sameLocalAlbumSections(const std::vector<VignetteSection>& a, const std::vector<VignetteSection>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || a[i].end != b[i].end || a[i].heading != b[i].heading) return false;
    return true;
}

}  // namespace

AlbumsLocalListModel::AlbumsLocalListModel(AppController* appController, ListModelMode mode, Data::Playlist playlist,
                                           std::shared_ptr<Data::LibraryDatabase> database,
                                           std::shared_ptr<Data::LibraryPreferences> preferences)
    : VignettesListModel(appController, mode),
      playlist(std::move(playlist)),
      m_database(std::move(database)),
      m_preferences(std::move(preferences))
{
    const Data::PlaylistType type = this->playlist.type;
    if (m_preferences) {
        if (type == Data::PlaylistType::localRecentlyAdded)
            sortKeys = {{17, m_preferences->getLocalRecentlyAddedPlaylistSortAscending()}};
        else
            sortKeys = m_preferences->getLibraryAlbumCollectionSortDescriptors();
        subtitleType = m_preferences->getLibraryAlbumCollectionSubtitleType();
        if (type == Data::PlaylistType::localLibrary)
            collapsedGroupKeys = m_preferences->getLibraryAlbumCollectionCollapsedGroups();
        // The user's choice, kept whatever the first key: a later first key that groups shows
        // the groups the page's check box promises. Each fetch asks the key again.
        groupByFirstKey = type == Data::PlaylistType::localLibrary && m_preferences->getLibraryAlbumCollectionIsGrouping();
    } else if (type == Data::PlaylistType::localRecentlyAdded) {
        sortKeys = {{17, false}};
    }
    if (this->playlist.playlistId && !this->playlist.service) {
        // Only a folder holds other playlists: the others' ids are theirs alone, known without a
        // read the page's build would wait for.
        if (type != Data::PlaylistType::folder) {
            watchedPlaylistIds = {*this->playlist.playlistId};
        } else {
            try {
                watchedPlaylistIds = this->playlist.subtreePlaylistIds();
            } catch (const std::exception&) {
                watchedPlaylistIds = {*this->playlist.playlistId};
            }
            watchedPlaylistIds.insert(*this->playlist.playlistId);
        }
    }
}

AlbumsLocalListModel::~AlbumsLocalListModel()
{
    // A model dropped without close must not leave its listener behind.
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

std::vector<std::string>* AlbumsLocalListModel::collapsedGroupTitles()
{
    // Only the library's own grid stores what it folded.
    return playlist.type == Data::PlaylistType::localLibrary ? &collapsedGroupKeys : nullptr;
}

bool AlbumsLocalListModel::canTakeCover(std::size_t index) const
{
    if (index >= items.size() || !m_database) return false;
    const auto& tile = items[index];
    return !tile.service && !tile.isPlaylist && !tile.isItunes && tile.objectSource == Data::ObjectSource::library &&
           tile.albumId > 0;
}

bool AlbumsLocalListModel::setCoverArt(const std::vector<std::uint8_t>& jpeg, std::size_t index)
{
    if (jpeg.empty() || !canTakeCover(index)) return false;
    try {
        Data::Album album(m_database.get());
        if (!album.reload(items[index].albumId)) return false;
        // The album page's own cover change: files, library row and undo step alike.
        AlbumDetailsPage page(std::move(album), {}, Data::ObjectSource::library);
        page.appController = appController;
        return page.setNewCoverArt(jpeg);
    } catch (const std::exception& error) {
        logMessage(std::string("A dropped cover was not stored: ") + error.what(), Util::LogWarning);
        return false;
    }
}

int AlbumsLocalListModel::vignetteListKind() const
{
    return playlist.type == Data::PlaylistType::localLibrary ? 8 : 0;
}

void AlbumsLocalListModel::close(bool saveState)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    if (saveState && mode == ListModelMode::App) {
        m_storeFirstVisibleItem(static_cast<int>(std::min<std::size_t>(firstVisibleItem(), INT32_MAX)), true);
        if (playlist.type == Data::PlaylistType::localLibrary && m_preferences) {
            std::vector<std::string> kept;
            for (const auto& key : collapsedGroupKeys)
                if (std::any_of(sections.begin(), sections.end(),
                                [&](const VignetteSection& s) { return s.heading == key; }))
                    kept.push_back(key);
            m_preferences->setLibraryAlbumCollectionCollapsedGroups(kept);
        }
    }
    VignettesListModel::close(saveState);
}

bool AlbumsLocalListModel::showsIndexLetters() const
{
    return albumSortShowsIndexLetters(sortKeys);
}

void AlbumsLocalListModel::m_applyReloadRule()
{
    if (mode != ListModelMode::App) reloadPending = true;
    else reload(false);
}

void AlbumsLocalListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    if (playlist.type == Data::PlaylistType::localRecentlyAdded) {
        if (criteria.size() == 1) sortKeys = {{17, criteria.front().ascending}};
    } else {
        sortKeys.clear();
        for (const auto& criterion : criteria) {
            // Criteria come from remote clients: a negative number must not index the table.
            if (criterion.criterion < 0
                || criterion.criterion >= static_cast<std::int64_t>(std::size(kLocalAlbumsSortKeys)))
                continue;
            sortKeys.push_back({kLocalAlbumsSortKeys[static_cast<std::size_t>(criterion.criterion)], criterion.ascending});
        }
    }
    m_applyReloadRule();
}

void AlbumsLocalListModel::setGroupByFirstKey(bool grouped)
{
    groupByFirstKey = grouped;
    m_applyReloadRule();
}

void AlbumsLocalListModel::startLoading()
{
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_database) {
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<AlbumsLocalListModel&>(*self).onDatabaseChanges(changes);
        });
    }
    VignettesListModel::startLoading();
}

PlayableSources AlbumsLocalListModel::m_playable() const
{
    return playableSources ? playableSources() : PlayableSources{};
}

void AlbumsLocalListModel::fetchItems(std::function<void(bool)> done)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::uint64_t generation = ++m_albumsFetchGeneration;
    auto finishOnMain = [weak, done](bool ok) {
        Dispatch::runOnMain([weak, done, ok] {
            auto self = weak.lock();
            if (!self) return;
            auto& model = static_cast<AlbumsLocalListModel&>(*self);
            model.fetchInProgress = false;
            // The first tiles shown ahead of a whole read that failed go with it.
            if (!model.fetchedOnce) model.items.clear();
            done(ok);
        });
    };
    if (!m_database || !playlist.playlistId) return finishOnMain(false);
    // Everything the query depends on is read here, on the main thread: the pool never reads
    // the model.
    auto database = m_database;
    const std::int64_t playlistId = *playlist.playlistId;
    const Data::PlaylistType type = playlist.type;
    auto sort = sortKeys;
    const bool grouped = groupByFirstKey && albumSortGroups(sortKeys);
    const std::int32_t subtitle = subtitleType;
    PlayableSources sources = m_playable();
    // A grid opening at its top shows its first tiles once they are read; the whole read
    // follows and replaces them with the same tiles first.
    const bool firstTilesFirst = mode == ListModelMode::App && items.empty() && !fetchedOnce && !grouped && view
        && view->grid && savedFirstVisibleItem() == 0 && type != Data::PlaylistType::localRecentlyAdded;
    // A remote client's grid starts from the last read of the same grid while the library file
    // is unchanged: a new view's first slice pays for its tiles, not for every album again.
    const bool remote = mode != ListModelMode::App;
    auto readAll = [weak, done, finishOnMain, generation, database, playlistId, type, sort, grouped, subtitle,
                    sources, remote]() mutable {
        if (weak.expired()) return;
        auto fetched = std::make_shared<LocalAlbumsFetched>();
        const KeptAlbumsKey key{playlistId, type, sort, grouped, subtitle, sources.locations, sources.services};
        const auto stampNow = [&database] { return database->runSync([&database] { return libraryFileStamp(*database); }); };
        const auto before = remote ? stampNow() : std::nullopt;
        std::shared_ptr<const KeptAlbumsListing> found;
        if (before) found = keptAlbumsListings().find(database, key, *before);
        // Kept with nothing written since, a grid the clock ages alone may still have lost the
        // albums of its first added tracks.
        if (found && found->agesAlone) try {
            if (!database->runSync([&] { return keptAlbumsStillUnderRule(*database, *found); })) found = nullptr;
        } catch (const std::exception&) {
            found = nullptr;
        }
        if (before && !found) {
            try {
                found = database->runSync([&] { return keptAlbumsBroughtUpToDate(database, key, *before); });
            } catch (const std::exception&) {
                // The whole read that follows answers for the grid.
                found = nullptr;
            }
        }
        if (auto kept = std::move(found)) {
            fetched->playlist = kept->playlist;
            fetched->items = kept->items;
            fetched->sections = kept->sections;
            fetched->trackCount = kept->trackCount;
            fetched->totalDuration = kept->totalDuration;
            fetched->kept = std::move(kept);
        }
        if (!fetched->kept) try {
            // A read of a grid that moves with the clock serves later views only briefly, from
            // when it began.
            const auto readEnds = keptListingEnd(true);
            fetched->playlist = Data::Playlist(database.get());
            if (!fetched->playlist.reload(playlistId)) return finishOnMain(false);
            const auto filter = Data::FilterBrowser::combinedCriteria(fetched->playlist.filterBrowser);
            if (type == Data::PlaylistType::localRecentlyAdded)
                sort.push_back({31, sort.empty() ? true : sort.front().ascending});
            // A remote client's grid ordered by a track's key keeps the values its tiles were
            // sorted by, which take the library's later writes in.
            auto tileKeys = std::make_shared<std::vector<std::vector<Data::AlbumSortValue>>>();
            std::vector<VignetteItem> read;
            Data::queryLibraryItems(fetched->playlist, filter, sort, grouped, subtitle, *database, sources.locations,
                                    sources.services, read, 0, nullptr, before ? tileKeys.get() : nullptr);
            fetched->items = std::move(read);
            if (grouped) fetched->sections = albumGridSections(fetched->items);
            // The recently added grid is kept with no end: it watches the first of its tracks
            // added, the first the clock takes out of it.
            const bool agesAlone = before && type == Data::PlaylistType::localRecentlyAdded;
            const auto firstAdded = agesAlone ? database->runSync([&] {
                return Data::firstAddedUnderRule(fetched->playlist, filter, *database);
            }) : std::optional<std::int64_t>(0);
            const auto [count, seconds] = Data::libraryTracksCountAndDuration(fetched->playlist, filter, *database);
            fetched->trackCount = std::max<std::int64_t>(count, 0);
            fetched->totalDuration = seconds;
            if (before && firstAdded)
                if (const auto after = stampNow()) {
                    auto kept = std::make_shared<KeptAlbumsListing>();
                    kept->playlist = fetched->playlist;
                    kept->items = fetched->items;
                    kept->sections = fetched->sections;
                    kept->trackCount = fetched->trackCount;
                    kept->totalDuration = fetched->totalDuration;
                    kept->sort = key.sort;
                    kept->readSort = sort;
                    kept->agesAlone = agesAlone;
                    kept->firstAdded = *firstAdded;
                    fetched->kept = kept;
                    // The recently added grid reads itself again once its first added track has
                    // aged out, which it watches as it serves a view or takes writes in.
                    const bool movesWithClock = !agesAlone &&
                        database->runSync([&] { return Data::playlistReadsClock(kept->playlist, *database); });
                    keptAlbumsListings().keep(database, key, *before, *after, kept, std::nullopt,
                                              movesWithClock ? readEnds : std::nullopt);
                    // What the grid needs to take later writes in (a read over every track of
                    // its rule) is read in a task of its own, queued after this one, so that the
                    // page does not wait for it: with where the journal stood, once the file is
                    // still the tiles'. A write before it leaves the grid to be read again.
                    if (before == after && Data::albumTilesTakeWritesIn(fetched->playlist, sort, grouped))
                        database->runAsync([database, key, kept, filter, sort, grouped, tileKeys, stamp = *after] {
                            if (libraryFileStamp(*database) != stamp) return;
                            auto state = Data::albumTilesState(kept->playlist, filter, sort, grouped, key.subtitle, key.locations,
                                                               key.services, kept->items, *database, std::move(*tileKeys));
                            const auto mark = state ? database->committedRowsMark() : std::nullopt;
                            if (!mark) return;
                            kept->setState(std::make_shared<const Data::AlbumTilesState>(std::move(*state)));
                            keptAlbumsListings().markKept(database, key, kept, stamp, *mark);
                        });
                }
        } catch (const std::exception&) {
            // A failed read ends the fetch like a vanished playlist: answered, tiles kept.
            return finishOnMain(false);
        }
        Dispatch::runOnMain([weak, done, generation, fetched] {
            auto self = weak.lock();
            if (!self) return;
            auto& model = static_cast<AlbumsLocalListModel&>(*self);
            model.fetchInProgress = false;
            // A newer fetch started meanwhile: its answer is the one to show.
            if (generation != model.m_albumsFetchGeneration) return done(false);
            const bool changed = !model.fetchedOnce || model.items.size() != fetched->items.size()
                || model.totalTracks != fetched->trackCount || model.totalDuration != fetched->totalDuration
                || !model.playlist.isSamePlaylist(fetched->playlist) || model.playlist.title != fetched->playlist.title
                || !sameLocalAlbumSections(model.sections, fetched->sections)
                || !sameLocalAlbumTiles(model.items, fetched->items);
            model.fetchedOnce = true;
            model.lastFetchChanged = changed;
            model.playlist = std::move(fetched->playlist);
            model.items = std::move(fetched->items);
            model.sections = std::move(fetched->sections);
            model.totalItems = static_cast<std::int64_t>(model.items.size());
            model.requestedCount = model.totalItems;
            model.totalTracks = fetched->trackCount;
            model.totalDuration = fetched->totalDuration;
            model.m_keptListing = std::move(fetched->kept);
            if (changed) {
                std::vector<std::string> lines{Util::infoLineAlbums(model.totalItems)};
                if (model.totalDuration != 0.0) {
                    lines.push_back(Util::infoLineTracks(model.totalTracks));
                    lines.push_back(Util::formatDuration(static_cast<std::int64_t>(model.totalDuration)));
                }
                model.infoLinesCallback(lines);
            } else {
                model.updatePlayingItem(false);
            }
            // Answered in both cases: a page request waiting for this fetch gets the tiles.
            done(true);
        });
    };
    if (!firstTilesFirst) return Dispatch::runAsync(std::move(readAll));
    Dispatch::runAsync([weak, generation, database, playlistId, sort, subtitle, sources = std::move(sources),
                        readAll = std::move(readAll)]() mutable {
        if (weak.expired()) return;
        auto first = std::make_shared<std::vector<VignetteItem>>();
        try {
            Data::Playlist fresh(database.get());
            if (fresh.reload(playlistId))
                Data::queryLibraryItems(fresh, Data::FilterBrowser::combinedCriteria(fresh.filterBrowser), sort, false,
                                        subtitle, *database, sources.locations, sources.services, *first,
                                        kFirstShownTiles);
        } catch (const std::exception&) {
            // The whole read that follows answers for the grid.
            first->clear();
        }
        Dispatch::runOnMain([weak, generation, first, readAll = std::move(readAll)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            auto& model = static_cast<AlbumsLocalListModel&>(*self);
            if (!first->empty() && generation == model.m_albumsFetchGeneration && model.items.empty()
                && !model.fetchedOnce) {
                model.items = std::move(*first);
                model.reloadView(0, false);
            }
            Dispatch::runAsync(std::move(readAll));
        });
    });
}

void AlbumsLocalListModel::computeIndexLetters()
{
    // The letters of a kept read are filed once: they depend on its tiles and their sort alone.
    const auto kept = m_keptListing;
    const bool asKept = kept && kept->sort == sortKeys && items.size() == kept->items.size() &&
                        totalItems == static_cast<std::int64_t>(items.size());
    if (asKept)
        if (auto letters = kept->letters.get()) {
            indexLetters = std::move(*letters);
            return;
        }
    VignettesListModel::computeIndexLetters();
    if (asKept) kept->letters.set(indexLetters);
}

Data::Predicate AlbumsLocalListModel::itemTracksPredicate(const VignetteItem& tile) const
{
    using Data::ComparisonType;
    using Data::PredicateExpression;
    Data::Predicate album(PredicateExpression::forKey(Data::PredicateKey::album_id), PredicateExpression(tile.albumId),
                          ComparisonType::equalTo, 0);
    if (!groupByFirstKey || playlist.type == Data::PlaylistType::localFavorites || !albumSortGroups(sortKeys))
        return album;
    const int first = sortKeys.front().key;
    // Keys beyond the table group by the album title; negative ones are no key at all.
    int column = static_cast<int>(Data::PredicateKey::albumTitle);
    if (first < 0) return album;
    if (static_cast<std::size_t>(first) < std::size(kLocalAlbumsGroupColumns))
        column = kLocalAlbumsGroupColumns[static_cast<std::size_t>(first)];
    if (column < 0) return album;
    Data::Predicate group(PredicateExpression::forKey(static_cast<std::int32_t>(column)),
                          PredicateExpression(tile.groupPredValue), ComparisonType::equalTo, 0);
    return Data::Predicate(Data::CompoundType::andPredicate, {album, group});
}

void AlbumsLocalListModel::fetchItemTracksWithPositions(std::size_t index, std::function<void(ItemTracks)> answer)
{
    // Answered before returning: the editing commands collect tile after tile in one pass,
    // and the read waits on the database thread rather than on the main queue.
    ItemTracks result;
    if (index < items.size() && m_database) {
        try {
            const std::vector<Data::TrackSortDescriptor> order{{13, true}, {12, true}, {0, true}, {31, true}};
            if (!playlist.tracks(true, itemTracksPredicate(items[index]), order, result.tracks, &result.positions))
                result = {};
            const PlayableSources sources = m_playable();
            for (auto& track : result.tracks)
                track.isPlayable = sources.allows(track.service, track.locationDevOrStreamingId);
        } catch (const std::exception&) {
            result = {};
        }
    }
    answer(std::move(result));
}

bool AlbumsLocalListModel::playFrom(std::size_t index, bool start)
{
    if (start) return VignettesListModel::playFrom(index, start);
    auto queue = playQueue ? playQueue() : nullptr;
    if (!queue || !m_database) return false;
    // The mirror of another player plays what that player plays.
    if (!ownPlayQueue(queue)) return true;
    // What the read needs is copied here: the task runs on the pool while the grid may change.
    const bool plain = playlist.type == Data::PlaylistType::normal;
    Data::Playlist::SortDescriptors order;
    if (m_preferences) {
        auto sort = m_preferences->getLibraryTrackListSortDescriptors();
        if (!plain || (m_preferences->getLibraryTrackListSortManualPlaylists() && !sort.empty())) order = std::move(sort);
    }
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runAsync([weak, queue, source = playlist, order = std::move(order), plain, database = m_database] {
        std::vector<Data::TrackListEntry> entries;
        try {
            source.trackEntries(!plain, Data::FilterBrowser::combinedCriteria(source.filterBrowser), order, entries);
        } catch (const std::exception&) {
            return;
        }
        if (entries.empty()) return;
        std::vector<Data::Track> tracks;
        tracks.reserve(entries.size());
        for (const auto& entry : entries) tracks.push_back(Data::Track::makeLoadingPlaceholder(database.get(), entry));
        Dispatch::runOnMain([weak, queue, tracks = std::move(tracks)]() mutable {
            auto* local = ownPlayQueue(queue);
            if (!local) return;
            local->setTracks(std::move(tracks), 0, true, Util::localizedString("PlayQueueUndoSetTracks"), true, false);
            const auto self = weak.lock();
            if (!self || !self->appController || !self->appController->navigation) return;
            if (const auto shown = std::dynamic_pointer_cast<MainStackPresenter>(self->appController->navigation->presenter()))
                shown->reloadHeader(false);
        });
    });
    return true;
}

void AlbumsLocalListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    fetchItemTracksWithPositions(index, [answer = std::move(answer)](ItemTracks result) mutable {
        answer(std::move(result.tracks));
    });
}

Data::NavItem AlbumsLocalListModel::navItemFor(const VignetteItem& tile) const
{
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = tile.title;
    item.viewType = Data::NavViewType::albumDetails;
    item.service = tile.service;
    item.otherStringId = Data::objectSourceName(tile.objectSource);
    if (tile.objectSource == Data::ObjectSource::radio || tile.objectSource == Data::ObjectSource::podcast) {
        item.option = true;
        item.stringId = tile.streamingId;
    } else if (tile.service) {
        item.stringId = tile.streamingId;
    } else {
        item.integerId = tile.albumId;
        if (playlist.playlistId && playlist.type != Data::PlaylistType::localLibrary)
            item.stringId = std::to_string(*playlist.playlistId);
    }
    return item;
}

void AlbumsLocalListModel::openItem(std::size_t index)
{
    // Callers on other threads (the remote) never read the tiles: the main queue does, and
    // checks the index there, against the tiles of that moment.
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto open = [weak, index] {
        auto self = weak.lock();
        if (!self) return;
        auto& model = static_cast<AlbumsLocalListModel&>(*self);
        if (index >= model.items.size()) return;
        model.navigate(model.navItemFor(model.items[index]));
    };
    if (Dispatch::isMainThread()) open();
    else Dispatch::runOnMain(open);
}

std::size_t AlbumsLocalListModel::savedFirstVisibleItem() const
{
    if (playlist.viewType == 2 && playlist.viewScrollPosition > 0)
        return static_cast<std::size_t>(playlist.viewScrollPosition);
    return 0;
}

bool AlbumsLocalListModel::saveFirstVisibleItem(int index) { return m_storeFirstVisibleItem(index, false); }

bool AlbumsLocalListModel::m_storeFirstVisibleItem(int index, bool behind)
{
    if (index < 0) return false;
    const auto held = static_cast<int>(std::min<std::size_t>(items.size(), INT32_MAX));
    index = std::min(index, std::max(held - 1, 0));
    if (behind && !playlist.service && m_database && playlist.playlistId) {
        // Left for another page: the place is kept under the row's id, which the grid knows,
        // without reading the row again while the page opened waits (the database thread may
        // be busy for a long while with the start's work). A grid left where it last kept or
        // read its place has nothing to write.
        if (playlist.viewType == 2 && playlist.viewScrollPosition == index) return true;
        Data::Playlist kept = playlist;
        kept.database = m_database.get();
        if (!kept.keepPlace(2, index)) return false;
        playlist.viewType = 2;
        playlist.viewScrollPosition = index;
        return true;
    }
    bool read = false;
    if (!playlist.service && playlist.playlistId) {
        try {
            read = playlist.reload(*playlist.playlistId);
        } catch (const std::exception&) {
            // The record in memory is written as it is.
        }
    }
    // A grid left where the file has it writes nothing: the commit's syncs (up to a tenth of a
    // second on a busy disk) would hold the page being opened.
    if (read && playlist.viewType == 2 && playlist.viewScrollPosition == index) return true;
    playlist.viewType = 2;
    playlist.viewScrollPosition = index;
    if (playlist.service || !m_database) return true;
    try {
        return saveViewStateQuietly(*m_database, playlist);
    } catch (const std::exception&) {
        return false;
    }
}

bool AlbumsLocalListModel::removePlaylistEntries(Data::LibraryDatabase* database, UndoStack* undoStack,
                                                 std::int64_t playlistId,
                                                 const std::vector<std::pair<std::int64_t, std::int64_t>>& entries,
                                                 const std::string& undoName, RemovedEntries* removed)
{
    if (!database || entries.empty()) return false;
    Data::Playlist playlist(database);
    if (!playlist.reload(playlistId) || playlist.type != Data::PlaylistType::normal || playlist.service
        || playlist.predicateText)
        return false;
    const std::vector<Data::PlaylistEntry> current = playlist.trackEntries();
    std::vector<std::int64_t> before;
    before.reserve(current.size());
    for (const Data::PlaylistEntry& entry : current) before.push_back(entry.trackId);
    // Only entries that still hold the track chosen: the playlist may have changed since.
    std::map<std::int64_t, std::int64_t> trackAt;
    for (const Data::PlaylistEntry& entry : current) trackAt[entry.position] = entry.trackId;
    std::set<std::int64_t> positions;
    for (const auto& [position, trackId] : entries) {
        const auto found = trackAt.find(position);
        if (found != trackAt.end() && found->second == trackId) positions.insert(position);
    }
    if (positions.empty() || !playlist.removeTracks(positions)) return false;
    if (removed) *removed = RemovedEntries{positions.size(), playlist.title};
    // Recorded once the entries are gone: an undo entry names an edit that happened.
    if (undoStack)
        undoStack->push(undoName, [database, playlistId, before = std::move(before), undoStack] {
            restorePlaylistTracks(PlaylistTracksSnapshot(database, playlistId, before), undoStack);
        });
    return true;
}

void AlbumsLocalListModel::deleteSelection(bool isCut)
{
    std::vector<std::size_t> tiles;
    for (std::size_t index : selectedIndexes())
        if (index < items.size()) tiles.push_back(index);
    if (tiles.empty()) return;
    const bool plain = playlist.type == Data::PlaylistType::normal;
    if (plain && !playlist.playlistId) return;
    // The tiles' tracks arrive one tile at a time on the main thread; the command goes on
    // once the last one has answered.
    struct Collected {
        std::size_t waiting = 0;
        std::vector<Data::Track> tracks;
        std::vector<std::pair<std::int64_t, std::int64_t>> entries;
    };
    auto collected = std::make_shared<Collected>();
    collected->waiting = tiles.size();
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto finish = [weak, collected, plain, isCut] {
        auto self = weak.lock();
        if (!self) return;
        auto& model = static_cast<AlbumsLocalListModel&>(*self);
        if (!plain) {
            confirmAndDeleteLibraryTracks(model, collected->tracks);
            model.setSelectedIndexes({});
            return;
        }
        if (collected->entries.empty()) return;
        confirmAndRemovePlaylistEntries(model, model.m_database.get(), model.m_preferences, *model.playlist.playlistId,
                                        collected->entries, isCut);
        model.setSelectedIndexes({});
    };
    for (std::size_t index : tiles) {
        fetchItemTracksWithPositions(index, [collected, finish](ItemTracks result) {
            if (result.positions && result.positions->size() == result.tracks.size()) {
                for (std::size_t i = 0; i < result.tracks.size(); ++i)
                    if (result.tracks[i].track_id)
                        collected->entries.emplace_back((*result.positions)[i], *result.tracks[i].track_id);
            }
            for (auto& track : result.tracks) collected->tracks.push_back(std::move(track));
            if (--collected->waiting == 0) finish();
        });
    }
}

bool AlbumsLocalListModel::m_isPlainPlaylist() const
{
    return playlist.type == Data::PlaylistType::normal && playlist.playlistId && !playlist.service
        && !playlist.predicateText && m_database;
}

bool AlbumsLocalListModel::m_appendEntries(const std::vector<std::int64_t>& trackIds, const char* undoName)
{
    if (trackIds.empty() || !m_isPlainPlaylist()) return false;
    Data::Playlist current(m_database.get());
    try {
        if (!current.reload(*playlist.playlistId)) return false;
        std::vector<std::int64_t> before;
        for (const Data::PlaylistEntry& entry : current.trackEntries()) before.push_back(entry.trackId);
        if (!current.appendTracks(trackIds)) return false;
        // Recorded once the entries are in: an undo entry names an edit that happened.
        UndoStack* undoStack = appController && appController->undoStack ? appController->undoStack.get() : nullptr;
        if (undoStack) {
            undoStack->push(Util::localizedString(undoName),
                            [database = m_database.get(), playlistId = *playlist.playlistId,
                             before = std::move(before), undoStack] {
                                restorePlaylistTracks(PlaylistTracksSnapshot(database, playlistId, before), undoStack);
                            });
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// A streaming id goes into the service's addresses: letters, digits and "-_.:" only, and no
// step up a path.
bool isPlainStreamingId(const std::string& id)
{
    if (id.empty() || id.find("..") != std::string::npos) return false;
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
    });
}

}  // namespace

bool AlbumsLocalListModel::pastedTrackTakesPart(const Data::Track& track) const
{
    using Data::TrackType;
    if (track.type == TrackType::libraryTrack || track.type == TrackType::libraryReference) {
        if (!track.track_id) return false;
        // The id must name a track of this library, whatever the document claims.
        try {
            Data::Track stored(m_database.get());
            return stored.reload(*track.track_id);
        } catch (const std::exception&) {
            return false;
        }
    }
    // Another program may have written the pasteboard: a file joins the library only when it
    // is an audio file that exists, a streaming track only with a plain id.
    switch (track.type) {
    case TrackType::fileTrack: {
        const std::string path = track.locationRelPath.string();
        std::error_code error;
        return !path.empty() && Data::isAudioFileCandidate(path) && std::filesystem::is_regular_file(path, error);
    }
    case TrackType::streamingTrack:
        return track.service.has_value() && isPlainStreamingId(track.locationDevOrStreamingId);
    case TrackType::radioTrack:
    case TrackType::podcastTrack:
        return !track.locationDevOrStreamingId.empty()
            && std::none_of(track.locationDevOrStreamingId.begin(), track.locationDevOrStreamingId.end(),
                            [](unsigned char c) { return c <= ' ' || c == 0x7f; });
    default:
        return false;
    }
}

bool AlbumsLocalListModel::canPaste(const std::string& text) const
{
    if (!m_isPlainPlaylist() || text.size() > kPasteLimit) return false;
    const auto tracks = readTracksDocument(text, m_database.get());
    if (!tracks) return false;
    return std::any_of(tracks->begin(), tracks->end(),
                       [this](const Data::Track& track) { return pastedTrackTakesPart(track); });
}

void AlbumsLocalListModel::paste(const std::string& text)
{
    if (!m_isPlainPlaylist() || text.size() > kPasteLimit) return;
    auto tracks = readTracksDocument(text, m_database.get());
    if (!tracks) return;
    std::vector<std::int64_t> ids;
    for (Data::Track& track : *tracks) {
        if (!pastedTrackTakesPart(track)) continue;
        // A file or streaming track the library does not hold yet joins it first.
        if (static_cast<int>(track.type) >= 2) {
            try {
                if (!track.save(m_database.get())) continue;
            } catch (const std::exception&) {
                continue;
            }
        }
        if (track.track_id) ids.push_back(*track.track_id);
    }
    if (!m_appendEntries(ids, "PlaylistPasteTracks")) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        if (auto self = weak.lock()) self->setSelectedIndexes({});
    });
}

bool AlbumsLocalListModel::canDropPlaylist(std::int64_t playlistId) const
{
    return m_isPlainPlaylist() && playlistId != *playlist.playlistId;
}

void AlbumsLocalListModel::dropPlaylist(std::int64_t playlistId, std::size_t)
{
    if (!canDropPlaylist(playlistId)) return;
    std::vector<std::int64_t> ids;
    try {
        Data::Playlist dropped(m_database.get());
        if (!dropped.reload(playlistId)) return;
        // Its own entries in their stored order; a folder's sub-playlists are not unfolded.
        std::vector<Data::TrackListEntry> entries;
        dropped.trackEntries(false, std::nullopt, std::nullopt, entries);
        for (const auto& entry : entries) ids.push_back(entry.track_id);
    } catch (const std::exception&) {
        return;
    }
    // A drop that adds nothing (a folder, an empty playlist) still ends the selection.
    m_appendEntries(ids, "PlaylistDropPlaylist");
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        if (auto self = weak.lock()) self->setSelectedIndexes({});
    });
}

bool AlbumsLocalListModel::m_tracksChangeMatters() const
{
    return std::any_of(sortKeys.begin(), sortKeys.end(),
                       [](const Data::TrackSortDescriptor& d) { return d.key != 2 && d.key != 3 && d.key != 5; });
}

void AlbumsLocalListModel::onDatabaseChanges(const Data::DbChangeSet& changes)
{
    bool mustReload = false;
    bool playlistsChanged = false;
    const bool tracksMatter = m_tracksChangeMatters();
    auto albumShown = [&](std::int64_t rowid) {
        return playlist.type == Data::PlaylistType::localLibrary
            || std::any_of(items.begin(), items.end(), [&](const VignetteItem& t) { return t.albumId == rowid; });
    };
    // What the database is asked about, once the tables named have been looked at.
    std::vector<std::int64_t> addedPlaylists;
    std::vector<std::int64_t> entryRows;
    std::vector<std::int64_t> artists;
    // Entries count for a grid that shows playlists' entries, or may once a playlist added in
    // the same change is found to be one of its own.
    const bool watchesEntries = !watchedPlaylistIds.empty()
                             || (playlist.playlistId && playlist.type != Data::PlaylistType::localLibrary);
    const bool composersMatter = subtitleType == 1 || albumSortUsesKey(sortKeys, 5);
    bool artistsReload = false;
    for (const auto& change : changes.inserted) {
        if (isChangedTable(change.table, "albums")) {
            mustReload = true;
        } else if (isChangedTable(change.table, "tracks")) {
            mustReload = mustReload || tracksMatter;
        } else if (isChangedTable(change.table, "playlists")) {
            playlistsChanged = true;
            if (playlist.playlistId && playlist.type != Data::PlaylistType::localLibrary && m_database)
                addedPlaylists.push_back(change.rowid);
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            if (watchesEntries) entryRows.push_back(change.rowid);
        }
    }
    for (const auto& change : changes.deleted) {
        if (isChangedTable(change.table, "albums")) {
            mustReload = mustReload || albumShown(change.rowid);
        } else if (isChangedTable(change.table, "tracks")) {
            mustReload = mustReload || tracksMatter;
        } else if (isChangedTable(change.table, "playlists")) {
            playlistsChanged = true;
            if (watchedPlaylistIds.erase(change.rowid) > 0) mustReload = true;
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            mustReload = true;
        }
    }
    for (const auto& change : changes.updated) {
        if (isChangedTable(change.table, "albums")) {
            mustReload = mustReload || albumShown(change.rowid);
        } else if (isChangedTable(change.table, "tracks")) {
            mustReload = mustReload || tracksMatter;
        } else if (isChangedTable(change.table, "artists")) {
            if (subtitleType == 0 || albumSortUsesKey(sortKeys, 3)) artistsReload = true;
            else if (composersMatter) artists.push_back(change.rowid);
        } else if (isChangedTable(change.table, "playlists")) {
            playlistsChanged = true;
            if (watchedPlaylistIds.count(change.rowid) > 0) mustReload = true;
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            if (watchesEntries) entryRows.push_back(change.rowid);
        }
    }
    mustReload = mustReload || artistsReload;
    // A grid that reloads anyway learns of new playlists all the same; the rows and artists
    // then change nothing more.
    if (mustReload) {
        entryRows.clear();
        artists.clear();
    }
    if (!m_database || (addedPlaylists.empty() && entryRows.empty() && artists.empty())) {
        if (mustReload) reload(false);
        else if (playlistsChanged) buildMoreMenu();
        return;
    }
    ++m_changeLookups;
    const std::weak_ptr<ListModel> weak = weak_from_this();
    m_database->runBehind([weak, database = m_database, shown = playlist, watched = watchedPlaylistIds, addedPlaylists,
                           entryRows, artists, mustReload, playlistsChanged]() mutable {
        std::vector<std::int64_t> newlyWatched;
        bool touched = mustReload;
        for (const std::int64_t id : addedPlaylists) {
            try {
                Data::Playlist added(database.get());
                if (added.reload(id) && added.isInSubtreeOf(shown) && added.type != Data::PlaylistType::folder) {
                    newlyWatched.push_back(id);
                    watched.insert(id);
                }
            } catch (const std::exception&) {
                // A playlist that cannot be read shows nothing here.
            }
        }
        for (const std::int64_t rowid : entryRows) {
            if (touched) break;
            try {
                const auto owner = playlistOfEntryRow(*database, rowid);
                touched = owner && watched.count(*owner) > 0;
            } catch (const std::exception&) {
                // An entry that cannot be read changes nothing shown.
            }
        }
        for (const std::int64_t id : artists) {
            if (touched) break;
            try {
                Data::Artist artist(database.get());
                touched = artist.loadSync(id) && artist.isComposer;
            } catch (const std::exception&) {
                // An artist that cannot be read changes nothing shown.
            }
        }
        Dispatch::runOnMain([weak, newlyWatched, touched, playlistsChanged] {
            auto self = std::static_pointer_cast<AlbumsLocalListModel>(weak.lock());
            if (!self) return;
            --self->m_changeLookups;
            self->watchedPlaylistIds.insert(newlyWatched.begin(), newlyWatched.end());
            if (touched) self->reload(false);
            else if (playlistsChanged) self->buildMoreMenu();
        });
    });
}

}  // namespace Corvelane::Controller
