// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The music library file: one SQLite connection used only on its own database thread, the
// library's collators, and the change tracking that tells the main thread which rows changed.
// Every statement on the file runs inside a task handed over with runSync or runAsync.

#include "library/db/DbChangeSet.h"
#include "library/db/TrackJoin.h"
#include "platform/dispatch/BriefWait.h"
#include "platform/process/BackgroundPriority.h"
#include "platform/sqlite/SqliteFullTextRank.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class IcuCollator;
class SqliteConnection;
}  // namespace Corvelane::Platform

namespace Corvelane::Data {

class FullTextLengths;
class RankedMatches;

// A task queued by runInBackground waits while the main thread is asking: until this long
// after the main thread's last task has ended, and at most kBackgroundLongestGiveWay at a time,
// so a window that keeps asking still lets background work through.
// The same times as the other background work's (Platform::WindowGiveWay).
inline constexpr std::chrono::milliseconds kBackgroundGivesWay = Platform::kWindowQuiet;
inline constexpr std::chrono::milliseconds kBackgroundLongestGiveWay = Platform::kWindowLongestWait;
// The start's check of the whole file gives way to the window as background work does, and a
// check under way when the window asks again stops and begins anew once it is quiet, at most
// this many times, so that it still ends beside a window that never stops asking.
inline constexpr int kStartCheckBeginsAnewAtMost = 3;
// The check reads at the scheduler's idle policy while no write waits for it, so that the
// window's threads and the X server have every core they want at once; a reading that has not
// ended after this long (a machine kept busy by others gives it almost nothing) stops and
// begins anew at the background priority, which gets a share of a busy core.
inline constexpr std::chrono::milliseconds kStartCheckIdleLongest{2000};

class LibraryDatabase {
public:
    using Listener = std::function<void(const DbChangeSet&)>;
    // (running, total, done); main thread.
    using SortKeyProgress = std::function<void(bool running, std::int64_t total, std::int64_t done)>;
    // (finished, stepCount, step); main thread.
    using UpgradeProgress = std::function<void(bool finished, int stepCount, int step)>;

    // The format version this program writes, and the collation version of current keys.
    static constexpr int currentSchemaVersion = 20200;
    static constexpr int currentLocaleVersion = 70;

    // Opens (creating when missing) the file and starts the database thread. Throws
    // std::runtime_error with "Error initializing ICU library", "Error opening database" or
    // "Unable to open database file"; a file that is not a readable, writable SQLite
    // database is refused the same way and left untouched. Any thread.
    explicit LibraryDatabase(const std::string& path);
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    // Stops the thread (queued tasks never run: their waiting callers get "Database closed"),
    // leaves truncate journal mode and closes the connection. Final: no caller runs inline on
    // the closed connection afterwards, and maintenance completions still queued on the main
    // thread do nothing. Any thread; on the database thread (a task that closes the library or
    // drops its last owner) the thread is let go and ends when that task is over.
    void close();
    bool isClosed() const;

    // Runs `function` on the database thread and returns its result; an exception it throws
    // reaches the caller. Inline (keeping the running task's tag) on the database thread.
    // Main-thread callers overtake queued background tasks. Throws "Database closed" after
    // close, and to callers whose task close left unrun. Any thread.
    template <class Function>
    auto runSync(Function&& function, int changeTag = 0) -> std::invoke_result_t<Function&>;

    // Queues `function` with `changeTag` like runSync, without waiting for it: the future
    // gives its result or exception. Tasks of one (non-main) thread run in the order queued,
    // so a later runSync of that thread sees what `function` wrote. `function` is owned by
    // the task. Inline on the database thread. A task close() leaves unrun makes the future
    // throw "Database closed". Any thread.
    template <class Function>
    auto runLater(Function function, int changeTag = 0) -> std::future<std::invoke_result_t<Function&>>;

    // Queues `function` with change tag 0 and returns; inline on the database thread. An
    // exception it throws is logged. After close the task is dropped with an error in the
    // log. Any thread.
    void runAsync(std::function<void()> function);
    // Queues `function` behind every task already waiting: tasks the main thread hands over
    // later still go first. What it throws is logged; after close it is dropped with an error
    // in the log. A long read that queues each next slice of itself this way lets every task
    // asked meanwhile run between two slices. Any thread; queued on the database thread too.
    void runBehind(std::function<void()> function);
    // Background work nobody is looking at yet (a folder's rows read for its synchronisation):
    // queued as runBehind does, and while the main thread keeps asking it waits
    // (kBackgroundGivesWay), so the window's reads neither queue behind it nor share the cores
    // with it. Any thread.
    void runInBackground(std::function<void()> function);
    // How long background work, and the start's check, give way to the main thread
    // (kBackgroundGivesWay and kBackgroundLongestGiveWay unless set). Any thread.
    void setBackgroundGiveWay(std::chrono::milliseconds giveWay, std::chrono::milliseconds longest);
    // How long the start's check reads at the idle policy before it begins anew at the
    // background priority (kStartCheckIdleLongest unless set). Any thread.
    void setStartCheckIdleLongest(std::chrono::milliseconds longest);

    // A list's place (its view type and first row on show), kept for playlist row
    // `playlistId` when its page is left, without waiting: `write` (which writes those two
    // columns alone) is queued behind every task waiting once kListPlaceDelay has passed on
    // the main queue, so that the page opened meanwhile reads and paints first and the
    // commit's syncs do not hold it. A later place for the row replaces one still waiting;
    // until written, waitingListPlace() gives it to every read of the row. close() writes the
    // places still waiting before the connection goes. What `write` throws is logged. After
    // close, nothing is kept and false is answered. Any thread.
    static constexpr std::chrono::milliseconds kListPlaceDelay{400};
    struct ListPlace {
        std::int32_t viewType = 0;
        std::int32_t position = 0;
    };
    using ListPlaceWrite = std::function<void(std::int64_t playlistId, ListPlace place)>;
    bool keepListPlace(std::int64_t playlistId, ListPlace place, ListPlaceWrite write);
    // The place kept for the row and not yet written, if any. Any thread.
    std::optional<ListPlace> waitingListPlace(std::int64_t playlistId) const;
    // A save of the whole row wrote its place: the one kept for it, older, is not written.
    // Any thread.
    void forgetListPlace(std::int64_t playlistId);

    // A task is about to be handed over, after the caller's own hand-over to another thread:
    // a sleeping database thread wakes now and looks briefly for it (Dispatch::kBriefWait),
    // so that its wake-up overlaps the other one instead of following it. Runs nothing, is
    // no round trip, and does nothing while the thread is awake or once closed. Any thread.
    void expectTask();
    // Announcements that found the thread asleep and woke it (diagnostics and tests). Any
    // thread.
    std::uint64_t announcedWakeUps() const;
    // Whether the thread sleeps waiting for tasks (diagnostics and tests). Any thread.
    bool isWaitingForTasks() const;
    // How often the thread has woken from that sleep (diagnostics and tests): a waiter that
    // watched isWaitingForTasks() for a wake-up could miss one the thread slept again after.
    // Any thread.
    std::uint64_t wakeUps() const;

    bool isDatabaseThread() const;
    // Tasks queued and not yet started (diagnostics and tests). Any thread.
    std::size_t queuedTaskCount() const;
    // Tasks handed over to the database thread since the start, of them those from the main
    // thread: the round trips a piece of work costs is the difference across it (benchmarks
    // and tests). Work run inline on the database thread counts none. Any thread.
    // `mainWaited` counts the tasks the main thread waited for (runSync from it): each one
    // held the window for as long as the thread was busy before it.
    struct RoundTrips {
        std::uint64_t all = 0;
        std::uint64_t fromMain = 0;
        std::uint64_t mainWaited = 0;
    };
    RoundTrips roundTrips() const;
    // The connection, for tasks. Database thread.
    Platform::SqliteConnection& connection();
    // Why the last write scope that failed was undone, where the library itself could not
    // be written (a full disk, an I/O error, a file made read-only, damage): SQLite's result
    // code and message. A scope undone by its caller's choice, or refused over the rows
    // themselves (a constraint), leaves none. Kept until cleared, so that a task can tell a
    // write the library could not make from a change it refused. Database thread.
    struct WriteFailure {
        int code = 0;
        std::string message;
    };
    const std::optional<WriteFailure>& lastWriteFailure() const { return m_lastWriteFailure; }
    void clearWriteFailure() { m_lastWriteFailure.reset(); }
    const std::string& path() const { return m_path; }
    // ICU name of the library's collation locale. Database thread, or after start-up.
    const std::string& locale() const { return m_locale; }
    const Platform::IcuCollator* sortCollator() const { return m_sortCollator.get(); }
    // True once the stored sort keys are known to be those of sortCollator(): the start-up
    // check found them current, or the recompute pass has ended. Row readers then take the
    // stored keys instead of making them again. Any thread.
    bool sortKeysCurrent() const { return m_sortKeysCurrent.load(std::memory_order_acquire); }
    // The first failure of the file itself met since the library opened (SQLite's primary
    // code: the disk full, an input/output error; a damaged file outweighs both), whether or
    // not the statement's caller passed over it; 0 while none. Any thread.
    int fileFailure() const;
    // Called on the database thread after the task in which fileFailure() changed, with its
    // new value. From the moment the file is found damaged the connection writes nothing more
    // to it (every write is refused), so what is left of it stays as it was. Any thread.
    void setFileFailureListener(std::function<void(int failure)> listener);
    // Called on the database thread after the task in which a read of the file failed: the
    // system refused it (an input/output error), which says nothing of the file's own state.
    // `metByWork` when a statement met the failure (its reads came up short); false when a
    // later try of the read served it. Told at most once for each. Any thread.
    void setReadFailureListener(std::function<void(bool metByWork)> listener);
    // The file is damaged (an integrity check found it so): as a statement that met the
    // damage. Database thread.
    void markDamaged();
    // SQLite's quick check of the whole file: "ok", or the first problem found (the file is
    // then marked damaged). A check that could not read the whole file, or could not run,
    // finds no damage: "Unknown error" (a read it met failing is told as such). Database
    // thread.
    std::string quickCheck();
    // The same check on a connection and a thread of its own, while the library reads as
    // usual: every write of the library waits until the check is over (the check's read
    // holds the file), so that a damaged file is marked so, and refuses writes, before
    // anything is written to it. A write that waits holds the database thread, and every read
    // behind it: so until the check has answered, the tasks of threads that run lowered
    // (Platform::threadRunsLowered: the start's synchronisation and the watcher, which write),
    // of low-priority pool tasks (Dispatch::runsLowPriorityTask) and those queued behind waiting work (runBehind, runInBackground, a list's place) wait
    // in their queue, in their order, while the main thread's tasks and those of other threads
    // (the pages' reads on the pool) run; such a task waiting lets the check begin as the first
    // frame does (letStartCheckRun). `completion` gets the answer ("ok", the
    // first problem, or "Unknown error" when the check could not read the whole file or run)
    // on the database thread, before any of the tasks that waited, unless the library was
    // closed first. Once, after the file opened and before its first write. Any thread.
    void checkFileBeforeFirstWrite(std::function<void(const std::string& result)> completion);
    // The check reads the whole file, beside the window's first frame on as many cores: it
    // begins once this is called (the first frame is shown) or once a write waits for it,
    // whichever comes first; its read, and so the wait of the writes, begin at once all the
    // same. Let run, it gives way to the window (kStartCheckBeginsAnewAtMost) unless a write
    // waits for it. Main thread.
    void letStartCheckRun();
    // Whether the check has not yet answered, so that a write made now would wait for it:
    // a write that can wait is then better queued behind it (runBehind) than made on the
    // main thread. Any thread.
    bool writesWaitForStartCheck() const { return m_othersWaitFor.load(std::memory_order_acquire) != nullptr; }
    // The problem that check found, empty while none. Any thread.
    std::string damageFound() const;

    // A playlist row of the library's own (a page's record) that a first visit makes while the
    // check has not answered: known in memory under the id it is to have, so that the page
    // opens at once, and written before any other work held for the check, in the order held.
    struct HeldPlaylistRow {
        std::int64_t playlistId = 0;
        // A row of the file whose title, description and rule are to be written again (kept
        // under its own id), rather than a row to be made.
        bool stored = false;
        std::int32_t type = 0;
        std::string title;
        std::string description;
        std::optional<std::string> predicate;
        std::int32_t viewType = 0;
    };
    // Settles a new row's id past every row stored and held, and queues `write`, which answers
    // whether it wrote the row: once written the row is no longer held; one a damaged file
    // refused stays known for the session. Database thread.
    std::int64_t holdPlaylistRow(HeldPlaylistRow row, std::function<bool(const HeldPlaylistRow&)> write);
    // The row held under `playlistId`; the first of `type` (titled `title` when given). Any
    // thread.
    std::optional<HeldPlaylistRow> heldPlaylistRow(std::int64_t playlistId) const;
    std::optional<HeldPlaylistRow> heldPlaylistRowOfType(std::int32_t type, const std::string* title) const;
    // The id a new playlist row is given while rows are held, past theirs, so that a row
    // written before theirs never takes one; nothing while none is held (SQLite chooses).
    // Database thread.
    std::optional<std::int64_t> newPlaylistIdPastHeld();

    // Results of counting queries kept by key (statement and query text) until the file next
    // changes, so that paging through one search counts its matches once. Database thread.
    std::optional<std::int64_t> keptCount(std::string_view key);
    void keepCount(std::string_view key, std::int64_t count);
    // A count with the sum of a column over the same rows (tracks and their seconds), kept by
    // key like the counts: the pages' headers add up the same library on every visit.
    // Database thread.
    std::optional<std::pair<std::int64_t, double>> keptTotal(std::string_view key);
    void keepTotal(std::string_view key, std::pair<std::int64_t, double> total);
    // Ranked matches of a search, kept by key like the counts (a few at a time). Database thread.
    std::shared_ptr<RankedMatches> keptRanking(std::string_view key);
    void keepRanking(std::string_view key, std::shared_ptr<RankedMatches> ranking);
    // The "bm25_sized" ranking registered with the SQL functions, or null. Database thread.
    Platform::SqliteFullTextRank* fullTextRank() const { return m_fullTextRank.get(); }
    // Every track full-text row's token count, up to date with the file, for a ranking pass;
    // valid until the next write. Empty inside a transaction, while change tracking is off
    // (nothing would tell them that rows changed) or when they cannot be read. Database thread.
    Platform::SqliteFullTextRank::Lengths fullTextLengths();
    // A ranking pass refused the lengths as out of date: they are read again before the next
    // use. Database thread.
    void forgetFullTextLengths();
    // The number of track full-text rows holding each phrase (by the caller's key: the
    // phrase with its column filter; -1 when not known), kept from earlier passes for the
    // rows fullTextLengths() gives, and brought up to date with the rows changed since (or
    // dropped). Only after fullTextLengths() gave lengths, with nothing written since; `rows`
    // are the rows the pass listed for the counts it made (may be null). Database thread.
    Platform::SqliteFullTextRank::PhraseHits keptPhraseHits(const std::vector<std::string>& keys);
    void keepPhraseHits(const std::vector<std::string>& keys, const Platform::SqliteFullTextRank::PhraseHits& hits,
                        Platform::SqliteFullTextRank::PhraseRows* rows);
    // The fewest rows each phrase can hold now, from the kept counts less the rows changed
    // since (-1: not known): a hint that costs a lookup per key. Outside transactions only.
    // Database thread.
    Platform::SqliteFullTextRank::PhraseHits leastPhraseHits(const std::vector<std::string>& keys) const;
    // Reads the full-text row lengths into memory in slices queued behind waiting work, so
    // that the first search after start-up does not read them all. Returns at once; nothing
    // happens while change tracking is off. Any thread.
    void readFullTextLengthsAhead();

    // The page-cache PRAGMA value for a machine's memory in MiB.
    static int cacheSizeForMemory(std::uint64_t mebibytes);

    // Change tracking. ------------------------------------------------------------------
    // Sets the update and commit hooks and a fresh coalescing source; drops unpublished
    // immediate changes. Returns 0. Any thread (runs on the database thread).
    int installChangeTracking();
    // Removes the hooks, then the source. Committed changes not yet published are handed to
    // the listeners on the main thread rather than dropped. Any thread, also inside a task.
    void stopChangeTracking();
    // Remove and restore the commit hook around a list model's own edit. Any thread.
    int suspendCommitSignal();
    int resumeCommitSignal();
    // How many rows of the preferences table this connection has written since change tracking
    // last started, as the update hook counts them (a write later undone counts too): a copy of
    // the table read in a task while this gave one number is the table for as long as it gives
    // that number. None while tracking is off, when nothing counts the writes. Writes of the
    // file's other connections are not counted. Any thread.
    std::optional<std::uint64_t> preferencesWritten() const;
    // Called on the database thread at the end of every task in which preferencesWritten()
    // moved, before the next task runs: a copy of the table kept for other threads is read
    // again there, so that a reader on the main thread never finds it out of date once the
    // writing task is over, and never waits for a busy thread to read it. The observer is
    // dropped once it answers false (what it keeps is gone), so that its owner need not outlive
    // the library nor be outlived by it. Any thread.
    void observePreferencesWritten(std::function<bool()> observer);
    // Preference values stored and not yet written, queued behind what keeps the database
    // thread busy, of every store over the library: a store reads the table behind them while
    // another's are on their way, and close() writes them before it lets the thread go. Any
    // thread.
    void notePreferenceWritesHeld(int change) { m_preferenceWritesHeld.fetch_add(change, std::memory_order_acq_rel); }
    // Called on the database thread by close() while values are held: the store writes every
    // value it holds there and then, as the work queued ahead of their own writes (the start's,
    // behind its check) is dropped with the library. Dropped once it answers false. Rows of other
    // tables held the same way (a device's settings) are written by writers of their own here
    // too. Any thread.
    void writeHeldPreferencesAtClose(std::function<bool()> writer);
    std::int64_t preferenceWritesHeld() const { return m_preferenceWritesHeld.load(std::memory_order_acquire); }
    // Rows of other tables held so (not preferences, whose reads go behind their own count
    // alone): close() calls the writers while any is held. Any thread.
    void noteRowWritesHeld(int change) { m_rowWritesHeld.fetch_add(change, std::memory_order_acq_rel); }
    std::int64_t rowWritesHeld() const { return m_rowWritesHeld.load(std::memory_order_acquire); }
    // Handles are never reused within one database object. Any thread.
    std::uint64_t addChangeListener(Listener listener);
    void removeChangeListener(std::uint64_t handle);
    // Hands a long job's held changes to the listeners. Main thread.
    void publishTaggedChanges(int changeTag);
    // The rows the open transaction writes, triggers' writes included, as change tracking
    // records them: a mark taken now, nothing while tracking is off (nobody records them).
    // Database thread.
    std::optional<std::size_t> writtenRowsMark();
    // The rows written since the mark, in order, each with its SQLite operation code (a row
    // written twice is listed twice). Database thread.
    std::vector<std::pair<int, DbChange>> writtenRowsSince(std::size_t mark);
    // The rows committed since tracking last started, as a place in their journal: a list read
    // at one place can be brought up to date with the rows committed after it instead of
    // being read again. The journal holds the latest few thousand rows and starts afresh
    // whenever tracking stops (nothing records the writes made meanwhile).
    struct CommittedRowsMark {
        std::uint64_t epoch = 0;
        std::uint64_t position = 0;
        // What the file's other connections committed, as PRAGMA data_version numbers it:
        // nothing journals their rows.
        std::int64_t othersVersion = 0;
        bool operator==(const CommittedRowsMark&) const = default;
    };
    // The place now; none while tracking is off or inside a transaction (its rows are not
    // committed yet). Database thread.
    std::optional<CommittedRowsMark> committedRowsMark();
    // The rows committed since `mark`, in order, each with its SQLite operation code; none
    // when the journal no longer reaches back to it, or another connection wrote since.
    // Database thread.
    std::optional<std::vector<std::pair<int, DbChange>>> committedRowsSince(const CommittedRowsMark& mark);

    // Text keys and full-text query text (caller's thread). ------------------------------
    std::string matchKey(std::string_view text) const;
    std::string numericSortKey(std::string_view text) const;
    // The FTS5 MATCH expression for what a user typed: every bare word a quoted token (the
    // last piece of each word a prefix search), quoted phrases kept as phrases. Whatever the
    // text, the result is valid FTS5; with nothing to search it is the empty phrase, which
    // matches no row. Always bind the result as a parameter, never splice it into SQL.
    static std::string ftsMatchQuery(std::string_view text);
    // The phrases of an expression ftsMatchQuery() made, in FTS5's order ("\"c\" \"moll\"*"
    // gives "\"c\"" and "\"moll\"*"); empty for text of any other form.
    static std::vector<std::string> ftsMatchPhrases(std::string_view expression);
    static std::string joinClausesText(const std::set<TrackJoin>& joins);

    // Schema, triggers and SQL functions. Each runs on the database thread and answers 0, or
    // SQLITE_ERROR (logged) when its transaction could not be committed. ------------------
    int createSchema();
    int createTracksFtsTriggers();
    int createSortKeyTriggers(bool triggersOnly);
    int registerSqlFunctions();
    int registerSortKeyFunctions();
    // Registers what is missing and starts change tracking; waits. Any thread.
    void ensureSqlFunctions();
    bool isReady() const;
    bool fullTextFunctionsRegistered() const;

    // Versions and upgrades. --------------------------------------------------------------
    // 0 current (and made ready), 1 no schema, 2 older, 3 newer than this program. Any thread.
    int checkSchemaVersion();
    // database_version, 0 when missing. Any thread.
    int readSchemaVersion();
    // Whether the start-up takes a file of this stored version: the current one, or one
    // upgradeSchema brings up to date. Any thread.
    static bool isUpgradableSchemaVersion(int version) { return version == 20000 || version == 20100; }
    static bool opensSchemaVersion(int version)
    {
        return version == currentSchemaVersion || isUpgradableSchemaVersion(version);
    }
    // Upgrades a 20000 or 20100 file in one transaction whose last write is the version;
    // reports on the main thread. Any thread but the main thread's own loop must keep running.
    static void upgradeSchema(LibraryDatabase& database, UpgradeProgress progress);

    // Maintenance. -------------------------------------------------------------------------
    // Completion gets "ok" or the first problem. Main thread; returns at once.
    void integrityCheck(std::function<void(const std::string&)> completion);
    // Rebuilds every index ("REINDEX"), then checks the file as integrityCheck does; the
    // completion gets SQLite's reason when the rebuild failed. Main thread; returns at once.
    void reindexAndCheck(std::function<void(const std::string&)> completion);
    // Completion gets whether VACUUM succeeded. Main thread; returns at once.
    void vacuum(std::function<void(bool succeeded)> completion);
    // 0 on success, else SQLite's error code (the stage's deletions rolled back). Any thread.
    int deleteOrphans(bool imagesOnly);
    // One stage of deleteOrphans in a task of its own, the rows it keeps read in the same task:
    // a sweep made stage by stage lets the tasks queued meanwhile (a page's reads) run between
    // two stages instead of after the whole sweep. Albums come before artists, whom an album
    // kept, and both before images. Same answer as deleteOrphans. Any thread.
    enum class OrphanStage { albums, artists, images };
    int deleteOrphans(OrphanStage stage);
    // Removes the tracks from outside the library (streaming, opened files, radio) that no
    // playlist, favourite or `stillNamed` holds: the caller names the rows something kept
    // outside the library (the saved play queue) still refers to by id.
    int deleteUnreferencedStreamingTracks(const std::set<std::int64_t>& stillNamed = {});

    // Sort keys and locale. ----------------------------------------------------------------
    bool setDatabaseLocale(const std::string& localeIdentifier);
    std::int64_t countItems();
    // Recomputes every sort key unless `check` finds them current. Returns once the pass is
    // queued; the pass runs as a series of database tasks (artists, albums, then tracks, in
    // batches of rows), so that other tasks get through while it runs. Main thread.
    static void recomputeSortKeys(LibraryDatabase& database, bool check, SortKeyProgress progress);
    // Ends a running recompute pass at its next batch, for good: a quit's own library tasks
    // then wait for no more of it (each would wait for one batch), and the keys stay marked
    // outdated, so the next start does the pass again. The batches done are committed whole,
    // each in a transaction of its own. Any thread.
    void stopSortKeyPass() { m_sortKeyPassStopped.store(true, std::memory_order_release); }

private:
    struct Task {
        std::function<void()> function;
        int changeTag = 0;
        // Queued by runInBackground: gives way while the main thread is asking.
        bool givesWay = false;
        // Work that waits while the start's check has not answered: queued behind waiting
        // work, by a thread that runs lowered (the start's synchronisation and the watcher,
        // which write) or by a pool task of low priority. The window's own reads on other
        // threads run at its priority.
        bool waitsForCheck = false;
    };
    struct ChangeState;
    struct SortKeyPass;
    struct StartCheck;
    friend struct LibraryDatabaseHooks;
    friend class WriteScope;

    void m_submit(std::function<void()> function, int changeTag, bool waited = false);
    // `letGo`: set by a close on the database thread; the loop then ends without touching the
    // object, which may be gone.
    void m_threadMain(const std::atomic<bool>& letGo);
    // With the queue's lock held and background work at the head of m_otherTasks: while the
    // main thread last asked (noteWindowAsked) less than m_giveWay ago and the head has given way for less
    // than m_longestGiveWay, the time it may run again; nothing when it may run now.
    std::optional<std::chrono::steady_clock::time_point> m_givingWayUntil();
    void m_noticeFileFailure();
    // The first row of a check of the whole file ("ok" or the first problem); a problem found
    // by a check that read every page it asked for marks the file damaged. Database thread.
    std::string m_checkFile(const char* check);
    void m_noticeReadFailure();
    // Work held for the check (a setting stored in the first second, then a quit) is not lost
    // with a close: the check runs through now and that work is done. Not on the database
    // thread, which cannot wait for itself.
    void m_runHeldWorkBeforeClosing();
    // Stops the check of checkFileBeforeFirstWrite, if it runs, and waits for its thread.
    void m_endStartCheck();
    static int m_waitForStartCheck(void* check, int count);
    // The program tests' hold of the check from its start (CORVELANE_HOLD_START_CHECK).
    static void m_holdStartCheckForTests(const std::shared_ptr<StartCheck>& check);
    // The window asks while the check reads: it stops, to begin anew once the window is quiet.
    static void m_startCheckGivesWay(StartCheck* check);
    // When the main thread will have asked nothing for m_giveWay: its last task queued or
    // ended that long ago, none of its tasks running. Any thread.
    std::chrono::steady_clock::time_point m_windowQuietAt();
    // m_giveWay and m_longestGiveWay, read under the queue's lock. Any thread.
    std::chrono::milliseconds m_giveWayNow() const;
    std::chrono::milliseconds m_longestGiveWayNow() const;
    [[noreturn]] static void m_throwClosed();
    static void m_usedOutsideItsThread();
    bool m_isShorterThanItsHeaderSays();
    void m_failConstruction(const std::string& logText, const std::string& errorText);

    // Database-thread halves of the public tasks.
    void m_setUpLocale(bool readStoredLocale);
    void m_makeCollators();
    void m_ensureDeviceTables();
    void m_ensureLookupIndexes();
    void m_ensureLocationKeys();
    void m_ensureFileStamps();
    void m_checkDeviceModelLayout();
    int m_checkSchemaVersionTask();
    void m_upgradeTask(const UpgradeProgress& progress);
    void m_recomputePass(std::int64_t total, const SortKeyProgress& progress);
    // The rest of the pass, one batch of rows per task, each queued behind waiting work.
    void m_recomputeBatch(const std::shared_ptr<SortKeyPass>& pass);
    // Queues `function` behind every task already waiting, also from the database thread
    // (where runAsync runs inline). False when the database is closed.
    bool m_queueBehind(std::function<void()> function, bool givesWay = false);
    void m_registerLookupFunctions();
    void m_registerKeyFunctions();
    void m_setHooks(bool update, bool commit);
    // The update hook was set or removed: the kept full-text lengths saw nothing meanwhile.
    void m_watchFullTextLengths(bool watched);
    // One slice of readFullTextLengthsAhead(), queuing the next. Database thread.
    void m_readFullTextLengthsSlice();
    // Change bookkeeping of write scopes. Database thread.
    void m_confirmCommitted();
    // Ends the committed rows' journal: writes are no longer seen. Database thread.
    void m_endJournal();
    std::size_t m_changeMark();
    void m_dropChangesAfter(std::size_t mark);
    // A write scope failed with SQLite's `code`: kept as the last write failure when it is
    // one of the file's own.
    void m_noteWriteFailure(int code, const std::string& message);
    void m_integrityCheck(bool reindexFirst, std::function<void(const std::string&)> completion);
    static void m_finishMaintenance(const std::weak_ptr<ChangeState>& state, std::function<void()> completion);

    std::unique_ptr<Platform::SqliteConnection> m_db;
    std::optional<WriteFailure> m_lastWriteFailure;
    std::string m_path;
    std::string m_locale;
    std::unique_ptr<Platform::IcuCollator> m_sortCollator;
    std::unique_ptr<Platform::IcuCollator> m_searchCollator;

    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCondition;
    // Written under m_queueMutex; read without it only to look for work before sleeping.
    std::atomic<int> m_pendingCount{0};
    bool m_closed = false;
    // Under m_queueMutex: the thread sleeps on the condition; a task was announced.
    bool m_sleeping = false;
    bool m_taskExpected = false;
    std::uint64_t m_announcedWakeUps = 0;
    std::uint64_t m_wakeUps = 0;
    std::thread m_thread;
    // Shared with the thread, which outlives the object when a task held its last owner.
    std::shared_ptr<std::atomic<bool>> m_letGo = std::make_shared<std::atomic<bool>>(false);
    // Cleared by close(), so no late caller takes itself for the database thread.
    std::atomic<std::thread::id> m_threadId{};
    std::deque<Task> m_mainThreadTasks;
    std::deque<Task> m_otherTasks;
    // Database thread: since when the background task at the head of m_otherTasks has been
    // giving way to the main thread.
    std::optional<std::chrono::steady_clock::time_point> m_givingWaySince;
    // Under m_queueMutex: how long background work gives way.
    std::chrono::milliseconds m_giveWay = kBackgroundGivesWay;
    std::chrono::milliseconds m_longestGiveWay = kBackgroundLongestGiveWay;
    // Under m_placesMutex: the lists' places kept and not yet written (keepListPlace).
    mutable std::mutex m_placesMutex;
    // What a place's delayed hand-over finds: this object until close() begins.
    struct PlacesAnchor {
        explicit PlacesAnchor(LibraryDatabase* database) : database(database) {}
        std::mutex mutex;
        LibraryDatabase* database;
    };
    std::shared_ptr<PlacesAnchor> m_placesAnchor = std::make_shared<PlacesAnchor>(this);
    std::map<std::int64_t, std::pair<ListPlace, ListPlaceWrite>> m_placesWaiting;
    // Database thread (or close(), the thread gone): writes the place waiting for the row
    // (every row's when null), if any; `quiet` without waking the change listeners.
    void m_writeListPlaces(std::optional<std::int64_t> playlistId, bool quiet);

    std::atomic<bool> m_ready{false};
    std::atomic<std::uint64_t> m_roundTrips{0};
    std::atomic<std::uint64_t> m_mainRoundTrips{0};
    std::atomic<std::uint64_t> m_mainWaits{0};
    std::atomic<bool> m_fullTextFunctionsRegistered{false};
    std::mutex m_fileFailureMutex;
    std::function<void(int)> m_fileFailureListener;
    std::function<void(bool)> m_readFailureListener;
    // What the listeners were last told. Database thread.
    int m_toldFileFailure = 0;
    enum class ToldRead { None, ReadAgain, MetByWork };
    ToldRead m_toldReadFailure = ToldRead::None;
    std::atomic<bool> m_sortKeysCurrent{false};
    std::atomic<bool> m_sortKeyPassStopped{false};
    std::shared_ptr<StartCheck> m_startCheck;
    // The start's check while it reads and may still give way to the window; null otherwise.
    std::atomic<StartCheck*> m_checkMayGiveWay{nullptr};
    // The start's check until it has answered (or the library closed): meanwhile the tasks
    // that wait for it (Task::waitsForCheck) stay in m_otherTasks while the database thread
    // runs the others. Written under m_queueMutex.
    std::atomic<StartCheck*> m_othersWaitFor{nullptr};
    // Under m_queueMutex: the writes of held playlist rows, moved to the head of m_otherTasks
    // right behind the check's answer.
    std::deque<Task> m_heldFirst;
    // Under m_heldRowsMutex: the playlist rows held, by id.
    mutable std::mutex m_heldRowsMutex;
    std::map<std::int64_t, HeldPlaylistRow> m_heldPlaylistRows;
    std::int64_t m_largestStoredOrHeldPlaylistId();
    // Work that waits for the check lets it begin, as the first frame does. Any thread, without
    // m_queueMutex held (the check takes it inside its own lock).
    void m_letCheckRunForWaitingWork();
    // The check has answered (or the library closed): the tasks that waited for it run, after
    // `first` (the answer's task) when given. Check's thread.
    void m_endWaitForStartCheck(std::function<void()> first);
    // The check, if it waits for the window or to be let run, looks again. Any thread.
    void m_wakeStartCheck();
    // Whether one of the main thread's tasks runs now (when it last asked: noteWindowAsked).
    // Any thread.
    std::atomic<bool> m_windowTaskRuns{false};
    std::atomic<std::chrono::milliseconds::rep> m_checkIdleLongest{kStartCheckIdleLongest.count()};
    int m_currentChangeTag = 0;
    std::shared_ptr<ChangeState> m_changes;

    struct KeptCounts;
    std::unique_ptr<KeptCounts> m_keptCounts;
    std::shared_ptr<Platform::SqliteFullTextRank> m_fullTextRank;
    std::unique_ptr<FullTextLengths> m_fullTextLengths;
    bool m_fullTextLengthsWatched = false;
    // preferencesWritten(): the count, and whether the update hook keeps it. Written on the
    // database thread; a stop or a start of tracking moves the count as well, so that a copy
    // read before never matches again.
    std::atomic<std::uint64_t> m_preferencesWrites{0};
    std::atomic<bool> m_preferencesCounted{false};
    void m_countPreferences(bool counted);
    // observePreferencesWritten's observers, and whether there are any (read at every task's
    // end without the lock).
    std::mutex m_preferencesObserversMutex;
    std::vector<std::function<bool()>> m_preferencesObservers;
    // writeHeldPreferencesAtClose's writers, under m_preferencesObserversMutex.
    std::vector<std::function<bool()>> m_heldPreferenceWriters;
    std::atomic<bool> m_preferencesObserved{false};
    std::atomic<std::int64_t> m_preferenceWritesHeld{0};
    std::atomic<std::int64_t> m_rowWritesHeld{0};
    // Database thread, after a task that moved the count.
    void m_tellPreferencesWritten();
    void m_writeHeldPreferences();
};

template <class Function>
auto LibraryDatabase::runSync(Function&& function, int changeTag) -> std::invoke_result_t<Function&>
{
    using Result = std::invoke_result_t<Function&>;
    if (isDatabaseThread()) return function();
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    // The caller waits below, so the task may use `function` by reference. The task owns the
    // only reference to the promise: a task close() destroys unrun breaks it and wakes us.
    m_submit(
        [this, promise = std::move(promise), &function] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    function();
                    m_confirmCommitted();
                    promise->set_value();
                } else {
                    Result result = function();
                    // The caller may publish its tagged changes as soon as it wakes.
                    m_confirmCommitted();
                    promise->set_value(std::move(result));
                }
            } catch (...) {
                m_confirmCommitted();
                promise->set_exception(std::current_exception());
            }
        },
        changeTag, true);
    // Most tasks are short: their answer is taken while still looking, without being woken.
    Dispatch::waitBriefly([&future] { return future.wait_for(std::chrono::seconds(0)) != std::future_status::timeout; });
    try {
        return future.get();
    } catch (const std::future_error& error) {
        // close() destroyed the task without running it.
        if (error.code() == std::future_errc::broken_promise) m_throwClosed();
        throw;
    }
}

template <class Function>
auto LibraryDatabase::runLater(Function function, int changeTag) -> std::future<std::invoke_result_t<Function&>>
{
    using Result = std::invoke_result_t<Function&>;
    // Settles the promise with "Database closed" when the task is destroyed unrun, so the
    // waiting side never sees a bare broken promise.
    struct Pending {
        std::promise<Result> promise;
        bool settled = false;
        Pending() = default;
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        ~Pending()
        {
            if (!settled) promise.set_exception(std::make_exception_ptr(std::runtime_error("Database closed")));
        }
    };
    auto pending = std::make_shared<Pending>();
    std::future<Result> future = pending->promise.get_future();
    // Inline, the running task's writes are not yet ours to confirm (as with runSync).
    auto task = [this, pending, function = std::move(function)](bool confirm) mutable {
        pending->settled = true;
        try {
            if constexpr (std::is_void_v<Result>) {
                function();
                if (confirm) m_confirmCommitted();
                pending->promise.set_value();
            } else {
                Result result = function();
                if (confirm) m_confirmCommitted();
                pending->promise.set_value(std::move(result));
            }
        } catch (...) {
            if (confirm) m_confirmCommitted();
            pending->promise.set_exception(std::current_exception());
        }
    };
    if (isDatabaseThread()) {
        task(false);
        return future;
    }
    m_submit([task = std::move(task)]() mutable { task(true); }, changeTag);
    return future;
}

}  // namespace Corvelane::Data
