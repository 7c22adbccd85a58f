#pragma once
// Change-tracking state of one library database (private to library/db). It is shared with
// the main-queue source's handler, so a publication already queued when the database object
// goes away finds a cancelled source instead of a destroyed object.

#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Corvelane::Data {

struct LibraryDatabase::ChangeState {
    std::mutex mutex;
    DbChangeSet immediate;
    std::map<int, DbChangeSet> tagged;
    std::vector<std::pair<std::uint64_t, Listener>> listeners;
    std::uint64_t nextHandle = 0;
    std::shared_ptr<Dispatch::CoalescingSource> source;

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
