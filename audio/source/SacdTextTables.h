// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names an SACD disc's text areas refer to by code: its genres, and the character sets
// of its texts (as ICU converter names).

#include <cstdint>
#include <string_view>

namespace Corvelane::Audio {

// The genre of a code; empty for codes outside 2 to 29 (0 and 1 mean "not given"). Any thread.
std::string_view sacdGenreName(std::uint32_t code);
// The character set of a text code; codes of 8 or more read as 0. Any thread.
std::string_view sacdCharacterSetName(std::uint32_t code);

}  // namespace Corvelane::Audio
