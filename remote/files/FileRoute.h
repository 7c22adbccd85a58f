// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GET /file: pictures by their address, and the documents linked to library albums
// (booklets) by their "file://" address. Any other file never leaves the computer.

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Remote {

class RemoteServer;

// Files larger than this are not served.
inline constexpr std::uintmax_t kMaxServedFileBytes = 256ull * 1024 * 1024;

// Pictures are never made wider than this, whatever a client asks: the width sizes the
// canvas a picture is drawn on.
inline constexpr std::int32_t kMaxImageWidth = 2048;

// The "width" field: 0 (the resolver's default) when absent, not a number or negative,
// at most kMaxImageWidth. Any thread.
std::int32_t requestedImageWidth(const std::optional<std::string>& text);

// Registers the route. Before the server starts.
void addFileRoute(RemoteServer& server);

// The reply's type by the address's extension.
std::string fileContentType(const std::string& address);

// The canonical path of a regular file a client names; nothing for a name holding NUL or a
// ".." segment, a relative path, or anything that does not resolve to a regular file.
// Any thread (touches the disk).
std::optional<std::string> servableFilePath(const std::string& path);

// True when the canonical path is a document linked to a library album: the album's folder
// and volume hold it and the recorded name is exactly its file name. Database thread.
bool isLinkedAlbumFile(Platform::SqliteConnection& connection, const std::string& volumeId,
                       const std::string& canonicalPath);

}  // namespace Corvelane::Remote
