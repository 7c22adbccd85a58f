// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders and genres outline's rules as plain functions: the sizes of its rows by the
// large-font setting, where a row's cell starts, and what a key does. No toolkit types.

namespace Corvelane::Ui {

struct FolderRowSizes {
    // Rows of the top level, and rows below them.
    double topRowHeight = 18;
    double nestedRowHeight = 21;
    double textHeight = 18;
    double iconWidth = 21;
    double nameFontSize = 11.5;
    // The placeholder text shown while no content is.
    double emptyFontSize = 12;
};
FolderRowSizes folderRowSizes(bool largeFont);

// The left edge of a row's cell: 9 points further left than the outline puts it, but never
// left of 8 (a cell already left of 8 stays where it is). The width grows by the same amount.
double shiftedCellLeft(double left);

enum class OutlineKey {
    // Space: the window's play/pause command, never a search in the outline.
    space,
    up,
    down,
    beginning,
    end,
    collapse,
    expand,
    // Everything else takes the outline's standard handling.
    standard,
};

// The key pressed with its modifiers: Control alone turns Up into the first row and Down
// into the last; with any other modifier (Shift included) they move by one row.
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
};
enum class ArrowOrOther { up, down, left, right, space, other };
OutlineKey outlineKey(ArrowOrOther key, KeyModifiers modifiers);

}  // namespace Corvelane::Ui
