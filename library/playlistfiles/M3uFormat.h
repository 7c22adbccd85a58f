// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The extended M3U text the program writes and reads: header, description, picture, the
// rules of a smart playlist as a remark, and one "#EXTINF:" line with a location line per
// track. Pure text work; the file operations are PlaylistFile's.

#include "library/playlistfiles/PlaylistItem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Data {

class Track;

struct M3uTrackLine {
    std::int64_t durationSeconds = 0;
    std::string title;
    std::string location;
};

struct M3uDocument {
    std::string description;
    // A picture kept as an address, or the bytes of one; at most one of the two.
    std::optional<std::string> pictureAddress;
    std::string pictureBytes;
    // The compact JSON of a smart playlist's rules.
    std::optional<std::string> rulesJson;
    std::vector<M3uTrackLine> tracks;
};

// The UTF-8 text of the document, every line ended by one line feed. Control characters
// inside written fields become blanks, so a title cannot add lines of its own.
std::string m3uText(const M3uDocument& document);

// The location line of a track: the service, radio or podcast address, or the file's path
// (relative to `folder` when `relative` is set); none when the file cannot be found.
std::optional<std::string> m3uLocation(Track& track, const std::string& folder, bool relative);

// UTF-8 text as ISO-8859-1: characters beyond U+00FF and broken sequences become 0x1A.
std::string latin1FromUtf8(std::string_view text);

struct M3uReadResult {
    std::string description;
    std::string pictureAddress;  // http or https only
    std::string pictureData;     // Base64 text
    std::vector<PlaylistItem> items;
};

// Reads the lines of a decoded (UTF-8) file whose folder is `folder`. Every smart block is
// handed to `smartRules` with what was read before it; when it returns true the reading
// stops there (the file is a smart playlist).
M3uReadResult readM3uText(
    std::string_view text, const std::string& folder,
    const std::function<bool(const std::string& json, const M3uReadResult& readSoFar)>& smartRules);

}  // namespace Corvelane::Data
