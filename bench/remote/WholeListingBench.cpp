// SPDX-License-Identifier: GPL-3.0-or-later
// The whole library read through the remote API as a companion app reads it, beside mpd's
// `listallinfo` of a tree of the same tracks. Ours: the tracks list's page (POST /view/stack
// viewType=tracksList), then POST /view/item slices of the most items the route allows, one
// after another on one keep-alive connection of one client (a Python http.client), until the
// last track; the program's own page, list model, routes, main queue and database thread on a
// library file filled by SQL with the tracks bench/app/flac-tree.py writes as files (10 an
// album, 40 genres, 30 tracks an artist). Theirs: mpd over that tree (CVL_BENCH_MPD_TREE,
// made by bench/remote/whole-listing.sh), its database made first by `mpc update --wait`,
// `listallinfo` sent on its socket and read to its "OK". Printed per size: the median wall
// of three rounds of each, our process's CPU for a listing, the bytes each sends a track,
// and the ratio of the walls (target: within 3 times). With CVL_BENCH_LIBRARY, ours reads a copy
// of that library file instead: one the program imported itself from the same tree.
//   bench/remote/whole-listing.sh [TRACKS...]   (defaults 100000 200000; IMPORTED=1 for imported
//   libraries)

#include "bench/library/LibraryBench.h"
#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/navigation/RemoteNavigation.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
namespace fs = std::filesystem;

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

// Runs a client command on another thread while this one serves the main queue.
std::string whilePumping(const std::string& command)
{
    auto client = std::async(std::launch::async, [command] { return runCommand(command); });
    Dispatch::MainQueue::instance().runUntil(
        [&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::minutes(30));
    return client.get();
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The tracks flac-tree.py writes: track i is "Title i" of "Album <1 + i / 10>" by
// "Artist <i / 30>", track number 1 + i % 10, "Genre <i % 40>".
void fillLibrary(Data::LibraryDatabase& database, int tracks)
{
    const std::string last = std::to_string(tracks - 1);
    database.runSync([&] {
        auto& c = database.connection();
        c.exec("BEGIN");
        c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + last + " / 30) "
               "INSERT INTO artists (artist_id, name, name_collated, sort_name, sort_binary_name, source) "
               "SELECT i + 1, 'Artist ' || i, 'artist ' || i, 'Artist ' || i, 'artist ' || i, 0 FROM n");
        c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + last + " / 10) "
               "INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, "
               "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source) SELECT i + 1, 'Album ' || (1 + i), "
               "'album ' || (1 + i), 'Album ' || (1 + i), printf('album %07d', 1 + i), 'VOLUME', "
               "'Artist ' || (i * 10 / 30) || '/Album ' || (1 + i), 44100, 16, 0 FROM n");
        c.exec("INSERT INTO albums_artists (album_id, artist_id) SELECT album_id, 1 + (album_id - 1) * 10 / 30 FROM albums");
        c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + last + ") "
               "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, sort_binary_album, "
               "disc_number, track_number, genre, last_frame, length_frames, total_time_seconds, modified_date, bitrate, "
               "sample_rate, bitdepth, location_dev_or_strmid, location_rel_path, parent_folder, location_type, source, "
               "file_type) SELECT 'Title ' || i, 'title ' || i, 'Title ' || i, 'title ' || i, 1 + i / 10, "
               "printf('album %07d', 1 + i / 10), 1, 1 + i % 10, 'Genre ' || (i % 40), 2205, 2205, 0.05, 2460000.5, 900, "
               "44100, 16, 'VOLUME', 'Artist ' || (i / 30) || '/Album ' || (1 + i / 10) || '/' || (1 + i % 10) || "
               "' Title ' || i || '.flac', 'Artist ' || (i / 30) || '/Album ' || (1 + i / 10), 1, 0, 'FLAC' FROM n");
        c.exec("INSERT INTO tracks_artists (track_id, artist_id) SELECT track_id, 1 + (track_id - 1) / 30 FROM tracks");
        c.exec("COMMIT");
    });
}

// One client reading the whole tracks list: the page, then every slice on one connection,
// each read whole (only the first parsed, for the count). Prints "seconds bytes items".
constexpr const char* kWalker = R"(import http.client, json, sys, time, urllib.parse
port, token, limit = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
connection = http.client.HTTPConnection("127.0.0.1", port)
headers = {"X-App-Auth": token, "Content-Type": "application/x-www-form-urlencoded"}
start = time.monotonic()
connection.request("POST", "/view/stack", "viewType=tracksList", headers)
page = json.loads(connection.getresponse().read())
view = page["views"][0]
form = {name: str(view[name]) for name in ("viewType", "integerId", "stringId") if name in view}
offset, total, received, items = 0, None, 0, 0
while total is None or offset < total:
    form.update({"offset": str(offset), "limit": str(limit)})
    connection.request("POST", "/view/item", urllib.parse.urlencode(form), headers)
    body = connection.getresponse().read()
    received += len(body)
    if total is None:
        # The first slice says how many there are; the others are read as bytes, as mpd's are.
        first = json.loads(body)
        total, count = first["totalItems"], len(first["items"])
        if count == 0:
            break
    else:
        count = min(limit, total - offset)
    items += count
    offset += count
print("%.6f %d %d" % (time.monotonic() - start, received, items))
)";

// Seconds of `listallinfo` on mpd's socket, read to its last "OK", and the bytes it sent.
constexpr const char* kMpdLister = R"(import socket, sys, time
client = socket.socket(socket.AF_UNIX)
client.connect(sys.argv[1])
client.recv(4096)
start = time.monotonic()
client.sendall(b"listallinfo\n")
received = b""
while not received.endswith(b"\nOK\n") and not received.startswith(b"ACK"):
    chunk = client.recv(1 << 20)
    if not chunk:
        break
    received += chunk
print("%.6f %d" % (time.monotonic() - start, len(received)))
)";

void BM_WholeLibraryListing(benchmark::State& state)
{
    const int tracks = static_cast<int>(state.range(0));
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const fs::path folder = fs::temp_directory_path() / ("cvl-bench-whole-listing-" + std::to_string(tracks));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "walker.py") << kWalker;
    std::ofstream(folder / "mpd_lister.py") << kMpdLister;
    const std::string file = (folder / "library.sqlite").string();
    std::shared_ptr<Data::LibraryDatabase> database;
    // A library the program imported itself (CVL_BENCH_LIBRARY, made by whole-listing.sh with
    // IMPORTED=1) is read from a copy, as a start opens it; otherwise one filled by SQL.
    if (const char* imported = std::getenv("CVL_BENCH_LIBRARY")) {
        fs::copy_file(imported, file, fs::copy_options::overwrite_existing);
        database = std::make_shared<Data::LibraryDatabase>(file);
        database->ensureSqlFunctions();
    } else {
        database = Bench::newBenchLibrary(file);
        fillLibrary(*database, tracks);
    }
    auto preferences = std::make_shared<Data::LibraryPreferences>(*database);
    auto controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    controller->libraryDatabase = database;
    controller->preferences = preferences;

    Remote::RemoteHost host;
    host.secrets = std::make_shared<Platform::OwnerOnlySecretFile>((folder / "secrets.json").string());
    host.preferences = [preferences] { return preferences; };
    host.libraryDatabase = [database] { return database; };
    host.navigation = Controller::remoteNavigationHost([controller] { return controller; });
    Remote::RemoteServerOptions options;
    options.address = "127.0.0.1";
    options.announce = false;
    auto control = Remote::NetworkRemoteControl::create(std::move(host), options);
    control->startServer();
    control->setStartupPhase(3);
    const std::string token = control->currentServer()->login("bench-listing", false);
    const std::string walk = "python3 " + (folder / "walker.py").string() + " " +
                             std::to_string(control->currentServer()->port()) + " " + token + " " +
                             std::to_string(Remote::RemoteNavigation::kMaxSliceItems);

    // mpd over the same tracks as files, when a tree of them is given.
    const char* tree = std::getenv("CVL_BENCH_MPD_TREE");
    const fs::path mpdState = folder / "mpd";
    const std::string socket = (mpdState / "mpd.socket").string();
    bool mpd = false;
    if (tree) {
        fs::create_directories(mpdState / "playlists");
        std::ofstream(mpdState / "mpd.conf") << "music_directory \"" << tree << "\"\n"
                                             << "playlist_directory \"" << (mpdState / "playlists").string() << "\"\n"
                                             << "db_file \"" << (mpdState / "mpd.db").string() << "\"\n"
                                             << "pid_file \"" << (mpdState / "mpd.pid").string() << "\"\n"
                                             << "log_file \"" << (mpdState / "mpd.log").string() << "\"\n"
                                             << "bind_to_address \"" << socket << "\"\n"
                                             << "zeroconf_enabled \"no\"\n"
                                             // The whole listing in one answer: 2.8 MB a
                                             // 10,000 tracks, past the default 8 MiB.
                                             << "max_output_buffer_size \"262144\"\n"
                                             << "audio_output {\n type \"null\"\n name \"none\"\n}\n";
        runCommand("mpd " + (mpdState / "mpd.conf").string());
        runCommand("mpc -q -h " + socket + " --wait update");
        mpd = true;
    }

    for (auto _ : state) {
        std::vector<double> ours, oursCpu, theirs;
        double ourBytes = 0, theirBytes = 0, items = 0;
        for (int round = 0; round < 3; ++round) {
            const double cpuBefore = processCpuSeconds();
            double seconds = 0;
            if (std::sscanf(whilePumping(walk).c_str(), "%lf %lf %lf", &seconds, &ourBytes, &items) != 3 || items < tracks) {
                state.SkipWithError("the client read no listing");
                break;
            }
            oursCpu.push_back(processCpuSeconds() - cpuBefore);
            ours.push_back(seconds);
            if (mpd) {
                double mpdSeconds = 0;
                // An answer cut short (an ACK, a closed connection) is not a listing.
                if (std::sscanf(runCommand("python3 " + (folder / "mpd_lister.py").string() + " " + socket).c_str(),
                                "%lf %lf", &mpdSeconds, &theirBytes) == 2 &&
                    theirBytes > 100.0 * tracks)
                    theirs.push_back(mpdSeconds);
            }
        }
        const double ourWall = median(ours) * 1000.0;
        const double theirWall = median(theirs) * 1000.0;
        std::printf("\n%d tracks: whole listing in slices of %llu, %.0f items\n", tracks,
                    static_cast<unsigned long long>(Remote::RemoteNavigation::kMaxSliceItems), items);
        std::printf("  ours  %10.1f ms wall %10.1f ms CPU %8.0f B a track\n", ourWall, median(oursCpu) * 1000.0,
                    items > 0 ? ourBytes / items : 0);
        if (!theirs.empty()) {
            std::printf("  mpd   %10.1f ms wall %21s %8.0f B a track\n", theirWall, "",
                        tracks > 0 ? theirBytes / tracks : 0);
            std::printf("  ratio %10.2f (target 3)\n", theirWall > 0 ? ourWall / theirWall : 0);
            state.counters["wall vs mpd"] = theirWall > 0 ? ourWall / theirWall : 0;
        } else {
            std::printf("  mpd   not run (CVL_BENCH_MPD_TREE unset)\n");
        }
        state.counters["wall ms"] = ourWall;
        std::fflush(stdout);
    }
    if (mpd) runCommand("mpd --kill " + (mpdState / "mpd.conf").string());
    control->stopServer();
    Dispatch::MainQueue::instance().runPending();
    controller->libraryDatabase.reset();
    controller.reset();
    database->close();
    fs::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_WholeLibraryListing)->Arg(2000)->Arg(100000)->Arg(200000)->Iterations(1)->Unit(benchmark::kSecond);
