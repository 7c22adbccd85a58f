// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scripted renderer's fetch of an address it is told to play, as renderers ask for one:
// one HTTP/1.1 GET, the body read by its Content-Length or in chunks. Any thread.

#include <functional>
#include <string>

namespace Corvelane::Testing {

enum class HttpFetch { noBody, cutShort, whole };

// Fetches `url` ("http://host:port/path") into `data` (the body without its chunking):
// noBody when no answer with a body (200 or 206) came, cutShort when the body ended early or
// `received` stopped it, whole otherwise. `received` is given the bytes of the body each read
// brought and answers false to end the fetch there.
HttpFetch fetchHttpBody(const std::string& url, std::string& data, const std::function<bool(long long)>& received);

}  // namespace Corvelane::Testing
