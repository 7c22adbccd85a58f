// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Restores the favourite dates of a library backup onto the current library: albums by
// volume, folder, title and artists; artists by name; tracks by volume, path, duration and,
// where one path holds several tracks, frames or title. Items that match nothing are listed.

#include "foundation/records/JsonTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

class LibraryDatabase;

struct MissedBackupItem {
    std::string caption;
    std::string detail;

    bool operator==(const MissedBackupItem&) const = default;
};

// Phases 0 albums, 1 artists, 2 tracks, each reported as it starts; the completion gets the
// missed albums, artists and tracks, in backup order. Names and paths are matched exactly
// (names without regard to ASCII case), never as patterns. Background thread.
void restoreBackupFavorites(LibraryDatabase& database, const JsonValue& favorites,
                            const std::function<void(std::int64_t phase)>& progress,
                            const std::function<void(std::vector<MissedBackupItem> albums,
                                                     std::vector<MissedBackupItem> artists,
                                                     std::vector<MissedBackupItem> tracks)>& completion);

// (name, image id) of the library artists with a picture. Database thread.
bool listArtistsWithPictures(Platform::SqliteConnection& connection,
                             std::vector<std::pair<std::string, std::int64_t>>& artists);

}  // namespace Corvelane::Data
