// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the library file lives. Every part of the program that needs its path asks here;
// nobody keeps a copy.

#include <string>

namespace Corvelane::Data {

// The file name of the library at its default place.
inline constexpr const char* kDatabaseFileName = "CorvelaneDatabase.sqlite";

// The full path of the library file to use now: "DatabaseV4Location" when set, else the
// file in the application support folder. Any thread.
std::string databaseFileLocation();

// True when the library is at its default place. Any thread.
bool isDefaultDatabaseLocation();

// Two paths naming the same place, element by element (repeated separators count as one).
bool sameFilesystemPath(const std::string& a, const std::string& b);

}  // namespace Corvelane::Data
