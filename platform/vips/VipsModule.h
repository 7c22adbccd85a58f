// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loads the picture module (platform/vips/module), the one library that links libvips, the
// first time a picture is converted.

#include "platform/vips/VipsOperations.h"

#include <string>
#include <vector>

namespace Corvelane::Platform {

// Where the picture module is looked for (loadableModuleCandidates), the build tree's last.
std::vector<std::string> vipsModuleCandidates();

// The operations of the first candidate that loads; null when none does, with each
// candidate's failure in `problem`. Any thread.
const VipsOperations* loadVipsModule(const std::vector<std::string>& candidates, std::string& problem);

// The module's operations, loaded once from vipsModuleCandidates(). Throws VipsError naming
// what failed when it cannot be loaded (every call, without trying again). Any thread.
const VipsOperations& vipsOperations();

}  // namespace Corvelane::Platform
