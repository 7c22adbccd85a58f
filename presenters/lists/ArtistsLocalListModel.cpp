// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/ArtistsLocalListModel.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/artists/Artist.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/WatchedFolder.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/KeptListings.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/NoMusicFolderPopup.h"
#include "presenters/lists/ports/ViewHandle.h"

#include <algorithm>
#include <set>

namespace Corvelane::Controller {

namespace {

// The library's artists playlist keeps the grid's position under the artists view type.
constexpr std::int32_t kLocalArtistsViewType = 4;

Data::Playlist localArtistsPlaylist(Data::LibraryDatabase& database)
{
    return Data::Playlist::localLibrary(database, kLocalArtistsViewType);
}

// Which grid a read is of: the kinds listed and the direction.
struct KeptArtistsKey {
    std::vector<Data::LocalArtistsKind> kinds;
    bool ascending = true;
    bool operator==(const KeptArtistsKey&) const = default;
};

KeptListings<KeptArtistsKey, KeptArtistsListing>& keptArtistsListings()
{
    static KeptListings<KeptArtistsKey, KeptArtistsListing> kept(2);
    return kept;
}

ArtistItem localArtistTile(Data::Artist&& artist)
{
    ArtistItem tile;
    tile.objectSource = artist.objectSource;
    tile.id = artist.artist_id.value_or(0);
    tile.imageUri = artist.image_id ? "localdb://image/" + std::to_string(*artist.image_id)
                                    : "localdb://artistimage/" + std::to_string(tile.id);
    tile.name = std::move(artist.name);
    tile.favoritedDate = artist.favoritedDate;
    tile.sortName = std::move(artist.sortName);
    return tile;
}

// The grid's order: by sort key in the direction asked, artists of equal keys by id, so that
// an artist read again has one place among the others.
bool artistSortsBefore(bool ascending, const std::string& key, std::int64_t id, const std::string& otherKey,
                       std::int64_t otherId)
{
    if (key != otherKey) return ascending ? key < otherKey : otherKey < key;
    return id < otherId;
}

// The most artists a kept grid takes in one by one; more are read again with the whole grid.
constexpr std::size_t kMostWrittenArtists = 512;

// The kept read of `key` from before the library's own last writes, brought up to date with
// them, kept in its place and returned: only the artists written (or linked to an album, when
// album artists are listed) are read again and put in place by their sort keys. Null when
// there is none, or the grid must be read again: the journal cannot say what was written, an
// album artist's link was let go (whose artist the row no longer tells), or too many artists
// were written. Database thread.
std::shared_ptr<const KeptArtistsListing> keptArtistsBroughtUpToDate(const std::shared_ptr<Data::LibraryDatabase>& database,
                                                                     const KeptArtistsKey& key,
                                                                     const LibraryFileStamp& now)
{
    const auto outdated = keptArtistsListings().findOutdated(database, key, now);
    if (!outdated) return nullptr;
    const auto written = database->committedRowsSince(outdated->mark);
    const auto mark = database->committedRowsMark();
    if (!written || !mark) return nullptr;
    const KeptArtistsListing& old = *outdated->listing;
    if (old.keys.size() != old.items.size()) return nullptr;
    const bool albumArtists =
        std::find(key.kinds.begin(), key.kinds.end(), Data::LocalArtistsKind::albumArtists) != key.kinds.end();
    std::vector<std::int64_t> artists;
    std::set<std::int64_t> seen;
    for (const auto& [operation, change] : *written) {
        std::int64_t artist = change.rowid;
        if (isChangedTable(change.table, "albums_artists")) {
            if (!albumArtists) continue;
            if (operation == Platform::SqliteOperation::Delete) return nullptr;
            Platform::SqliteStatement link(database->connection(), "SELECT artist_id FROM albums_artists WHERE rowid = ?");
            link.bindInt64(1, change.rowid);
            // A link written and let go since: its artist is no longer known.
            if (!link.step()) return nullptr;
            artist = link.columnInt64(0);
        } else if (!isChangedTable(change.table, "artists")) {
            // No other table is read by the grid.
            continue;
        }
        if (seen.insert(artist).second) artists.push_back(artist);
        if (artists.size() > kMostWrittenArtists) return nullptr;
    }
    // No artist written: the same read, of the file as it is now.
    if (artists.empty()) {
        keptArtistsListings().keep(database, key, now, now, outdated->listing, *mark);
        return outdated->listing;
    }
    auto fresh = std::make_shared<KeptArtistsListing>();
    fresh->ascending = old.ascending;
    std::vector<Data::Artist> read;
    Data::Artist::listLibraryArtists(*database, "", key.kinds, std::nullopt, read, artists);
    fresh->items.reserve(old.items.size() + read.size());
    fresh->keys.reserve(old.items.size() + read.size());
    for (std::size_t i = 0; i < old.items.size(); ++i)
        if (!seen.count(old.items[i].id)) {
            fresh->items.push_back(old.items[i]);
            fresh->keys.push_back(old.keys[i]);
        }
    for (Data::Artist& artist : read) {
        const std::int64_t id = artist.artist_id.value_or(0);
        std::size_t low = 0;
        std::size_t high = fresh->keys.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (artistSortsBefore(old.ascending, fresh->keys[middle], fresh->items[middle].id, artist.sortBinaryName, id))
                low = middle + 1;
            else
                high = middle;
        }
        const auto at = static_cast<std::ptrdiff_t>(low);
        fresh->keys.insert(fresh->keys.begin() + at, artist.sortBinaryName);
        fresh->items.insert(fresh->items.begin() + at, localArtistTile(std::move(artist)));
    }
    keptArtistsListings().keep(database, key, now, now, fresh, *mark);
    return fresh;
}

}  // namespace

ArtistsLocalListModel::ArtistsLocalListModel(AppController* appController, ListModelMode mode,
                                             std::shared_ptr<Data::LibraryDatabase> database,
                                             std::shared_ptr<Data::LibraryPreferences> preferences)
    : ArtistsListModel(appController, mode), m_database(std::move(database)), m_preferences(std::move(preferences))
{
    if (m_preferences) {
        kindsToShow = m_preferences->getLocalArtistsKindToShow();
        ascending = m_preferences->getLocalArtistsSortAscending();
    }
}

ArtistsLocalListModel::~ArtistsLocalListModel()
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

void ArtistsLocalListModel::startLoading()
{
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_database) {
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<ArtistsLocalListModel&>(*self).libraryChanged(changes);
        });
    }
    ArtistsListModel::startLoading();
}

void ArtistsLocalListModel::close(bool saveState)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    if (mode == ListModelMode::App && saveState && view && view->grid && !view->grid->visibleItemIndexes().empty())
        m_storePosition(static_cast<int>(firstVisibleItem()), PositionWrite::behind);
    if (mode == ListModelMode::App) destroyView();
}

void ArtistsLocalListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    ascending = !criteria.empty() && criteria.front().ascending;
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

void ArtistsLocalListModel::fetchItems(std::function<void(bool)> done)
{
    if (!m_database) return done(false);
    // Copies taken here, on the main thread that alone writes them; the worker holds the
    // model only weakly, so a page closed meanwhile is destroyed on the main thread. The kinds
    // chosen are read by the worker, in the same task as the artists: a reload that follows a
    // change of the library does not wait on the main thread for a database busy elsewhere.
    std::weak_ptr<ListModel> weak = weak_from_this();
    // A remote client's grid starts from the last read of the same grid while the library file
    // is unchanged: a new view's first slice pays for its tiles, not for every artist again.
    const bool remote = mode != ListModelMode::App;
    Dispatch::runAsync([weak, done, chosen = kindsToShow, preferences = m_preferences, ascending = ascending,
                        database = m_database, remote]() mutable {
        auto tiles = std::make_shared<std::vector<ArtistItem>>();
        std::shared_ptr<const KeptArtistsListing> kept;
        std::optional<bool> watched;
        try {
            std::vector<Data::Artist> artists;
            std::optional<LibraryFileStamp> stamp;
            std::optional<Data::LibraryDatabase::CommittedRowsMark> mark;
            std::vector<Data::LocalArtistsKind> kinds;
            // The stamp is taken in the same task as the read: nothing is written between them.
            database->runSync([&] {
                if (preferences) chosen = preferences->getLocalArtistsKindToShow();
                kinds.reserve(chosen.size());
                for (const std::int32_t kind : chosen) kinds.push_back(static_cast<Data::LocalArtistsKind>(kind));
                const KeptArtistsKey key{kinds, ascending};
                stamp = remote ? libraryFileStamp(*database) : std::nullopt;
                if (stamp) kept = keptArtistsListings().find(database, key, *stamp);
                if (stamp && !kept) {
                    try {
                        kept = keptArtistsBroughtUpToDate(database, key, *stamp);
                    } catch (const std::exception&) {
                        // The whole read that follows answers for the grid.
                        kept = nullptr;
                    }
                }
                if (kept) return true;
                Data::Artist::listLibraryArtists(*database, "", kinds, std::nullopt, artists);
                // Where the journal stood as the grid was read: the writes after it may bring
                // the kept read up to date.
                if (stamp) mark = database->committedRowsMark();
                // An empty grid invites the window's user to add a folder when none is watched:
                // known here, the window asks the database thread nothing once the rows come.
                if (artists.empty()) watched = !Data::WatchedFolders::load(database.get()).empty();
                return true;
            });
            if (kept) {
                *tiles = kept->items;
            } else {
                // Sorted here rather than by the statement: SQLite's sorter over the keys costs
                // more than the query itself. Byte order, as SQLite compares the keys.
                std::vector<std::size_t> order(artists.size());
                for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
                std::sort(order.begin(), order.end(), [&artists, ascending](std::size_t a, std::size_t b) {
                    return artistSortsBefore(ascending, artists[a].sortBinaryName, artists[a].artist_id.value_or(0),
                                             artists[b].sortBinaryName, artists[b].artist_id.value_or(0));
                });
                tiles->reserve(artists.size());
                for (const std::size_t index : order) tiles->push_back(localArtistTile(std::move(artists[index])));
                if (stamp) {
                    auto read = std::make_shared<KeptArtistsListing>();
                    read->items = *tiles;
                    read->keys.reserve(order.size());
                    for (const std::size_t index : order) read->keys.push_back(std::move(artists[index].sortBinaryName));
                    read->ascending = ascending;
                    kept = read;
                    keptArtistsListings().keep(database, KeptArtistsKey{kinds, ascending}, *stamp, *stamp,
                                               std::move(read), mark);
                }
            }
        } catch (const std::exception&) {
            return done(false);
        }
        Dispatch::runOnMain([weak, done, tiles, kept = std::move(kept), chosen = std::move(chosen), watched] {
            auto alive = std::static_pointer_cast<ArtistsLocalListModel>(weak.lock());
            if (!alive) return;
            alive->m_folderWatched = watched;
            alive->kindsToShow = chosen;
            alive->items = std::move(*tiles);
            alive->m_keptListing = kept;
            alive->totalCount = alive->items.size();
            alive->onBreadcrumbChanged({Util::infoLineArtists(static_cast<std::int64_t>(alive->totalCount))});
            done(true);
        });
    });
}

void ArtistsLocalListModel::computeIndexLetters()
{
    // The letters of a kept read are filed once: they depend on its tiles and their order alone.
    const auto kept = m_keptListing;
    const bool asKept = kept && kept->ascending == ascending && items.size() == kept->items.size() &&
                        totalCount == items.size();
    if (asKept)
        if (auto letters = kept->letters.get()) {
            indexLetters = std::move(*letters);
            return;
        }
    ArtistsListModel::computeIndexLetters();
    if (asKept) kept->letters.set(indexLetters);
}

bool ArtistsLocalListModel::checkContentAvailable()
{
    if (mode != ListModelMode::App || m_noFolderPopupShown || !appController || !m_database) return true;
    if (appController->onboarding) return true;
    if (m_folderWatched ? *m_folderWatched : !Data::WatchedFolders::load(m_database.get()).empty()) return true;
    m_noFolderPopupShown = true;
    showNoMusicFolderPopup(*appController);
    return false;
}

bool ArtistsLocalListModel::saveFirstVisibleItem(int index) { return m_storePosition(index, PositionWrite::waited); }

bool ArtistsLocalListModel::m_storePosition(int index, PositionWrite write)
{
    return m_database && storeListPosition(*m_database, localArtistsPlaylist, kLocalArtistsViewType, index, write);
}

std::size_t ArtistsLocalListModel::savedFirstVisibleItem() const
{
    return m_database ? listPosition(*m_database, localArtistsPlaylist, kLocalArtistsViewType) : 0;
}

void ArtistsLocalListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    for (const auto* list : {&changes.inserted, &changes.deleted, &changes.updated}) {
        const bool touched = std::any_of(list->begin(), list->end(), [](const Data::DbChange& change) {
            return isChangedTable(change.table, "artists") || isChangedTable(change.table, "albums_artists");
        });
        if (touched) return reload(false);
    }
}

}  // namespace Corvelane::Controller
