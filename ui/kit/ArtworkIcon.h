// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Icons painted from the artwork's registry drawings (artwork/stylekit/DrawingRegistry.h): one
// icon engine draws the drawing at the size the widget asks for and the screen's device pixel
// ratio, with the frame (0, 0, width, height) and the application's appearance at the time it
// paints (Theme::darkModeEnabled()). QIcon::Disabled passes enabled false and QIcon::On active
// true; an icon has no pressed look. Each size, ratio and face is one image of the drawing
// (artwork/stylekit/ImageBuilders.h), rendered once and kept by the icon; with debug logs on,
// every new rendering is logged ("Artwork rendering: ..."). Main thread (a QIcon is a GUI object).

#include "artwork/draw/Image.h"

#include <cstdint>
#include <string_view>

class QIcon;
class QPixmap;

namespace Corvelane::Ui {

// The drawing of that name in both states; a null icon for a name the registry lacks.
QIcon artworkIcon(std::string_view drawing);
// `off` in the off state and `on` (with active true) in the on state: the two faces of a toggle
// such as the transport lock.
QIcon artworkToggleIcon(std::string_view off, std::string_view on);
// The drawing active in every state and mode: a mark shown in its own colour (the program's
// window icon, the pictogram in highlightBlue).
QIcon artworkMarkIcon(std::string_view drawing);

// The small logo of stored streaming service `service` (0 Qobuz, 1 HRA, 2 TIDAL), as the theme's
// choice says, as an image of that size in points in the appearance of the moment; an empty
// image for any other number, negative ones included.
Artwork::Image streamingSmallLogo(std::int32_t service, double width, double height, bool enabled, bool pressed);

// The image's rendering at the device pixel ratio (its cached one), as a pixmap of that ratio
// for an image view; below an opacity of 1 a copy drawn at that opacity. A null pixmap for an
// empty image.
QPixmap artworkPixmap(const Artwork::Image& image, double devicePixelRatio, double opacity = 1);

// How many renderings the artwork icons have made in this process.
int artworkIconRenderings();

}  // namespace Corvelane::Ui
