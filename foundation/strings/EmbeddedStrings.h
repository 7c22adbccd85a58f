// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The English string tables compiled into the program from resources/strings/en (generated at
// build time), for texts its resources folder does not give.

#include <span>
#include <string_view>

namespace Corvelane::Util {

struct EmbeddedString {
    std::string_view key;
    std::string_view text;
};

// The default table, or the help table; in the order the reader takes them, each key once.
std::span<const EmbeddedString> embeddedEnglishStrings(bool helpTable);

}  // namespace Corvelane::Util
