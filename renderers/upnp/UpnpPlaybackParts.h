// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of a network player's playback share: the title a served file is shown by.
#pragma once

#include <string>

namespace Corvelane::Renderers {

// The file name of a location without its folder and extension.
std::string playbackTitleOf(const std::string& location);

}  // namespace Corvelane::Renderers
