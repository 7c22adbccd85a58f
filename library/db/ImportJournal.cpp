// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/ImportJournal.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <string>

namespace Corvelane::Data::ImportJournal {

namespace {

namespace Code = Platform::SqliteCode;

// A batch of a first import writes some thousand pages; the default checkpoint after a
// thousand would flush at nearly every commit. The log is folded in every 64 MiB of 4 KiB
// pages instead, so it never grows past that much beside the file.
constexpr int checkpointPages = 16384;

std::string journalMode(Platform::SqliteConnection& c, const char* sql)
{
    auto s = Platform::SqliteStatement::tryPrepare(c, sql);
    if (!s || s->stepResult() != Code::Row)
        return {};
    return s->columnText(0);
}

}  // namespace

bool begin(Platform::SqliteConnection& c)
{
    if (c.inTransaction())
        return false;
    if (journalMode(c, "PRAGMA journal_mode = WAL") != "wal")
        return false;
    // Commits are not flushed; the log is, at each checkpoint, before the file is written.
    c.execIgnoringResult("PRAGMA synchronous = NORMAL");
    c.checkpointLogEvery(checkpointPages);
    return true;
}

bool end(Platform::SqliteConnection& c)
{
    if (c.inTransaction())
        return false;
    c.execIgnoringResult("PRAGMA wal_autocheckpoint = 1000");
    // Folded here with the file written out behind the copy; leaving the log then finds
    // nothing left to copy, flushes the file and removes the log.
    c.checkpointLog();
    c.execIgnoringResult("PRAGMA synchronous = FULL");
    return journalMode(c, "PRAGMA journal_mode = TRUNCATE") == "truncate";
}

}  // namespace Corvelane::Data::ImportJournal
