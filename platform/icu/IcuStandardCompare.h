// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The natural order of names as a file browser shows them: digit runs by their value
// ("Track 2" before "Track 10"), case ignored, accents not, through an ICU collator.

#include <string>
#include <string_view>

namespace Corvelane::Platform {

// -1, 0 or 1. Texts that differ never compare equal: case decides, then the bytes. Any
// thread (each thread keeps its own collators).
int icuStandardCompare(const std::string& localeId, std::string_view a, std::string_view b);
// A key whose byte order (unsigned bytes) is icuStandardCompare's order: sorting many names
// by their keys makes one key per name instead of collating every compared pair. Any thread.
std::string icuStandardSortKey(const std::string& localeId, std::string_view text);

}  // namespace Corvelane::Platform
