// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-key sort values that rows sorted in memory carry (playlist-folder rows, album grid
// items, tracks): one slot per sort key, filled once per item from the columns a query
// selected or from a track record. Text keys the database orders through its collator hold
// that collator's key here, made when the slot is filled, so a comparison only compares
// bytes and orders exactly as the ORDER BY term of the same key.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace Corvelane::Platform {
class IcuCollator;
class SqliteStatement;
}  // namespace Corvelane::Platform

namespace Corvelane::Data {

class Track;

struct TrackSortValues {
    // A number (integer or real) or bytes; absent where the column is null.
    using Value = std::variant<std::int64_t, double, std::string>;
    std::array<std::optional<Value>, 33> values;

    // Fills the slot of `key` from a result column, collating where the key asks for it.
    // Keys outside 0 to 32 are ignored. Caller's thread (the statement's).
    void setFromColumn(std::int32_t key, const Platform::SqliteStatement& statement, int column,
                       const Platform::IcuCollator* collator);
    // Fills the slot of `key` from a track record. Any thread.
    void setFromTrack(std::int32_t key, const Track& track, const Platform::IcuCollator* collator);

    bool operator==(const TrackSortValues&) const = default;

    // Whether a key's slot holds a collation key rather than the value itself.
    static bool isCollatedKey(std::int32_t key);
};

}  // namespace Corvelane::Data
