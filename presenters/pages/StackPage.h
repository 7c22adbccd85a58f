#pragma once
// A content page of the main stack (a playlist, a library view, an artist ...): its
// sections, its sort and filter state, and the operations the sort editor, the filters
// editor and the remote routes use. Pages are held by std::shared_ptr; every member runs on
// the main thread unless it says otherwise.

#include "foundation/records/NavItem.h"
#include "library/playlists/Playlist.h"
#include "library/playlists/PlaylistRef.h"
#include "library/predicates/FilterBrowserColumn.h"
#include "presenters/pages/PageSortCriterion.h"
#include "presenters/pages/StackSection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

// How a page can be sorted.
enum class PageSortKind : int { none = 0, always = 1, optional = 2, optionalBakeable = 3 };

// What the page's header shows.
enum class PageHeaderType : int { none = 0, artist = 1, album = 2, playlist = 3 };

class StackPage : public std::enable_shared_from_this<StackPage> {
public:
    StackPage();
    virtual ~StackPage();

    virtual Data::NavViewType viewType() const = 0;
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

    // 0 vignettes, 1 rows; sent to remote clients.
    int vignettesViewType = 0;
    bool viewChoiceOffered = false;
    bool zoomable = false;
    bool trackEditing = false;
    std::vector<PageSortCriterion> sortCriteria;
    bool sortOptionActive = false;
    bool sortGroupingActive = false;
    std::vector<Data::StackSection> sections;
    // Set by the page's presenter; called with true when the page's content changed.
    std::function<void(bool)> contentChanged;

protected:
    bool m_canRevertSort = false;
};

}  // namespace Corvelane::Controller
