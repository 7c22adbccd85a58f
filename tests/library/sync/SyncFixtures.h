// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A watched folder on disk made of generated FLAC files, a library for it, and the pump
// that lets passes (which wait for the main thread) run to their end.

#include "library/db/LibraryDatabase.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "tests/support/TempDir.h"

#include <map>
#include <memory>
#include <string>

namespace Corvelane::Testing {

// A 0.3 s stereo FLAC with exactly these Vorbis comments; the parent folders are made.
void makeTaggedFlac(const std::string& path, const std::map<std::string, std::string>& tags);
// A JPEG of that size (one colour) made by ffmpeg.
void makePicture(const std::string& path, int width, int height, const std::string& colour);
// A small valid PDF written by hand.
void makeLeaflet(const std::string& path);
// Sets a file's modification time to whole seconds since 1970.
void setModificationTime(const std::string& path, std::int64_t seconds);

struct SyncFixture {
    SyncFixture();
    // The tree and the library inside `parent` instead of the temporary folder.
    explicit SyncFixture(const std::filesystem::path& parent);
    ~SyncFixture();

    // Runs the main queue until every pass, removal and relocation has finished.
    void settle();
    // Queues a request for `folder` (absolute) with the fixture's volume and settles.
    void sync(const std::string& folder, bool fullRescan = true, bool includeSubfolders = false,
              const std::vector<std::string>& onlyFiles = {});

    std::int64_t count(const std::string& sql);
    std::string text(const std::string& sql);
    void exec(const std::string& sql);

    TempDir dir;
    std::string root;        // the watched folder, dir/Music
    std::string deviceId;    // its volume's identity
    std::string mountPoint;  // its volume's mount point
    std::string relRoot;     // root below the mount point
    std::string libraryPath;
    std::unique_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LocalLibraryMediaSync> media;
};

}  // namespace Corvelane::Testing
