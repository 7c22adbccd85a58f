// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Change-tracking state of one library database (private to library/db). It is shared with
// the main-queue source's handler and with main-queue completions of maintenance tasks, so
// work already queued when the database object is closed or goes away finds a cancelled
// source or a closed state instead of a destroyed object.

#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace Corvelane::Data {

struct LibraryDatabase::ChangeState {
    // A row written by the open transaction, with the change tag of the task that wrote it.
    struct Pending {
        int operation = 0;
        int changeTag = 0;
        DbChange change;
    };

    std::mutex mutex;
    // Rows of the transaction in progress: they reach `immediate` or `tagged` only once
    // their commit has gone through, and are dropped when it is rolled back.
    std::vector<Pending> pending;
    // The commit hook ran and no rollback followed yet: `pending` is being committed.
    bool commitStarted = false;
    // Whether committed rows wake the publication (off while a list model edits itself).
    bool commitSignal = true;
    DbChangeSet immediate;
    std::map<int, DbChangeSet> tagged;
    std::vector<std::pair<std::uint64_t, Listener>> listeners;
    std::uint64_t nextHandle = 0;
    std::shared_ptr<Dispatch::CoalescingSource> source;
    // The committed rows' journal (committedRowsSince): the latest kJournalRows rows, the
    // first of them at `journalStart`; `journalEpoch` changes whenever it stops being whole
    // (the hooks removed), and it is kept only while `journalLive`. The update hook misses
    // the rows of a table without triggers emptied by one DELETE: the tables a kept list
    // takes writes in from (tracks, albums, artists, playlists) all have triggers.
    static constexpr std::size_t kJournalRows = 4096;
    std::deque<std::pair<int, DbChange>> journal;
    std::uint64_t journalStart = 0;
    std::uint64_t journalEpoch = 0;
    bool journalLive = false;

    // Held shared by main-queue work that calls back into the database; close() takes it
    // exclusively to clear `open`, so such work sees either an open database or none.
    std::shared_mutex lifetime;
    LibraryDatabase* owner = nullptr;
    bool open = true;

    void cancelSource()
    {
        std::shared_ptr<Dispatch::CoalescingSource> old;
        {
            std::lock_guard lock(mutex);
            old = std::move(source);
        }
        if (old) old->cancel();
    }
};

}  // namespace Corvelane::Data
