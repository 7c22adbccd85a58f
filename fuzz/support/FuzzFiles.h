// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fuzz inputs that the code under test reads from a file: written to a private temporary
// folder, removed when the program ends.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Corvelane::Fuzz {

// Writes the input to "input.<extension>" in the program's temporary folder and returns the
// path; empty when the file cannot be written. One caller at a time.
std::string writeInputFile(const std::string& extension, const std::uint8_t* data, std::size_t size);

// Copies a file into the same folder under `name`, for inputs that refer to a neighbour;
// false when it cannot be copied.
bool placeBesideInput(const std::string& source, const std::string& name);

}  // namespace Corvelane::Fuzz
