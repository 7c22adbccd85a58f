// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A style's standard icon looked up when it is first drawn or measured rather than when it is
// asked for. The lookup walks the icon themes (each theme's index read) and, with no themed
// icon, loads the style's own image through the image plug-ins; a control that holds an icon
// it shows only later (the search field's clear button, shown once the field holds text) no
// longer pays that while the window is made. The icon drawn is the style's own, pixel for
// pixel. Main thread.

#include <QIcon>
#include <QStyle>

namespace Corvelane::Ui {

// `style`'s icon `which` for `option` and `widget` (either may be null; the option is kept as
// it is now), looked up at its first use; a style gone by then gives an empty picture.
QIcon deferredStandardIcon(const QStyle& style, QStyle::StandardPixmap which, const QStyleOption* option,
                           const QWidget* widget);

// Looks a deferred icon up now, ahead of its first showing, once the work in front of it is
// done (any other icon only answers its size).
void resolveDeferredIcon(const QIcon& icon);

}  // namespace Corvelane::Ui
