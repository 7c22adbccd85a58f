// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The values of the directory's place, language and genre filters, read from one page of a
// filter reply, with the picture of each value. A final value is a ready query of the radio
// or podcast lists ("g=5"); any other opens a further level ("/5").

#include "streaming/radio/DirectoryReading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Streaming {

// One value as the items-selection grids show it.
struct DirectoryFilterValue {
    enum Type : std::int32_t { childFilter = 0, finalFilter = 1 };
    std::string id;  // the query ("g=5"), the path ("/5") or the bare number
    Type type = finalFilter;
    std::string name;
    std::string imageUri;
};

struct DirectoryFilterPage {
    std::uint64_t count = 0;
    std::vector<DirectoryFilterValue> values;
};

// The pictures' paths; `pictureBase` is "https://<host>". Any thread, as everything below.
std::string placePictureUrl(const std::string& pictureBase, std::uint64_t number);
std::string languagePictureUrl(const std::string& pictureBase);
// Empty for a number the table does not know.
std::string genrePictureUrl(const std::string& pictureBase, std::uint64_t number);

// The value a selection remembers: a path without its "/", a query without its letter pair.
std::string rememberedFilterValue(const std::string& selection);

// The values of one reply page, or nothing when it has no "content" object with "entries".
std::optional<DirectoryFilterPage> readFilterValuePage(const char* data, std::size_t length, RadioSelectionKind kind,
                                                       const std::string& remembered,
                                                       const std::string& pictureBase);

}  // namespace Corvelane::Streaming
