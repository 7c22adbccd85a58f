// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's user data as one backup file: the artists' pictures, the favourite albums,
// artists and tracks with their dates, and the playlists with their folders, rules and
// entries. Nothing in it names a database id of the library that wrote it, so it can be read
// back into a new or rebuilt library: albums and tracks are found again by where their files
// lie, artists by name. Writing and reading are plain functions here; the settings presenter
// runs them behind its popups.

#include "foundation/dispatch/Semaphore.h"
#include "foundation/records/JsonTypes.h"
#include "library/playlistfiles/PlaylistItem.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class PlaylistBackup;
}  // namespace Corvelane::Data

namespace Corvelane::Settings {

// The whole backup document, compact, keys in their fixed order. Throws std::runtime_error
// when the library cannot be read, so that a partial document is never taken for a backup.
// A background thread (waits for the database thread).
std::string writeUserDataBackup(Data::LibraryDatabase& database, Data::PlaylistBackup& playlists);

// A top-level playlist of a backup that had entries without a match in the library.
struct BackupItem {
    std::string title;
    std::vector<Data::PlaylistItem> missedEntries;
};

// One restore, shared by its job, its progress reports and its final report.
struct RestoreState {
    xplatform::Semaphore stepDone;
    std::vector<std::string> missedArtistPictures;
    std::vector<std::pair<std::string, std::string>> missedAlbums;   // (title, artists)
    std::vector<std::pair<std::string, std::string>> missedArtists;  // (name, "")
    std::vector<std::pair<std::string, std::string>> missedTracks;   // (title, local path)
    std::vector<BackupItem> missedPlaylists;
    std::atomic<std::uint64_t> playlistsDone{0};
    std::atomic<std::uint64_t> entriesDone{0};
    std::atomic<std::uint64_t> entriesRestored{0};
    std::atomic<std::uint64_t> entriesMissed{0};
};

// How a restore reports while it runs; every member may be empty. Called on the restore's
// thread, so each must hand its work on rather than wait.
struct RestoreProgress {
    // (pictures handled, pictures in the file).
    std::function<void(std::uint64_t done, std::uint64_t total)> artistsPictures;
    // 0 albums, 1 artists, 2 tracks, each as it begins.
    std::function<void(std::int64_t step)> favorites;
    // Built for each top-level playlist with the totals of the whole file: (phase 0 before
    // it, 1 while it imports; playlists done in its tree, entries restored and missed in it).
    using PlaylistReport = std::function<void(int phase, std::uint64_t playlistsDone, std::uint64_t entriesRestored,
                                              std::uint64_t entriesMissed)>;
    std::function<PlaylistReport(std::uint64_t playlistsTotal, std::uint64_t entriesTotal)> playlistImport;
};

// Parses a backup text with full number precision (durations are matched exactly); a text
// that is no JSON object gives a document whose root is not an object. Any thread.
void parseUserDataBackup(const std::string& text, rapidjson::Document& document);

// Brings a parsed backup into the library: pictures onto the artists of the same name,
// favourite marks onto the matching albums, artists and tracks, the playlists created anew.
// A missing or mistyped section is skipped. Stops between entries (pictures) and between
// top-level playlists once `cancel` is set; what was done stays. Names and paths are matched
// as they stand, never as patterns. Background thread (waits for the database thread).
void restoreUserDataDocument(Data::LibraryDatabase& database, Data::PlaylistBackup& playlists, const Data::JsonValue& root,
                             RestoreState& state, const std::shared_ptr<std::atomic<bool>>& cancel, const RestoreProgress& progress);

// The texts that end a restore: above the result, the result (what was not found) and below
// it; only the first when everything was found. Any thread, once the restore has ended.
struct RestoreReport {
    std::string above;
    std::string result;
    std::string bottom;
};
RestoreReport restoreReport(const RestoreState& state);

}  // namespace Corvelane::Settings
