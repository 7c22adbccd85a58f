// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the mini player opens and what of its place is kept ("MiniPlayerWindowFrame"): the
// offset of the window's centre from the centre of the screen's visible frame, then its width
// and height, in y-up points. Pure rules; any thread.

#include "artwork/draw/Geometry.h"
#include "library/preferences/PreferenceText.h"
#include "ui/kit/Window.h"

#include <optional>

namespace Corvelane::Ui {

// The window of `width` × `height` (the size it took for the stored one) at the screen's
// centre plus the stored offset; centred on the screen when it would not lie wholly inside.
Artwork::Rect miniPlayerPlacement(const Data::PreferenceRect& stored, double width, double height,
                                  const Artwork::Rect& screen);

// What to store for the window at `frame`: nothing in full screen, nor while zoomed on the
// normal page; on the technical page only the offset changes (the size stored stays).
std::optional<Data::PreferenceRect> miniPlayerFrameToSave(const Artwork::Rect& frame, const Artwork::Rect& screen,
                                                          bool technicalPage, bool zoomed, bool fullScreen,
                                                          const Data::PreferenceRect& stored);

// Where a window comes back at `frame` (y-up points, without decorations) with `margins` of
// decorations round it: moved, and where it is larger than `screen` shrunk, until all of it,
// decorations included, lies on the screen.
Artwork::Rect windowFrameOnScreen(const Artwork::Rect& frame, const WindowMargins& margins,
                                  const Artwork::Rect& screen);

}  // namespace Corvelane::Ui
