// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the streaming browse page asks a service: the categories of one kind (Qobuz home
// sections, HRA genres, moods, labels or dashboard categories, TIDAL genres, moods, featured,
// rising or channels) and, on Qobuz, the genres its featured lists can be narrowed to.
// Answers may come on any thread.

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Streaming {
class StreamingServiceRegistry;
}

namespace Corvelane::Controller {

// One category or genre: its id, its name and what it holds (bit value 2 albums, 8 playlists).
struct BrowseCategoryEntry {
    std::string id;
    std::string name;
    std::uint32_t flags = 0;

    bool operator==(const BrowseCategoryEntry&) const = default;
};

class StreamingBrowseCatalog {
public:
    using Answer = std::function<void(bool ok, std::vector<BrowseCategoryEntry> entries)>;

    virtual ~StreamingBrowseCatalog() = default;
    virtual void categories(Streaming::Service service, std::int32_t kind, Answer answer) = 0;
    virtual void qobuzGenres(Answer answer) = 0;
};

// The catalogue of the registry's clients (held weakly: a registry gone answers failure).
// Qobuz's home sections, playlist tags and genres come from its client; without one the
// fixed sections still answer.
std::shared_ptr<StreamingBrowseCatalog> registryBrowseCatalog(std::weak_ptr<Streaming::StreamingServiceRegistry> registry);

}  // namespace Corvelane::Controller
