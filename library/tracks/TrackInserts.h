// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The statements that insert new tracks and their artist links, held by a writer that saves
// many tracks in a row (a first import's batch): each save binds and steps the statement
// held for its set of columns instead of finding it in the connection's cache by its text of
// some 700 characters, and skips the clearing of its bindings, since every save binds every
// parameter before its step. The statements go back to the cache, reset and unbound, when
// this goes. Database thread; the connection outlives it. Defined beside the inserts' texts
// in TrackSave.cpp.

#include "platform/sqlite/SqliteStatementCache.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class SqliteConnection;
class SqliteStatement;
}  // namespace Corvelane::Platform

namespace Corvelane::Data {

class TrackInserts {
public:
    explicit TrackInserts(Platform::SqliteConnection& connection) : m_connection(connection) {}
    TrackInserts(const TrackInserts&) = delete;
    TrackInserts& operator=(const TrackInserts&) = delete;

    // The insert naming the optional columns whose bits `present` holds, or null when it does
    // not compile. Reset by the caller after each step.
    Platform::SqliteStatement* insert(std::uint64_t present);
    // The insert of one artist link, the same way.
    Platform::SqliteStatement* link();

private:
    Platform::SqliteConnection& m_connection;
    // A library's tracks share a few sets of columns: a short list, searched in order.
    std::vector<std::pair<std::uint64_t, Platform::SqliteCachedStatement>> m_inserts;
    Platform::SqliteCachedStatement m_link;
};

}  // namespace Corvelane::Data
