// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an outside id may look like before it goes into a TIDAL request: the ids come from
// the companion application's routes, scripts, stored records and replies, and one holding
// "?", "#", "/" or "&" would change the request made with the listener's token.

#include <string>
#include <string_view>

namespace Corvelane::Streaming {

// Track, album, artist and position ids, and UPCs: one or more ASCII digits.
bool isNumericId(std::string_view text);
// Category paths: "/"-separated segments of letters, digits, "_" and "-", none empty.
bool isCategoryPath(std::string_view text);

}  // namespace Corvelane::Streaming
