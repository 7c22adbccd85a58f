// The remote routes a client calls while browsing, on a library of 100,000 generated tracks
// (10,000 albums, 2,000 artists), each measured with wrk (-t2 -c50) and with ab (-c50,
// keep-alive) beside GET /version of the same server in the same run, in turns. Printed
// per route: requests per second and p99 of both, and the ratios (targets: rate at least
// 0.5 of /version's, p99 under 3 times its p99).
//
// POST /view/item slices of 10 items at offsets 0, 50,000 and 99,990 are also measured
// one request at a time (wrk -c1): their median latency beside the same SELECT run by the
// sqlite3 shell on the same file, per statement inside one shell process (target: within 2
// times).
//
// A sort change followed by the next 50-item slice (one client, the two requests in turn,
// the sort flipping between title and album order) is timed per pair beside the two
// SELECTs of the same 50 rows in the sqlite3 shell. GET /settings/local/subfolders on a
// folder of 10,000 sub-folders is timed one request at a time beside `ls -f` on it (a
// process per listing, as a client of the shell would pay).
//
// The pages and the tracks view are small stand-ins over the real library file: a page with
// one view, and a list model whose page is that SELECT written as JSON; the routes, the
// navigation state, the main queue and the database thread are the program's own. Routes
// not built in a checkout answer their stand-in status (wrk counts them as non-2xx; the
// line says so) and are measured all the same.

#include "bench/library/LibraryBench.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/navigation/StackDocuments.h"
#include "tests/remote/navigation/FakeStackPage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;

constexpr int kTracks = 100000;
constexpr int kTracksPerAlbum = 10;
constexpr int kArtists = 2000;
constexpr int kSliceLimit = 10;
// The tracks view's page statement in album or title order.
std::string sliceSelect(bool byTitle, bool descending)
{
    const std::string direction = descending ? " DESC" : "";
    const std::string order = byTitle ? "sort_binary_title" + direction + ", track_id"
                                      : "sort_binary_album" + direction + ", disc_number, track_number";
    return "SELECT track_id, title, total_time_seconds FROM tracks ORDER BY " + order + " LIMIT ? OFFSET ?";
}

// The same statement with its numbers written in, for the sqlite3 shell.
std::string literalSelect(bool byTitle, int limit, int offset)
{
    std::string sql = sliceSelect(byTitle, false);
    sql.replace(sql.find("LIMIT ?"), 7, "LIMIT " + std::to_string(limit));
    sql.replace(sql.find("OFFSET ?"), 8, "OFFSET " + std::to_string(offset));
    return sql;
}

std::string benchSeconds()
{
    const char* seconds = std::getenv("CVL_BENCH_WRK_SECONDS");
    return seconds ? seconds : "3";
}

std::string runCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// Runs a peer command on another thread while this one serves the main queue, which the
// navigation and search routes answer from.
std::string whilePumping(const std::string& command)
{
    auto peer = std::async(std::launch::async, [command] { return runCommand(command); });
    Dispatch::MainQueue::instance().runUntil(
        [&] { return peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::minutes(10));
    return peer.get();
}

double milliseconds(const std::string& value, const std::string& unit)
{
    const double number = std::stod(value);
    if (unit == "us") return number / 1000.0;
    if (unit == "s") return number * 1000.0;
    return number;
}

struct Measure {
    double requestsPerSecond = 0;
    double p50Milliseconds = 0;
    double p99Milliseconds = 0;
    long failed = 0;  // non-2xx answers or errors
};

double firstNumber(const std::string& output, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(output, match, std::regex(pattern)) ? std::stod(match[1]) : 0;
}

// What a request is: its path, and for POST its body and a token.
struct Target {
    std::string path;
    std::string body;
};

Measure wrkMeasure(const std::string& output)
{
    Measure measure;
    measure.requestsPerSecond = firstNumber(output, R"(Requests/sec:\s+([0-9.]+))");
    std::smatch match;
    if (std::regex_search(output, match, std::regex(R"(50%\s+([0-9.]+)(us|ms|s))")))
        measure.p50Milliseconds = milliseconds(match[1], match[2]);
    if (std::regex_search(output, match, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))")))
        measure.p99Milliseconds = milliseconds(match[1], match[2]);
    measure.failed = static_cast<long>(firstNumber(output, R"(Non-2xx or 3xx responses:\s+([0-9]+))"));
    return measure;
}

std::string wrkCommand(int connections, const std::string& token)
{
    std::string command = "wrk -t" + std::to_string(connections > 1 ? 2 : 1) + " -c" + std::to_string(connections) +
                          " -d" + benchSeconds() + "s --latency";
    if (!token.empty()) command += " -H 'X-App-Auth: " + token + "'";
    return command;
}

Measure runWrk(const std::string& base, const Target& target, const std::string& token, int connections,
               const fs::path& folder)
{
    std::string command = wrkCommand(connections, token);
    if (!target.body.empty()) {
        const auto script = folder / "post.lua";
        std::ofstream(script) << "wrk.method = \"POST\"\nwrk.body = \"" << target.body
                              << "\"\nwrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n";
        command += " -s " + script.string();
    }
    return wrkMeasure(whilePumping(command + " " + base + target.path));
}

// One client sending, in turn, a sort change of the page (title order, then album order,
// and so on) and the first 50 items of its tracks view.
Measure runSortThenSlice(const std::string& base, std::int64_t pageId, const std::string& token,
                         const fs::path& folder)
{
    const auto script = folder / "sort-then-slice.lua";
    std::ofstream(script)
        << "wrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n"
           "local sent = 0\n"
           "request = function()\n"
           "  sent = sent + 1\n"
           "  if sent % 2 == 1 then\n"
           "    local index = math.floor(sent / 2) % 2 == 0 and 1 or 0\n"
           "    return wrk.format(\"POST\", \"/view/sort/"
        << pageId
        << "\", nil, \"sortCriterias=%5B%7B%22criteriaIndex%22%3A\" .. index .. "
           "\"%2C%22ascending%22%3Atrue%7D%5D\")\n"
           "  end\n"
           "  return wrk.format(\"POST\", \"/view/item\", nil, \"viewType=tracksLocal&limit=50&offset=0\")\n"
           "end\n";
    return wrkMeasure(whilePumping(wrkCommand(1, token) + " -s " + script.string() + " " + base + "/"));
}

Measure runAb(const std::string& base, const Target& target, const std::string& token, const fs::path& folder)
{
    std::string command = "ab -q -k -c 50 -t " + benchSeconds() + " -n 2000000";
    if (!token.empty()) command += " -H 'X-App-Auth: " + token + "'";
    if (!target.body.empty()) {
        const auto body = folder / "post.body";
        std::ofstream(body) << target.body;
        command += " -p " + body.string() + " -T application/x-www-form-urlencoded";
    }
    const std::string output = whilePumping(command + " " + base + target.path);
    Measure measure;
    measure.requestsPerSecond = firstNumber(output, R"(Requests per second:\s+([0-9.]+))");
    measure.p50Milliseconds = firstNumber(output, R"(\n\s+50%\s+([0-9]+))");
    measure.p99Milliseconds = firstNumber(output, R"(\n\s+99%\s+([0-9]+))");
    measure.failed = static_cast<long>(firstNumber(output, R"(Non-2xx responses:\s+([0-9]+))"));
    return measure;
}

// The tracks view: each page is the slice's SELECT, run on the database thread, as JSON.
// The sort editor's first criterion picks the order: 0 album order, 1 title order.
class TrackSliceModel : public Testing::FakeListModel {
public:
    TrackSliceModel(int kind, Data::LibraryDatabase& database) : FakeListModel(kind), m_database(database) {}
    void setSortCriteria(const std::vector<Remote::RemoteSortCriterion>& criteria) override
    {
        m_byTitle = !criteria.empty() && criteria.front().criterionIndex == 1;
        m_descending = !criteria.empty() && !criteria.front().ascending;
    }
    void writePageJson(std::uint64_t offset, std::uint64_t limit, PageCompletion completion, bool) override
    {
        const std::string page = m_database.runSync([&] {
            auto statement = m_database.connection().cachedStatement(sliceSelect(m_byTitle, m_descending));
            statement->bindInt64(1, static_cast<std::int64_t>(limit)).bindInt64(2, static_cast<std::int64_t>(offset));
            std::string json = "{\"viewId\":-1,\"offset\":" + std::to_string(offset) + ",\"items\":[";
            bool first = true;
            while (statement->step()) {
                if (!first) json += ',';
                first = false;
                json += "{\"id\":" + std::to_string(statement->columnInt64(0)) + ",\"title\":\"" +
                        statement->columnText(1) + "\",\"time\":" + std::to_string(statement->columnDouble(2)) + "}";
            }
            return json + "]}";
        });
        completion(page);
    }

private:
    Data::LibraryDatabase& m_database;
    bool m_byTitle = false;
    bool m_descending = false;
};

class BenchPage : public Testing::FakeStackPage {
public:
    void build(std::function<void()> done) override
    {
        done();
        if (completion) completion(true);
    }
};

void fillLibrary(Data::LibraryDatabase& database)
{
    database.runSync([&] {
        auto& c = database.connection();
        c.exec("BEGIN");
        c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kArtists) +
               ") INSERT INTO artists (artist_id, name, name_collated, sort_name, sort_binary_name, source) "
               "SELECT i, 'Artist ' || i, 'artist ' || i, 'Artist ' || i, 'artist ' || i, 0 FROM n");
        c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(kTracks / kTracksPerAlbum) +
               ") INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, "
               "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source) SELECT i, 'Album ' || i, "
               "'album ' || i, 'Album ' || i, printf('album %06d', i), 'VOLUME', 'Music/Album ' || i, 44100, 16, 0 "
               "FROM n");
        c.exec("INSERT INTO albums_artists (album_id, artist_id) SELECT album_id, 1 + album_id % " +
               std::to_string(kArtists) + " FROM albums");
        c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(kTracks - 1) +
               ") INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, "
               "sort_binary_album, disc_number, track_number, last_frame, length_frames, total_time_seconds, "
               "modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, location_rel_path, "
               "parent_folder, location_type, source, file_type) SELECT 'Track ' || i, 'track ' || i, 'Track ' || i, "
               "'track ' || i, 1 + i / " + std::to_string(kTracksPerAlbum) + ", printf('album %06d', 1 + i / " +
               std::to_string(kTracksPerAlbum) + "), 1, 1 + i % " + std::to_string(kTracksPerAlbum) +
               ", 8820000, 8820000, 200.0, 2460000.5, 900, 44100, 16, 'VOLUME', 'Music/Album ' || (1 + i / " +
               std::to_string(kTracksPerAlbum) + ") || '/' || i || '.flac', 'Music/Album ' || (1 + i / " +
               std::to_string(kTracksPerAlbum) + "), 1, 0, 'FLAC' FROM n");
        c.exec("INSERT INTO tracks_artists (track_id, artist_id) SELECT track_id, 1 + track_id % " +
               std::to_string(kArtists) + " FROM tracks");
        c.exec("COMMIT");
    });
}

// Seconds per run of `statements` in the sqlite3 shell: one shell running them `repeats`
// times, less one shell running them once; the best of three.
double shellSecondsPerRun(const std::string& file, const std::string& statements, int repeats, const fs::path& folder)
{
    const auto script = folder / "statements.sql";
    const auto timeShell = [&](int count) {
        {
            std::ofstream out(script);
            for (int i = 0; i < count; ++i) out << statements;
        }
        const auto start = std::chrono::steady_clock::now();
        runCommand("sqlite3 " + file + " < " + script.string() + " > /dev/null");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double best = 1e9;
    for (int round = 0; round < 3; ++round) best = std::min(best, (timeShell(repeats) - timeShell(1)) / (repeats - 1));
    return best;
}

// Seconds per statement of the slice's SELECT in the sqlite3 shell; enough statements that
// they, not the shell's start, make the difference.
double shellSecondsPerSelect(const std::string& file, int offset, const fs::path& folder)
{
    return shellSecondsPerRun(file, literalSelect(false, kSliceLimit, offset) + ";\n", offset < 1000 ? 2000 : 200,
                              folder);
}

// Seconds per `ls -f` of a folder, the process start included: a shell loop of `count`
// listings less a loop of one, the best of three.
double lsSecondsPerListing(const fs::path& listed)
{
    const auto timeLoop = [&](int count) {
        const auto start = std::chrono::steady_clock::now();
        runCommand("for i in $(seq " + std::to_string(count) + "); do ls -f '" + listed.string() +
                   "' > /dev/null; done");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    constexpr int kListings = 50;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) best = std::min(best, (timeLoop(kListings) - timeLoop(1)) / (kListings - 1));
    return best;
}

void BM_RemoteRoutes100k(benchmark::State& state)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const fs::path folder = fs::temp_directory_path() / "cvl-bench-remote-routes";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = (folder / "library.sqlite").string();
    // A library as the program makes one: indexes, sort-key and full-text triggers.
    std::shared_ptr<Data::LibraryDatabase> database = Bench::newBenchLibrary(file);
    fillLibrary(*database);
    // The library keeps its file locked while open: the shell reads a copy made by SQLite.
    const std::string shellFile = (folder / "shell.sqlite").string();
    database->runSync([&] { database->connection().exec("VACUUM INTO '" + shellFile + "'"); });
    auto preferences = std::make_shared<Data::LibraryPreferences>(*database);
    preferences->setValue("SearchQueriesHistory",
                          "[\"bach\",\"cello suites\",\"mahler 5\",\"glenn gould\",\"bruckner\",\"keith jarrett\","
                          "\"miles\",\"coltrane\",\"schubert lieder\",\"debussy\",\"ravel\"]");

    Remote::RemoteHost host;
    host.secrets = std::make_shared<Platform::OwnerOnlySecretFile>((folder / "secrets.json").string());
    host.preferences = [preferences] { return preferences; };
    host.libraryDatabase = [database] { return database; };
    int tracksKind = 0;
    while (Remote::stackContentKindName(tracksKind) != "tracksLocal") ++tracksKind;
    host.navigation.buildStackPage = [tracksKind](const Data::NavItem&, int) {
        auto page = std::make_shared<BenchPage>();
        Remote::RemoteViewSection section;
        section.viewType = tracksKind;
        section.title = "Tracks";
        page->views = {section};
        page->sort.availableCriteria = {"Album", "Title"};
        page->sort.criteria = {{0, true}};
        page->head.title = "Tracks";
        return page;
    };
    host.navigation.makeListModel = [database](int, const Remote::RemoteViewSection& section)
        -> std::shared_ptr<Remote::RemoteListModel> {
        return std::make_shared<TrackSliceModel>(section.viewType, *database);
    };
    host.navigation.sidebar = [] {
        std::vector<Data::SourceListItem> entries(6);
        const Data::SourceListKind kinds[] = {Data::SourceListKind::playQueue, Data::SourceListKind::history,
                                              Data::SourceListKind::myMusic,   Data::SourceListKind::radios,
                                              Data::SourceListKind::podcasts,  Data::SourceListKind::localLibrary};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].type = kinds[i];
            entries[i].displayName = std::string(Data::sourceListKindName(kinds[i]));
        }
        return entries;
    };
    Remote::RemoteServerOptions options;
    options.address = "127.0.0.1";
    options.announce = false;
    auto control = Remote::NetworkRemoteControl::create(std::move(host), options);
    control->startServer();
    control->setStartupPhase(3);
    const std::string token = control->currentServer()->login("bench-routes", false);
    const std::string base = "http://127.0.0.1:" + std::to_string(control->currentServer()->port());
    const std::string stack = whilePumping("curl -s -H 'X-App-Auth: " + token + "' --data viewType=tracksList " + base +
                                           "/view/stack");
    const std::int64_t pageId = control->navigation().pageIdOf(token).value_or(0);
    const std::string header = "/view/header/" + std::to_string(pageId);
    const std::string sort = "/view/sort/" + std::to_string(pageId);
    // The folder picker's listing of a folder of 10,000 sub-folders.
    const fs::path listed = folder / "picker";
    for (int i = 0; i < 10000; ++i) fs::create_directories(listed / ("Album " + std::to_string(i)));
    const std::string subfolders = "/settings/local/subfolders?folder=" + listed.string();

    const std::string item = "viewType=tracksLocal&limit=" + std::to_string(kSliceLimit) + "&offset=";
    const std::vector<std::pair<std::string, Target>> routes = {
        {"GET " + header, {header, ""}},
        {"GET /sourcelist", {"/sourcelist", ""}},
        {"GET /search/pastqueries", {"/search/pastqueries", ""}},
        {"GET /undo/actions", {"/undo/actions", ""}},
        {"GET " + sort, {sort, ""}},
        {"POST /view/item offset 0", {"/view/item", item + "0"}},
        {"POST /view/item offset 50000", {"/view/item", item + "50000"}},
        {"POST /view/item offset 99990", {"/view/item", item + "99990"}},
    };
    for (auto _ : state) {
        std::printf("\n%-32s %-4s %10s %10s %9s %9s %8s %8s %s\n", "route", "peer", "req/s", "version", "ratio",
                    "p99 ms", "vers p99", "ratio", "failed");
        for (const auto& [name, target] : routes) {
            for (const std::string peer : {"wrk", "ab"}) {
                const bool wrk = peer == "wrk";
                const Measure version = wrk ? runWrk(base, {"/version", ""}, "", 50, folder)
                                            : runAb(base, {"/version", ""}, "", folder);
                const Measure route = wrk ? runWrk(base, target, token, 50, folder) : runAb(base, target, token, folder);
                std::printf("%-32s %-4s %10.0f %10.0f %9.2f %9.2f %8.2f %8.2f %ld\n", name.c_str(), peer.c_str(),
                            route.requestsPerSecond, version.requestsPerSecond,
                            version.requestsPerSecond > 0 ? route.requestsPerSecond / version.requestsPerSecond : 0,
                            route.p99Milliseconds, version.p99Milliseconds,
                            version.p99Milliseconds > 0 ? route.p99Milliseconds / version.p99Milliseconds : 0,
                            route.failed);
                if (wrk) {
                    state.counters[name + " ratio"] =
                        version.requestsPerSecond > 0 ? route.requestsPerSecond / version.requestsPerSecond : 0;
                    state.counters[name + " p99 ratio"] =
                        version.p99Milliseconds > 0 ? route.p99Milliseconds / version.p99Milliseconds : 0;
                }
            }
        }
        std::printf("\n%-32s %12s %12s %8s\n", "slice, one request at a time", "p50 ms", "sqlite3 ms", "ratio");
        for (const int offset : {0, 50000, 99990}) {
            const Measure one = runWrk(base, {"/view/item", item + std::to_string(offset)}, token, 1, folder);
            const double shell = shellSecondsPerSelect(shellFile, offset, folder) * 1000.0;
            std::printf("%-32s %12.3f %12.3f %8.2f\n", ("offset " + std::to_string(offset)).c_str(),
                        one.p50Milliseconds, shell, shell > 0 ? one.p50Milliseconds / shell : 0);
            state.counters["slice " + std::to_string(offset) + " vs sqlite3"] =
                shell > 0 ? one.p50Milliseconds / shell : 0;
        }
        // Two pairs cover both orders: the shell runs both SELECTs, so a pair is half a run.
        const Measure pairs = runSortThenSlice(base, pageId, token, folder);
        const double pairMilliseconds = pairs.requestsPerSecond > 0 ? 2000.0 / pairs.requestsPerSecond : 0;
        const double shellPair = shellSecondsPerRun(shellFile,
                                                    literalSelect(true, 50, 0) + ";\n" + literalSelect(false, 50, 0) +
                                                        ";\n",
                                                    500, folder) *
                                 1000.0 / 2;
        std::printf("\n%-32s %12s %12s %8s %s\n", "sort change, then 50 items", "ms a pair", "sqlite3 ms", "ratio",
                    "failed");
        std::printf("%-32s %12.3f %12.3f %8.2f %ld\n", "title <-> album order", pairMilliseconds, shellPair,
                    shellPair > 0 ? pairMilliseconds / shellPair : 0, pairs.failed);
        state.counters["sort then slice vs sqlite3"] = shellPair > 0 ? pairMilliseconds / shellPair : 0;

        const Measure listing = runWrk(base, {subfolders, ""}, token, 1, folder);
        const double ls = lsSecondsPerListing(listed) * 1000.0;
        std::printf("\n%-32s %12s %12s %8s %s\n", "10,000 sub-folders", "p50 ms", "ls -f ms", "ratio", "failed");
        std::printf("%-32s %12.3f %12.3f %8.2f %ld\n", "GET /settings/local/subfolders", listing.p50Milliseconds, ls,
                    ls > 0 ? listing.p50Milliseconds / ls : 0, listing.failed);
        state.counters["subfolders vs ls -f"] = ls > 0 ? listing.p50Milliseconds / ls : 0;
        std::fflush(stdout);
    }
    if (stack.empty()) state.SkipWithError("the page did not open");
    control->stopServer();
    Dispatch::MainQueue::instance().runPending();
}

}  // namespace

BENCHMARK(BM_RemoteRoutes100k)->Iterations(1)->Unit(benchmark::kSecond);
