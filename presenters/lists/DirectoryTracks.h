// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the lists ask of the radio and podcast directory for tracks: a station's streams, a
// feed's episodes page by page. Answers may come on any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Controller {

struct VignetteItem;

struct DirectoryTracks {
    // (ok, the station's streams).
    std::function<void(std::uint64_t radioId, std::function<void(bool, std::vector<Data::Track>)>)> getRadio;
    // (ok, the feed's number of episodes, the page's episodes).
    std::function<void(std::uint64_t feedId, std::uint64_t offset,
                       std::function<void(bool, std::uint64_t, std::vector<Data::Track>)>)>
        getFeedEpisodes;

    // What a station's or a feed's tile plays: the station's streams, the feed's first page of
    // episodes. None, answered at once, for any other tile, for an id that is not the
    // directory's number, or without the directory; none also when the directory fails.
    // Answers exactly once.
    void tileTracks(const VignetteItem& tile, std::function<void(std::vector<Data::Track>)> answer) const;
};

// The whole of `text` as a decimal number (the directory's ids, the library's ids in texts);
// none for anything else.
std::optional<std::uint64_t> decimalId(const std::string& text);

}  // namespace Corvelane::Controller
