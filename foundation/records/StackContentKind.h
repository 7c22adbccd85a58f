// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a page section lists: the 55 content kinds, numbered as stored and sent, with the
// names the remote clients read and write.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Corvelane::Data {

// The kind of a section (`StackContentKind`), 0 to 54. Kept as a plain number: sections read
// from clients may hold any value, which then names no kind.
using StackContentKind = std::int32_t;

inline constexpr StackContentKind kStackContentKindCount = 55;

// The name of a kind ("emptyView" ... "localGenreAlbums"); empty outside 0 to 54. Any thread.
std::string_view stackContentKindName(StackContentKind kind);
// The kind of exactly one of the names; nothing for any other text. Any thread.
std::optional<StackContentKind> stackContentKindFromName(std::string_view name);

}  // namespace Corvelane::Data
