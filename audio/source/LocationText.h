// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scheme of a location and the form of it that may appear in the log.

#include <string>

namespace Corvelane::Audio {

// The text before "://", lower-cased; empty when there is none.
std::string locationScheme(const std::string& location);
// Whether the loader reads `location` from the network (http or https, in any letter case).
bool isNetworkLocation(const std::string& location);
// A location as it may appear in the log: a file URL as its path; any other URL as scheme,
// host and path only, since user names, query strings and fragments may carry tokens.
std::string shownLocation(const std::string& location);

}  // namespace Corvelane::Audio
