// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Addresses found in playlists and manifests, resolved against the address of the document
// they came from as a browser does (RFC 3986, section 5), and kept only when they lead to
// http or https.

#include <string>

namespace Corvelane::Audio {

// `reference` resolved against `base`; empty when the result is not an http or https
// address (another scheme, or a base that is no web address). Any thread.
std::string resolveWebReference(const std::string& base, const std::string& reference);

// An address as the stream input's log lines show it: no user, query or fragment (they may
// carry tokens), percent escapes decoded, control characters shown as "?". Any thread.
std::string loggedAddress(const std::string& url);

}  // namespace Corvelane::Audio
