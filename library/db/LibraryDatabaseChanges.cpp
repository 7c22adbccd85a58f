// Change tracking: the update hook records rows, the commit hook wakes a coalescing main-queue
// source, and the source's handler hands the collected rows to the listeners.

#include "library/db/ChangeState.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"

#include <cstring>

namespace Corvelane::Data {


struct LibraryDatabaseHooks {
    // Update hook. Database thread.
    static void onSqliteUpdate(void* context, int operation, const char* /*database*/, const char* table,
                               std::int64_t rowid)
    {
        // The full-text indexes' shadow tables ("tracks_fts_data", …) are bookkeeping of
        // SQLite's own, not rows anyone shows.
        if (!table || std::strstr(table, "_fts_")) return;
        auto* database = static_cast<LibraryDatabase*>(context);
        auto& state = *database->m_changes;
        std::lock_guard lock(state.mutex);
        DbChangeSet& set = database->m_currentChangeTag == 0 ? state.immediate
                                                              : state.tagged[database->m_currentChangeTag];
        std::vector<DbChange>* list = nullptr;
        switch (operation) {
        case Platform::SqliteOperation::Insert: list = &set.inserted; break;
        case Platform::SqliteOperation::Update: list = &set.updated; break;
        case Platform::SqliteOperation::Delete: list = &set.deleted; break;
        default: return;
        }
        list->push_back(DbChange{table, rowid});
    }

    // Commit hook. Database thread. 0 lets every commit go ahead.
    static int signalChanges(void* context)
    {
        auto* database = static_cast<LibraryDatabase*>(context);
        std::shared_ptr<Dispatch::CoalescingSource> source;
        {
            std::lock_guard lock(database->m_changes->mutex);
            source = database->m_changes->source;
        }
        if (source) source->merge(1);
        return 0;
    }

    // The source's handler. Main thread.
    static void publishChanges(const std::weak_ptr<LibraryDatabase::ChangeState>& weakState)
    {
        auto state = weakState.lock();
        if (!state) return;
        DbChangeSet changes;
        std::vector<std::pair<std::uint64_t, LibraryDatabase::Listener>> listeners;
        {
            std::lock_guard lock(state->mutex);
            changes = std::move(state->immediate);
            state->immediate.clear();
            listeners = state->listeners;
        }
        if (changes.empty()) return;
        for (auto& entry : listeners) entry.second(changes);
    }
};

void LibraryDatabase::m_setHooks(bool update, bool commit)
{
    if (!m_db->isOpen()) return;
    m_db->setUpdateHook(update ? &LibraryDatabaseHooks::onSqliteUpdate : nullptr, update ? this : nullptr);
    m_db->setCommitHook(commit ? &LibraryDatabaseHooks::signalChanges : nullptr, commit ? this : nullptr);
}

int LibraryDatabase::installChangeTracking()
{
    // The replaced source is cancelled here, not on the database thread: cancelling waits for
    // a running handler, and a handler may itself wait for the database thread.
    std::shared_ptr<Dispatch::CoalescingSource> old;
    const int result = runSync([this, &old] {
        {
            std::lock_guard lock(m_changes->mutex);
            m_changes->immediate.clear();
        }
        m_db->setUpdateHook(&LibraryDatabaseHooks::onSqliteUpdate, this);
        std::weak_ptr<ChangeState> weak = m_changes;
        auto source = std::make_shared<Dispatch::CoalescingSource>(
            [weak](std::uint64_t) { LibraryDatabaseHooks::publishChanges(weak); });
        {
            std::lock_guard lock(m_changes->mutex);
            old = std::exchange(m_changes->source, source);
        }
        return resumeCommitSignal();
    });
    if (old) old->cancel();
    return result;
}

void LibraryDatabase::stopChangeTracking()
{
    // Hooks first, on the database thread, so the commit hook never meets a released source.
    runSync([this] {
        m_setHooks(false, false);
        return 0;
    });
    std::shared_ptr<Dispatch::CoalescingSource> old;
    {
        std::lock_guard lock(m_changes->mutex);
        old = std::move(m_changes->source);
        m_changes->immediate.clear();
    }
    if (old) old->cancel();
}

int LibraryDatabase::suspendCommitSignal()
{
    return runSync([this] {
        m_db->setCommitHook(nullptr, nullptr);
        return 0;
    });
}

int LibraryDatabase::resumeCommitSignal()
{
    return runSync([this] {
        m_db->setCommitHook(&LibraryDatabaseHooks::signalChanges, this);
        return 0;
    });
}

std::uint64_t LibraryDatabase::addChangeListener(Listener listener)
{
    std::lock_guard lock(m_changes->mutex);
    // A handle is never given out twice, so a stale removal cannot take a newer listener.
    std::uint64_t handle = m_changes->nextHandle++;
    m_changes->listeners.emplace_back(handle, std::move(listener));
    return handle;
}

void LibraryDatabase::removeChangeListener(std::uint64_t handle)
{
    std::lock_guard lock(m_changes->mutex);
    auto& listeners = m_changes->listeners;
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if (it->first == handle) {
            listeners.erase(it);
            return;
        }
    }
}

void LibraryDatabase::publishTaggedChanges(int changeTag)
{
    DbChangeSet changes;
    std::vector<std::pair<std::uint64_t, Listener>> listeners;
    {
        std::lock_guard lock(m_changes->mutex);
        auto found = m_changes->tagged.find(changeTag);
        if (found == m_changes->tagged.end()) return;
        changes = std::move(found->second);
        m_changes->tagged.erase(found);
        listeners = m_changes->listeners;
    }
    for (auto& entry : listeners) entry.second(changes);
}

}  // namespace Corvelane::Data
