// SPDX-License-Identifier: GPL-3.0-or-later
// Change tracking: the update hook records the rows of the transaction in progress, the
// commit and rollback hooks decide whether they happened, and a coalescing main-queue source
// hands the committed rows to the listeners.

#include "library/db/ChangeState.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/FullTextLengths.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <cstring>

namespace Corvelane::Data {

struct LibraryDatabaseHooks {
    using State = LibraryDatabase::ChangeState;

    // Moves rows whose commit went through to the sets awaiting publication. Returns
    // whether the publication must be woken. Caller holds the state's mutex.
    static bool promoteLocked(State& state)
    {
        if (!state.commitStarted) return false;
        state.commitStarted = false;
        bool immediateGrew = false;
        for (auto& row : state.pending) {
            if (state.journalLive) {
                state.journal.emplace_back(row.operation, row.change);
                if (state.journal.size() > State::kJournalRows) {
                    state.journal.pop_front();
                    ++state.journalStart;
                }
            }
            DbChangeSet& set = row.changeTag == 0 ? state.immediate : state.tagged[row.changeTag];
            immediateGrew = immediateGrew || row.changeTag == 0;
            switch (row.operation) {
            case Platform::SqliteOperation::Insert: set.inserted.push_back(std::move(row.change)); break;
            case Platform::SqliteOperation::Update: set.updated.push_back(std::move(row.change)); break;
            default: set.deleted.push_back(std::move(row.change)); break;
            }
        }
        state.pending.clear();
        return immediateGrew && state.commitSignal;
    }

    static void wake(State& state)
    {
        std::shared_ptr<Dispatch::CoalescingSource> source;
        {
            std::lock_guard lock(state.mutex);
            source = state.source;
        }
        if (source) source->merge(1);
    }

    // Update hook. Database thread.
    static void onSqliteUpdate(void* context, int operation, const char* /*database*/, const char* table,
                               std::int64_t rowid)
    {
        auto* database = static_cast<LibraryDatabase*>(context);
        // The full-text indexes' shadow tables ("tracks_fts_data", …) are bookkeeping of
        // SQLite's own, not rows anyone shows; a track's size record is a length to read again.
        if (!table || std::strstr(table, "_fts_")) {
            if (table && std::strcmp(table, "tracks_fts_docsize") == 0 && database->m_fullTextLengths)
                database->m_fullTextLengths->rowChanged(rowid);
            return;
        }
        if (operation != Platform::SqliteOperation::Insert && operation != Platform::SqliteOperation::Update
            && operation != Platform::SqliteOperation::Delete)
            return;
        if (isChangedTable(table, "preferences")) database->m_preferencesWrites.fetch_add(1, std::memory_order_acq_rel);
        auto& state = *database->m_changes;
        bool signal;
        {
            std::lock_guard lock(state.mutex);
            // A new write means the previous commit has finished.
            signal = promoteLocked(state);
            state.pending.push_back(State::Pending{operation, database->m_currentChangeTag, DbChange{table, rowid}});
        }
        if (signal) wake(state);
    }

    // Commit hook. Database thread. 0 lets every commit go ahead; whether it succeeds is
    // known only later (a failed commit calls the rollback hook next).
    static int onCommit(void* context)
    {
        auto& state = *static_cast<LibraryDatabase*>(context)->m_changes;
        std::lock_guard lock(state.mutex);
        state.commitStarted = true;
        return 0;
    }

    // Rollback hook: explicit rollbacks, failed statements outside a transaction and failed
    // commits. Database thread.
    static void onRollback(void* context)
    {
        auto& state = *static_cast<LibraryDatabase*>(context)->m_changes;
        std::lock_guard lock(state.mutex);
        state.pending.clear();
        state.commitStarted = false;
    }

    static void publish(State& state, const DbChangeSet& changes)
    {
        std::vector<std::pair<std::uint64_t, LibraryDatabase::Listener>> listeners;
        {
            std::lock_guard lock(state.mutex);
            listeners = state.listeners;
        }
        for (auto& entry : listeners) entry.second(changes);
    }

    // The source's handler. Main thread.
    static void publishChanges(const std::weak_ptr<State>& weakState)
    {
        auto state = weakState.lock();
        if (!state) return;
        DbChangeSet changes;
        {
            std::lock_guard lock(state->mutex);
            changes = std::move(state->immediate);
            state->immediate.clear();
        }
        if (changes.empty()) return;
        publish(*state, changes);
    }
};

void LibraryDatabase::m_setHooks(bool update, bool commit)
{
    if (!m_db->isOpen()) return;
    m_db->setUpdateHook(update ? &LibraryDatabaseHooks::onSqliteUpdate : nullptr, update ? this : nullptr);
    m_db->setRollbackHook(update ? &LibraryDatabaseHooks::onRollback : nullptr, update ? this : nullptr);
    m_db->setCommitHook(commit ? &LibraryDatabaseHooks::onCommit : nullptr, commit ? this : nullptr);
    m_watchFullTextLengths(update);
    m_countPreferences(update);
    if (!update || !commit) m_endJournal();
}

void LibraryDatabase::m_countPreferences(bool counted)
{
    // Stopped: no longer counted before the count moves. Started: counted once it has moved.
    if (!counted) m_preferencesCounted.store(false, std::memory_order_release);
    m_preferencesWrites.fetch_add(1, std::memory_order_acq_rel);
    if (counted) m_preferencesCounted.store(true, std::memory_order_release);
}

std::optional<std::uint64_t> LibraryDatabase::preferencesWritten() const
{
    if (!m_preferencesCounted.load(std::memory_order_acquire)) return std::nullopt;
    return m_preferencesWrites.load(std::memory_order_acquire);
}

void LibraryDatabase::m_endJournal()
{
    // Writes made from now on reach no journal: a place taken before names rows it no
    // longer holds.
    std::lock_guard lock(m_changes->mutex);
    m_changes->journalLive = false;
    m_changes->journal.clear();
    m_changes->journalStart = 0;
    ++m_changes->journalEpoch;
}

std::optional<LibraryDatabase::CommittedRowsMark> LibraryDatabase::committedRowsMark()
{
    if (!m_db->isOpen() || m_db->inTransaction()) return std::nullopt;
    // Rows whose commit went through are promoted (and journaled) at the next write, or here.
    m_confirmCommitted();
    {
        std::lock_guard lock(m_changes->mutex);
        if (!m_changes->journalLive) return std::nullopt;
    }
    std::optional<std::int64_t> others;
    {
        Platform::SqliteStatement statement(*m_db, "PRAGMA data_version");
        if (statement.step()) others = statement.columnInt64(0);
    }
    std::lock_guard lock(m_changes->mutex);
    if (!others || !m_changes->journalLive) return std::nullopt;
    return CommittedRowsMark{m_changes->journalEpoch, m_changes->journalStart + m_changes->journal.size(), *others};
}

std::optional<std::vector<std::pair<int, DbChange>>> LibraryDatabase::committedRowsSince(const CommittedRowsMark& mark)
{
    const auto now = committedRowsMark();
    if (!now || now->epoch != mark.epoch || now->othersVersion != mark.othersVersion || mark.position > now->position)
        return std::nullopt;
    std::lock_guard lock(m_changes->mutex);
    if (mark.position < m_changes->journalStart) return std::nullopt;
    const auto first = m_changes->journal.begin() + static_cast<std::ptrdiff_t>(mark.position - m_changes->journalStart);
    return std::vector<std::pair<int, DbChange>>(first, m_changes->journal.end());
}

void LibraryDatabase::m_watchFullTextLengths(bool watched)
{
    m_fullTextLengthsWatched = watched;
    if (m_fullTextLengths) m_fullTextLengths->forget();
}

Platform::SqliteFullTextRank::Lengths LibraryDatabase::fullTextLengths()
{
    if (!m_fullTextLengthsWatched) return {};
    if (!m_fullTextLengths) m_fullTextLengths = std::make_unique<FullTextLengths>();
    if (!m_fullTextLengths->refresh(*m_db)) return {};
    return m_fullTextLengths->view();
}

void LibraryDatabase::forgetFullTextLengths()
{
    if (m_fullTextLengths) m_fullTextLengths->forget();
}

Platform::SqliteFullTextRank::PhraseHits LibraryDatabase::keptPhraseHits(const std::vector<std::string>& keys)
{
    if (!m_fullTextLengths) return Platform::SqliteFullTextRank::PhraseHits(keys.size(), -1);
    return m_fullTextLengths->phraseHits(*m_db, keys);
}

Platform::SqliteFullTextRank::PhraseHits LibraryDatabase::leastPhraseHits(const std::vector<std::string>& keys) const
{
    if (!m_fullTextLengths || m_db->inTransaction()) return Platform::SqliteFullTextRank::PhraseHits(keys.size(), -1);
    return m_fullTextLengths->leastPhraseHits(keys);
}

void LibraryDatabase::keepPhraseHits(const std::vector<std::string>& keys,
                                     const Platform::SqliteFullTextRank::PhraseHits& hits,
                                     Platform::SqliteFullTextRank::PhraseRows* rows)
{
    if (m_fullTextLengths && !m_db->inTransaction()) m_fullTextLengths->keepPhraseHits(keys, hits, rows);
}

void LibraryDatabase::readFullTextLengthsAhead()
{
    m_queueBehind([this] { m_readFullTextLengthsSlice(); });
}

void LibraryDatabase::m_readFullTextLengthsSlice()
{
    if (!m_fullTextLengthsWatched || !m_db->isOpen()) return;
    if (!m_fullTextLengths) m_fullTextLengths = std::make_unique<FullTextLengths>();
    if (m_fullTextLengths->readAhead(*m_db, FullTextLengths::readAheadRows))
        m_queueBehind([this] { m_readFullTextLengthsSlice(); });
}

void LibraryDatabase::m_confirmCommitted()
{
    bool signal;
    {
        std::lock_guard lock(m_changes->mutex);
        signal = LibraryDatabaseHooks::promoteLocked(*m_changes);
    }
    if (signal) LibraryDatabaseHooks::wake(*m_changes);
}

std::size_t LibraryDatabase::m_changeMark()
{
    // A scope opens after any earlier commit has finished.
    m_confirmCommitted();
    std::lock_guard lock(m_changes->mutex);
    return m_changes->pending.size();
}

void LibraryDatabase::m_dropChangesAfter(std::size_t mark)
{
    std::lock_guard lock(m_changes->mutex);
    auto& pending = m_changes->pending;
    if (pending.size() > mark) pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
}

void LibraryDatabase::m_noteWriteFailure(int code, const std::string& message)
{
    namespace Code = Platform::SqliteCode;
    switch (code & 0xff) {
    case Code::Perm:
    case Code::Busy:
    case Code::Locked:
    case Code::NoMem:
    case Code::ReadOnly:
    case Code::IoErr:
    case Code::Corrupt:
    case Code::Full:
    case Code::CantOpen:
    case Code::NotADb:
        m_lastWriteFailure = WriteFailure{code, message};
        break;
    default:
        break;
    }
}

std::optional<std::size_t> LibraryDatabase::writtenRowsMark()
{
    {
        std::lock_guard lock(m_changes->mutex);
        if (!m_changes->source)
            return std::nullopt;
    }
    return m_changeMark();
}

std::vector<std::pair<int, DbChange>> LibraryDatabase::writtenRowsSince(std::size_t mark)
{
    std::vector<std::pair<int, DbChange>> rows;
    std::lock_guard lock(m_changes->mutex);
    const auto& pending = m_changes->pending;
    for (std::size_t i = mark; i < pending.size(); ++i)
        rows.emplace_back(pending[i].operation, pending[i].change);
    return rows;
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
        m_db->setRollbackHook(&LibraryDatabaseHooks::onRollback, this);
        m_watchFullTextLengths(true);
        m_countPreferences(true);
        std::weak_ptr<ChangeState> weak = m_changes;
        auto source = std::make_shared<Dispatch::CoalescingSource>(
            [weak](std::uint64_t) { LibraryDatabaseHooks::publishChanges(weak); });
        {
            std::lock_guard lock(m_changes->mutex);
            old = std::exchange(m_changes->source, source);
        }
        const int resumed = resumeCommitSignal();
        // Both hooks are set: every committed row is journaled from here on.
        std::lock_guard lock(m_changes->mutex);
        if (!m_changes->journalLive) {
            m_changes->journalLive = true;
            m_changes->journal.clear();
            m_changes->journalStart = 0;
            ++m_changes->journalEpoch;
        }
        return resumed;
    });
    if (old) old->cancel();
    return result;
}

void LibraryDatabase::stopChangeTracking()
{
    // Hooks first, on the database thread, so the commit hook never meets a released source;
    // rows whose commit has gone through are kept for the listeners.
    runSync([this] {
        m_confirmCommitted();
        m_setHooks(false, false);
        return 0;
    });
    std::shared_ptr<Dispatch::CoalescingSource> old;
    DbChangeSet committed;
    {
        std::lock_guard lock(m_changes->mutex);
        old = std::move(m_changes->source);
        committed = std::move(m_changes->immediate);
        m_changes->immediate.clear();
        // Without hooks nobody learns whether these rows are ever committed.
        m_changes->pending.clear();
        m_changes->commitStarted = false;
    }
    if (old) old->cancel();
    // What other tasks changed before the stop still reaches the listeners.
    if (!committed.empty()) {
        std::weak_ptr<ChangeState> weak = m_changes;
        Dispatch::runOnMain([weak, committed = std::move(committed)] {
            if (auto state = weak.lock()) LibraryDatabaseHooks::publish(*state, committed);
        });
    }
}

int LibraryDatabase::suspendCommitSignal()
{
    return runSync([this] {
        std::lock_guard lock(m_changes->mutex);
        m_changes->commitSignal = false;
        return 0;
    });
}

int LibraryDatabase::resumeCommitSignal()
{
    return runSync([this] {
        m_db->setCommitHook(&LibraryDatabaseHooks::onCommit, this);
        std::lock_guard lock(m_changes->mutex);
        m_changes->commitSignal = true;
        return 0;
    });
}

void LibraryDatabase::observePreferencesWritten(std::function<bool()> observer)
{
    std::lock_guard lock(m_preferencesObserversMutex);
    m_preferencesObservers.push_back(std::move(observer));
    m_preferencesObserved.store(true, std::memory_order_release);
}

void LibraryDatabase::writeHeldPreferencesAtClose(std::function<bool()> writer)
{
    std::lock_guard lock(m_preferencesObserversMutex);
    m_heldPreferenceWriters.push_back(std::move(writer));
}

namespace {

// Calls each of `callbacks` without the lock (a callback may add another) and keeps those that
// answer true, beside any added meanwhile. Whether any is kept.
bool callKeepingThoseThatAnswerTrue(std::mutex& mutex, std::vector<std::function<bool()>>& callbacks)
{
    std::vector<std::function<bool()>> called;
    {
        std::lock_guard lock(mutex);
        called.swap(callbacks);
    }
    std::erase_if(called, [](const auto& callback) { return !callback(); });
    std::lock_guard lock(mutex);
    for (auto& added : callbacks) called.push_back(std::move(added));
    callbacks = std::move(called);
    return !callbacks.empty();
}

}  // namespace

void LibraryDatabase::m_writeHeldPreferences()
{
    callKeepingThoseThatAnswerTrue(m_preferencesObserversMutex, m_heldPreferenceWriters);
}

void LibraryDatabase::m_tellPreferencesWritten()
{
    m_preferencesObserved.store(callKeepingThoseThatAnswerTrue(m_preferencesObserversMutex, m_preferencesObservers),
                                std::memory_order_release);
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
