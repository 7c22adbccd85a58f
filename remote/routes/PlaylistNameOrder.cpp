// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/PlaylistNameOrder.h"

#include "foundation/text/TextFolding.h"

#include <string>

namespace Corvelane::Remote {

// Builds a collation key for each name and compares the keys as bytes; an empty name skips the
// collator and keeps an empty key, which sorts first.
std::int64_t compareItunesPlaylistNames(const Platform::IcuCollator* collator, std::string_view first,
                                        std::string_view second)
{
    const std::string a = first.empty() ? std::string() : Util::collationKey(first, collator);
    const std::string b = second.empty() ? std::string() : Util::collationKey(second, collator);
    // std::string compares char_traits<char>, which orders bytes as unsigned.
    const int order = a.compare(b);
    // compare promises only a sign, so its result is reduced to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace Corvelane::Remote
