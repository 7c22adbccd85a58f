// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An exported iTunes/Music library file as the export writes it: its tracks by track id and
// persistent id, and one playlist holding some of them in order.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Testing {

// The export spells persistent ids as 16 upper-case hexadecimal digits.
inline std::string itunesExportId(std::int64_t id)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(id));
    return text;
}

// `tracks`: (track id, persistent id); `items`: the playlist's track ids in order.
inline void writeItunesExport(const std::string& path, const std::vector<std::pair<int, std::int64_t>>& tracks,
                              std::int64_t playlistPersistentId, const std::vector<int>& items)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>"
           "<key>Tracks</key><dict>";
    for (const auto& [trackId, persistentId] : tracks)
        out << "<key>" << trackId << "</key><dict><key>Track ID</key><integer>" << trackId
            << "</integer><key>Persistent ID</key><string>" << itunesExportId(persistentId) << "</string></dict>";
    out << "</dict><key>Playlists</key><array><dict><key>Playlist Persistent ID</key><string>"
        << itunesExportId(playlistPersistentId) << "</string><key>Playlist Items</key><array>";
    for (const int trackId : items) out << "<dict><key>Track ID</key><integer>" << trackId << "</integer></dict>";
    out << "</array></dict></array></dict></plist>\n";
}

}  // namespace Corvelane::Testing
