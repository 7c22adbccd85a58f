// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playlists and manifests fetched whole over http or https, with a cap on their size and a
// way to give up at once when the stream is stopped.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace Corvelane::Audio {

struct FetchedDocument {
    bool ok = false;      // a 200 answer with a body, within the limits
    long status = 0;
    std::string url;      // where the answer came from, after redirects
    std::string contentType;
    std::string body;
    std::string error;    // why not ok, for the log (no query strings)
};

struct DocumentLimits {
    std::size_t maxBytes = 8u << 20;
    // Connect and idle time-out.
    std::chrono::milliseconds timeout{30000};
    // For the whole transfer; 0: none (a large segment on a slow link).
    std::chrono::milliseconds total{30000};
    // "first-last" to fetch only those bytes; a server that sends the whole resource
    // instead has the range cut out of it.
    std::string range;
};

// Fetches `url`. `stopped`, when given, is asked while the request runs: true ends it as
// not ok. Any thread; blocks.
FetchedDocument fetchDocument(const std::string& url, const std::function<bool()>& stopped = {},
                              DocumentLimits limits = DocumentLimits());

// How a segmented source fetches its playlists or manifests (tests give their own).
using DocumentFetcher = std::function<FetchedDocument(const std::string& url)>;

}  // namespace Corvelane::Audio
