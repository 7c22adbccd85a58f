// SPDX-License-Identifier: GPL-3.0-or-later
// The remote routes a client calls while browsing, on a library of 100,000 generated tracks
// (10,000 albums, 2,000 artists), each measured with wrk (-t2 -c50) and with ab (-c50,
// keep-alive) beside GET /version of the same server in the same run, in turns. Printed
// per route: requests per second and p99 of both, and the ratios (targets: rate at least
// 0.5 of /version's, p99 under 3 times its p99).
//
// The pages are the program's own: the tracks list's page (POST /view/stack
// viewType=tracksList) built by the page factory, its tracks view the library's track table
// model, on the real library file, through the program's routes, navigation state, main
// queue and database thread.
//
// Opening a page: one client sending POST /view/stack and POST /view/item (the first 50
// rows) in turn, timed per pair, beside the SQL statements that select those rows (the
// table model's own, caught by a trace of the database connection while a page opened,
// with the count of every statement the opening ran) prepared once on the database thread
// and stepped to their last row (target: within 2 times). The same pairs
// from eight clients, each signed in with its own token, beside one client's throughput
// (target: at least 4 times) and beside the bound the database thread sets (the rows' SQL
// back to back). POST /view/stack alone from one client beside GET /version from one client
// (target 0.5), and beside the page's own SELECTs prepared once, back to back.
//
// POST /view/item slices of 10 items at offsets 0, 50,000 and 99,990 are also measured
// one request at a time (wrk -c1): their median latency beside the same rows selected by
// the sqlite3 shell, per statement inside one shell process (target: within 2 times).
//
// A sort change followed by the next 50-item slice (one client, the two requests in turn,
// the sort flipping between the page's first two criteria) is timed per pair, beside the
// page's SQL in its first order. GET
// /settings/local/subfolders on a folder of 10,000 sub-folders is timed one request at a
// time beside `ls -f` on it (a process per listing, as a client of the shell would pay).

#include "bench/library/LibraryBench.h"
#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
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
// Ten rows at an offset in album order, for the sqlite3 shell: what a slice of the open
// table reads at most, beside the slice served from the table's rows.
std::string literalSelect(int limit, int offset)
{
    return "SELECT track_id, title, total_time_seconds FROM tracks ORDER BY sort_binary_album, disc_number, "
           "track_number LIMIT " +
           std::to_string(limit) + " OFFSET " + std::to_string(offset);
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
                         const std::string& rowsBody, const fs::path& folder)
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
           "  return wrk.format(\"POST\", \"/view/item\", nil, \""
        << rowsBody << "\")\nend\n";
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
    return shellSecondsPerRun(file, literalSelect(kSliceLimit, offset) + ";\n", offset < 1000 ? 2000 : 200,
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

// The statements the database connection runs while `work` does, with their values
// written in (sqlite3_expanded_sql).
std::vector<std::string> tracedStatements(Data::LibraryDatabase& database, const std::function<void()>& work)
{
    struct Caught {
        std::mutex mutex;
        std::vector<std::string> statements;
    } caught;
    const auto onStatement = [](unsigned, void* context, void* statement, void*) -> int {
        auto& into = *static_cast<Caught*>(context);
        if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
            const std::lock_guard lock(into.mutex);
            into.statements.emplace_back(sql);
            sqlite3_free(sql);
        }
        return 0;
    };
    database.runSync([&] { sqlite3_trace_v2(database.connection().handle(), SQLITE_TRACE_STMT, onStatement, &caught); });
    work();
    database.runSync([&] { sqlite3_trace_v2(database.connection().handle(), 0, nullptr, nullptr); });
    const std::lock_guard lock(caught.mutex);
    return caught.statements;
}

// Seconds for the statements that select a table's rows, prepared once on the database
// thread and stepped to their last row, their columns read; the best of five runs.
double preparedSecondsPerRun(Data::LibraryDatabase& database, const std::vector<std::string>& statements)
{
    return database.runSync([&] {
        std::vector<std::unique_ptr<Platform::SqliteStatement>> prepared;
        for (const auto& sql : statements)
            prepared.push_back(std::make_unique<Platform::SqliteStatement>(database.connection(), sql,
                                                                           Platform::SqliteStatement::Lifetime::Persistent));
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            for (auto& statement : prepared) {
                statement->reset();
                while (statement->stepResult() == Platform::SqliteCode::Row) {
                    benchmark::DoNotOptimize(statement->columnInt64(0));
                    benchmark::DoNotOptimize(statement->columnDouble(1));
                    if (!statement->columnIsNull(2)) benchmark::DoNotOptimize(statement->columnBlob(2));
                }
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    });
}

// A wrk script that sends, in turn, a new page (POST /view/stack) and its first 50 rows;
// with `tokens`, each wrk thread signs its requests with its own (one connection a thread).
fs::path pageThenRowsScript(const fs::path& folder, const std::string& stackBody, const std::string& rowsBody,
                            const std::vector<std::string>& tokens)
{
    const auto script = folder / ("page-then-rows-" + std::to_string(tokens.size()) + ".lua");
    std::ofstream out(script);
    out << "local tokens = {";
    for (const auto& token : tokens) out << "\"" << token << "\",";
    out << "}\nlocal counter = 0\n"
           "function setup(thread)\n"
           "  counter = counter + 1\n"
           "  thread:set(\"token\", tokens[counter])\n"
           "end\n"
           "local sent = 0\n"
           "request = function()\n"
           "  sent = sent + 1\n"
           "  local headers = {[\"Content-Type\"] = \"application/x-www-form-urlencoded\", [\"X-App-Auth\"] = token}\n"
           "  if sent % 2 == 1 then\n"
           "    return wrk.format(\"POST\", \"/view/stack\", headers, \""
        << stackBody
        << "\")\n"
           "  end\n"
           "  return wrk.format(\"POST\", \"/view/item\", headers, \""
        << rowsBody << "\")\nend\n";
    return script;
}

// Pairs of a new page and its first 50 rows per second, from `tokens.size()` clients.
Measure runPageThenRows(const std::string& base, const fs::path& folder, const std::string& stackBody,
                        const std::string& rowsBody, const std::vector<std::string>& tokens)
{
    const std::string clients = std::to_string(tokens.size());
    Measure pairs = wrkMeasure(whilePumping("wrk -t" + clients + " -c" + clients + " -d" + benchSeconds() +
                                            "s --latency -s " +
                                            pageThenRowsScript(folder, stackBody, rowsBody, tokens).string() + " " +
                                            base + "/"));
    pairs.requestsPerSecond /= 2;
    return pairs;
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
    auto preferences = std::make_shared<Data::LibraryPreferences>(*database);
    preferences->setValue("SearchQueriesHistory",
                          "[\"bach\",\"cello suites\",\"mahler 5\",\"glenn gould\",\"bruckner\",\"keith jarrett\","
                          "\"miles\",\"coltrane\",\"schubert lieder\",\"debussy\",\"ravel\"]");
    auto controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    controller->libraryDatabase = database;
    controller->preferences = preferences;

    Remote::RemoteHost host;
    host.secrets = std::make_shared<Platform::OwnerOnlySecretFile>((folder / "secrets.json").string());
    host.preferences = [preferences] { return preferences; };
    host.libraryDatabase = [database] { return database; };
    host.navigation = Controller::remoteNavigationHost([controller] { return controller; });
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
    const std::string stackBody = "viewType=tracksList";
    // The first page, opened once, names its tracks view; the trace of the next opening and
    // its first rows is the SQL underneath.
    const std::string stack = whilePumping("curl -s -H 'X-App-Auth: " + token + "' --data " + stackBody + " " + base +
                                           "/view/stack");
    // The tracks view's description, as the client sends it back: the first view's members.
    const std::size_t views = stack.find("\"views\":[{");
    const std::string firstView = views == std::string::npos ? std::string() : stack.substr(views, stack.find('}', views) - views);
    std::string viewForm;
    for (const char* name : {"viewType", "integerId", "stringId", "otherIntegerId", "otherStringId", "service"}) {
        std::smatch value;
        if (std::regex_search(firstView, value, std::regex("\"" + std::string(name) + "\":\"?([^\",]*)")) &&
            value[1].length() > 0)
            viewForm += std::string(viewForm.empty() ? "" : "&") + name + "=" + std::string(value[1]);
    }
    const std::string rowsBody = viewForm + "&limit=50&offset=0";
    std::string firstRows;
    const std::vector<std::string> traced = tracedStatements(*database, [&] {
        whilePumping("curl -s -H 'X-App-Auth: " + token + "' --data " + stackBody + " " + base + "/view/stack");
        firstRows = whilePumping("curl -s -H 'X-App-Auth: " + token + "' --data '" + rowsBody + "' " + base +
                                 "/view/item");
    });
    // The statements that select the table's rows: those reading the light columns.
    std::string rowsSql;
    std::vector<std::string> rowsStatements;
    for (const auto& statement : traced)
        if (statement.find("tracks.track_id, tracks.total_time_seconds") != std::string::npos) {
            rowsStatements.push_back(statement);
            rowsSql += statement + ";\n";
        }
    std::printf("\npage's first view: %s\nits form: %s\nfirst rows: %.200s\nstatements while a page opened: %zu, selecting rows:\n%s",
                firstView.c_str(), viewForm.c_str(), firstRows.c_str(), traced.size(), rowsSql.c_str());
    // What a page alone runs: every statement of one POST /view/stack.
    const std::vector<std::string> stackTraced = tracedStatements(*database, [&] {
        whilePumping("curl -s -o /dev/null -H 'X-App-Auth: " + token + "' --data " + stackBody + " " + base +
                     "/view/stack");
    });
    std::printf("statements of a page alone: %zu\n", stackTraced.size());
    std::vector<std::string> stackSelects;
    for (const auto& statement : stackTraced) {
        std::printf("  %.240s\n", statement.c_str());
        if (statement.rfind("SELECT", 0) == 0) stackSelects.push_back(statement);
    }
    // The library keeps its file locked while open: the shell reads a copy made by SQLite.
    const std::string shellFile = (folder / "shell.sqlite").string();
    database->runSync([&] { database->connection().exec("VACUUM INTO '" + shellFile + "'"); });
    // Eight more clients, each with its own page.
    std::vector<std::string> eightTokens;
    for (int i = 0; i < 8; ++i) eightTokens.push_back(control->currentServer()->login("bench-client-" + std::to_string(i), false));
    // The folder picker's listing of a folder of 10,000 sub-folders.
    const fs::path listed = folder / "picker";
    for (int i = 0; i < 10000; ++i) fs::create_directories(listed / ("Album " + std::to_string(i)));
    const std::string subfolders = "/settings/local/subfolders?folder=" + listed.string();

    for (auto _ : state) {
        // A new page and its first rows, beside the SQL that selects them; one and eight clients.
        const Measure one = runPageThenRows(base, folder, stackBody, rowsBody, {token});
        const Measure eight = runPageThenRows(base, folder, stackBody, rowsBody, eightTokens);
        const double pairMilliseconds = one.requestsPerSecond > 0 ? 1000.0 / one.requestsPerSecond : 0;
        const double rowsShell = rowsStatements.empty() ? 0 : preparedSecondsPerRun(*database, rowsStatements) * 1000.0;
        std::printf("\n%-36s %12s %12s %8s %s\n", "new page, then its first 50 rows", "ms a pair", "its SQL ms",
                    "ratio", "failed");
        std::printf("%-36s %12.2f %12.2f %8.2f %ld\n", "one client", pairMilliseconds, rowsShell,
                    rowsShell > 0 ? pairMilliseconds / rowsShell : 0, one.failed);
        std::printf("%-36s %12s %12s %8s %s\n", "", "pairs/s", "one client", "ratio", "failed");
        std::printf("%-36s %12.1f %12.1f %8.2f %ld\n", "eight clients", eight.requestsPerSecond,
                    one.requestsPerSecond, one.requestsPerSecond > 0 ? eight.requestsPerSecond / one.requestsPerSecond : 0,
                    eight.failed);
        // Every new page's rows come from the one database thread, one fetch at a time: its
        // SQL alone bounds the pairs per second any number of clients gets.
        const double floorRate = rowsShell > 0 ? 1000.0 / rowsShell : 0;
        std::printf("%-36s %12.1f %12.1f %8.2f\n", "bound: its SQL back to back", floorRate, one.requestsPerSecond,
                    one.requestsPerSecond > 0 ? floorRate / one.requestsPerSecond : 0);
        state.counters["new page rows vs sqlite3"] = rowsShell > 0 ? pairMilliseconds / rowsShell : 0;
        state.counters["eight clients vs one"] =
            one.requestsPerSecond > 0 ? eight.requestsPerSecond / one.requestsPerSecond : 0;

        // The page alone, one client each, in turns.
        double version = 0, page = 0;
        long pageFailed = 0;
        for (int round = 0; round < 3; ++round) {
            version += runWrk(base, {"/version", ""}, "", 1, folder).requestsPerSecond;
            const Measure opened = runWrk(base, {"/view/stack", stackBody}, token, 1, folder);
            page += opened.requestsPerSecond;
            pageFailed += opened.failed;
        }
        std::printf("\n%-36s %12s %12s %8s %s\n", "POST /view/stack, one client", "req/s", "version", "ratio",
                    "failed");
        std::printf("%-36s %12.0f %12.0f %8.2f %ld\n", "tracks list", page / 3, version / 3,
                    version > 0 ? page / version : 0, pageFailed);
        // Its floor: the page's own SELECTs, prepared once, back to back.
        const double stackSql = stackSelects.empty() ? 0 : preparedSecondsPerRun(*database, stackSelects);
        const double floorPages = stackSql > 0 ? 1.0 / stackSql : 0;
        std::printf("%-36s %12.0f %12.0f %8.2f\n", "bound: the page's SELECTs", floorPages, version / 3,
                    version > 0 ? floorPages * 3 / version : 0);
        state.counters["POST /view/stack ratio"] = version > 0 ? page / version : 0;

        // The routes below name the page open now, its rows fetched once.
        whilePumping("curl -s -o /dev/null -H 'X-App-Auth: " + token + "' --data " + stackBody + " " + base +
                     "/view/stack");
        whilePumping("curl -s -o /dev/null -H 'X-App-Auth: " + token + "' --data '" + rowsBody + "' " + base +
                     "/view/item");
        const std::int64_t pageId = control->navigation().pageIdOf(token).value_or(0);
        const std::string header = "/view/header/" + std::to_string(pageId);
        const std::string sort = "/view/sort/" + std::to_string(pageId);
        const std::string item = viewForm + "&limit=" + std::to_string(kSliceLimit) + "&offset=";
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
            const Measure slice = runWrk(base, {"/view/item", item + std::to_string(offset)}, token, 1, folder);
            const double shell = shellSecondsPerSelect(shellFile, offset, folder) * 1000.0;
            std::printf("%-32s %12.3f %12.3f %8.2f\n", ("offset " + std::to_string(offset)).c_str(),
                        slice.p50Milliseconds, shell, shell > 0 ? slice.p50Milliseconds / shell : 0);
            state.counters["slice " + std::to_string(offset) + " vs sqlite3"] =
                shell > 0 ? slice.p50Milliseconds / shell : 0;
        }
        // A sort change fetches the table again in the other order: beside the page's SQL in
        // its first order.
        const Measure pairs = runSortThenSlice(base, pageId, token, rowsBody, folder);
        const double sortPair = pairs.requestsPerSecond > 0 ? 2000.0 / pairs.requestsPerSecond : 0;
        std::printf("\n%-32s %12s %12s %8s %s\n", "sort change, then 50 items", "ms a pair", "page SQL ms", "ratio",
                    "failed");
        std::printf("%-32s %12.3f %12.3f %8.2f %ld\n", "first <-> second criterion", sortPair, rowsShell,
                    rowsShell > 0 ? sortPair / rowsShell : 0, pairs.failed);
        state.counters["sort then slice vs sqlite3"] = rowsShell > 0 ? sortPair / rowsShell : 0;

        const Measure listing = runWrk(base, {subfolders, ""}, token, 1, folder);
        const double ls = lsSecondsPerListing(listed) * 1000.0;
        std::printf("\n%-32s %12s %12s %8s %s\n", "10,000 sub-folders", "p50 ms", "ls -f ms", "ratio", "failed");
        std::printf("%-32s %12.3f %12.3f %8.2f %ld\n", "GET /settings/local/subfolders", listing.p50Milliseconds, ls,
                    ls > 0 ? listing.p50Milliseconds / ls : 0, listing.failed);
        state.counters["subfolders vs ls -f"] = ls > 0 ? listing.p50Milliseconds / ls : 0;
        std::fflush(stdout);
    }
    if (stack.empty() || rowsSql.empty()) state.SkipWithError("the page did not open or read no rows");
    control->stopServer();
    Dispatch::MainQueue::instance().runPending();
    controller->libraryDatabase.reset();
    controller.reset();
    database->close();
}

}  // namespace

BENCHMARK(BM_RemoteRoutes100k)->Iterations(1)->Unit(benchmark::kSecond);
