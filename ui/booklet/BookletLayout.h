// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the booklet view puts its pages: rows of one page, or two side by side, stacked for
// the continuous layouts and one row at a time for the others. No widget; any thread.

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace Corvelane::Ui {

struct BookletRow {
    std::vector<int> pages;        // page indexes, left to right
    std::vector<QRectF> frames;    // each page's frame in pixels, in the row's content
    double height = 0;             // the row's height, margins included
};

// The pages of `sizes` (points) at `scale` in `mode` (0 single page, 1 continuous, 2 two
// pages, 3 two pages continuous; others as 0), each row centred in `width` pixels with a
// margin around it. The continuous layouts put every row below the previous one; the others
// give each row its own frames from the top.
std::vector<BookletRow> bookletRows(const std::vector<QSizeF>& sizes, int mode, double scale, double width);

// Whether the mode shows every row at once.
bool bookletModeContinuous(int mode);

}  // namespace Corvelane::Ui
