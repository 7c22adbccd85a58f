// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File and path helpers the synchronisation's files share (private to library/sync): one copy
// each, where the pass, the import, the matching and the database steps had their own.

#include <cstdint>
#include <string>

namespace Corvelane::Data::SyncFiles {

// Covers and playlists are a few MiB at most; a larger file is not read into memory.
inline constexpr std::uint64_t maxCoverBytes = 32ull * 1024 * 1024;

// Whether `path` is a regular file (a FIFO named cover.jpg would block a read, a device node
// never end it), its size in `size` when given.
bool isRegularFile(const std::string& path, std::uint64_t* size = nullptr);

// The path up to its last "/"; empty when it has none.
std::string parentOf(const std::string& path);

}  // namespace Corvelane::Data::SyncFiles
