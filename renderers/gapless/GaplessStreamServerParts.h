// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the gapless stream server share: its debug lines and the times they show.
#pragma once

#include <string>

namespace Corvelane::Renderers {

// Writes a line to the log at debug level.
void debugLine(const std::string& text);
// A time in seconds shown as minutes and seconds.
std::string minutesSeconds(double seconds);

}  // namespace Corvelane::Renderers
