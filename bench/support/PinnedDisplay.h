// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the interface benchmarks run on: the display they are given (xvfb-run), else Qt's
// offscreen platform, with the font pinned (96 dots per inch, scale 1) either way. Call before
// the application is made; true when there is a display.

#include <cstdlib>

namespace Corvelane::Bench {

inline bool pinDisplay()
{
    const bool display = std::getenv("DISPLAY") != nullptr;
    if (!display) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    return display;
}

}  // namespace Corvelane::Bench
