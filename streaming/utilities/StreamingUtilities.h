// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small rules the streaming framework offers the rest of the program: image addresses at the
// size nearest to the one a view asks for, and the cleaning of texts sent as catalogue
// searches.

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <string>

namespace Corvelane::Streaming {

// Image kinds whose addresses carry a size.
enum ImageKind : std::int32_t { AlbumImage = 2, ArtistImage = 4, PlaylistImage = 8 };

// The TIDAL image host ("https://<host>"), a setting with no built-in value: while it is
// empty no TIDAL image address is made. Any thread.
void setTidalImageHost(const std::string& baseUrl);
std::string tidalImageHost();

// The host's address of the image with that id ("-" in the id become "/") at `size`
// ("<width>x<height>"); empty while no host is set. Any thread.
std::string tidalImageUrl(const std::string& imageId, const std::string& size);

// The address of a TIDAL image of `kind` at the listed size nearest to width x height; empty
// for the other services and kinds. Any thread.
std::string streamingImageUrl(std::int32_t kind, std::uint64_t width, std::uint64_t height, Service service,
                              const std::string& imageId);

// The text with NUL and ! & ' + , - . : ; < = > ? replaced by spaces; every other byte
// (multi-byte UTF-8 included) kept. Any thread.
std::string sanitizeSearchText(std::string text);

}  // namespace Corvelane::Streaming
