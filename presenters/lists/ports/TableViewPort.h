// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a table of tracks offers the list model that drives it. A window toolkit implements
// it; headless models have none. Main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Controller {

class TableViewPort {
public:
    virtual ~TableViewPort() = default;
    // The model is going away: the view must not call it again.
    virtual void detach() = 0;
    virtual void reloadAll() = 0;
    virtual void reloadRow(std::size_t row) = 0;
    // The playing row changed (none: no row plays): the rows redraw their playing and pause
    // marks, nothing else.
    virtual void refreshRowStates(std::optional<std::size_t> /*playingRow*/) {}
    // The first row inside the visible rectangle, below the header; none when no row shows.
    virtual std::optional<std::size_t> firstVisibleRow() const = 0;
    // The last row inside the visible rectangle; none when no row shows.
    virtual std::optional<std::size_t> lastVisibleRow() const { return firstVisibleRow(); }
    // The selection the table shows becomes `rows` (ascending).
    virtual void selectRows(const std::vector<std::size_t>&) {}
    // The cover bytes of the row's first cell; none (an empty pointer or no bytes) shows no
    // cover. The view decodes and scales them.
    virtual void setRowImage(std::size_t, std::shared_ptr<const std::vector<std::uint8_t>>) {}
    virtual void scrollTo(std::size_t row, bool animated) = 0;
    virtual double backingScaleFactor() const = 0;
    // Frozen while the table's section of a page is not expanded: the page takes its wheels,
    // and the table scrolls itself only across, when the list has no fixed section height.
    virtual void setScrollFrozen(bool) {}
};

}  // namespace Corvelane::Controller
