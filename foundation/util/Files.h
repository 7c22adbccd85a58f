// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the small files the program keeps or is given (settings, string tables, system
// descriptions) with a bound on their size.

#include <cstddef>
#include <optional>
#include <string>

namespace Corvelane::Util {

// The whole file, or nothing when it cannot be opened or is larger than `maxBytes`. Any
// thread.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes);

// Writes the bytes to a temporary file beside `path`, then renames it over `path`, so the
// file is either the old one or the complete new one, never a truncated mix. False on
// failure, the temporary file removed. With `ownerOnly` the file is made readable and
// writable by its owner alone from its first byte on (mode 0600). Any thread.
bool writeFileReplacing(const std::string& path, const std::string& bytes, bool ownerOnly = false);

}  // namespace Corvelane::Util
