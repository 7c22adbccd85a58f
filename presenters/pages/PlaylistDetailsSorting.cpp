// SPDX-License-Identifier: GPL-3.0-or-later
// A playlist page's filter columns and its sort order: what it offers, what it applies and what
// it keeps for the next visit.
#include "presenters/pages/PlaylistDetailsPage.h"

#include "controller/app/AppController.h"
#include "foundation/strings/LocalizedString.h"
#include "library/predicates/FilterBrowser.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/SortKeys.h"
#include "presenters/lists/AlbumSortCriteria.h"

#include <algorithm>
#include <utility>

namespace Corvelane::Controller {

namespace {

// Filter columns are worked out left to right from the stored playlist record: each column lists
// what the choices of the columns before it leave, and sheds choices no longer on offer. A
// column's criterion is an index into the table below, so the order of its entries is part of what
// is stored. The sort order is held as positions in sortKeys(), while preferences hold the keys
// themselves; m_descriptors() and m_criteria() translate between the two. resetSort() loads the
// stored order, and setSort() either stores the new one or notes whether it differs from the
// stored one.
constexpr const char* kPlaylistFilterCriteriaKeys[] = {
    "tracksListColSelMenu_Artist",     "tracksListColSelMenu_Grouping",    "tracksListColSelMenu_Album",
    "tracksListColSelMenu_AlbumArtist", "tracksListColSelMenu_Composer",    "tracksListColSelMenu_Genre",
    "tracksListColSelMenu_Conductor",  "tracksListColSelMenu_Ensemble",    "tracksListColSelMenu_Soloist",
    "tracksListColSelMenu_Year",       "tracksListColSelMenu_Period",      "tracksListColSelMenu_Style",
    "tracksListColSelMenu_Instrument", "tracksListColSelMenu_Rating",      "tracksListColSelMenu_AlbumRating",
    "tracksListColSelMenu_FileType",   "tracksListColSelMenu_SampleRate",  "tracksListColSelMenu_BitDepth",
    "tracksListColSelMenu_AudioChannels", "tracksListColSelMenu_HiRes"};

// Whether the column names a criterion the library can list.
bool playlistFilterKnown(const std::optional<std::int64_t>& criteria)
{
    // The table has 20 entries, so 0 to 19 pass, while -1, 20 and an empty optional do not.
    // Callers rely on this check before they dereference the criterion and narrow it to 32 bits.
    return criteria && *criteria >= 0 && *criteria < static_cast<std::int64_t>(std::size(kPlaylistFilterCriteriaKeys));
}

bool playlistFilterMatches(const std::optional<std::string>& entry, const Data::FilterValue& value)
{
    // An empty entry matches only a value that is empty too. Comparing presence first means both
    // optionals are dereferenced only when both hold text.
    return entry.has_value() == value.value.has_value() && (!entry || *entry == *value.value);
}

// Fills one column from the library under the rules of the columns to its left, drops the
// choices it no longer offers, and adds its own rule for the columns to its right.
void playlistFilterFill(const Data::Playlist& record, Data::FilterBrowserColumn& column,
                        std::vector<Data::Predicate>& leftRules)
{
    // Stays empty for a column with no rules to its left, which is then listed without
    // restriction. Otherwise the rules are joined by "and", so a value must pass the choices of
    // all columns before it.
    std::optional<Data::Predicate> filter;
    if (!leftRules.empty()) filter = Data::Predicate(Data::CompoundType::andPredicate, leftRules);
    // The criterion must already have passed playlistFilterKnown(): it is dereferenced here
    // without a test.
    const auto criteria = static_cast<std::int32_t>(*column.criteria);
    column.values.clear();
    Data::FilterBrowser::columnValues(record, criteria, filter, column.values);
    std::vector<std::optional<std::string>> kept;
    column.selectedValues.clear();
    // Walking the old selection, not the values, keeps the order in which the choices were held
    // and makes kept and selectedValues run in step. With choices A and B and only B on offer,
    // both end up holding just B.
    for (const auto& entry : column.selection) {
        const auto match = std::find_if(column.values.begin(), column.values.end(),
                                        [&](const Data::FilterValue& value) { return playlistFilterMatches(entry, value); });
        if (match == column.values.end()) continue;
        kept.push_back(entry);
        column.selectedValues.push_back(*match);
    }
    column.selection = std::move(kept);
    column.valuesTitle.clear();
    // With no choice left, the entry for everything is shown as selected and gives the title, but
    // column.selection stays empty. That difference matters: the selection, not selectedValues,
    // decides below whether the column restricts its right-hand neighbours.
    if (column.selectedValues.empty()) {
        const auto all = std::find_if(column.values.begin(), column.values.end(),
                                      [](const Data::FilterValue& value) { return value.isAll; });
        if (all != column.values.end()) {
            column.selectedValues.push_back(*all);
            column.valuesTitle = all->name;
        }
    } else {
        for (const auto& value : column.selectedValues) {
            // The separator goes in only once the title has text, so Jazz and Rock give "Jazz,
            // Rock" with nothing in front.
            if (!column.valuesTitle.empty()) column.valuesTitle += ", ";
            column.valuesTitle += value.name;
        }
    }
    // A column without choices adds no rule, so the next one is listed under the same rules as
    // this one.
    if (!column.selection.empty())
        leftRules.push_back(Data::FilterBrowser::buildColumnPredicates(criteria, column.selection));
}
}  // namespace

// Each entry carries its table position as id before sorting, so the order shown follows the
// localized names while the id still selects the right criterion. Streaming and iTunes playlists
// offer no criteria.
std::vector<Data::FilterCriteriaName> PlaylistDetailsPage::filterCriteriaNames() const
{
    if (playlist.isStreaming || playlist.isItunes) return {};
    auto* database = m_database();
    std::vector<std::pair<std::string, Data::FilterCriteriaName>> keyed;
    for (std::size_t id = 0; id < std::size(kPlaylistFilterCriteriaKeys); ++id) {
        Data::FilterCriteriaName entry{static_cast<std::int64_t>(id),
                                       Util::localizedString(kPlaylistFilterCriteriaKeys[id])};
        // The sort key is computed once per name and kept beside it, so the comparisons need no
        // further calls. An empty name gets an empty key and sorts to the front.
        std::string key = entry.name.empty() ? std::string() : Data::librarySortKey(database, entry.name);
        keyed.emplace_back(std::move(key), std::move(entry));
    }
    // Byte order of the collation keys; a key that is a prefix of another goes first.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Data::FilterCriteriaName> names;
    for (auto& [key, entry] : keyed) names.push_back(std::move(entry));
    return names;
}

// Rebuilds the columns from a freshly loaded record and writes nothing back: a choice that is no
// longer offered disappears from the returned copy only. A missing database, a failed load or an
// exception gives an empty list, the same answer as for a playlist that has no filters.
std::vector<Data::FilterBrowserColumn> PlaylistDetailsPage::filterValues() const
{
    if (playlist.isStreaming || playlist.isItunes) return {};
    auto* database = m_database();
    if (!database) return {};
    std::vector<Data::FilterBrowserColumn> columns;
    try {
        Data::Playlist record(database);
        if (!record.reload(playlist.localId)) return {};
        // Shared by all turns of the loop: each fill reads the rules gathered so far and may add
        // its own, so the columns must be visited in stored order.
        std::vector<Data::Predicate> leftRules;
        for (const auto& criterion : record.filterBrowser) {
            // Skipped columns leave no gap. Stored criteria 0, none and 5 come back as two
            // columns, so positions in the result can differ from those in the record.
            if (!playlistFilterKnown(criterion.criteria)) continue;
            Data::FilterBrowserColumn column;
            column.criteria = *criterion.criteria;
            column.selection = criterion.selection;
            playlistFilterFill(record, column, leftRules);
            columns.push_back(std::move(column));
        }
    } catch (const std::exception&) {
        return {};
    }
    return columns;
}

// Columns before columnIndex are taken as given; the one at columnIndex and those after it are
// filled again. With three columns and index 1, the first is kept and the other two are
// recomputed. With reload set, the result is stored and the toolbar and filter listeners are told;
// without it, the header figures are counted from the columns the record already holds.
void PlaylistDetailsPage::applyFilterValues(std::vector<Data::FilterBrowserColumn> columns, std::size_t columnIndex,
                                            bool reload)
{
    if (playlist.isStreaming || playlist.isItunes) return;
    auto* database = m_database();
    if (!database) return;
    try {
        Data::Playlist record(database);
        if (!record.reload(playlist.localId)) return;
        // The working copy is recomputed first, so that what is stored, what the header
        // counts and what the editor reads next are one and the same set of columns.
        std::vector<Data::FilterBrowserColumn> working;
        std::vector<Data::Predicate> leftRules;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            auto& column = columns[i];
            if (i < columnIndex) {
                // The rule has to be built before the column is moved into working, because the
                // move may empty its selection. An unknown criterion adds no rule here, yet the
                // column keeps its place.
                if (playlistFilterKnown(column.criteria) && !column.selection.empty())
                    leftRules.push_back(Data::FilterBrowser::buildColumnPredicates(
                        static_cast<std::int32_t>(*column.criteria), column.selection));
                working.push_back(std::move(column));
                continue;
            }
            // From columnIndex on, a column without a known criterion is dropped, since filling it
            // would dereference its criterion.
            if (!playlistFilterKnown(column.criteria)) continue;
            playlistFilterFill(record, column, leftRules);
            working.push_back(std::move(column));
        }
        if (reload) {
            record.filterBrowser.clear();
            for (const auto& column : working) {
                std::optional<std::int32_t> criteria;
                // A kept column with an unknown criterion is stored with none, not with an
                // out-of-range number.
                if (playlistFilterKnown(column.criteria)) criteria = static_cast<std::int32_t>(*column.criteria);
                record.filterBrowser.emplace_back(criteria, column.selection, column.valuesTitle);
            }
            // A record with a service is not saved, but the work goes on with its columns in
            // memory. A failed save ends here, before the header figures or the filter count
            // change.
            if (!record.service && !record.save()) return;
        }
        const auto filter = Data::FilterBrowser::combinedCriteria(record.filterBrowser);
        const auto [count, seconds] = record.tracksCountAndDuration(true, filter);
        std::optional<std::int64_t> albums;
        // Only view type 2 counts albums; otherwise the optional stays empty and the info line
        // receives no album count.
        if (shownViewType == 2) albums = record.albumsCount(filter);
        headerSubline = playlistInfoLine(albums, count, seconds);
        ++m_figuresAsked;
        headerSublinePending = false;
        // The qualifier is needed: inside this class the plain name finds the member being
        // assigned, not the free function.
        if (reload) activeFilterCount = Controller::activeFilterCount(record);
    } catch (const std::exception&) {
        return;
    }
    // Told last, once the subline and filter count are in place, so that a listener reading the
    // page finds the new values. The early returns above all skip it.
    m_headerChanged();
    if (reload) {
        m_postToolbarRefresh();
        if (onFiltersChanged) onFiltersChanged();
    }
}

// The position in the returned list is what criteriaIndex means, so an index is valid only for the
// playlist and view it was made for. Key 5 sits at position 2 for streaming, 1 in view type 2 and
// 3 in the long track list. The tests run from the most specific case down: streaming wins over
// the playlist type, and that over the view.
std::vector<std::int32_t> PlaylistDetailsPage::sortKeys() const
{
    if (playlist.isStreaming) {
        if (playlist.service == Streaming::Service::TIDAL) return {0, 2, 5, 4, 1, 11, 12, 15, 17, 22, 23, 25};
        return {0, 2, 5, 4, 1, 11, 12, 15, 22, 23, 25};
    }
    if (shownType == Data::PlaylistType::localRecentlyAdded) return {17};
    if (shownViewType == 2) return {2, 5, 4, 3, 7, 8, 9, 16, 17, 25, 31, 18};
    return {0, 6, 2, 5, 4, 1, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 26, 27, 28, 29, 30,
            20, 21, 32, 31};
}

// Turns positions into stored keys and leaves out positions past the list. Position 8 means key 17
// on TIDAL but 22 on another service; position 11 is key 25 on TIDAL and is dropped elsewhere,
// where the list ends at 10.
std::vector<Data::TrackSortDescriptor> PlaylistDetailsPage::m_descriptors(
    const std::vector<PageSortCriterion>& criteria) const
{
    const auto keys = sortKeys();
    std::vector<Data::TrackSortDescriptor> descriptors;
    for (const auto& criterion : criteria)
        if (criterion.criteriaIndex < keys.size())
            descriptors.push_back({keys[criterion.criteriaIndex], criterion.ascending});
    return descriptors;
}

// The reverse of m_descriptors(), keeping direction and order of precedence. Stored keys 17 and 2
// on a streaming service other than TIDAL give the single position 1, for key 2.
std::vector<PageSortCriterion> PlaylistDetailsPage::m_criteria(
    const std::vector<Data::TrackSortDescriptor>& descriptors) const
{
    // A stored key the page does not offer (another service's list, an older version) has
    // no index here: it is left out rather than shown as a position past the list.
    const auto keys = sortKeys();
    std::vector<PageSortCriterion> criteria;
    for (const auto& descriptor : descriptors) {
        const auto found = std::find(keys.begin(), keys.end(), descriptor.key);
        if (found != keys.end())
            criteria.push_back({static_cast<std::uint64_t>(found - keys.begin()), descriptor.ascending});
    }
    return criteria;
}

// The numbers matter beyond display: for playlists that are not streaming, setSort() and
// setSortOptionActive() heed the sort option only in modes 2 and 3. A normal playlist therefore
// has the option in view type 1 alone, and an iTunes playlist has it in each view.
PageSortKind PlaylistDetailsPage::sortKind() const
{
    using Data::PlaylistType;
    const auto mode = [](int value) { return static_cast<PageSortKind>(value); };
    switch (shownType) {
    case PlaylistType::normal: return mode(shownViewType == 1 ? 3 : 1);
    case PlaylistType::smart:
    case PlaylistType::folder:
    case PlaylistType::iTunesFolder:
    case PlaylistType::localLibrary:
    case PlaylistType::localHires:
    case PlaylistType::localMqa:
    case PlaylistType::localDsd:
    case PlaylistType::localRecentlyAdded:
    case PlaylistType::localCdQuality: return mode(1);
    case PlaylistType::streamingNormal: return mode(shownViewType == 2 ? 1 : 2);
    case PlaylistType::iTunesNormal: return mode(2);
    default: return mode(shownViewType == 2 ? 1 : 0);
    }
}

// Tests in the same order as resetSort(), so the title goes with the group of preferences the
// order is loaded from.
std::string PlaylistDetailsPage::sortTitle() const
{
    if (playlist.isStreaming) return Util::localizedString("SettingsSortStreamingPlaylists");
    if (shownType == Data::PlaylistType::localRecentlyAdded)
        return Util::localizedString("SettingsSortLocalRecentlyAddedTitle");
    return Util::localizedString(shownViewType == 2 ? "SettingsSortLocalAlbumsTitle" : "SettingsSortLocalTracksTitle");
}

std::string PlaylistDetailsPage::sortOptionTitle() const
{
    return Util::localizedString(playlist.isStreaming ? "SettingsSortStreamingPlaylists" : "SettingsSortManualPlaylists");
}

// Decides whether sortGroupingActive takes part at all: where this is false, the value is neither
// loaded, compared nor stored.
bool PlaylistDetailsPage::canSortGrouping() const
{
    return shownViewType == 2 && shownType == Data::PlaylistType::localLibrary;
}

// Names come in the order of sortKeys(), so the position of a picked name can serve directly as a
// criteriaIndex.
std::vector<std::string> PlaylistDetailsPage::availableSortCriteria() const
{
    std::vector<std::string> names;
    for (const auto key : sortKeys()) names.push_back(Data::TrackSortDescriptor::keyDisplayName(key));
    return names;
}

void PlaylistDetailsPage::resetSort()
{
    using Data::PlaylistType;
    // Cleared before anything can return, so a page without preferences ends up unsorted with
    // nothing to revert, not with the order of the playlist shown before.
    sortCriteria.clear();
    m_canRevertSort = false;
    const auto* preferences = m_preferences();
    if (!preferences) return;
    try {
        if (playlist.isStreaming) {
            sortCriteria = m_criteria(preferences->getStreamingTrackListSortDescriptors());
        } else if (shownType == PlaylistType::localRecentlyAdded) {
            // Position 0 is the only one here, as sortKeys() offers just key 17 for this type;
            // only the direction is a preference.
            sortCriteria = {{0, preferences->getLocalRecentlyAddedPlaylistSortAscending()}};
        } else if (shownViewType == 2) {
            sortCriteria = m_criteria(preferences->getLibraryAlbumCollectionSortDescriptors());
            if (canSortGrouping()) sortGroupingActive = preferences->getLibraryAlbumCollectionIsGrouping();
        } else {
            sortCriteria = m_criteria(preferences->getLibraryTrackListSortDescriptors());
        }
        // A second choice, apart from the one above: that one picks the order, this one the
        // option. Types in neither branch keep the sortOptionActive they had.
        if (shownType == PlaylistType::normal || shownType == PlaylistType::iTunesFolder ||
            shownType == PlaylistType::iTunesNormal)
            sortOptionActive = preferences->getLibraryTrackListSortManualPlaylists();
        else if (shownType == PlaylistType::streamingNormal)
            sortOptionActive = preferences->getStreamingTrackListSort();
    } catch (const std::exception&) {
        // Unreadable preferences leave the page unsorted.
    }
}

void PlaylistDetailsPage::setSort(const std::vector<PageSortCriterion>& criteria, bool saveForAll)
{
    using Data::PlaylistType;
    // Set before the preferences are looked up, so the page takes the new order even when there is
    // nowhere to store it.
    sortCriteria = criteria;
    const auto* preferences = m_preferences();
    if (!preferences) return;
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    const auto descriptors = m_descriptors(criteria);
    if (playlist.isStreaming) {
        if (saveForAll) {
            preferences->setStreamingTrackListSortDescriptors(descriptors);
            preferences->setValue("StreamingTrackListSort", flag(sortOptionActive));
            m_canRevertSort = false;
        } else {
            // Worked out afresh on each call, so going back to the stored order and option takes
            // the revert offer away again. Keys are compared, not positions, because preferences
            // hold keys.
            m_canRevertSort = descriptors != preferences->getStreamingTrackListSortDescriptors() ||
                              sortOptionActive != preferences->getStreamingTrackListSort();
        }
        return;
    }
    m_canRevertSort = false;
    if (shownType == PlaylistType::localRecentlyAdded) {
        // No comparison in this case: an unsaved call counts as a change even if the direction
        // equals the stored one. When saving, an empty list writes nothing, as front() needs at
        // least one element.
        if (!saveForAll)
            m_canRevertSort = true;
        else if (!criteria.empty())
            preferences->setValue("LocalRecentlyAddedPlaylistSortAscending", flag(criteria.front().ascending));
        return;
    }
    if (shownViewType == 2) {
        if (saveForAll) {
            preferences->setLibraryAlbumCollectionSortDescriptors(descriptors);
            if (canSortGrouping() && sortGroupingActive != preferences->getLibraryAlbumCollectionIsGrouping())
                preferences->setLibraryAlbumCollectionIsGrouping(sortGroupingActive);
        } else {
            m_canRevertSort = descriptors != preferences->getLibraryAlbumCollectionSortDescriptors() ||
                              (canSortGrouping() && sortGroupingActive != preferences->getLibraryAlbumCollectionIsGrouping());
        }
    } else if (saveForAll) {
        preferences->setLibraryTrackListSortDescriptors(descriptors);
    } else {
        m_canRevertSort = descriptors != preferences->getLibraryTrackListSortDescriptors();
    }
    // Runs after the order was handled and only ever raises the flag, so a difference found above
    // is not lost when the option matches.
    const auto mode = static_cast<int>(sortKind());
    if (mode == 2 || mode == 3) {
        if (saveForAll)
            preferences->setValue("LibraryTrackListSortManualPlaylists", flag(sortOptionActive));
        else if (sortOptionActive != preferences->getLibraryTrackListSortManualPlaylists())
            m_canRevertSort = true;
    }
}

// A value that differs from the stored one settles the matter and raises the flag. On a streaming
// page an equal value leaves the flag as it is until setSort() next works it out.
void PlaylistDetailsPage::setSortOptionActive(bool on)
{
    sortOptionActive = on;
    const auto* preferences = m_preferences();
    if (!preferences) return;
    if (playlist.isStreaming) {
        if (on != preferences->getStreamingTrackListSort()) m_canRevertSort = true;
        return;
    }
    const auto mode = static_cast<int>(sortKind());
    if (mode != 2 && mode != 3) return;
    if (on != preferences->getLibraryTrackListSortManualPlaylists()) {
        m_canRevertSort = true;
        return;
    }
    // The option matches again, but the order may still differ, so setSort() decides. If both were
    // changed and only the option is put back, the revert offer remains. Passing the member itself
    // is harmless, since assigning a vector to itself leaves it unchanged.
    setSort(sortCriteria, false);
}

// Follows setSortOptionActive(): a difference raises the flag, a match has setSort() compare the
// rest. The value is taken over even where grouping does not apply, but then has no effect on the
// flag.
void PlaylistDetailsPage::setSortGroupingActive(bool on)
{
    sortGroupingActive = on;
    if (!canSortGrouping()) return;
    const auto* preferences = m_preferences();
    if (!preferences) return;
    if (on != preferences->getLibraryAlbumCollectionIsGrouping())
        m_canRevertSort = true;
    else
        setSort(sortCriteria, false);
}

}  // namespace Corvelane::Controller
