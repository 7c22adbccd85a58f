// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/tidal/TidalIds.h"

namespace Corvelane::Streaming {

// Both checks read the text once, stop at the first character that does not fit and refuse empty
// text.
bool isNumericId(std::string_view text)
{
    if (text.empty() || text.size() > 19) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isCategoryPath(std::string_view text)
{
    if (text.empty()) return false;
    // Starting as true refuses a leading "/", and in "a//b" the second "/" finds it true again.
    bool segmentEmpty = true;
    for (const char c : text) {
        if (c == '/') {
            if (segmentEmpty) return false;
            segmentEmpty = true;
            continue;
        }
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-';
        if (!allowed) return false;
        segmentEmpty = false;
    }
    // A path ending in "/", such as "a/", fails here.
    return !segmentEmpty;
}

}  // namespace Corvelane::Streaming
