// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A track the user removed from the library, remembered by where its file lies so that the
// folder synchronisation knows the file again and the trash page can list and restore it.
// One row of TRASHED_TRACKS.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Platform {
class SqliteStatement;
}

namespace Corvelane::Data {

class LibraryDatabase;
class Track;

class TrashedTrack {
public:
    // An empty record bound to the database (not owned; it must outlive the record).
    explicit TrashedTrack(LibraryDatabase& database);

    // The record of a library track given by a file path, not yet stored. Throws
    // std::runtime_error "Unable to make trashed track from non local track" for any other
    // track. Any thread (loads the album on the database thread).
    static TrashedTrack fromTrack(LibraryDatabase& database, const Track& track);

    // Each operation below runs on the database thread and waits for it (in line when
    // called there). Any thread.

    // Fills the record from row `id`; false, and the record unchanged, when there is none.
    bool load(std::int64_t id);
    // Every row in one statement, in the order of `orderClause` (" ORDER BY ..." made from
    // fixed column names, or empty); nothing when the statement does not compile.
    static std::optional<std::vector<TrashedTrack>> loadAll(LibraryDatabase& database, const std::string& orderClause);
    // Updates the row when stored, else inserts one and takes its id. False when the
    // statement fails (the same file, disc and track numbers already in the trash).
    bool save();
    // Deletes the row; clears `stored` on success.
    bool remove();

    // Deletes every row of the device below the folder `folder` (a relative path; "" for the
    // whole device). The comparison is exact, byte for byte and case-sensitive, and ends at
    // a folder boundary: "Jazz" never takes "Jazzy/…" or "jazz/…".
    static bool deleteUnderPath(LibraryDatabase& database, const std::string& deviceUuid, const std::string& folder);
    // Deletes the row with exactly this identity; absent numbers match NULL numbers only.
    static bool deleteAtLocation(LibraryDatabase& database, const std::string& deviceUuid,
                                 const std::string& relativePath, std::optional<std::int32_t> discNumber,
                                 std::optional<std::int32_t> trackNumber);
    // Moves every row of one device identity to another, without reporting it as a change.
    static void moveDeviceUuid(const std::string& oldUuid, const std::string& newUuid, LibraryDatabase& database);
    static std::int64_t count(LibraryDatabase& database);

    std::int64_t trackId = 0;
    bool stored = false;
    std::string title = "The Track";
    std::optional<std::string> albumTitle;
    std::optional<std::string> artistsNames;
    std::optional<std::string> composerName;
    std::optional<std::string> genre;
    std::optional<std::string> grouping;
    std::int32_t sampleRate = 44100;
    std::int32_t bitdepth = 16;
    double totalTimeSeconds = 0;
    std::optional<std::int32_t> trackNumber;
    std::optional<std::int32_t> discNumber;
    std::optional<std::int64_t> iTunesPersistentId;
    std::optional<std::string> locationBookmark;  // opaque bytes
    std::string locationDevUuid;
    std::string locationRelPath;
    std::int32_t locationType = 0;
    std::string fileType;
    std::optional<std::string> cueSheetBookmark;  // opaque bytes

private:
    // The columns of the shared SELECT list, from column 0.
    void m_readRow(const Platform::SqliteStatement& statement);

    LibraryDatabase* m_database;
};

}  // namespace Corvelane::Data
