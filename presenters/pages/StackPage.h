// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A content page of the main stack (a playlist, a library view, an artist ...): its
// sections, its sort and filter state, and the operations the sort editor, the filters
// editor and the remote routes use. Pages are held by std::shared_ptr; every member runs on
// the main thread unless it says otherwise.

#include "foundation/records/NavItem.h"
#include "foundation/records/ObjectSource.h"
#include "foundation/records/StreamingService.h"
#include "library/artists/Artist.h"
#include "library/playlists/Playlist.h"
#include "library/playlists/PlaylistRef.h"
#include "library/predicates/FilterBrowserColumn.h"
#include "presenters/pages/PageSortCriterion.h"
#include "presenters/pages/SmallViewRules.h"
#include "presenters/pages/StackSection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Controller {

class AppController;

// Where a page sorted by one criterion keeps it: the decimal index and the direction ("1"
// ascending, "0" descending), and how many criteria the page offers.
struct StoredSortKeys {
    const char* criterion;
    const char* ascending;
    std::size_t offered;
};

// One element of a page's breadcrumb: a link `stepsBack` steps back through the navigation
// history, or plain text.
struct BreadcrumbEntry {
    bool isLink = false;
    std::int64_t stepsBack = 0;
    std::string title;

    bool operator==(const BreadcrumbEntry&) const = default;
};

// The breadcrumb of `current`, root first and the page itself last, given the history before
// it (oldest first) and the position (how many history items come before the current one; a
// position past the end of the history counts as its end). Only drill-down ancestors of
// strictly falling rank (album 40, artist 30, playlist 20, the search lists 14 to 10, all
// else 0) become links. Any thread.
std::vector<BreadcrumbEntry> buildBreadcrumb(const std::vector<Data::NavItem>& history, std::uint64_t position,
                                             const Data::NavItem& current);

// The cell size a stored "AlbumCollectionViewCellSize" text gives: the number the whole text
// spells, else 150. Read without the C locale. Any thread.
double cellSizeFromText(const std::string& text);

// How a page can be sorted.
enum class PageSortKind : int { none = 0, always = 1, optional = 2, optionalBakeable = 3 };

// What the page's header shows.
enum class PageHeaderType : int { none = 0, artist = 1, album = 2, playlist = 3 };

class StackPage : public std::enable_shared_from_this<StackPage> {
public:
    StackPage();
    virtual ~StackPage();

    virtual Data::NavViewType viewType() const = 0;
    // The zoom value behind the header slider: the stored album grid cell size.
    virtual double cellSize() const;
    virtual void setCellSize(double size);
    // 0 vignettes, 1 rows.
    virtual void setVignettesViewType(int index);
    // The page's playlist; none for pages that do not show one.
    virtual std::optional<PlaylistRef> playlistRef() const;
    virtual Data::PlaylistType playlistType() const;

    // Filter columns, computed anew on each call; none in the base.
    virtual std::vector<Data::FilterBrowserColumn> filterValues() const;
    virtual std::vector<Data::FilterCriteriaName> filterCriteriaNames() const;
    // Makes the columns the page's filter state and, with `reload`, reloads its content.
    virtual void applyFilterValues(std::vector<Data::FilterBrowserColumn> columns, std::size_t columnIndex,
                                   bool reload);

    virtual PageSortKind sortKind() const;
    // The title of the page's sort category (the localised "SortNoSettingPossible" here).
    virtual std::string sortTitle() const;
    virtual std::string sortOptionTitle() const;
    virtual void setSortOptionActive(bool on);
    virtual bool canSortGrouping() const;
    virtual void setSortGroupingActive(bool on);
    // Display names of the criteria offered, in index order.
    virtual std::vector<std::string> availableSortCriteria() const;
    virtual bool isSingleCriterionOnly() const;
    // Makes `criteria` the page's sort; with `saveForAll` also the stored sort of its kind.
    virtual void setSort(const std::vector<PageSortCriterion>& criteria, bool saveForAll);
    bool canRevertSort() const { return m_canRevertSort; }
    // Puts the stored sort back.
    virtual void resetSort();

    virtual PageHeaderType headerType() const = 0;
    virtual void buildSections(std::function<void()> completion) = 0;
    // Makes the page's item a favourite (true) or not; `done` learns whether it changed. The
    // base changes nothing and answers false at once. Main thread.
    virtual void setFavorite(bool favorite, std::function<void(bool)> done);
    // Rates the page's subject (0 to 100, none clears it); false when the page keeps no rating.
    // The base keeps none. Main thread.
    virtual bool setRating(std::optional<std::int32_t>) { return false; }
    // The header's play-in-streaming button (shown while `streamingButtonTitle` is set). The
    // base does nothing. Main thread.
    virtual void playStreaming() {}
    // Shown once the page has loaded: the metadata panel turns to the page's item. The base
    // shows no selection. Main thread.
    virtual void showInMetadataPanel();

    // The application controller the page reads (not owned; null in headless tests) and who
    // shows it: 0 the window, 1 a remote client, 2 a remote client that reloads views.
    AppController* appController = nullptr;
    int consumer = 0;

    // 0 vignettes, 1 rows; sent to remote clients.
    int vignettesViewType = 0;
    // The header's vignettes and list buttons are enabled.
    bool viewChoiceOffered = false;
    bool zoomable = false;
    double zoomMaximum = 600.0;
    double zoomMinimum = 60.0;
    bool filterable = false;
    int activeFilterCount = 0;
    // Called by the page when its filter rows changed.
    std::function<void()> onFiltersChanged;
    // The header's metadata-editor button is enabled.
    bool trackEditing = false;
    std::vector<BreadcrumbEntry> breadcrumb;
    std::string breadcrumbActionTitle;
    std::string breadcrumbAction2Title;
    Data::ObjectSource headerObjectSource = Data::ObjectSource::library;
    std::optional<Streaming::Service> headerService;
    std::string headerTitle;
    std::string headerSubline;
    // The subline's figures are still being read: the header keeps the line's place, showing
    // no figure of its own meanwhile.
    bool headerSublinePending = false;
    // A library page's figures come after its build, so that the window shows its rows first;
    // off, the build reads them (a remote client's answer carries them at once).
    bool headerFiguresLater = true;
    std::string headerImageUrl;
    // Raised when the picture behind the same `headerImageUrl` changed (a cover saved over the
    // album's old one keeps its image row): the header reads it again.
    std::uint64_t headerImageRevision = 0;
    bool headerImageAspectFill = true;
    std::string headerDetailText;
    bool canFavorite = false;
    bool isFavorite = false;
    bool canShuffle = true;
    // The similar artists of an artist page, the composer of an album page and the artists of
    // an album or playlist page, as the header links them.
    std::vector<Data::Artist> similarArtists;
    std::optional<Data::Artist> composer;
    std::vector<Data::Artist> albumArtists;
    std::string albumLabel;
    std::optional<std::int64_t> releaseDate;
    std::optional<std::int32_t> rating;
    std::string techInfos;
    bool isHiRes = false;
    bool isMqa = false;
    std::string bookletPath;
    // An album page's credits, roles in the interface language; none: the page shows no credits.
    std::vector<Streaming::Credit> credits;
    std::string streamingButtonTitle;
    bool playlistFromItunes = false;
    // The section whose list the header's play-all and shuffle buttons play; ignored when it
    // is not below the number of sections.
    std::optional<std::uint64_t> playAllItem;
    std::vector<PageSortCriterion> sortCriteria;
    bool sortOptionActive = false;
    bool sortGroupingActive = false;
    std::vector<Data::StackSection> sections;
    // Set by the page's presenter; called with true when the page's content changed.
    std::function<void(bool)> contentChanged;
    // The navigation item the page was built for.
    Data::NavItem shownItem;

protected:
    // The page's object was renamed (its header shows `title`): the page's own breadcrumb
    // entry and the navigation history's entries of the page take the name. Main thread.
    void m_followRename(const std::string& title);
    // The page's object is gone: the window leaves the page when it shows it. Main thread.
    void m_leaveRemoved();
    // For pages sorted by one criterion kept in two preferences: the stored sort (an index not
    // offered reads as the first criterion, a direction that is no number as ascending), and
    // setSort's rule (store with `save`, else compare; an index not offered is ignored).
    void m_resetStoredSort(const Data::LibraryPreferences& preferences, const StoredSortKeys& keys);
    void m_setStoredSort(const std::vector<PageSortCriterion>& criteria, bool save,
                         const Data::LibraryPreferences& preferences, const StoredSortKeys& keys);

    bool m_canRevertSort = false;
};

}  // namespace Corvelane::Controller
