// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browsers/FolderOutlineRules.h"

namespace Corvelane::Ui {

// Pure functions that turn the large-font flag, a cell's left edge and a key press into sizes, a
// position and a command, with no state kept between calls.
FolderRowSizes folderRowSizes(bool largeFont)
{
    if (!largeFont) return {};
    return {24, 26, 23, 24, 15.5, 16};
}

double shiftedCellLeft(double left)
{
    // From 17 up the full 9 points fit: 33 gives 24 and 17 gives 8, while 12 stops at 8.
    if (left >= 17) return left - 9;
    if (left > 8) return 8;
    return left;
}

OutlineKey outlineKey(ArrowOrOther key, KeyModifiers modifiers)
{
    const bool controlAlone = modifiers.control && !modifiers.shift && !modifiers.alt && !modifiers.meta;
    switch (key) {
    case ArrowOrOther::up: return controlAlone ? OutlineKey::beginning : OutlineKey::up;
    case ArrowOrOther::down: return controlAlone ? OutlineKey::end : OutlineKey::down;
    case ArrowOrOther::left: return OutlineKey::collapse;
    case ArrowOrOther::right: return OutlineKey::expand;
    case ArrowOrOther::space: return OutlineKey::space;
    case ArrowOrOther::other: break;
    }
    return OutlineKey::standard;
}

}  // namespace Corvelane::Ui
