// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/VignetteItem.h"

namespace Corvelane::Controller {

// Looks an identifier up in a set, first whole, then by what follows each "@", from left to right.
bool idSetContains(const std::set<std::string>& ids, const std::string& identifier)
{
    if (ids.count(identifier) != 0)
        return true;
    // For "a@b@c" this tries "b@c" and then "c".
    for (std::size_t at = identifier.find('@'); at != std::string::npos; at = identifier.find('@', at + 1)) {
        if (ids.count(identifier.substr(at + 1)) != 0)
            return true;
    }
    return false;
}

}  // namespace Corvelane::Controller
