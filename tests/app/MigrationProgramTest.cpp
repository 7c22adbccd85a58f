// SPDX-License-Identifier: GPL-3.0-or-later
// The program taking over an older edition's library at its first start, run on a terminal and
// answered as a user answers it: the question, the progress of the copy, the resync notice of
// the oldest store, and the hand-over to the start-up, which then finishes with the older
// rows in the new library; and a take-over cut short by kills and power cuts, which the next
// start does again; and a quit while the sort keys of the library taken over are computed.
// The older files are written by the sqlite3 shell and never changed.

#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/OlderLibraryFixtures.h"
#include "tests/support/OwnSession.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestFile_app_MigrationProgramTest {

using namespace Corvelane;
namespace fs = std::filesystem;

namespace {

struct Answer {
    std::string until;  // the text the program shows before it asks
    std::string line;   // what the user types
};

// The program on a pseudo-terminal, answered step by step; its report and whole output.
std::string runOnTerminal(const std::vector<Answer>& answers, const std::string& finalText)
{
    std::string steps = "[";
    for (const Answer& a : answers) {
        if (steps.size() > 1) steps += ",";
        steps += "{\"until\":\"" + a.until + "\",\"send\":\"" + a.line + "\"}";
    }
    steps += "]";
    std::string output;
    Testing::runCommand("/usr/bin/python3 '" + Testing::sourceDir() + "/tests/app/terminal_session.py' '" +
                            Testing::programPath() + "' '" + steps + "' '" + finalText + "'",
                        &output);
    return output;
}

const char* const kSmartPlaylists = "SELECT group_concat(title, ',') FROM playlists WHERE type = 1;";

struct Home {
    Home() = default;
    // The home inside `parent` instead of the temporary folder.
    explicit Home(const std::filesystem::path& parent) : home(parent) {}
    Testing::TempHome home;
    std::string library() const { return home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite"; }
    // Beside the new library: taken over without a question.
    std::string older() const { return home.dataHome() + "/Corvelane/CorvelaneUltraDatabaseV2.sqlite"; }
    std::string log() const { return home.dataHome() + "/Corvelane/corvelane_forge.log"; }
    // A copy of `snapshot` as the older library.
    void placeOlder(const std::string& snapshot) const
    {
        std::filesystem::create_directories(std::filesystem::path(older()).parent_path());
        std::filesystem::copy_file(snapshot, older());
    }
};

// An older library of `count` tracks on 100 albums of 50 artists, each track by its album's
// artist, and a playlist of every tenth track. The sqlite3 shell writes it once for every test
// process of the build folders (makeFixtureFile), and each caller gets a copy of its own.
// False when the shell failed.
bool makeLargeOlderLibrary(const std::string& path, int count)
{
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(count) + ") ";
    const std::string rows =
        "INSERT INTO preferences VALUES ('OlderSetting', 'kept');" + n +
        "INSERT INTO artists SELECT i, 'Artist ' || i, 'Artist ' || i, 'artist ' || i, 1, 0, 0 FROM n "
        "WHERE i <= 50;" +
        n +
        "INSERT INTO albums (album_id, title, sort_title, sort_binary_title, parent_dev_uuid, "
        "parent_folder) SELECT i, 'Album ' || i, 'Album ' || i, 'album ' || i, 'U', 'Music/Album ' || i "
        "FROM n WHERE i <= 100;" +
        n + "INSERT INTO albums_artists SELECT i, 1 + i % 50 FROM n WHERE i <= 100;" + n +
        "INSERT INTO tracks (track_id, title, sort_title, sort_binary_title, album_id, last_frame, "
        "length_frames, total_time_seconds, added_date, modified_date, bitrate, sample_rate, bitdepth, "
        "location_dev_uuid, location_rel_path, file_type) SELECT i, 'Track ' || i, 'Track ' || i, "
        "'track ' || i, 1 + i % 100, 1, 1, 1, 2459000.5, 2459000.5, 1, 96000, 24, 'U', "
        "'Music/Album ' || (1 + i % 100) || '/' || i || '.flac', 'flac' FROM n;" +
        n + "INSERT INTO tracks_artists SELECT i, 1 + (1 + i % 100) % 50 FROM n;" +
        "INSERT INTO playlists (playlist_id, title, type) VALUES (1, 'Every tenth', 0);" + n +
        "INSERT INTO playlists_tracks SELECT 1, i / 10, i FROM n WHERE i % 10 = 0;";
    return Testing::makeFixtureFile(path, "printf '%s\\n' " +
                                              Testing::shellQuote(Testing::olderSqliteLibrarySchema() + rows) +
                                              " | sqlite3 -batch -bail {out}") == 0;
}

// A file another process writes to the end of, read as it grows: each look reads only what
// was added since the last, from `from` on. The waits below look every few milliseconds.
class GrowingFile {
public:
    explicit GrowingFile(std::string path, std::size_t from = 0) : m_path(std::move(path)), m_from(from) {}
    const std::string& text()
    {
        std::ifstream in(m_path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(m_from + m_text.size()));
        char buffer[65536];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) m_text.append(buffer, std::size_t(in.gcount()));
        return m_text;
    }

private:
    std::string m_path;
    std::size_t m_from = 0;
    std::string m_text;
};

// How a start of the program ended.
struct Start {
    bool finished = false;  // the start-up finished, and the program quit with 0 when asked
    bool cut = false;       // it ended by SIGKILL, where the cut was
    // Writes, flushes, truncations and removals of the library's files: by the time the
    // start-up had finished, and in all.
    std::int64_t callsAtFinish = 0;
    std::int64_t calls = 0;
    // The files a power cut changed back to what they held at their last flush, or took away.
    std::int64_t filesUndone = 0;
    std::string log;        // what this start added to the program's log
};

// The program started in `h` without a display or session bus. With `cutAt`, it runs until it
// is killed at that call on its library's files, after the writes it never flushed are undone
// when `power`; without, it runs until its start-up has finished and is then quit.
Start startProgram(const Home& h, std::optional<std::int64_t> cutAt, bool power)
{
    Testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    Testing::ScopedEnv display("DISPLAY", std::nullopt);
    const std::string counter = h.home.dir().file("cut-count");
    std::filesystem::remove(counter);
    Testing::ScopedEnv preload("LD_PRELOAD", Testing::powerCutLibraryPath());
    // A sanitized program's runtime would refuse to come after the preloaded library.
    const char* asan = std::getenv("ASAN_OPTIONS");
    Testing::ScopedEnv asanOrder("ASAN_OPTIONS",
                                 std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    Testing::ScopedEnv files("CVL_CUT_FILES", h.library());
    Testing::ScopedEnv at("CVL_CUT_AT", std::to_string(cutAt.value_or(0)));
    Testing::ScopedEnv kind("CVL_CUT_KIND", std::string(power ? "power" : "kill"));
    Testing::ScopedEnv count("CVL_CUT_COUNT", counter);
    const std::size_t logged = Testing::readFile(h.log()).size();
    const std::string terminal = h.home.dir().file("terminal.out");
    Start start;
    const pid_t pid = Platform::spawnProgram({Testing::programPath()}, {"/dev/null", terminal, terminal});
    if (pid <= 0) return start;
    GrowingFile log(h.log(), logged);
    auto newLog = [&]() -> const std::string& { return log.text(); };
    auto counted = [&](std::size_t index) {
        std::int64_t value = 0;
        const std::string bytes = Testing::readFile(counter);
        if (bytes.size() >= (index + 1) * sizeof value)
            std::memcpy(&value, bytes.data() + index * sizeof value, sizeof value);
        return value;
    };
    int status = 0;
    auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
    // A cut start goes on after its start-up has finished (the sort keys are computed behind
    // it) until it reaches its cut.
    bool done = Dispatch::MainQueue::instance().runUntil(
        [&] { return ended() || (!cutAt && newLog().find("Start-up finished") != std::string::npos); },
        std::chrono::seconds(120));
    bool quit = false;
    if (done && !cutAt && newLog().find("Start-up finished") != std::string::npos) {
        start.callsAtFinish = counted(0);
        ::kill(pid, SIGTERM);
        quit = true;
        done = Dispatch::MainQueue::instance().runUntil(ended, std::chrono::seconds(60));
    }
    if (!done) {
        ::kill(pid, SIGKILL);
        Platform::waitForProgram(pid);
    } else if (quit) {
        start.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else {
        start.cut = cutAt && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    start.calls = counted(0);
    start.filesUndone = counted(1);
    start.log = newLog() + Testing::readFile(terminal);
    return start;
}

}  // namespace

// An older library away from the new one is taken over only when the user says so; then the
// copy reports its thirteen steps and the start-up goes on with the older rows.
TEST(MigrationProgram, TheOlderLibraryIsTakenOverWhenTheUserSaysSo)
{
    if (Testing::runCommand("command -v sqlite3 && test -x /usr/bin/python3") != 0)
        FAIL() << "sqlite3 or python3 missing";
    const std::string question = Util::localizedString("MigrateLib_v3AlertTitle");
    struct Case {
        const char* what;
        std::string line;
        bool takenOver;
    };
    const std::vector<Case> cases = {
        {"take it over", "1", true},
        {"cancel", "2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Home h;
        const std::string older = h.home.dir().file("older/CorvelaneUltraDatabaseV2.sqlite");
        Testing::makeSmallOlderSqliteLibrary(older);
        const std::string before = Testing::sha256OfFile(older);
        Util::UserDefaults::setString("DatabaseV2Location", older);
        const std::string report = runOnTerminal({{question, c.line}}, "Start-up finished");
        Util::UserDefaults::removeValue("DatabaseV2Location");
        EXPECT_NE(report.find("step 0 seen\nfinal seen\nstatus 0\n"), std::string::npos) << report;
        const std::string output = report.substr(report.find("--- output"));
        // The progress of the copy, its last step included, only when it was asked for.
        EXPECT_EQ(output.find("13 / 13") != std::string::npos, c.takenOver) << output;
        EXPECT_EQ(Testing::sha256OfFile(older), before);
        EXPECT_EQ(Testing::sqliteShell(h.library(), kSmartPlaylists),
                  c.takenOver ? "Older smart\n" : Util::localizedString("SmartPlaylistTitleRecentlyAdded") + "\n");
        if (!c.takenOver) continue;
        EXPECT_EQ(Testing::sqliteShell(h.library(), "SELECT value FROM preferences WHERE name IN ('OlderSetting', "
                                                    "'database_version') ORDER BY name;"
                                                    "SELECT a.name, al.title, t.title FROM tracks t JOIN albums al "
                                                    "USING (album_id) JOIN tracks_artists USING (track_id) JOIN "
                                                    "artists a USING (artist_id);"
                                                    "SELECT sample_rate, bitdepth, release_date FROM albums;"),
                  "kept\n20200\nÉric|Album|Track\n96000|24|2451179.5\n");
        EXPECT_EQ(Testing::sqliteShell(h.library(), "PRAGMA integrity_check"), "ok\n");
    }
}

// The oldest edition's store: the question, the copy, then the notice that the folders must be
// looked through again; the start-up waits until it is read.
TEST(MigrationProgram, TheOldestStoreIsTakenOverAndTheResyncNoticeIsReadFirst)
{
    if (Testing::runCommand("command -v sqlite3 && test -x /usr/bin/python3") != 0)
        FAIL() << "sqlite3 or python3 missing";
    Home h;
    const std::string store = h.home.dir().file("oldest/Library.storedata");
    Testing::makeSmallCoreDataStore(store);
    const std::string before = Testing::sha256OfFile(store);
    Util::UserDefaults::setString("LibraryLocationBookmark", store);
    const std::string report = runOnTerminal(
        {{Util::localizedString("MigrateLib_v2AlertTitle"), "1"}, {Util::localizedString("MigrateLib_ResyncTitle"), "1"}},
        "Start-up finished");
    Util::UserDefaults::removeValue("LibraryLocationBookmark");
    EXPECT_NE(report.find("step 0 seen\nstep 1 seen\nfinal seen\nstatus 0\n"), std::string::npos) << report;
    // The notice comes after the copy's progress, and the start-up finishes only after it.
    const std::string output = report.substr(report.find("--- output"));
    const auto progressAt = output.find("4 / 5");
    const auto noticeAt = output.find(Util::localizedString("MigrateLib_ResyncTitle"));
    const auto finishedAt = output.find("Start-up finished");
    ASSERT_NE(progressAt, std::string::npos) << output;
    ASSERT_NE(noticeAt, std::string::npos) << output;
    EXPECT_LT(progressAt, noticeAt) << output;
    EXPECT_LT(noticeAt, finishedAt) << output;
    EXPECT_EQ(Testing::sha256OfFile(store), before);
    EXPECT_EQ(Testing::sqliteShell(h.library(), "SELECT a.name, al.title, t.title FROM tracks t JOIN albums al USING "
                                                "(album_id) JOIN tracks_artists USING (track_id) JOIN artists a USING "
                                                "(artist_id);"),
              "Ann|Stored|Song\n");
}

// An older library whose tracks name an album it does not hold cannot be taken over: the
// terminal says so, with its place and the reason, and once that is read the start goes on
// with a fresh library; the older file is as it was.
TEST(MigrationProgram, AnOlderLibraryThatCannotBeReadIsToldAndLeftAsItWas)
{
    Home h;
    std::filesystem::create_directories(std::filesystem::path(h.older()).parent_path());
    Testing::makeOlderSqliteLibrary(
        h.older(), "INSERT INTO tracks (track_id, title, sort_title, sort_binary_title, album_id, last_frame, "
                   "length_frames, total_time_seconds, added_date, modified_date, bitrate, sample_rate, bitdepth, "
                   "location_dev_uuid, location_rel_path, file_type) VALUES (1, 'Lost', 'Lost', 'lost', 99, 1, 1, 1, "
                   "2459000.5, 2459000.5, 1, 44100, 16, 'U', 'Music/Lost.flac', 'flac');");
    const std::string before = Testing::sha256OfFile(h.older());
    const std::string title = Util::localizedString("MigrateLib_FailedTitle");
    const std::string report = runOnTerminal({{title, "1"}}, "Start-up finished");
    EXPECT_NE(report.find("step 0 seen\nfinal seen\nstatus 0\n"), std::string::npos) << report;
    const std::string output = report.substr(report.find("--- output"));
    const auto toldAt = output.find("== " + title + " ==");
    ASSERT_NE(toldAt, std::string::npos) << output;
    const std::string told = output.substr(toldAt, output.find("Your choice", toldAt) - toldAt);
    EXPECT_NE(told.find(h.older()), std::string::npos) << told;
    EXPECT_NE(told.find("FOREIGN KEY constraint failed"), std::string::npos) << told;
    EXPECT_LT(toldAt, output.find("Start-up finished")) << output;
    EXPECT_EQ(Testing::sha256OfFile(h.older()), before);
    EXPECT_EQ(Testing::sqliteShell(h.library(), "SELECT count(*) FROM tracks;" + std::string(kSmartPlaylists)),
              "0\n" + Util::localizedString("SmartPlaylistTitleRecentlyAdded") + "\n");
}

// A take-over cut short, by a kill or by a power cut that undoes every write the disk was not
// made to keep, at calls spread over the whole first start, then started again (some starts
// cut a second time on the way): at the end the new library holds every track, album, artist
// and playlist entry of the older library, and the older file is as it was.
TEST(MigrationProgram, ATakeOverCutShortAtAnyPointIsDoneAgainFromTheUntouchedOlderLibrary)
{
    // Enough tracks that the take-over's copy spans hundreds of the file's writes, which the
    // cuts are spread over; each round starts the program two or three times.
    constexpr int kTracks = 1000;
    Testing::TempDir fixtures;
    const std::string snapshot = fixtures.file("CorvelaneUltraDatabaseV2.sqlite");
    ASSERT_TRUE(makeLargeOlderLibrary(snapshot, kTracks));
    // The older file's bytes, which every round compares its copy with.
    const std::string before = Testing::readFile(snapshot);
    ASSERT_FALSE(before.empty());
    const char* const kContent =
        "SELECT count(*), sum(track_id), sum(album_id), sum(length(title)) FROM tracks;"
        "SELECT count(*) FROM albums; SELECT count(*) FROM artists; SELECT count(*) FROM tracks_artists;"
        "SELECT count(*) FROM playlists_tracks; SELECT value FROM preferences WHERE name = 'OlderSetting';";
    const std::string whole = Testing::sqliteShell(snapshot, kContent);
    ASSERT_EQ(whole.substr(0, whole.find('|')), std::to_string(kTracks));

    // Each start's homes in memory where the system can (memoryTempFolder): the power cuts are
    // made by the preloaded layer, which undoes the writes not flushed on either file system,
    // and a kill leaves the kernel's copy of the files as it was on either.
    const std::filesystem::path homes = Testing::memoryTempFolder();
    // The calls of a start that nobody cuts short, until its start-up has finished: the range
    // the cuts are spread over.
    std::int64_t total = 0;
    {
        Home h(homes);
        h.placeOlder(snapshot);
        const Start start = startProgram(h, std::nullopt, false);
        ASSERT_TRUE(start.finished) << start.log;
        EXPECT_EQ(Testing::sqliteShell(h.library(), kContent), whole);
        // The take-over and the rest of the start-up; the sort keys' pass behind it is no
        // part of the take-over.
        total = start.callsAtFinish;
    }
    ASSERT_GT(total, 40);

    // The first calls (the new file and its tables), then calls spread evenly over the rest.
    std::vector<std::int64_t> cuts = {1, 2, 5, 12, 25};
    constexpr int kSpread = 14;
    for (int i = 1; i <= kSpread; ++i) cuts.push_back(total * i / (kSpread + 1));
    // The power cuts must have found writes not yet flushed to undo, or they were only kills.
    std::int64_t undone = 0;
    for (std::size_t round = 1; round <= cuts.size(); ++round) {
        const std::int64_t at = cuts[round - 1];
        const bool power = round % 3 != 0;
        SCOPED_TRACE(std::string(power ? "power cut" : "kill") + " at call " + std::to_string(at) + " of " +
                     std::to_string(total));
        Home h(homes);
        h.placeOlder(snapshot);
        const Start cut = startProgram(h, at, power);
        ASSERT_TRUE(cut.cut) << cut.log;
        undone += cut.filesUndone;
        if (round % 5 == 0) {
            // Cut again while the next start takes the older library over anew.
            const Start again = startProgram(h, at / 2 + 1, true);
            EXPECT_TRUE(again.cut) << again.log;
        }
        const Start last = startProgram(h, std::nullopt, false);
        ASSERT_TRUE(last.finished) << last.log;
        // The content, then the whole file's check, from one run of the shell.
        EXPECT_EQ(Testing::sqliteShell(h.library(), std::string(kContent) + "PRAGMA integrity_check;"), whole + "ok\n")
            << last.log;
        EXPECT_TRUE(Testing::readFile(h.older()) == before) << "the older library changed";
    }
    EXPECT_GT(undone, 0);
}


namespace {

// Whether the terminal shows the sort-key pass's progress at its whole `total`, which the pass
// reports before it closes its progress (the line may go on with the time remaining). With
// `from`, the text before it was looked through by an earlier call on a shorter text: only the
// rest is, and `from` is moved on to where the next call starts.
bool showsWhole(const std::string& terminal, const std::string& total, std::size_t* from = nullptr)
{
    const std::string line = "\n  " + total + " / " + total;
    for (auto at = terminal.find(line, from ? *from : 0); at != std::string::npos; at = terminal.find(line, at + 1)) {
        const auto next = at + line.size();
        if (next < terminal.size() && (terminal[next] == ' ' || terminal[next] == '\n')) return true;
    }
    // A line at the end may still be written: it is looked at again.
    if (from) *from = terminal.size() > line.size() ? terminal.size() - line.size() : 0;
    return false;
}

// The total of the first progress line on the terminal after the heading of the sort-key
// pass, once it is there.
std::optional<std::string> passTotal(const std::string& terminal)
{
    const auto heading = terminal.find("== " + Util::localizedString("DbRecomputeSortKeysTitle") + " ==");
    if (heading == std::string::npos) return std::nullopt;
    const auto slash = terminal.find(" / ", heading);
    if (slash == std::string::npos) return std::nullopt;
    const auto end = terminal.find_first_not_of("0123456789", slash + 3);
    if (end == std::string::npos || end == slash + 3) return std::nullopt;
    return terminal.substr(slash + 3, end - slash - 3);
}

// A run of the program in `h` without display or bus: spawned with the terminal going to a
// file of its own, read as it grows while the pass writes thousands of progress lines. It runs
// in a session of its own: one the test stops to copy its files stays stopped, where in the
// test's process group the kernel would wake it (SIGHUP, then SIGCONT) whenever that group
// became orphaned beside the whole suite.
struct QuietRun {
    pid_t pid = -1;
    std::string terminal;
    int status = 0;
    QuietRun() = default;
    QuietRun(QuietRun&& other) noexcept
        : pid(std::exchange(other.pid, -1)), terminal(std::move(other.terminal)), status(other.status),
          m_file(std::move(other.m_file)), m_wholeFrom(other.m_wholeFrom)
    {
    }
    QuietRun(const QuietRun&) = delete;
    QuietRun& operator=(const QuietRun&) = delete;
    QuietRun& operator=(QuietRun&&) = delete;
    // A run a failed check left behind is ended, not left to the next entries.
    ~QuietRun()
    {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    bool ended()
    {
        if (pid <= 0) return true;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        pid = -1;
        return true;
    }
    const std::string& output()
    {
        if (!m_file) m_file.emplace(terminal);
        return m_file->text();
    }
    bool showsWholePass(const std::string& total) { return showsWhole(output(), total, &m_wholeFrom); }

private:
    std::optional<GrowingFile> m_file;
    std::size_t m_wholeFrom = 0;
};

QuietRun spawnQuiet(const Home& h, const std::string& name)
{
    Testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    Testing::ScopedEnv display("DISPLAY", std::nullopt);
    QuietRun run;
    run.terminal = h.home.dir().file(name);
    run.pid = Testing::spawnInSessionOfItsOwn({Testing::programPath()}, {"/dev/null", run.terminal, run.terminal});
    return run;
}

// Whether a row's sort keys differ between the library (a) and the reference (b), for each
// table the pass computes keys in.
const char* const kArtistKeysDiffer = "a.sort_binary_name IS NOT b.sort_binary_name";
const char* const kAlbumKeysDiffer =
    "a.sort_binary_title IS NOT b.sort_binary_title OR a.sort_binary_album_artists IS NOT b.sort_binary_album_artists";
const char* const kTrackKeysDiffer =
    "a.sort_binary_title IS NOT b.sort_binary_title OR a.sort_binary_artists IS NOT b.sort_binary_artists OR "
    "a.sort_binary_album IS NOT b.sort_binary_album OR a.sort_binary_album_artists IS NOT b.sort_binary_album_artists "
    "OR a.sort_binary_location IS NOT b.sort_binary_location OR a.sort_binary_composer IS NOT b.sort_binary_composer";

// The rows of each table of the library at `path` whose keys differ from those of the library
// at `reference` (`differ`), or whose keys are the same (`!differ`).
std::string keyCounts(const std::string& path, const std::string& reference, bool differ, const char* join)
{
    const std::string when = differ ? "" : "NOT ";
    auto count = [&](const char* table, const char* id, const char* condition) {
        return std::string("(SELECT count(*) FROM ") + table + " a JOIN r." + table + " b USING (" + id + ") WHERE " +
               when + "(" + condition + "))";
    };
    return Testing::sqliteShell(path, "ATTACH '" + reference + "' AS r; SELECT " +
                                          count("artists", "artist_id", kArtistKeysDiffer) + join +
                                          count("albums", "album_id", kAlbumKeysDiffer) + join +
                                          count("tracks", "track_id", kTrackKeysDiffer) + ";");
}

// Every sort key of the library at `path` against the library at `reference`: the rows whose
// keys differ (0 when every key is right).
std::string keysDifferingFrom(const std::string& path, const std::string& reference)
{
    return keyCounts(path, reference, true, " + ");
}

// The artists, albums and tracks of the library at `path` whose keys are those of the library
// at `reference`: "artists|albums|tracks".
std::string keysMatching(const std::string& path, const std::string& reference)
{
    return keyCounts(path, reference, false, " || '|' || ");
}

// The count of the last whole progress line of the sort-key pass of `total` calls on the
// terminal, once there is one. Looked for from the end: the waits ask again as it grows.
std::optional<std::int64_t> lastPassProgress(const std::string& terminal, const std::string& total)
{
    const auto heading = terminal.find("== " + Util::localizedString("DbRecomputeSortKeysTitle") + " ==");
    if (heading == std::string::npos) return std::nullopt;
    const std::string tail = " / " + total;
    // Each line ends at `end`, a line still being written after the last end is left alone.
    for (auto end = terminal.rfind('\n'); end != std::string::npos && end > heading;) {
        const auto begin = terminal.rfind('\n', end - 1);
        if (begin == std::string::npos || begin < heading) break;
        const std::string line = terminal.substr(begin + 1, end - begin - 1);
        end = begin;
        if (line.size() < 3 || line.compare(0, 2, "  ") != 0) continue;
        const auto digitsEnd = line.find_first_not_of("0123456789", 2);
        if (digitsEnd == std::string::npos || digitsEnd == 2 || line.compare(digitsEnd, tail.size(), tail) != 0)
            continue;
        const auto after = digitsEnd + tail.size();
        if (after < line.size() && line[after] != ' ') continue;
        return std::stoll(line.substr(2, digitsEnd - 2));
    }
    return std::nullopt;
}

// The whole check of a library file, with a page cache that holds a large library: the check
// walks every table and index, and with the shell's usual cache it reads most pages again from
// the file for each index that points into them.
const char* const kLargeIntegrityCheck = "PRAGMA cache_size = -262144; PRAGMA integrity_check;";

// "1" when the library's keys are marked as made by this build's collation.
const char* const kKeysCurrent =
    "SELECT count(*) FROM preferences WHERE name = 'database_locale_version' AND value = 70;";

}  // namespace

// The sort keys of a library just taken over are computed behind the start-up; a quit while
// that pass runs ends it within a batch or two of the pass, not at its end, and leaves a whole
// file whose next start does the pass again to the same keys as a pass never cut. What the
// quit let run is counted on the disk: the rows whose keys are already those of a whole pass,
// against what the pass had done when the quit was asked.
TEST(MigrationProgram, AQuitDuringTheSortKeyPassEndsTheProgramWellBeforeThePassWould)
{
    // Rows of a batch of the pass: it computes the keys of so many rows a library task.
    constexpr int kBatchRows = 250;
    // Fifty batches of tracks: room for a quit's late batches to show, and for a quit let go
    // on with the pass.
    constexpr int kTracks = 50 * kBatchRows;
    Testing::TempDir fixtures;
    const std::string snapshot = fixtures.file("CorvelaneUltraDatabaseV2.sqlite");
    ASSERT_TRUE(makeLargeOlderLibrary(snapshot, kTracks));
    const std::filesystem::path homes = Testing::memoryTempFolder();
    auto& queue = Dispatch::MainQueue::instance();
    constexpr auto kBound = std::chrono::seconds(240);

    // The pass left to itself: the keys every cut pass is held to.
    Home whole(homes);
    whole.placeOlder(snapshot);
    std::string total;
    {
        QuietRun run = spawnQuiet(whole, "terminal.out");
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(queue.runUntil([&] { return run.ended() || passTotal(run.output()); }, kBound)) << run.output();
        ASSERT_TRUE(passTotal(run.output())) << run.output();
        total = *passTotal(run.output());
        ASSERT_TRUE(queue.runUntil([&] { return run.ended() || run.showsWholePass(total); }, kBound))
            << run.output();
        ASSERT_FALSE(run.ended()) << run.output();
        ::kill(run.pid, SIGTERM);
        ASSERT_TRUE(queue.runUntil([&] { return run.ended(); }, kBound));
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output();
        EXPECT_EQ(Testing::sqliteShell(whole.library(), kKeysCurrent), "1\n");
    }

    // The quit is asked a fifth of the way through the tracks, as the terminal shows the
    // pass's progress in calls: one before its steps, one per artist, two per album and three
    // per track (its artists', its title's and its album's keys; no track names a composer).
    const std::int64_t askFrom = 1 + 50 + 2 * 100 + 3 * (kTracks / 5);

    Home cut(homes);
    cut.placeOlder(snapshot);
    // The library's files as they were when the quit was asked: what the pass had written by
    // then, its batch under way (still in the file's journal) left out.
    const std::string asked = cut.home.dir().file("asked/CorvelaneDatabase.sqlite");
    {
        QuietRun run = spawnQuiet(cut, "terminal.out");
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(queue.runUntil(
            [&] { return run.ended() || lastPassProgress(run.output(), total).value_or(0) >= askFrom; }, kBound))
            << run.output();
        // Held still while its files are copied, then asked to quit.
        ASSERT_EQ(::kill(run.pid, SIGSTOP), 0);
        int stopped = 0;
        ASSERT_EQ(waitpid(run.pid, &stopped, WUNTRACED), run.pid);
        ASSERT_TRUE(WIFSTOPPED(stopped)) << run.output();
        fs::create_directories(fs::path(asked).parent_path());
        fs::copy_file(cut.library(), asked);
        if (fs::exists(cut.library() + "-journal")) fs::copy_file(cut.library() + "-journal", asked + "-journal");
        ::kill(run.pid, SIGTERM);
        ::kill(run.pid, SIGCONT);
        ASSERT_TRUE(queue.runUntil([&] { return run.ended(); }, kBound));
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output();
        EXPECT_FALSE(showsWhole(run.output(), total)) << run.output();
    }
    EXPECT_EQ(Testing::sqliteShell(cut.library(), kLargeIntegrityCheck), "ok\n");
    EXPECT_EQ(Testing::sqliteShell(cut.library(), kKeysCurrent), "0\n");
    {
        // The rows whose keys reached the file before the quit was asked, and by the program's
        // end: the quit lets the batch under way finish, and the one begun before the quit
        // reached the pass, never the rest of the pass.
        const std::string keyedSteps = "50|100|";
        auto tracksKeyed = [&](const std::string& path) -> std::int64_t {
            const std::string counts = keysMatching(path, whole.library());
            EXPECT_EQ(counts.substr(0, keyedSteps.size()), keyedSteps) << counts;
            return counts.size() > keyedSteps.size() ? std::stoll(counts.substr(keyedSteps.size())) : -1;
        };
        const std::int64_t atAsk = tracksKeyed(asked);
        const std::int64_t atEnd = tracksKeyed(cut.library());
        const std::string counts = "tracks keyed when the quit was asked " + std::to_string(atAsk) + ", at the end " +
                                   std::to_string(atEnd) + " of " + std::to_string(kTracks);
        EXPECT_GE(atAsk, 0) << counts;
        EXPECT_GE(atEnd, atAsk) << counts;
        EXPECT_LE(atEnd, atAsk + 2 * kBatchRows) << counts;
    }
    {
        QuietRun run = spawnQuiet(cut, "again.out");
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(queue.runUntil([&] { return run.ended() || run.showsWholePass(total); }, kBound))
            << run.output();
        ASSERT_FALSE(run.ended()) << run.output();
        ::kill(run.pid, SIGTERM);
        ASSERT_TRUE(queue.runUntil([&] { return run.ended(); }, kBound));
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output();
    }
    EXPECT_EQ(Testing::sqliteShell(cut.library(), kKeysCurrent), "1\n");
    EXPECT_EQ(keysDifferingFrom(cut.library(), whole.library()), "0\n");
    EXPECT_EQ(Testing::sqliteShell(cut.library(), kLargeIntegrityCheck), "ok\n");
}

}  // namespace TestFile_app_MigrationProgramTest
