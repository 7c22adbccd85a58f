// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program asks the machine about: its folders, its locale and its identity.

#include <cstdint>
#include <string>
#include <string_view>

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
// Gives the whole free pages of every thread's heap back to the system. The heap keeps what
// was freed for reuse, and a thread's heap returns only the free space at its end, so a
// large working set freed among longer-lived blocks would stay resident for the life of the
// process. Costs a walk of the free blocks: for after such work ends. Any thread.
void returnFreedMemory();

// A stable identifier of this machine for this program, in the 36-character UUID form
// (8-4-4-4-12, upper-case hex): a hash of /etc/machine-id with a constant of the program,
// so the system's own identifier never leaves the machine. Empty when there is no machine
// id. Any thread.
std::string platformUuid();
// The identifier derived from a given machine id (what platformUuid uses).
std::string platformUuidFromMachineId(std::string_view machineId);

// "Linux " and the system's version number from /etc/os-release ("Linux 12"); "Linux "
// alone when the system names none. The system the program started on: read once. Any
// thread.
std::string osVersionText();
// The same from the text of an os-release file.
std::string osVersionTextFromOsRelease(std::string_view osReleaseText);
// The version number of a version text: from two characters before its first dot, up to
// its second dot, or up to the blank after a short third part ("Version 10.15.7 (Build
// 19H2)" gives "10.15.7", "Version 12.6.1" gives "12.6"); the whole text when it has fewer
// than two dots or a one-digit major number.
std::string versionNumberFromText(std::string_view text);

// Opens an http or https address in the user's browser (xdg-open with the address as its
// one argument). Anything else, or an address with blanks or control characters, is
// ignored. Returns at once. Any thread.
void openUrlInBrowser(const std::string& address);
// True for the addresses openUrlInBrowser opens.
bool isBrowserUrl(std::string_view address);

// -1, 0 or 1: names in the order a file browser shows them ("a2" before "a10", case
// ignored first) in the user's locale. Any thread.
int localizedStandardCompare(const std::string& a, const std::string& b);
// A key per name whose byte order is localizedStandardCompare's: for sorting many names.
std::string localizedStandardSortKey(const std::string& text);

// Tests only: forget the cached support folder so the next call reads the environment again.
void resetApplicationSupportFolderForTesting();

}  // namespace Corvelane::Util
