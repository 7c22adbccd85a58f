#pragma once
// The iTunes/Music library as the program reads it: the items of one of its playlists. The
// library exists only where that player runs; elsewhere the reader answers that it cannot be
// opened, and the lists that need it take their failure path.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Platform {

class ITunesLibraryReader {
public:
    virtual ~ITunesLibraryReader() = default;
    // The persistent ids of the items of the playlist `playlistPersistentId`, in order; none
    // when the library cannot be opened or has no such playlist. Any thread.
    virtual std::optional<std::vector<std::int64_t>> playlistItemIds(std::int64_t playlistPersistentId) = 0;
};

// The reader of a system without an iTunes library file. Any thread.
std::shared_ptr<ITunesLibraryReader> unavailableITunesLibrary();

}  // namespace Corvelane::Platform
