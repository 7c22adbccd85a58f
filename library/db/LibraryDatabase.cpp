// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/LibraryDatabase.h"

#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/ChangeState.h"
#include "library/db/FullTextLengths.h"
#include "library/db/RankedMatches.h"
#include "platform/dispatch/BriefWait.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/icu/IcuCollator.h"
#include "platform/icu/IcuError.h"
#include "platform/process/BackgroundPriority.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace Corvelane::Data {

// Kept only while the file is as it was when they were counted: any write through this
// connection (triggers included) or any commit by another connection drops them all.
struct LibraryDatabase::KeptCounts {
    static constexpr std::size_t capacity = 64;
    // Rankings hold every match of their query: only the last few are kept, enough for one
    // global search (tracks, albums, artists, composers and playlists of the library, and
    // the favourites among them) to find its own again when it is repeated.
    static constexpr std::size_t rankingCapacity = 10;
    std::unordered_map<std::string, std::int64_t> counts;
    std::unordered_map<std::string, std::pair<std::int64_t, double>> totals;
    std::unordered_map<std::string, std::shared_ptr<RankedMatches>> rankings;
    std::int64_t totalChanges = -1;
    std::uint32_t dataVersion = 0;

    void dropIfChanged(const Platform::SqliteConnection& connection)
    {
        const std::int64_t changes = connection.totalChanges();
        const std::uint32_t version = connection.dataVersion();
        if (changes == totalChanges && version == dataVersion) return;
        counts.clear();
        totals.clear();
        rankings.clear();
        totalChanges = changes;
        dataVersion = version;
    }
};

int LibraryDatabase::cacheSizeForMemory(std::uint64_t mebibytes)
{
    if (mebibytes < 4097) return -16000;
    if (mebibytes <= 8128) return -1024000;
    return -512000;
}

LibraryDatabase::LibraryDatabase(const std::string& path)
    : m_db(std::make_unique<Platform::SqliteConnection>()), m_path(path)
{
    m_changes = std::make_shared<ChangeState>();
    m_changes->owner = this;

    int icuStatus = Platform::icuInitialize(Util::resourcesFolder());
    if (icuStatus > 0) {
        std::fprintf(stderr, "Error initializing ICU library, error=%d\n", icuStatus);
        m_failConstruction("Error initializing ICU library, error=" + std::to_string(icuStatus),
                           "Error initializing ICU library");
    }
    int sqliteStatus = Platform::sqliteInitialize();
    if (sqliteStatus != Platform::SqliteCode::Ok)
        m_failConstruction("Error opening database " + path + " with error " + std::to_string(sqliteStatus),
                           "Error opening database");

    // Every use of the connection is on the database thread (connection()).
    if (m_db->openReadWriteCreateForOneThread(path) != Platform::SqliteCode::Ok)
        m_failConstruction("Database open " + path + "failed with error " + m_db->errorMessage(),
                           "Unable to open database file");

    m_db->execIgnoringResult("PRAGMA locking_mode = EXCLUSIVE");
    m_db->execIgnoringResult("PRAGMA synchronous = FULL");
    m_db->execIgnoringResult("PRAGMA foreign_keys = ON");
    m_db->execIgnoringResult("PRAGMA cache_size = " + std::to_string(cacheSizeForMemory(Util::physicalMemorySize())));
    m_db->execIgnoringResult("PRAGMA journal_mode = TRUNCATE");

    // SQLite opens lazily and falls back to read-only quietly: read the schema and check the
    // mode now, so a damaged file, a folder or a write-protected file is refused here with a
    // clear message instead of failing later in the middle of the start-up.
    std::string problem;
    if (m_db->isReadOnly()) {
        problem = "attempt to write a readonly database";
    } else if (m_db->execIgnoringResult("SELECT count(*) FROM sqlite_master") != Platform::SqliteCode::Ok) {
        problem = m_db->errorMessage();
    } else if (m_isShorterThanItsHeaderSays()) {
        problem = "database disk image is malformed (the file is shorter than its header says)";
    }
    if (!problem.empty())
        m_failConstruction("Database open " + path + "failed with error " + problem, "Unable to open database file");

    std::lock_guard lock(m_queueMutex);
    m_thread = std::thread([this, letGo = m_letGo] { m_threadMain(*letGo); });
    m_threadId = m_thread.get_id();
}

bool LibraryDatabase::m_isShorterThanItsHeaderSays()
{
    // A truncated file can still show an intact first page; its header's page count tells.
    std::int64_t pages = 0;
    std::int64_t pageSize = 0;
    if (auto statement = Platform::SqliteStatement::tryPrepare(*m_db, "PRAGMA page_count");
        statement && statement->stepResult() == Platform::SqliteCode::Row)
        pages = statement->columnInt64(0);
    if (auto statement = Platform::SqliteStatement::tryPrepare(*m_db, "PRAGMA page_size");
        statement && statement->stepResult() == Platform::SqliteCode::Row)
        pageSize = statement->columnInt64(0);
    std::error_code error;
    auto size = std::filesystem::file_size(m_path, error);
    if (error) return false;
    return pages > 0 && static_cast<std::uintmax_t>(pages * pageSize) > size;
}

void LibraryDatabase::m_failConstruction(const std::string& logText, const std::string& errorText)
{
    logMessage(logText, Util::LogCritical);
    // The SQLite library itself stays initialised: other connections (the favourites index,
    // another library object) may be open, and shutting it down under them is undefined.
    m_db->close();
    throw std::runtime_error(errorText);
}

LibraryDatabase::~LibraryDatabase()
{
    if (!isClosed()) close();
}

bool LibraryDatabase::isClosed() const
{
    std::lock_guard lock(m_queueMutex);
    return m_closed;
}

void LibraryDatabase::close()
{
    m_runHeldWorkBeforeClosing();
    // A preference or a device's row stored just before the quit is on its way in the queue:
    // it is written, not dropped with the tasks nobody waits for. Its own write may be queued
    // behind such tasks (the start's, behind its check): the stores write what they hold in
    // this turn.
    if ((preferenceWritesHeld() > 0 || rowWritesHeld() > 0) && !isDatabaseThread() && !isClosed()) {
        try {
            runSync([this] { m_writeHeldPreferences(); });
        } catch (const std::runtime_error&) {
            // Closed meanwhile on another thread.
        }
    }
    m_endStartCheck();
    // On its own thread (a task held the last owner, or closed the library) the thread cannot
    // wait for itself: it is let go and ends once the running task is over.
    const bool onOwnThread = m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
    {
        // A place's hand-over still to come finds nothing: the places are written below.
        std::lock_guard anchor(m_placesAnchor->mutex);
        m_placesAnchor->database = nullptr;
    }
    const auto endChangeTracking = [this] {
        // Waits for a maintenance completion that is re-installing change tracking.
        std::unique_lock lifetime(m_changes->lifetime);
        m_changes->open = false;
    };
    // That completion holds the lifetime lock while it waits for this thread: on this thread
    // the queue closes first, which wakes it with "Database closed" and lets the lock go.
    if (!onOwnThread) endChangeTracking();
    {
        std::lock_guard lock(m_queueMutex);
        if (m_closed) return;
        m_closed = true;
        m_pendingCount = -100;
    }
    m_queueCondition.notify_one();
    if (onOwnThread) {
        m_letGo->store(true);
        m_thread.detach();
    } else if (m_thread.joinable()) {
        try {
            m_thread.join();
        } catch (const std::system_error& error) {
            logMessage(std::string("Database close error: thread exited with error ") + error.what(),
                       Util::LogCritical);
        }
    }
    m_threadId.store(std::thread::id());
    // Tasks never run: destroying them breaks their promises, so every waiting caller
    // wakes with "Database closed" instead of hanging.
    std::deque<Task> stranded;
    {
        std::lock_guard lock(m_queueMutex);
        stranded.swap(m_mainThreadTasks);
        for (auto& task : m_otherTasks) stranded.push_back(std::move(task));
        m_otherTasks.clear();
    }
    stranded.clear();
    if (onOwnThread) endChangeTracking();

    m_setHooks(false, false);
    // The lists' places still waiting, with the thread gone and nothing listening: a quit
    // right after a page change keeps the place of the page left.
    m_writeListPlaces(std::nullopt, false);
    m_db->execIgnoringResult("PRAGMA journal_mode = DELETE");
    m_db->close();
    m_changes->cancelSource();
}

void LibraryDatabase::m_throwClosed()
{
    throw std::runtime_error("Database closed");
}

bool LibraryDatabase::isDatabaseThread() const
{
    return std::this_thread::get_id() == m_threadId.load();
}

std::size_t LibraryDatabase::queuedTaskCount() const
{
    std::lock_guard lock(m_queueMutex);
    return m_mainThreadTasks.size() + m_otherTasks.size();
}

std::optional<std::int64_t> LibraryDatabase::keptCount(std::string_view key)
{
    // Inside a transaction the rows may still be rolled back, which no counter shows.
    if (!m_keptCounts || m_db->inTransaction()) return std::nullopt;
    m_keptCounts->dropIfChanged(*m_db);
    auto found = m_keptCounts->counts.find(std::string(key));
    if (found == m_keptCounts->counts.end()) return std::nullopt;
    return found->second;
}

void LibraryDatabase::keepCount(std::string_view key, std::int64_t count)
{
    if (m_db->inTransaction()) return;
    if (!m_keptCounts) m_keptCounts = std::make_unique<KeptCounts>();
    m_keptCounts->dropIfChanged(*m_db);
    if (m_keptCounts->counts.size() >= KeptCounts::capacity) m_keptCounts->counts.clear();
    m_keptCounts->counts[std::string(key)] = count;
}

std::optional<std::pair<std::int64_t, double>> LibraryDatabase::keptTotal(std::string_view key)
{
    if (!m_keptCounts || m_db->inTransaction()) return std::nullopt;
    m_keptCounts->dropIfChanged(*m_db);
    auto found = m_keptCounts->totals.find(std::string(key));
    if (found == m_keptCounts->totals.end()) return std::nullopt;
    return found->second;
}

void LibraryDatabase::keepTotal(std::string_view key, std::pair<std::int64_t, double> total)
{
    if (m_db->inTransaction()) return;
    if (!m_keptCounts) m_keptCounts = std::make_unique<KeptCounts>();
    m_keptCounts->dropIfChanged(*m_db);
    if (m_keptCounts->totals.size() >= KeptCounts::capacity) m_keptCounts->totals.clear();
    m_keptCounts->totals[std::string(key)] = total;
}

std::shared_ptr<RankedMatches> LibraryDatabase::keptRanking(std::string_view key)
{
    if (!m_keptCounts || m_db->inTransaction()) return nullptr;
    m_keptCounts->dropIfChanged(*m_db);
    auto found = m_keptCounts->rankings.find(std::string(key));
    return found == m_keptCounts->rankings.end() ? nullptr : found->second;
}

void LibraryDatabase::keepRanking(std::string_view key, std::shared_ptr<RankedMatches> ranking)
{
    if (m_db->inTransaction()) return;
    if (!m_keptCounts) m_keptCounts = std::make_unique<KeptCounts>();
    m_keptCounts->dropIfChanged(*m_db);
    if (m_keptCounts->rankings.size() >= KeptCounts::rankingCapacity) m_keptCounts->rankings.clear();
    m_keptCounts->rankings[std::string(key)] = std::move(ranking);
}

Platform::SqliteConnection& LibraryDatabase::connection()
{
    if (m_threadId.load() != std::thread::id() && !isDatabaseThread()) [[unlikely]]
        m_usedOutsideItsThread();
    return *m_db;
}

int LibraryDatabase::fileFailure() const
{
    // The connection lives as long as the library; its record is atomic.
    return m_db->fileFailure();
}

void LibraryDatabase::setFileFailureListener(std::function<void(int failure)> listener)
{
    std::lock_guard lock(m_fileFailureMutex);
    m_fileFailureListener = std::move(listener);
}

void LibraryDatabase::setReadFailureListener(std::function<void(bool metByWork)> listener)
{
    std::lock_guard lock(m_fileFailureMutex);
    m_readFailureListener = std::move(listener);
}

void LibraryDatabase::m_noticeReadFailure()
{
    const auto reads = m_db->readFailures();
    const ToldRead now = m_db->readFailuresMet() > 0 || reads.failed > 0 ? ToldRead::MetByWork
                         : reads.readAgain > 0                          ? ToldRead::ReadAgain
                                                                        : ToldRead::None;
    if (now <= m_toldReadFailure)
        return;
    m_toldReadFailure = now;
    std::function<void(bool)> listener;
    {
        std::lock_guard lock(m_fileFailureMutex);
        listener = m_readFailureListener;
    }
    if (listener)
        listener(now == ToldRead::MetByWork);
}

void LibraryDatabase::markDamaged()
{
    connection().noteResult(Platform::SqliteCode::Corrupt);
}

void LibraryDatabase::m_noticeFileFailure()
{
    m_noticeReadFailure();
    const int failure = m_db->fileFailure();
    if (failure == m_toldFileFailure)
        return;
    m_toldFileFailure = failure;
    // Every later write fails at once: whatever SQLite could still make of a damaged file
    // (its pages rewritten, freed or moved) would only take more of it.
    if (failure == Platform::SqliteCode::Corrupt)
        m_db->execIgnoringResult("PRAGMA query_only = ON");
    std::function<void(int)> listener;
    {
        std::lock_guard lock(m_fileFailureMutex);
        listener = m_fileFailureListener;
    }
    if (listener)
        listener(failure);
}

void LibraryDatabase::m_usedOutsideItsThread()
{
    // The connection has no mutex of its own (nor has its statement cache): a caller on
    // another thread while this one runs can corrupt both. Said once, loudly; test runs stop
    // at the first such use, so that each is found there.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        logMessage("Library: the database connection was used outside the database thread", Util::LogCritical);
    if (const char* strict = std::getenv("CORVELANE_STRICT_THREADS"); strict && *strict == '1')
        std::abort();
}

void LibraryDatabase::m_submit(std::function<void()> function, int changeTag, bool waited)
{
    const bool fromMain = Dispatch::isMainThread();
    // Asked only while the check has not answered: a system call.
    const bool waits = !fromMain && m_othersWaitFor.load(std::memory_order_acquire)
                       && (Dispatch::runsLowPriorityTask() || Platform::threadRunsLowered());
    {
        std::lock_guard lock(m_queueMutex);
        if (m_closed) m_throwClosed();
        (fromMain ? m_mainThreadTasks : m_otherTasks).push_back(Task{std::move(function), changeTag, false, waits});
        ++m_pendingCount;
    }
    m_roundTrips.fetch_add(1, std::memory_order_relaxed);
    if (fromMain) {
        m_mainRoundTrips.fetch_add(1, std::memory_order_relaxed);
        if (waited) m_mainWaits.fetch_add(1, std::memory_order_relaxed);
        Platform::noteWindowAsked();
        if (auto* check = m_checkMayGiveWay.load(std::memory_order_acquire)) m_startCheckGivesWay(check);
    } else if (waits) {
        m_letCheckRunForWaitingWork();
    }
    m_queueCondition.notify_one();
}

void LibraryDatabase::expectTask()
{
    {
        std::lock_guard lock(m_queueMutex);
        // An awake thread looks for the task anyway.
        if (m_closed || !m_sleeping || m_taskExpected) return;
        m_taskExpected = true;
        ++m_announcedWakeUps;
    }
    m_queueCondition.notify_one();
}

std::uint64_t LibraryDatabase::announcedWakeUps() const
{
    std::lock_guard lock(m_queueMutex);
    return m_announcedWakeUps;
}

bool LibraryDatabase::isWaitingForTasks() const
{
    std::lock_guard lock(m_queueMutex);
    return m_sleeping;
}

std::uint64_t LibraryDatabase::wakeUps() const
{
    std::lock_guard lock(m_queueMutex);
    return m_wakeUps;
}

LibraryDatabase::RoundTrips LibraryDatabase::roundTrips() const
{
    return {m_roundTrips.load(std::memory_order_relaxed), m_mainRoundTrips.load(std::memory_order_relaxed),
            m_mainWaits.load(std::memory_order_relaxed)};
}

namespace {

// A task from the main thread mostly answers there: the main queue looks for the answer until
// the task has run, or has been dropped unrun.
struct ExpectedMainAnswer {
    ExpectedMainAnswer() { Dispatch::MainQueue::instance().beginExpectedAnswer(); }
    ~ExpectedMainAnswer() { end(); }
    ExpectedMainAnswer(const ExpectedMainAnswer&) = delete;
    ExpectedMainAnswer& operator=(const ExpectedMainAnswer&) = delete;
    void end()
    {
        if (std::exchange(m_open, false)) Dispatch::MainQueue::instance().endExpectedAnswer();
    }

private:
    bool m_open = true;
};

// A task nobody waits for: what it throws is logged.
void runLogged(const std::function<void()>& function)
{
    try {
        function();
    } catch (const std::exception& error) {
        logMessage(std::string("Database task failed: ") + error.what(), Util::LogError);
    } catch (...) {
        logMessage("Database task failed", Util::LogError);
    }
}

}  // namespace

void LibraryDatabase::runAsync(std::function<void()> function)
{
    if (isDatabaseThread()) {
        runLogged(function);
        return;
    }
    auto expected = Dispatch::isMainThread() ? std::make_shared<ExpectedMainAnswer>() : nullptr;
    auto guarded = [function = std::move(function), expected] {
        runLogged(function);
        if (expected) expected->end();
    };
    try {
        m_submit(std::move(guarded), 0);
    } catch (const std::runtime_error&) {
        logMessage("Database task dropped: database closed", Util::LogError);
    }
}

bool LibraryDatabase::keepListPlace(std::int64_t playlistId, ListPlace place, ListPlaceWrite write)
{
    bool queue = false;
    {
        std::lock_guard lock(m_placesMutex);
        queue = m_placesWaiting.find(playlistId) == m_placesWaiting.end();
        m_placesWaiting[playlistId] = {place, std::move(write)};
    }
    if (!queue) return true;
    if (!isClosed()) {
        Dispatch::runOnMainAfter(kListPlaceDelay, [anchor = m_placesAnchor, playlistId] {
            std::lock_guard lock(anchor->mutex);
            LibraryDatabase* database = anchor->database;
            // Gone: close() wrote it.
            if (!database) return;
            if (!database->m_queueBehind([database, playlistId] { database->m_writeListPlaces(playlistId, true); })) {
                std::lock_guard places(database->m_placesMutex);
                database->m_placesWaiting.erase(playlistId);
            }
        });
        return true;
    }
    std::lock_guard lock(m_placesMutex);
    m_placesWaiting.erase(playlistId);
    return false;
}

std::optional<LibraryDatabase::ListPlace> LibraryDatabase::waitingListPlace(std::int64_t playlistId) const
{
    std::lock_guard lock(m_placesMutex);
    const auto found = m_placesWaiting.find(playlistId);
    if (found == m_placesWaiting.end()) return std::nullopt;
    return found->second.first;
}

void LibraryDatabase::forgetListPlace(std::int64_t playlistId)
{
    std::lock_guard lock(m_placesMutex);
    m_placesWaiting.erase(playlistId);
}

void LibraryDatabase::m_writeListPlaces(std::optional<std::int64_t> playlistId, bool quiet)
{
    for (;;) {
        std::int64_t id = 0;
        std::pair<ListPlace, ListPlaceWrite> waiting;
        {
            std::lock_guard lock(m_placesMutex);
            const auto found = playlistId ? m_placesWaiting.find(*playlistId) : m_placesWaiting.begin();
            if (found == m_placesWaiting.end()) return;
            id = found->first;
            waiting = std::move(found->second);
            // Reads of the row run on this thread too: none comes between this and the write.
            m_placesWaiting.erase(found);
        }
        runLogged([&] {
            if (!quiet) return waiting.second(id, waiting.first);
            // A place is no change anyone follows: its row goes out with the next publication
            // rather than waking every listener by itself.
            suspendCommitSignal();
            try {
                waiting.second(id, waiting.first);
            } catch (...) {
                resumeCommitSignal();
                throw;
            }
            resumeCommitSignal();
        });
        if (playlistId) return;
    }
}

void LibraryDatabase::runBehind(std::function<void()> function)
{
    if (!m_queueBehind([function = std::move(function)] { runLogged(function); }))
        logMessage("Database task dropped: database closed", Util::LogError);
}

void LibraryDatabase::runInBackground(std::function<void()> function)
{
    if (!m_queueBehind([function = std::move(function)] { runLogged(function); }, true))
        logMessage("Database task dropped: database closed", Util::LogError);
}

void LibraryDatabase::setBackgroundGiveWay(std::chrono::milliseconds giveWay, std::chrono::milliseconds longest)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_giveWay = giveWay;
        m_longestGiveWay = longest;
    }
    m_queueCondition.notify_one();
    // A check waiting for the window to be quiet looks again with the new times.
    m_wakeStartCheck();
}

std::chrono::milliseconds LibraryDatabase::m_giveWayNow() const
{
    std::lock_guard lock(m_queueMutex);
    return m_giveWay;
}

std::chrono::milliseconds LibraryDatabase::m_longestGiveWayNow() const
{
    std::lock_guard lock(m_queueMutex);
    return m_longestGiveWay;
}

bool LibraryDatabase::m_queueBehind(std::function<void()> function, bool givesWay)
{
    try {
        std::lock_guard lock(m_queueMutex);
        if (m_closed) return false;
        m_otherTasks.push_back(Task{std::move(function), 0, givesWay, true});
        ++m_pendingCount;
    } catch (...) {
        return false;
    }
    m_letCheckRunForWaitingWork();
    m_queueCondition.notify_one();
    return true;
}

std::optional<std::chrono::steady_clock::time_point> LibraryDatabase::m_givingWayUntil()
{
    const auto now = std::chrono::steady_clock::now();
    const auto quiet = Platform::windowAskedAt() + m_giveWay;
    if (now >= quiet) return std::nullopt;
    if (!m_givingWaySince) m_givingWaySince = now;
    const auto latest = *m_givingWaySince + m_longestGiveWay;
    if (now >= latest) return std::nullopt;
    return std::min(quiet, latest);
}

void LibraryDatabase::m_threadMain(const std::atomic<bool>& letGo)
{
    for (;;) {
        int count;
        // A caller often hands the next task over right after the last one's answer.
        Dispatch::waitBriefly([this] { return m_pendingCount.load(std::memory_order_relaxed) != 0; });
        {
            std::unique_lock lock(m_queueMutex);
            m_sleeping = true;
            m_queueCondition.wait(lock, [this] { return m_pendingCount != 0 || m_taskExpected; });
            m_sleeping = false;
            ++m_wakeUps;
            // Woken for a task still on its way, the next turn looks for it before sleeping.
            m_taskExpected = false;
            count = m_pendingCount;
            if (count < 0) return;
            m_pendingCount = 0;
        }
        for (int i = 0; i < count; ++i) {
            Task task;
            bool fromMain = false;
            {
                std::unique_lock lock(m_queueMutex);
                // A close began during the last task: what is still queued is close()'s to
                // strand, whatever this wake counted.
                if (m_closed) return;
                // Until the start's check has answered, the work that waits for it stays
                // queued: it may write, and a write would hold this thread until the check's
                // end. The check's answer, a task queued or a close wakes the thread to look
                // again.
                const bool holding = m_othersWaitFor.load(std::memory_order_acquire) != nullptr;
                const auto runnable = [holding](const Task& queued) { return !holding || !queued.waitsForCheck; };
                auto other = std::find_if(m_otherTasks.begin(), m_otherTasks.end(), runnable);
                if (m_mainThreadTasks.empty() && other == m_otherTasks.end() && !m_otherTasks.empty()) {
                    m_queueCondition.wait(lock);
                    --i;
                    continue;
                }
                // Background work at the head waits while the main thread asks; what other
                // threads queued behind it goes first meanwhile.
                if (m_mainThreadTasks.empty() && other != m_otherTasks.end() && other->givesWay) {
                    if (const auto until = m_givingWayUntil()) {
                        while (other != m_otherTasks.end() && (other->givesWay || !runnable(*other))) ++other;
                        if (other == m_otherTasks.end()) {
                            // Any task queued, a close or new times wake it to look again.
                            m_queueCondition.wait_until(lock, *until);
                            --i;
                            continue;
                        }
                    } else {
                        other = std::find_if(m_otherTasks.begin(), m_otherTasks.end(), runnable);
                    }
                }
                if (!m_mainThreadTasks.empty()) {
                    task = std::move(m_mainThreadTasks.front());
                    m_mainThreadTasks.pop_front();
                    fromMain = true;
                } else if (other != m_otherTasks.end()) {
                    task = std::move(*other);
                    m_otherTasks.erase(other);
                    if (task.givesWay) m_givingWaySince.reset();
                } else {
                    continue;
                }
            }
            m_currentChangeTag = task.changeTag;
            if (fromMain) m_windowTaskRuns.store(true, std::memory_order_relaxed);
            const auto preferencesBefore = m_preferencesWrites.load(std::memory_order_acquire);
            task.function();
            // The task may have closed the library or dropped its last owner, in its body or
            // with what it holds: past that point nothing of the object may be touched.
            if (letGo.load()) return;
            if (fromMain) {
                Platform::noteWindowAsked();
                m_windowTaskRuns.store(false, std::memory_order_relaxed);
            }
            m_noticeFileFailure();
            m_confirmCommitted();
            m_currentChangeTag = 0;
            if (m_preferencesObserved.load(std::memory_order_acquire)
                && m_preferencesWrites.load(std::memory_order_acquire) != preferencesBefore)
                m_tellPreferencesWritten();
            task = Task{};
            if (letGo.load()) return;
        }
    }
}

}  // namespace Corvelane::Data
