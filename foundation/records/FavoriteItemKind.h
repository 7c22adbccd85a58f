// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kinds of items a user can mark as favourite; the values are stored and sent to remote
// clients by name ("album", "track", "artist", "radio", "podcast").

namespace Corvelane::Data {

enum class FavoriteItemKind : int { album = 0, track = 1, artist = 2, radio = 3, podcast = 4 };

}  // namespace Corvelane::Data
