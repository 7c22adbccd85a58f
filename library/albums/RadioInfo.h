// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a radio station or podcast item says about itself (language, location, slogan). It
// travels as a small JSON object in the label text of the item's album record.

#include <string>

namespace Corvelane::Data {

class Album;

struct RadioInfo {
    std::string language;
    std::string location;
    std::string slogan;

    // Replaces the album's label text with the compact JSON object of `info`. Any thread.
    static void toJson(Album& album, const RadioInfo& info);
    // Reads the album's label text; empty fields where it is not such an object. Never fails.
    static RadioInfo fromJson(const Album& album);
};

}  // namespace Corvelane::Data
