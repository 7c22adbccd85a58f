#pragma once
// What the program asks the machine about: its folders, its locale and its identity.

#include <cstdint>
#include <string>

namespace Corvelane::Util {

// The per-user data folder of the program ($XDG_DATA_HOME/Corvelane), created with its
// parents on the first successful call and cached for the life of the process. A failure
// to create it propagates as std::filesystem::filesystem_error. Any thread.
std::string applicationSupportFolder();

// The folder of the program's resource files: beside an installed program
// (<prefix>/share/corvelane), or the source tree's resources/ for a program run from its
// build folder. Any thread.
std::string resourcesFolder();

// The user's locale as ICU and the database know it ("fr_FR"): from LC_ALL, LC_COLLATE or
// LANG, without codeset or modifier; C, POSIX and an empty setting count as en_US. Any thread.
std::string currentLocaleId();

// The machine's memory in mebibytes; 0 when unknown. Any thread.
std::uint64_t physicalMemorySize();

// Tests only: forget the cached support folder so the next call reads the environment again.
void resetApplicationSupportFolderForTesting();

}  // namespace Corvelane::Util
