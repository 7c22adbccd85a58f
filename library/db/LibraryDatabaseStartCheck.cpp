// SPDX-License-Identifier: GPL-3.0-or-later
// The check of the whole file at a start, behind the first frame and before the first write:
// SQLite's quick check on a read-only connection of its own, on a thread of its own, begun
// once the window's first frame is shown or a write waits for it. Its read
// transaction holds a shared lock on the file for as long as it runs, so the library's first
// write, which needs the file to itself, waits for it in the busy handler below: nothing is
// written to a damaged file before the check has said so. A damaged file keeps the check's
// lock until the database thread has made the library refuse writes.
// The check reads the whole file, a core's quarter second at 200,000 tracks, while the window
// is busiest: it waits while the window asks, and stops to begin anew (inside the same read
// transaction, so the writes go on waiting) when the window asks while it reads. SQLite's
// check cannot pause, and stops at once when interrupted. While no write waits for it, it reads
// on a thread of its own at the scheduler's idle policy: the window's first clicks come in
// through the X server and other processes, which a check at any other priority shares the
// cores with until the window's first ask of the library stops it. A write that comes to wait
// stops such a reading, and the check begins anew at once on its own thread, at its own
// priority; a reading a busy machine starves begins anew at the background priority. A waiting
// write holds the database thread and every read behind it, so the start's own work (the
// synchronisation and the watcher, which run lowered and write; low-priority pool tasks; what
// is queued behind waiting work) waits in its queue until the check has answered, not on the
// thread: the window's reads, on the main thread or the pool at its priority, go on meanwhile.

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "platform/process/BackgroundPriority.h"
#include "platform/process/HeldForTests.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Corvelane::Data {

struct LibraryDatabase::StartCheck {
    Platform::SqliteConnection connection;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable over;
    // Wakes the check's thread: it may run, or the library was closed.
    std::condition_variable go;
    // Under mutex: the check may run (the first frame is shown); a write waits for it.
    bool released = false;
    bool wanted = false;
    // Under mutex: the check reads now; it was stopped to give way to the window; how often
    // it began anew for it.
    bool reading = false;
    bool gaveWay = false;
    int begunAnew = 0;
    // Under mutex: the reading at the idle policy was stopped to begin anew where it gets a
    // share of a core (a write waits, or it ran too long); it ran too long once.
    bool raised = false;
    bool idleStarved = false;
    // Under mutex: held from its start by the tests until they let it go (or the library
    // closes), whatever asks for it.
    bool heldForTests = false;
    // Under mutex: the check has ended (its answer known); the library was closed.
    bool done = false;
    bool damaged = false;
    bool abandoned = false;
    std::string problem;
};

namespace {

// How long a write waits for a read lock another connection of the file still holds once the
// check has answered, in pauses that grow as SQLite's own busy timeout's do.
constexpr int kLockOutlastingTheCheckMs = 5000;

int waitForALockOutlastingTheCheck(int count)
{
    static constexpr int pauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int before[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int steps = static_cast<int>(std::size(pauses));
    int pause = count < steps ? pauses[count] : pauses[steps - 1];
    const int waited = count < steps ? before[count] : before[steps - 1] + pauses[steps - 1] * (count - steps + 1);
    if (waited + pause > kLockOutlastingTheCheckMs) pause = kLockOutlastingTheCheckMs - waited;
    if (pause <= 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    return 1;
}

}  // namespace

// The library's busy handler while the check runs: its write waits for the check's end, then
// tries again unless the file is damaged. Once the check is over, a lock another connection
// still holds (a reader that began before the write did) is waited for a few seconds, then the
// write is refused, as at any other time: refused at once, a write that had waited for the check
// met a lock still held a few milliseconds after it, and a folder removed then kept its tracks.
int LibraryDatabase::m_waitForStartCheck(void* context, int count)
{
    auto* check = static_cast<StartCheck*>(context);
    std::unique_lock lock(check->mutex);
    if (check->done) {
        if (check->damaged) return 0;
        lock.unlock();
        return waitForALockOutlastingTheCheck(count);
    }
    // The write waits for the check: it runs now, first frame or not.
    check->wanted = true;
    check->go.notify_all();
    check->over.wait(lock, [check] { return check->done; });
    return check->damaged ? 0 : 1;
}

namespace {

// The check's first row, or "Unknown error" when it could not read every page it asked for,
// or could not run; nothing when it was interrupted.
std::optional<std::string> runCheck(Platform::SqliteConnection& connection)
{
    std::string result = "Unknown error";
    if (auto statement = Platform::SqliteStatement::tryPrepare(connection, "PRAGMA quick_check")) {
        const int step = statement->stepResult();
        if (step == Platform::SqliteCode::Interrupt)
            return std::nullopt;
        if (step == Platform::SqliteCode::Row && !statement->columnIsNull(0))
            result = statement->columnText(0);
    } else if ((connection.errorCode() & 0xff) == Platform::SqliteCode::Interrupt) {
        // Interrupted while the statement was made.
        return std::nullopt;
    }
    // SQLite lists a page it could not read among the problems: the disk's failure, not the
    // file's.
    if (connection.readFailures().failed > 0 || connection.readFailuresMet() > 0)
        return "Unknown error";
    return result;
}

}  // namespace

// The program tests hold the check from its start, to open pages while it has not answered
// on any machine, however fast: CORVELANE_HOLD_START_CHECK names a pipe, and the check begins
// once the test has opened it for writing and closed it again.
void LibraryDatabase::m_holdStartCheckForTests(const std::shared_ptr<StartCheck>& check)
{
    const char* pipe = std::getenv("CORVELANE_HOLD_START_CHECK");
    if (!pipe || !*pipe) return;
    {
        std::lock_guard lock(check->mutex);
        check->heldForTests = true;
    }
    std::thread([check, path = std::string(pipe)] {
        Platform::waitUntilPipeLetsGo(path.c_str());
        std::lock_guard lock(check->mutex);
        check->heldForTests = false;
        check->go.notify_all();
    }).detach();
}

void LibraryDatabase::checkFileBeforeFirstWrite(std::function<void(const std::string& result)> completion)
{
    auto check = std::make_shared<StartCheck>();
    // The read transaction begins here, before the caller can write: from now on the
    // library's writes wait for the check.
    if (check->connection.openReadOnlyForOneThread(m_path) != Platform::SqliteCode::Ok
        || check->connection.execIgnoringResult("BEGIN") != Platform::SqliteCode::Ok
        || check->connection.execIgnoringResult("SELECT count(*) FROM sqlite_master") != Platform::SqliteCode::Ok) {
        logMessage("The library file " + m_path + " could not be checked at the start: " +
                       check->connection.errorMessage(),
                   Util::LogError);
        // A read the disk failed as the check began is the check's own failed read: the caller
        // hears it as one that came later does.
        const bool readFailed = (check->connection.errorCode() & 0xff) == Platform::SqliteCode::IoErr;
        check->connection.close();
        if (readFailed && completion)
            completion("Unknown error");
        return;
    }
    m_startCheck = check;
    m_holdStartCheckForTests(check);
    runSync([this, raw = check.get()] { m_db->setBusyHandler(m_waitForStartCheck, raw); });
    {
        std::lock_guard lock(m_queueMutex);
        m_othersWaitFor.store(check.get(), std::memory_order_release);
    }
    const auto started = std::chrono::steady_clock::now();
    check->thread = std::thread([this, check, started, completion = std::move(completion)] {
        bool closedFirst = false;
        std::string result = "Unknown error";
        enum class Reading { Own, Background, Idle };
        Reading how = Reading::Own;
        // One reading at the idle policy on a thread of its own, which never leaves that policy
        // (unprivileged): stopped when a write comes to wait for it, the library closes, or it
        // has read for longer than the idle reading may.
        const auto readAtIdle = [this, &check]() -> std::optional<std::string> {
            std::optional<std::string> read;
            bool ended = false;
            std::thread reader([&] {
                Platform::enterIdlePriority();
                {
                    // Stopped before it began: nothing read.
                    std::lock_guard lock(check->mutex);
                    if (check->raised || check->abandoned) {
                        ended = true;
                        check->go.notify_all();
                        return;
                    }
                }
                auto answer = runCheck(check->connection);
                std::lock_guard lock(check->mutex);
                read = std::move(answer);
                ended = true;
                check->go.notify_all();
            });
            {
                std::unique_lock lock(check->mutex);
                const auto latest = std::chrono::steady_clock::now()
                    + std::chrono::milliseconds(m_checkIdleLongest.load(std::memory_order_relaxed));
                while (!ended) {
                    const bool starved = std::chrono::steady_clock::now() >= latest;
                    if (!check->wanted && !check->abandoned && !starved) {
                        check->go.wait_until(lock, latest);
                        continue;
                    }
                    if (!check->abandoned) {
                        check->raised = true;
                        if (starved && !check->wanted) check->idleStarved = true;
                    }
                    check->connection.interrupt();
                    // An interrupt that came before the reading's statement began stops
                    // nothing: it is made again a moment later while the reading goes on.
                    check->go.wait_for(lock, std::chrono::milliseconds(1));
                }
            }
            reader.join();
            return read;
        };
        for (;;) {
            {
                std::unique_lock lock(check->mutex);
                const auto givingWaySince = std::chrono::steady_clock::now();
                for (;;) {
                    if (check->abandoned) break;
                    if (check->heldForTests) {
                        check->go.wait(lock);
                        continue;
                    }
                    if (check->wanted) break;
                    if (!check->released) {
                        check->go.wait(lock);
                        continue;
                    }
                    if (check->begunAnew >= kStartCheckBeginsAnewAtMost) break;
                    const auto quiet = m_windowQuietAt();
                    const auto latest = givingWaySince + m_longestGiveWayNow();
                    const auto now = std::chrono::steady_clock::now();
                    if (now >= quiet || now >= latest) break;
                    check->go.wait_until(lock, std::min(quiet, latest));
                }
                // A library closed before the check began is not read through for nothing.
                closedFirst = check->abandoned;
                if (closedFirst) break;
                check->reading = true;
                check->gaveWay = false;
                check->raised = false;
                if (!check->wanted && check->begunAnew < kStartCheckBeginsAnewAtMost)
                    m_checkMayGiveWay.store(check.get(), std::memory_order_release);
                how = check->wanted ? Reading::Own : check->idleStarved ? Reading::Background : Reading::Idle;
            }
            std::optional<std::string> answer;
            if (how == Reading::Own)
                answer = runCheck(check->connection);
            else if (how == Reading::Background)
                Platform::runAtBackgroundPriority([&] { answer = runCheck(check->connection); });
            else
                answer = readAtIdle();
            m_checkMayGiveWay.store(nullptr, std::memory_order_release);
            {
                std::lock_guard lock(check->mutex);
                check->reading = false;
                if (!answer && !check->abandoned && (check->raised || check->gaveWay)) {
                    // Stopped for a write (it begins anew at once) or for a busy machine, it
                    // does not count against the window's turns.
                    if (!check->raised) ++check->begunAnew;
                    continue;
                }
            }
            result = answer.value_or("Unknown error");
            break;
        }
        const bool damaged = result != "ok" && result != "Unknown error";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (damaged)
            m_db->noteDamage();
        bool abandoned = false;
        {
            std::lock_guard lock(check->mutex);
            // Whole: the lock goes before the waiting writes are woken. Damaged: it stays until
            // the database thread refuses writes.
            if (!damaged) {
                check->connection.execIgnoringResult("COMMIT");
                check->connection.close();
            }
            check->done = true;
            check->damaged = damaged;
            check->problem = damaged ? result : std::string();
            abandoned = check->abandoned;
        }
        check->over.notify_all();
        if (abandoned) {
            m_endWaitForStartCheck(nullptr);
            return;
        }
        logMessage("The library file " + m_path + " was checked in " + std::to_string(took.count()) + " ms: " + result,
                   damaged ? Util::LogCritical : Util::LogInfo);
        m_endWaitForStartCheck([check, result, completion] {
            // The file refuses writes once this task is over (the failure is noticed after
            // each task); nothing else runs on this thread meanwhile, and the tasks that
            // waited for the check come after it.
            check->connection.close();
            if (completion)
                completion(result);
        });
    });
}

void LibraryDatabase::m_endWaitForStartCheck(std::function<void()> first)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_othersWaitFor.store(nullptr, std::memory_order_release);
        // The held playlist rows come right behind the answer, before any other held work:
        // nothing written before them takes their ids.
        while (!m_heldFirst.empty() && !m_closed) {
            m_otherTasks.push_front(std::move(m_heldFirst.back()));
            m_heldFirst.pop_back();
            ++m_pendingCount;
        }
        if (first && !m_closed) {
            m_otherTasks.push_front(Task{[first = std::move(first)] {
                                             try {
                                                 first();
                                             } catch (const std::exception& error) {
                                                 logMessage(std::string("Database task failed: ") + error.what(),
                                                            Util::LogError);
                                             }
                                         },
                                         0});
            ++m_pendingCount;
        }
    }
    m_queueCondition.notify_all();
}

void LibraryDatabase::m_runHeldWorkBeforeClosing()
{
    auto* check = m_othersWaitFor.load(std::memory_order_acquire);
    if (!check || isDatabaseThread())
        return;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_closed || (m_otherTasks.empty() && m_heldFirst.empty()))
            return;
    }
    {
        // As a write that waits for it: the check reads through at once.
        std::unique_lock lock(check->mutex);
        check->heldForTests = false;
        check->wanted = true;
        check->go.notify_all();
        check->over.wait(lock, [check] { return check->done; });
    }
    // Behind every task held: once it has run, so have they.
    auto ran = std::make_shared<std::promise<void>>();
    auto future = ran->get_future();
    if (!m_queueBehind([ran] { ran->set_value(); }))
        return;
    future.wait();
}

void LibraryDatabase::m_letCheckRunForWaitingWork()
{
    auto* check = m_othersWaitFor.load(std::memory_order_acquire);
    if (!check)
        return;
    std::lock_guard lock(check->mutex);
    if (check->released)
        return;
    check->released = true;
    check->go.notify_all();
}

void LibraryDatabase::m_wakeStartCheck()
{
    if (const auto check = m_startCheck) {
        std::lock_guard lock(check->mutex);
        check->go.notify_all();
    }
}

std::string LibraryDatabase::damageFound() const
{
    if (!m_startCheck)
        return {};
    std::lock_guard lock(m_startCheck->mutex);
    return m_startCheck->problem;
}

void LibraryDatabase::m_startCheckGivesWay(StartCheck* check)
{
    std::lock_guard lock(check->mutex);
    if (!check->reading || check->wanted || check->abandoned) return;
    // Each ask interrupts again: one that came before the check's statement began stopped
    // nothing.
    check->gaveWay = true;
    check->connection.interrupt();
}

std::chrono::steady_clock::time_point LibraryDatabase::m_windowQuietAt()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_windowTaskRuns.load(std::memory_order_relaxed)) return now + m_giveWayNow();
    return Platform::windowAskedAt() + m_giveWayNow();
}

void LibraryDatabase::setStartCheckIdleLongest(std::chrono::milliseconds longest)
{
    m_checkIdleLongest.store(longest.count(), std::memory_order_relaxed);
    m_wakeStartCheck();
}

void LibraryDatabase::letStartCheckRun()
{
    const auto check = m_startCheck;
    if (!check)
        return;
    std::lock_guard lock(check->mutex);
    check->released = true;
    check->go.notify_all();
}

void LibraryDatabase::m_endStartCheck()
{
    if (!m_startCheck)
        return;
    {
        std::lock_guard lock(m_startCheck->mutex);
        m_startCheck->abandoned = true;
        if (!m_startCheck->done)
            m_startCheck->connection.interrupt();
        m_startCheck->go.notify_all();
    }
    if (m_startCheck->thread.joinable() && m_startCheck->thread.get_id() != std::this_thread::get_id())
        m_startCheck->thread.join();
}


std::int64_t LibraryDatabase::m_largestStoredOrHeldPlaylistId()
{
    std::int64_t largest = 0;
    if (auto statement = Platform::SqliteStatement::tryPrepare(*m_db, "SELECT max(playlist_id) FROM playlists");
        statement && statement->stepResult() == Platform::SqliteCode::Row && !statement->columnIsNull(0))
        largest = statement->columnInt64(0);
    std::lock_guard lock(m_heldRowsMutex);
    if (!m_heldPlaylistRows.empty()) largest = std::max(largest, m_heldPlaylistRows.rbegin()->first);
    return largest;
}

std::int64_t LibraryDatabase::holdPlaylistRow(HeldPlaylistRow row, std::function<bool(const HeldPlaylistRow&)> write)
{
    // No write can come before the check has answered, and those that come after it wait
    // behind this one or take an id past it (newPlaylistIdPastHeld): the id is free.
    if (!row.stored) row.playlistId = m_largestStoredOrHeldPlaylistId() + 1;
    const std::int64_t id = row.playlistId;
    {
        std::lock_guard lock(m_heldRowsMutex);
        m_heldPlaylistRows[id] = row;
    }
    Task task{[this, id, write = std::move(write)] {
                  std::optional<HeldPlaylistRow> held = heldPlaylistRow(id);
                  bool written = false;
                  try {
                      written = held && write(*held);
                  } catch (const std::exception& error) {
                      logMessage(std::string("Database task failed: ") + error.what(), Util::LogError);
                  }
                  if (!written) {
                      logMessage("A playlist row of the library's own was not written", Util::LogError);
                      return;
                  }
                  std::lock_guard lock(m_heldRowsMutex);
                  m_heldPlaylistRows.erase(id);
              },
              0};
    {
        std::lock_guard lock(m_queueMutex);
        if (m_closed) return id;
        if (m_othersWaitFor.load(std::memory_order_acquire)) {
            m_heldFirst.push_back(std::move(task));
        } else {
            // The check answered meanwhile: next, before what it held.
            m_otherTasks.push_front(std::move(task));
            ++m_pendingCount;
        }
    }
    m_letCheckRunForWaitingWork();
    m_queueCondition.notify_one();
    return id;
}

std::optional<LibraryDatabase::HeldPlaylistRow> LibraryDatabase::heldPlaylistRow(std::int64_t playlistId) const
{
    std::lock_guard lock(m_heldRowsMutex);
    const auto found = m_heldPlaylistRows.find(playlistId);
    if (found == m_heldPlaylistRows.end()) return std::nullopt;
    return found->second;
}

std::optional<LibraryDatabase::HeldPlaylistRow> LibraryDatabase::heldPlaylistRowOfType(std::int32_t type,
                                                                                        const std::string* title) const
{
    std::lock_guard lock(m_heldRowsMutex);
    for (const auto& [id, row] : m_heldPlaylistRows)
        if (row.type == type && (!title || row.title == *title)) return row;
    return std::nullopt;
}

std::optional<std::int64_t> LibraryDatabase::newPlaylistIdPastHeld()
{
    {
        std::lock_guard lock(m_heldRowsMutex);
        if (m_heldPlaylistRows.empty()) return std::nullopt;
    }
    return m_largestStoredOrHeldPlaylistId() + 1;
}

}  // namespace Corvelane::Data
