// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the global search view shows, decided apart from any drawing: the content of one
// result cell, the order of the result blocks, and the keyboard and mouse selection of a
// suggestions list.

#include "foundation/records/SearchResultItem.h"
#include "foundation/records/StreamingService.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace Corvelane::Controller {

// The places results are shown in; the numbers are shared by the model and its view.
enum class SearchResultCategory : int {
    history = 0,
    topResults = 1,
    tracks = 2,
    albums = 3,
    artists = 4,
    composers = 5,
    playlists = 6,
    radios = 7,
    podcasts = 8,
};

// The small picture beside a result's texts: its streaming service's logo, or an icon of
// where it comes from.
enum class SearchResultLogo { none, service, libraryFile, temporaryFile, radios, podcasts };
// The quality badge of a result.
enum class SearchResultBadge { none, mqa, hiRes };

struct SearchResultCellDisplay {
    // The source name and separator line above a result, in the row of top results only.
    bool topResultDecoration = false;
    // The subtitle line; artists and playlists have none and their title takes its room.
    bool subtitleShown = true;
    SearchResultLogo logo = SearchResultLogo::none;
    // The service whose logo is shown, with SearchResultLogo::service.
    std::optional<Streaming::Service> logoService;
    SearchResultBadge badge = SearchResultBadge::none;
};

// The cell of `result`, in the row of top results when `inTopRow`. Any thread.
SearchResultCellDisplay cellDisplay(const Data::SearchResultItem& result, bool inTopRow);

// The result blocks shown, in display order: the non-empty categories of albums, tracks,
// artists, composers, playlists, radios and podcasts (albums before tracks). `resultCount`
// answers the number of results of one of these categories. Any thread.
std::vector<SearchResultCategory> activeSearchCategories(
    const std::function<std::size_t(SearchResultCategory)>& resultCount);

// The highlighted row of a suggestions list, moved by the arrow keys and the mouse. Each
// move answers whether the list's target is to be told the selection (which may be none).
// One thread, the one of the list's view.
class SuggestionSelection {
public:
    // The rows were laid out again: `count` rows, none highlighted.
    void reset(std::size_t count);
    std::size_t count() const { return m_count; }
    std::optional<std::size_t> selected() const { return m_selected; }

    // Highlights a row without telling the target; an index past the rows is ignored.
    void setSelectedIndex(std::size_t index);
    // The row above; nothing without a highlighted row or on the first one.
    bool moveUp();
    // The row below, or the first when none is highlighted; nothing on the last row or
    // without rows.
    bool moveDown();
    // The mouse entered a row (an index past the rows clears the highlight) or left the
    // rows: the target is always told.
    bool mouseEntered(std::size_t index);
    bool mouseExited();

    // The item of the highlighted row in `items`, the list the rows were laid out from.
    template <typename Item>
    std::optional<Item> selectedItem(const std::vector<Item>& items) const
    {
        if (!m_selected || *m_selected >= items.size()) return std::nullopt;
        return items[*m_selected];
    }

private:
    std::size_t m_count = 0;
    std::optional<std::size_t> m_selected;
};

}  // namespace Corvelane::Controller
