// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Taking over the store of the edition before the older SQLite library into a new, empty
// library: images, artists, albums and tracks, the albums recomputed from their tracks, then
// playlists, trashed tracks, preferences and watched folders. The store is read through a
// private copy and never written; every write to the new library happens in one write scope,
// so a store that fails midway leaves the new library as the start-up created it, and the
// scope's end records that the store was taken over (NewLibrarySetUp.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Platform {
class SecretStore;
}

namespace Corvelane::Data {

class LibraryDatabase;

// (total, done, finished): the first report has done 0, the last finished true and done one
// above the running count. total grows by one for every album made for a folder.
using CoreDataProgress = std::function<void(std::int64_t total, std::int64_t done, bool finished)>;

struct CoreDataImport {
    bool imported = false;
    // Why nothing was taken over (logged already); empty after an import.
    std::string problem;
};

// Copies the store at `storePath` into `database`, which the start-up has just created.
// Passwords among the older preferences go to `secrets` (none: the system's credential
// store). A file that is not such a store, or damaged, leaves the new library as it was and
// makes no finished report. Database thread.
CoreDataImport importCoreDataStore(LibraryDatabase& database, const std::string& storePath,
                                   const CoreDataProgress& progress,
                                   std::shared_ptr<Platform::SecretStore> secrets = nullptr);

// The album folder of an older track's relative path: the folder of the file, without the
// "Volumes/<disk>/" of a track that names no volume.
std::string coreDataAlbumFolder(const std::string& relativePath, bool hasDeviceUuid);

// The title part of a folder name: the text before its last ".", unless that dot is the
// name's first character ("Live.2001" → "Live"; ".hidden", "." and ".." stay whole).
std::string coreDataNameStem(const std::string& name);

}  // namespace Corvelane::Data
