// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The internet radio stream a user types into the sidebar's radio entry: which texts are taken
// as a stream address, and the queue track made for one.

#include "library/tracks/Track.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Controller {

// Longest text taken as a stream address.
constexpr std::size_t kRadioStreamAddressMaxBytes = 2048;

// The address a typed text stands for: the text without its outer spaces and tabs, when it
// is an http or https address with a host, valid UTF-8, at most kRadioStreamAddressMaxBytes
// long and free of control characters and inner blanks. Nothing for any other text: the
// player picks its reader by the address's scheme, so a "file:" or "localdb:" text would
// open local files through the radio path. Any thread.
std::optional<std::string> radioStreamAddress(std::string_view text);

// Whether the address names a FLAC stream: the text after its last dot, the query cut off,
// is exactly "flac". The comparison keeps case, unlike the file-extension helper. Any thread.
bool radioStreamIsFlac(std::string_view address);

// The radio track queued for an address: location and title from it, the FLAC marks when
// radioStreamIsFlac holds, and a pseudo-album without a station id. Any thread.
Data::Track radioStreamTrack(const std::string& address);

}  // namespace Corvelane::Controller
