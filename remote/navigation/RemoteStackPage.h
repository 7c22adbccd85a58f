// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the remote server reads of a content page and of the list models behind its views.
// The pages and list models of the application implement (or are adapted to) these two
// interfaces; the server never sees more of them. Every member runs on the main thread:
// pages and models belong to it, so the remote builds its replies there.

#include "foundation/records/ObjectSource.h"
#include "foundation/records/StreamingService.h"
#include "library/artists/Artist.h"
#include "library/playlists/Playlist.h"
#include "remote/views/FilterEdits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

// One view of a page as the remote names it.
struct RemoteViewSection {
    std::string title;
    int viewType = 0;  // content kind, 0 to 54
    std::int64_t integerId = -1;
    std::optional<Streaming::Service> service;
    std::string stringId;
    std::int64_t otherIntegerId = -1;
    std::optional<std::int64_t> streamingArtistId;
    std::string otherStringId;
    bool option = false;
    bool allowCollapsedDisplay = true;
};

// The same view: everything but the title and allowCollapsedDisplay agrees.
bool sameView(const RemoteViewSection& a, const RemoteViewSection& b);

// The head of a page: kind, texts, picture and flags.
struct RemotePageHeader {
    int headerKind = 0;  // 0 none, 1 artist, 2 album, 3 playlist
    Data::PlaylistType playlistType = Data::PlaylistType::normal;  // playlist pages only
    int sortKind = 0;  // 0 none, 1 always, 2 optional, 3 optionalBakeable
    Data::ObjectSource objectSource = Data::ObjectSource::library;
    int itemsViewType = 0;  // 0 vignettes, 1 rows
    std::string title;
    std::string secondaryInfoLine;
    std::string image;
    std::string text;
    std::string label;
    std::string techSpecs;
    std::string bookletLocation;
    bool imageShallAspectFill = false;
    bool hires = false;
    bool mqa = false;
    bool playlistFromItunes = false;
    bool canFilter = false;
    std::uint32_t activeFilters = 0;
    std::optional<bool> favorite;
    std::optional<std::int64_t> releaseDate;
    std::optional<std::int32_t> rating;
    std::optional<std::uint64_t> playAllItem;
    std::vector<Data::Artist> similarArtists;
    std::vector<Data::Artist> albumArtists;
};

struct RemoteSortCriterion {
    std::uint64_t criterionIndex = 0;
    bool ascending = true;
};

// The sort editor's state of a page.
struct RemoteSortOptions {
    int sortKind = 0;
    std::string categoryTitle;
    std::string optionalString;
    bool optionActive = false;
    bool canSortGrouping = false;
    bool groupingActive = false;
    std::vector<std::string> availableCriteria;
    bool singleCriterionOnly = false;
    bool canRevert = false;
    std::vector<RemoteSortCriterion> criteria;
};

class RemoteStackPage {
public:
    virtual ~RemoteStackPage() = default;
    virtual RemotePageHeader header() const = 0;
    virtual RemoteSortOptions sortOptions() const = 0;
    // The views of the page, in order; filled by build().
    virtual std::vector<RemoteViewSection> sections() const = 0;
    // Shows the items as vignettes (0) or rows (1).
    virtual void setItemsViewType(int type) = 0;
    // The sort editor's changes; `forAllViews` also saves the criteria for every view of
    // the same kind.
    virtual void setSortOptionActive(bool active) = 0;
    virtual void setSortGroupingActive(bool active) = 0;
    virtual void setSortCriteria(const std::vector<RemoteSortCriterion>& criteria, bool forAllViews) = 0;
    virtual void revertSortCriteria() = 0;
    // Fills the sections, at once or after fetching, then calls `ready` once.
    virtual void build(std::function<void()> ready) = 0;
    // Called by the page with true when its content has finished loading, and with false
    // when it loads again.
    virtual void setCompletionCallback(std::function<void(bool complete)> callback) = 0;
    // The filters editor of the page as one JSON object: its smart-playlist rules and its
    // filter columns. A page with neither offers both halves empty.
    virtual std::string filtersEditorJson() const { return "{\"hasRules\":false,\"hasFilters\":false}"; }
    // Carries out an edit of the filters editor. A page with neither rules nor filter columns
    // offers no criteria and refuses every change.
    virtual FilterEditOutcome editFilters(const FilterEdit& edit)
    {
        return {edit.kind == FilterEdit::Kind::filterCriteria ? "[]" : "", false};
    }
};

class RemoteListModel {
public:
    using PageCompletion = std::function<void(const std::string& page)>;
    virtual ~RemoteListModel() = default;
    virtual int contentKind() const = 0;
    // Starts the model: it follows library changes from now on.
    virtual void prepare() = 0;
    // The items [offset, offset + limit) as one page document; `completion` is called once,
    // with an empty text when there is nothing to give. `reload` drops cached items first.
    virtual void writePageJson(std::uint64_t offset, std::uint64_t limit, PageCompletion completion, bool reload) = 0;
    // True when the model keeps `index` as its first visible item.
    virtual bool saveFirstVisibleItem(std::uint64_t index) = 0;
    virtual void setRemoteViewId(std::int64_t id) = 0;
    // Replaces the play queue with the view's items and plays from `item` (the first when
    // none); success.
    virtual bool playFrom(std::optional<std::uint64_t> item) = 0;
    // Queues the items after the playing track, or at the end (an empty list: what the
    // view takes for its default); success.
    virtual bool playNext(const std::vector<std::uint64_t>& items) = 0;
    virtual bool addToPlayQueue(const std::vector<std::uint64_t>& items) = 0;
    // The client no longer shows the view.
    virtual void close(bool destroying) = 0;
    // The items changed: the next page asked for is built afresh.
    virtual void markStale() = 0;
    // The page's sort, applied to the items; baking makes the sorted order the stored one
    // (an undoable step).
    virtual void setSortOptionActive(bool active) = 0;
    virtual void setSortGroupingActive(bool active) = 0;
    virtual void setSortCriteria(const std::vector<RemoteSortCriterion>& criteria) = 0;
    virtual void bakeSortOrder() = 0;
};

}  // namespace Corvelane::Remote
