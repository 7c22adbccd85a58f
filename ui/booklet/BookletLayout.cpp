// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/booklet/BookletLayout.h"

#include <algorithm>

namespace Corvelane::Ui {

namespace {

// In pixels, and not scaled with the pages. BookletView::m_relayout adds and subtracts the same 10
// as a literal, so the two must change together.
constexpr double kBookletMargin = 10;

}  // namespace

bool bookletModeContinuous(int mode)
{
    return mode == 1 || mode == 3;
}

std::vector<BookletRow> bookletRows(const std::vector<QSizeF>& sizes, int mode, double scale, double width)
{
    const int perRow = mode == 2 || mode == 3 ? 2 : 1;
    const bool continuous = bookletModeContinuous(mode);
    std::vector<BookletRow> rows;
    double top = 0;
    // Five pages at two per row give 0 and 1, 2 and 3, then 4 alone; std::min below ends the last
    // row early.
    for (std::size_t first = 0; first < sizes.size(); first += static_cast<std::size_t>(perRow)) {
        BookletRow row;
        double rowWidth = 0;
        double rowHeight = 0;
        for (std::size_t index = first; index < std::min(sizes.size(), first + perRow); ++index) {
            rowWidth += sizes[index].width() * scale;
            rowHeight = std::max(rowHeight, sizes[index].height() * scale);
            row.pages.push_back(static_cast<int>(index));
        }
        rowWidth += kBookletMargin * static_cast<double>(row.pages.size() - 1);
        // A row 210 wide in a width of 500 starts at 145; one too wide to centre starts at the
        // margin and runs out to the right.
        double x = std::max(kBookletMargin, (width - rowWidth) / 2);
        const double y = (continuous ? top : 0) + kBookletMargin;
        for (const int page : row.pages) {
            const QSizeF size = sizes[static_cast<std::size_t>(page)] * scale;
            // Pages of unequal height share a middle line: beside one of 100, a page of 80 sits 10
            // lower.
            row.frames.emplace_back(x, y + (rowHeight - size.height()) / 2, size.width(), size.height());
            x += size.width() + kBookletMargin;
        }
        row.height = rowHeight + 2 * kBookletMargin;
        // Neighbouring rows share one margin, although row.height counts two: after a row 100 high
        // at y 10, the next starts at y 120, not 130.
        top += rowHeight + kBookletMargin;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace Corvelane::Ui
