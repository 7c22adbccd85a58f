// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One suggestion of a search field or metadata editor: an item id, its name, a second line
// and the bytes of its picture. A plain value.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Controller::Editor {

struct SuggestionItem {
    int64_t id = 0;
    std::string name;
    std::string secondText;
    std::vector<uint8_t> imageBytes;
};

}  // namespace Corvelane::Controller::Editor
