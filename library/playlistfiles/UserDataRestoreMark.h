// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The note a restore of a backup leaves in the library: written in a transaction of its own
// before the restore's one transaction opens, and taken away inside it. A start that finds it
// met a restore cut short (a kill, a power cut), of which nothing stayed, and says so.

namespace Corvelane::Data {

// The preference row's name; its value is "1" while a restore runs.
inline constexpr const char* kUserDataRestoreBegunPreference = "UserDataRestoreBegun";

}  // namespace Corvelane::Data
