// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One synchronisation pass: every song of the iTunes/Music library that is a plain local
// file imported or brought up to date, the library tracks whose item is gone purged, and
// the completion that records when it ran.

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvelane::ITunes {

class ITunesLibrarySync;

// What a pass did: `processed` items matched or imported, `ignored` items that are not
// plain local songs. `opened` is false when the library could not be read.
struct ITunesSyncOutcome {
    bool opened = false;
    bool stopped = false;
    std::uint64_t processed = 0;
    std::uint64_t ignored = 0;
};

// Starts a pass on the low-priority pool unless something already runs. Main thread.
void syncItunes(const std::shared_ptr<ITunesLibrarySync>& sync);

// The pass itself, restricted to the items whose persistent ids `filter` lists (none: every
// item). Posts its completion to the main thread. Pass thread.
ITunesSyncOutcome syncWithITunesLibrary(const std::weak_ptr<ITunesLibrarySync>& weak,
                                        const std::vector<std::int64_t>& filter);

// Records the pass's time and ignored count, then calls back. Main thread.
void finishITunesSync(const std::weak_ptr<ITunesLibrarySync>& weak, std::uint64_t ignored);

// Starts the removal of everything that came from iTunes unless something already runs.
// Main thread.
void removeItunesTracks(const std::shared_ptr<ITunesLibrarySync>& sync);
// The removal: every iTunes track deleted, or unlinked inside a watched folder, then the
// orphans; its completion is posted to the main thread. Background thread.
void runITunesTrackRemoval(const std::weak_ptr<ITunesLibrarySync>& weak);
// Closes the removal's activity line, forgets the last synchronisation, so the next one
// counts as a first, and calls back. Main thread.
void finishITunesTrackRemoval(const std::weak_ptr<ITunesLibrarySync>& weak, std::int64_t line);

}  // namespace Corvelane::ITunes
