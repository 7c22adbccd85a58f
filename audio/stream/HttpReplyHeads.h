// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the stream reader and its probe read alike in a reply's head: a header by name, the
// status, and the tiny length an Icecast server gives its endless stream.

#include <cstdint>
#include <string>

namespace Corvelane::Platform {
struct HttpStreamHead;
}

namespace Corvelane::File {

// `text` in lower case (ASCII letters only). Any thread.
std::string lowered(std::string text);
// The value of the first header named `name` (lower case), whatever its case in the reply;
// empty when there is none. Any thread.
std::string headerValue(const Platform::HttpStreamHead& head, const std::string& name);
// An Icecast server announces a tiny length for an endless stream. Any thread.
bool isIcecastLength(const Platform::HttpStreamHead& head, std::int64_t length);
// A 2xx status. Any thread.
bool isSuccess(long status);

}  // namespace Corvelane::File
