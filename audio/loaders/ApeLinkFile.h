// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Monkey's Audio image link file (.apl): a small text file naming an image file and the
// range of its blocks that makes one track.

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Audio {

struct ApeLinkFile {
    std::string imagePath;  // resolved, inside the link file's folder
    std::int64_t startBlock = 0;
    std::int64_t finishBlock = 0;

    // Reads and checks a link file; empty when it is not one, names no image inside its own
    // folder, or gives a reversed or negative range. Any thread.
    static std::optional<ApeLinkFile> read(const std::string& path);
};

}  // namespace Corvelane::Audio
