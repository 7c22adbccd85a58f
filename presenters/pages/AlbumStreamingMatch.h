// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search for a library album in the reference streaming service's catalogue: one query of
// eight albums, the candidates narrowed by artist words, title similarity, track count and
// duration, ties broken by audio resolution, and one retry with sanitised texts.

#include "library/albums/Album.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Platform {
class IcuCollator;
}

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

inline constexpr std::int64_t kStreamingMatchLimit = 8;

// What one attempt searches and compares with. `raw`: the texts as stored; otherwise each
// passed through the search-text sanitiser.
struct StreamingMatchSearch {
    bool raw = true;
    // The album artists joined by ", " (MusicBrainz names preferred).
    std::string artistsText;
    // Per album artist, the name its words are compared by (MusicBrainz name preferred).
    std::vector<std::string> artistNames;
    // The MusicBrainz title when there is one, else the title; and the title itself.
    std::string queryTitle;
    std::string plainTitle;
    std::string query() const { return artistsText + " " + queryTitle; }
};

// The attempt for `album`; none when it has no artists or their text is empty (then nothing
// is searched). Reads the album's artists (a library album loads them). Any thread.
std::optional<StreamingMatchSearch> streamingMatchSearch(Data::Album& album, bool raw);

// The candidate that matches, as an index into `candidates`; none. `localCount` and
// `localSeconds` are the library album's. Word keys are made with `collator` (null: the
// bytes). Reads the candidates' artists. Any thread.
std::optional<std::size_t> selectStreamingMatch(const StreamingMatchSearch& search, std::int32_t localCount,
                                                double localSeconds, std::vector<Data::Album>& candidates,
                                                const Platform::IcuCollator* collator);

// The whole search: the query, the retry when the first finds nothing and sanitising changes
// the texts, and the full album when the match lacks its description. `done` gets the match
// (or none) once, on the main queue. Without a client nothing is searched and `done` gets none.
// Any thread.
void findStreamingMatch(Data::Album localAlbum, std::int32_t localCount, double localSeconds,
                        std::shared_ptr<Streaming::StreamingServiceClient> client,
                        const Platform::IcuCollator* collator, std::function<void(std::optional<Data::Album>)> done);

}  // namespace Corvelane::Controller
