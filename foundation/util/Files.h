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

}  // namespace Corvelane::Util
