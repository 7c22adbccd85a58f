// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/LocalTrackTableListModel.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackListEntry.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/KeptTrackListing.h"
#include "presenters/lists/LocalGenreAlbumsListModel.h"
#include "presenters/pages/MainStackPresenter.h"

#include <algorithm>
#include <array>

namespace Corvelane::Controller {

namespace {

// The sort key of each page criterion 0 to 32.
constexpr std::array<int, 33> kTrackTableCriterionKeys = {0,  6,  2,  5,  4,  1,  3,  7,  8,  9,  10,
                                                          11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23,
                                                          24, 25, 26, 27, 28, 29, 30, 20, 21, 32, 31};

// Pairs a table column with the key its header sorts by. The pairs are searched both ways, by
// column for a click and by key to find the column to mark.
struct TrackTableColumnKey {
    int column;
    int key;  // -1: the column sorts nothing
};

// The columns of the library track tables, in menu order, with the key a click sorts by.
constexpr std::array<TrackTableColumnKey, 37> kTrackTableColumnKeys = {{
    {0, 0},   {2, 2},   {1, 6},   {5, 1},   {6, 3},   {3, 5},   {8, -1},  {9, -1},  {7, -1},  {4, 4},
    {21, 16}, {11, 8},  {12, 9},  {10, 7},  {20, 15}, {15, 12}, {17, 13}, {19, 14}, {14, 11}, {25, 22},
    {26, 23}, {27, 24}, {24, 19}, {36, 20}, {37, 21}, {38, 32}, {39, -1}, {28, 25}, {29, 26}, {30, 27},
    {32, 29}, {22, 17}, {31, 28}, {33, 30}, {23, 18}, {13, 10}, {40, 31},
}};

// The names hold no genre or folder, so one column layout serves all genres and another all
// folders.
const char* const kGenreColumnsPreference = "GenreTracksListColumns";
const char* const kGenreFirstVisiblePreference = "GenreTracksFirstVisibleTrack";
const char* const kFolderColumnsPreference = "FolderColumnsLocalTrackList";

}  // namespace

std::optional<int> LocalTrackTableListModel::sortKeyOfCriterion(std::int64_t criterion)
{
    // The range is checked on the signed 64-bit value, before the cast to an index. Criterion 20
    // gives key 22; -1 and 33 give nothing.
    if (criterion < 0 || criterion >= static_cast<std::int64_t>(kTrackTableCriterionKeys.size())) return std::nullopt;
    return kTrackTableCriterionKeys[static_cast<std::size_t>(criterion)];
}

std::int64_t LocalTrackTableListModel::criterionOfSortKey(int key)
{
    // The table holds each key from 0 to 32 once, so the position found is the exact inverse: key
    // 20 stands at 29, and criterion 29 gives key 20 again. Another key comes back unchanged, and
    // sortKeyOfCriterion() then refuses it.
    const auto found = std::find(kTrackTableCriterionKeys.begin(), kTrackTableCriterionKeys.end(), key);
    if (found == kTrackTableCriterionKeys.end()) return key;
    return found - kTrackTableCriterionKeys.begin();
}

std::optional<int> LocalTrackTableListModel::sortKeyOfColumn(int column)
{
    // Column 5 gives key 1. Column 8 is listed with -1 and gives nothing, just as an unlisted
    // column does.
    for (const auto& entry : kTrackTableColumnKeys)
        if (entry.column == column) return entry.key < 0 ? std::nullopt : std::optional<int>(entry.key);
    return std::nullopt;
}

int LocalTrackTableListModel::columnOfSortKey(int key)
{
    for (const auto& entry : kTrackTableColumnKeys)
        if (entry.key == key) return entry.column;
    // A key without an entry falls back to column 2, so the caller always gets a column.
    return 2;
}

// The base class is initialised before the members, so it takes the raw pointer while database
// still holds it; the move into m_database comes after.
LocalTrackTableListModel::LocalTrackTableListModel(AppController* appController, ListModelMode mode,
                                                   std::shared_ptr<Data::LibraryDatabase> database,
                                                   std::shared_ptr<Data::LibraryPreferences> preferences,
                                                   bool sortInFetch)
    : TracksListModel(appController, mode, database.get()), m_database(std::move(database)),
      m_preferences(std::move(preferences))
{
    // The stored order can be left for the fetch to read in its database task only when both are
    // there: without a database no fetch runs, and without preferences there is no order to read.
    // In the other cases it is read here, or stays empty without preferences.
    if (sortInFetch && m_database && m_preferences) m_sortFromFetch = true;
    else if (m_preferences) sortDescriptors = m_preferences->getLibraryTrackListSortDescriptors();
}

void LocalTrackTableListModel::m_settleSort() const
{
    // Reads the postponed order at once for a caller that cannot wait for the fetch. Clearing the
    // flag makes this happen a single time and has m_takeFetchedSort() ignore the order a running
    // fetch brings. The constructor sets the flag only with preferences present, so they need no
    // check here.
    if (!m_sortFromFetch) return;
    m_sortFromFetch = false;
    sortDescriptors = m_preferences->getLibraryTrackListSortDescriptors();
}

void LocalTrackTableListModel::m_takeFetchedSort(std::vector<Data::TrackSortDescriptor> sort)
{
    // If the order was settled or chosen while the fetch ran, that one stands and the fetched one
    // is dropped.
    if (!m_sortFromFetch) return;
    m_sortFromFetch = false;
    sortDescriptors = std::move(sort);
}

LocalTrackTableListModel::~LocalTrackTableListModel()
{
    // Needed for a list released without close(), which otherwise has removed the listener and
    // emptied the id.
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

void LocalTrackTableListModel::prepare()
{
    // A second registration would handle each change twice and overwrite the first id, leaving
    // that listener impossible to remove.
    if (mode == ListModelMode::RemoteRequest || m_changeListener || !m_database) return;
    // Held weakly, since the callback lives in the database and would otherwise keep the list
    // alive.
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto self = weak.lock()) static_cast<LocalTrackTableListModel&>(*self).libraryChanged(changes);
    });
}

void LocalTrackTableListModel::close(bool saveState)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    // With the id empty the destructor removes nothing, and prepare() can register again.
    m_changeListener.reset();
    // Asked before the base class closes the list, and only for the window's own list.
    if (mode == ListModelMode::App && saveState) m_keepPositionOnLeaving(static_cast<int>(firstVisibleItem()));
    TracksListModel::close(saveState);
}

bool LocalTrackTableListModel::sortAscending() const
{
    m_settleSort();
    // The first descriptor decides the direction; an empty order counts as ascending.
    return sortDescriptors.empty() || sortDescriptors.front().ascending;
}

bool LocalTrackTableListModel::showsIndexLetters() const
{
    m_settleSort();
    if (sortDescriptors.empty()) return false;
    const int key = sortDescriptors.front().key;
    // Only the leading key counts: an order starting with 3 has letters, one starting with 12 has
    // none, whatever follows it.
    return (key >= 0 && key <= 9) || key == 14 || key == 32;
}

void LocalTrackTableListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    // Criteria outside 0 to 32 are left out and the rest keep their sequence. If none remains, the
    // order is empty.
    std::vector<Data::TrackSortDescriptor> sort;
    for (const auto& criterion : criteria)
        if (const auto key = sortKeyOfCriterion(criterion.criterion)) sort.push_back({*key, criterion.ascending});
    // A chosen order replaces the stored one, so the postponed read is called off; left pending,
    // it would overwrite this choice.
    m_sortFromFetch = false;
    sortDescriptors = std::move(sort);
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

bool LocalTrackTableListModel::setSortColumn(int column, bool ascending)
{
    const auto key = sortKeyOfColumn(column);
    if (!key) return false;
    // The clicked column goes in front of the present order, so a postponed one has to be read
    // before it is copied.
    m_settleSort();
    auto sort = sortDescriptors;
    const auto found = std::find_if(sort.begin(), sort.end(),
                                    [&](const Data::TrackSortDescriptor& descriptor) { return descriptor.key == *key; });
    // A key already in the order moves to the front and the others keep their sequence. With keys
    // 2, 5, 1 a click on column 5, whose key is 1, gives 1, 2, 5.
    if (found != sort.end()) {
        found->ascending = ascending;
        std::rotate(sort.begin(), found, found + 1);
    } else {
        // A new key pushes the others back: keys 2, 5 and a click on column 1, whose key is 6,
        // give 6, 2, 5.
        sort.insert(sort.begin(), Data::TrackSortDescriptor{*key, ascending});
    }
    std::vector<SortCriterion> criteria;
    // The page and its lists take criteria rather than keys, so key 1 is passed on as criterion 5.
    for (const auto& descriptor : sort) criteria.push_back({criterionOfSortKey(descriptor.key), descriptor.ascending});
    m_applyHeaderSort(criteria);
    return true;
}

void LocalTrackTableListModel::m_applyHeaderSort(const std::vector<SortCriterion>& criteria)
{
    // Null without a controller, without navigation, or when the presenter is of another kind. The
    // order then goes to this list alone.
    const auto shown = appController && appController->navigation
                           ? std::dynamic_pointer_cast<MainStackPresenter>(appController->navigation->presenter())
                           : nullptr;
    bool listed = false;
    if (shown && shown->page()) {
        std::vector<PageSortCriterion> pageSort;
        for (const auto& criterion : criteria)
            pageSort.push_back({static_cast<std::uint64_t>(criterion.criterion), criterion.ascending});
        // The page and its section lists all get the same order, so one header click sorts the
        // sections alike.
        shown->page()->setSort(pageSort, true);
        for (const auto& list : shown->sectionLists()) {
            listed = listed || list.get() == this;
            list->setSortCriteria(criteria);
        }
        shown->reloadFirstSortCriteria();
    }
    // A list met in the loop already has the order, and setting it again would reload the window's
    // list a second time. One that the page does not hold is sorted here.
    if (!listed) setSortCriteria(criteria);
}

std::optional<int> LocalTrackTableListModel::sortColumn() const
{
    m_settleSort();
    if (sortDescriptors.empty()) return std::nullopt;
    return columnOfSortKey(sortDescriptors.front().key);
}

std::string LocalTrackTableListModel::indexTextOfTrack(const Data::Track& track) const
{
    return track.listSortValue;
}

void LocalTrackTableListModel::computeIndexLetters()
{
    // The letters of a kept read are filed once: they depend on its rows and their sort alone,
    // and filing a whole library's texts is most of what a new view's first slice would cost.
    const auto kept = m_keptListing;
    // Kept letters fit only when the rows shown are the kept ones: the same order, the same number
    // and none left to load. An order changed since the fetch fails this, and the letters are then
    // computed without being filed.
    const bool asKept = kept && kept->light && kept->sort == sortDescriptors && rows.size() == kept->light->size() &&
                        totalCount == rows.size();
    if (asKept)
        if (auto letters = kept->letters.get()) {
            indexLetters = std::move(*letters);
            return;
        }
    TracksListModel::computeIndexLetters();
    // Lists that later reuse this kept read find the letters in it and skip the computing.
    if (asKept) kept->letters.set(indexLetters);
}

std::string_view LocalTrackTableListModel::indexTextOfRow(const Row& row, std::string&) const
{
    // The row answers from its own sort value, the counterpart of the track's value above, and the
    // buffer parameter is not needed.
    return row.listSortValue();
}

void LocalTrackTableListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    const TrackTableChange decided = trackTableChange(changes, rows);
    // At most one of the two runs: a change set that asks for both only reloads.
    if (decided.reload) reload(false);
    else if (decided.playlists) buildMoreMenu();
}

std::shared_ptr<std::vector<TracksListModel::Row>> LocalTrackTableListModel::lightRows(
    Data::LibraryDatabase* database, std::vector<Data::TrackListEntry> entries)
{
    // The entries themselves are the rows: one placeholder is made per fetch (its title
    // looked up once), and a row's own placeholder only when something reads its record.
    const auto light = std::make_shared<const LightTrackRows>(database, std::move(entries));
    return std::make_shared<std::vector<Row>>(TrackRow::lightRows(light));
}

void LocalTrackTableListModel::m_publish(std::shared_ptr<std::vector<Row>> light, std::size_t count, double seconds,
                                         std::shared_ptr<const KeptTrackListing> kept)
{
    // The move empties the vector passed in. Each read makes a new one, even from a kept read, so
    // the kept rows are not affected.
    rows = std::move(*light);
    // Replaced at each fetch, also by null, so that computeIndexLetters() never pairs new rows
    // with an earlier read's letters.
    m_keptListing = std::move(kept);
    // A fetch brings the whole list at once, so what was requested equals the total.
    totalCount = requestedCount = count;
    totalDuration = seconds;
    std::vector<std::string> lines{Util::infoLineTracks(static_cast<std::int64_t>(count))};
    if (seconds != 0.0) lines.push_back(Util::formatDuration(static_cast<std::int64_t>(seconds)));
    onBreadcrumbChanged(lines);
}

LocalTrackTableListModel::ListingRead LocalTrackTableListModel::m_keptOrRead(
    const std::shared_ptr<Data::LibraryDatabase>& database, bool remote, const KeptTrackListingKey& key,
    const std::function<bool(std::vector<Data::TrackListEntry>&)>& read, const KeptTrackListingChange& change)
{
    ListingRead answer;
    // Without a stamp nothing is reused and nothing is kept. That is the case for the window's
    // list, which follows the library by its listener, and whenever the file gives no stamp.
    const auto stamp = remote ? libraryFileStamp(*database) : std::nullopt;
    std::shared_ptr<const KeptTrackListing> reused;
    if (stamp) reused = keptTrackListings().find(database, key, *stamp);
    // Tried only when no kept read matches the present stamp: an older one may still be brought up
    // to date by applying what was written since, which change works out.
    if (stamp && !reused && change) reused = keptTrackListingBroughtUpToDate(database, key, *stamp, change);
    if (reused) {
        answer.ok = true;
        answer.rows = std::make_shared<std::vector<Row>>(TrackRow::lightRows(reused->light));
        answer.count = reused->count;
        answer.seconds = reused->seconds;
        answer.kept = std::move(reused);
        return answer;
    }
    std::vector<Data::TrackListEntry> entries;
    answer.ok = read(entries);
    // The time is summed, and the count taken, before the entries are moved into the light rows,
    // after which entries may no longer be read. Two tracks of 180.5 and 200.0 seconds give 380.5.
    for (const auto& entry : entries) answer.seconds += entry.totalTime;
    answer.count = entries.size();
    const auto light = std::make_shared<const LightTrackRows>(database.get(), std::move(entries));
    answer.rows = std::make_shared<std::vector<Row>>(TrackRow::lightRows(light));
    // A failed read is not kept, or later lists would take it for the full one. The stamp is taken
    // again, so keep() gets the file's state from before and after the read.
    if (answer.ok && stamp)
        if (const auto after = libraryFileStamp(*database)) {
            auto kept = std::make_shared<KeptTrackListing>();
            kept->sort = key.sort;
            kept->light = light;
            kept->count = answer.count;
            kept->seconds = answer.seconds;
            // The answer shares the very object that is kept, which is how letters filed by this
            // list reach the next one.
            answer.kept = kept;
            keptTrackListings().keep(database, key, *stamp, *after, std::move(kept), database->committedRowsMark());
        }
    return answer;
}

// ---- genre ----

LocalGenreTracksListModel::LocalGenreTracksListModel(AppController* appController, ListModelMode mode,
                                                     std::string genre, std::shared_ptr<Data::LibraryDatabase> database,
                                                     std::shared_ptr<Data::LibraryPreferences> preferences)
    : LocalTrackTableListModel(appController, mode, std::move(database), std::move(preferences),
                               mode == ListModelMode::RemoteRequest),
      genreName(std::move(genre))
{
}

void LocalGenreTracksListModel::fetchTracks(std::function<void(bool)> done)
{
    if (!m_database) return done(false);
    Data::Playlist playlist(m_database.get());
    playlist.title = "New Playlist";
    playlist.type = Data::PlaylistType::smart;
    playlist.predicateText = Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate(genreName));
    std::vector<Data::TrackSortDescriptor> sort = sortDescriptors;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The database is kept by the task: the model may go while it runs. The entries and the
    // light rows in one database task, answered on the main queue: two thread hand-offs per
    // fetch, none through the pool. The rule reads the tracks table alone, one row a track, so
    // the count and the length are those of the entries, without a second pass over the table.
    const auto database = m_database;
    database->runAsync([weak, done, playlist, sort, database, preferences = m_preferences, readSort = m_sortPending(),
                        remote = mode != ListModelMode::App, genre = genreName]() mutable {
        // With the list gone nobody waits for the rows, so the read is skipped and done is not
        // called.
        if (weak.expired()) return;
        // This must come before the key is built: the order is part of it, and a key with the old
        // one would name a different listing.
        if (readSort) sort = preferences->getLibraryTrackListSortDescriptors();
        auto read = std::make_shared<ListingRead>(
            m_keptOrRead(
                database, remote, {kContentKind, 0, genre, sort, false},
                [&](auto& entries) {
                    playlist.trackEntries(false, std::nullopt, Data::Playlist::SortDescriptors(sort), entries);
                    return true;
                },
                // The genre's rule over the tracks' own rows: the library's writes are taken in.
                [&](const KeptTrackListing& kept, const std::vector<std::pair<int, Data::DbChange>>& written,
                    Data::Playlist&) -> std::optional<Data::TrackEntriesChange> {
                    // The kept ids and sort values are handed over by index together with the
                    // writes since, so the genre is not listed anew here.
                    const LightTrackRows& light = *kept.light;
                    return playlist.trackEntriesChange(
                        false, std::nullopt, sort, light.size(), [&](std::size_t i) { return light.trackId(i); },
                        [&](std::size_t i) { return light.sortValue(i); }, written);
                }));
        Dispatch::runOnMain([weak, done, read, readSort, sort = std::move(sort)]() mutable {
            const auto self = std::static_pointer_cast<LocalGenreTracksListModel>(weak.lock());
            if (!self) return;
            // The order is taken over before the rows are published, because kept letters are used
            // only when sortDescriptors equals the order of the kept read.
            if (readSort) self->m_takeFetchedSort(std::move(sort));
            self->m_publish(read->rows, read->count, read->seconds, read->kept);
            done(true);
        });
    });
}

std::string LocalGenreTracksListModel::readColumnsPreference() const
{
    return m_preferences ? m_preferences->getValue(kGenreColumnsPreference) : std::string();
}

void LocalGenreTracksListModel::writeColumnsPreference(const std::string& layout)
{
    if (m_preferences) m_preferences->setValue(kGenreColumnsPreference, layout);
}

bool LocalGenreTracksListModel::saveFirstVisibleItem(int index)
{
    // Refused before the cast, which would make a huge row number of -1.
    if (!m_preferences || index < 0) return false;
    // Row 40 of "Jazz" is stored as {"genre":"Jazz","trackIndex":40}. The preference is not the
    // album grid's, so the two positions of a genre do not overwrite each other.
    m_preferences->setValue(kGenreFirstVisiblePreference,
                            genreFirstVisibleText(genreName, "trackIndex", static_cast<std::size_t>(index)));
    return true;
}

std::size_t LocalGenreTracksListModel::savedFirstVisibleTrack() const
{
    if (!m_preferences) return 0;
    // Only the genre saved last has a position; for the others this gives 0.
    return genreFirstVisibleIndex(m_preferences->getValue(kGenreFirstVisiblePreference), genreName, "trackIndex");
}

// ---- folder ----

LocalFolderTracksListModel::LocalFolderTracksListModel(AppController* appController, ListModelMode mode,
                                                       std::string device, std::string folder,
                                                       std::shared_ptr<Data::LibraryDatabase> database,
                                                       std::shared_ptr<Data::LibraryPreferences> preferences)
    : LocalTrackTableListModel(appController, mode, std::move(database), std::move(preferences),
                               mode == ListModelMode::RemoteRequest),
      deviceId(std::move(device)), folderPath(std::move(folder))
{
}

void LocalFolderTracksListModel::fetchTracks(std::function<void(bool)> done)
{
    if (!m_database) return done(false);
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The settings, the entries and the light rows in one database task, answered on the main
    // queue. The depth is read at each fetch: a changed one shows at the next reload.
    const auto database = m_database;
    database->runAsync([weak, done, device = deviceId, folder = folderPath, sort = sortDescriptors, database,
                        preferences = m_preferences, readSort = m_sortPending(),
                        remote = mode != ListModelMode::App]() mutable {
        if (weak.expired()) return;
        // The order is postponed only in a list that has preferences, so they are read here
        // without the check the next line needs.
        if (readSort) sort = preferences->getLibraryTrackListSortDescriptors();
        const bool deep = preferences && preferences->getFolderShowDeepFetchedContents();
        // The folder named by its device and path, each ended by a character neither holds.
        const std::string source = device + '\0' + folder + '\0' + (deep ? "deep" : "");
        // The depth is part of source, so switching it leads to another kept read instead of the
        // rows of the other setting. The separators likewise keep device "ab" with folder "c"
        // apart from device "a" with folder "bc".
        auto read = std::make_shared<ListingRead>(
            m_keptOrRead(
                database, remote, {kContentKind, 0, source, sort, false},
                [&](auto& entries) { return Data::Track::folderTrackEntries(device, folder, sort, deep, *database, entries); },
                // The folder's condition is on the tracks' own rows: the library's writes are taken in.
                [&](const KeptTrackListing& kept, const std::vector<std::pair<int, Data::DbChange>>& written,
                    Data::Playlist&) -> std::optional<Data::TrackEntriesChange> {
                    const LightTrackRows& light = *kept.light;
                    return Data::folderTrackEntriesChange(
                        *database, device, folder, sort, deep, light.size(),
                        [&](std::size_t i) { return light.trackId(i); }, [&](std::size_t i) { return light.sortValue(i); },
                        written);
                }));
        Dispatch::runOnMain([weak, done, read, readSort, sort = std::move(sort)]() mutable {
            const auto self = std::static_pointer_cast<LocalFolderTracksListModel>(weak.lock());
            if (!self) return;
            if (readSort) self->m_takeFetchedSort(std::move(sort));
            // After a failed read the order is already taken over, but the rows, totals and kept
            // read of the previous fetch stay.
            if (!read->ok) return done(false);
            self->m_publish(read->rows, read->count, read->seconds, read->kept);
            done(true);
        });
    });
}

std::string LocalFolderTracksListModel::readColumnsPreference() const
{
    return m_preferences ? m_preferences->getValue(kFolderColumnsPreference) : std::string();
}

void LocalFolderTracksListModel::writeColumnsPreference(const std::string& layout)
{
    if (m_preferences) m_preferences->setValue(kFolderColumnsPreference, layout);
}

}  // namespace Corvelane::Controller
