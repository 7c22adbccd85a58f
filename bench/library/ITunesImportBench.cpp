// SPDX-License-Identifier: GPL-3.0-or-later
// The import of an exported iTunes/Music library beside the same track rows written by the
// library's bulk save, in one run: a generated export of CVL_ITUNES_BENCH_TRACKS items
// (100,000 by default), ten per album folder, every file a hard link of one tagged FLAC
// (the tag reader's work does not depend on the values). Also the second pass over the
// unchanged export, against the first.

#include <benchmark/benchmark.h>

#include "bench/library/LibraryBench.h"
#include "library/itunes/ITunesLibrarySync.h"
#include "library/itunes/ITunesSyncPass.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Corvelane;

// Times an import through ITunesLibrarySync and sets it against saving the same tracks with
// Track::saveSync in batches. exported() builds the music tree and its XML once and keeps them on
// disk. The benchmark imports them twice into a new library, reads the tracks back and saves them
// into a second library. The tracks must be read before the first library is closed, and it is
// closed before its file is attached to the second. Only the first pass becomes the reported time;
// the other figures are counters.
struct Export {
    std::string base;
    std::string xml;
    int tracks = 0;
};

// The locations must name the files that exported() links: n = 123 gives Artist 1, Album 12 and
// 03.flac on both sides. Track IDs are n + 1, so none is zero. Both dates are one constant, so the
// export itself gives the second pass nothing new. as_uri() needs an absolute root and
// percent-encodes the spaces in the folder names.
const char* kWriter = R"PY(
import plistlib, sys, datetime, pathlib
root, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
when = datetime.datetime(2024, 1, 2, 3, 4, 5, tzinfo=datetime.timezone.utc)
tracks = {}
for n in range(count):
    album, artist = n // 10, n // 100
    path = pathlib.Path(root) / f"Artist {artist}" / f"Album {album}" / f"{n % 10:02}.flac"
    tracks[str(n + 1)] = {"Track ID": n + 1, "Persistent ID": f"{n + 1:016X}", "Name": f"Track {n}",
        "Artist": f"Artist {artist}", "Album Artist": f"Artist {artist}", "Album": f"Album {album}",
        "Composer": f"Composer {artist % 50}", "Genre": "Jazz", "Track Number": n % 10 + 1,
        "Total Time": 200, "Bit Rate": 900, "Track Type": "File", "Kind": "FLAC audio file",
        "Date Modified": when, "Date Added": when, "Location": path.as_uri()}
with open(out, "wb") as f:
    plistlib.dump({"Major Version": 1, "Minor Version": 1, "Tracks": tracks, "Playlists": []}, f)
)PY";

const Export& exported()
{
    static Export made = [] {
        Export e;
        const char* count = std::getenv("CVL_ITUNES_BENCH_TRACKS");
        e.tracks = count ? std::atoi(count) : 100000;
        // The count is part of the folder name, so exports of different sizes do not reuse each
        // other's files.
        e.base = (fs::temp_directory_path() / ("cvl-itunes-bench-" + std::to_string(e.tracks))).string();
        e.xml = e.base + "/Library.xml";
        // The marker is written last, so a folder without it is incomplete and is deleted and
        // built afresh.
        if (fs::exists(e.base + "/done")) return e;
        fs::remove_all(e.base);
        fs::create_directories(e.base + "/Music");
        const std::string seed = e.base + "/seed.flac";
        const std::string make = "sox -q -n -r 44100 -c 2 -b 16 '" + seed + "' synth 0.2 sine 440 && metaflac "
                                 "--set-tag=TITLE=Track --set-tag=ARTIST=Artist '" + seed + "'";
        if (std::system(make.c_str()) != 0) return e;
        for (int n = 0; n < e.tracks; ++n) {
            const fs::path folder = fs::path(e.base) / "Music" / ("Artist " + std::to_string(n / 100)) /
                                    ("Album " + std::to_string(n / 10));
            // n counts up, so the first track of an album makes the folder that its next nine
            // links need.
            if (n % 10 == 0) fs::create_directories(folder);
            // A file system caps the links of one file (65,000 on ext4): a copy per 50,000.
            const std::string source = seed + "." + std::to_string(n / 50000);
            // At n = 50000 the source changes from seed.flac.0 to seed.flac.1, and the copy is
            // made before the first link to it.
            if (n % 50000 == 0) fs::copy_file(seed, source, fs::copy_options::overwrite_existing);
            fs::create_hard_link(source, folder / ("0" + std::to_string(n % 10) + ".flac"));
        }
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before Python starts.
        std::ofstream(e.base + "/write.py") << kWriter;
        const std::string write = "python3 '" + e.base + "/write.py' '" + e.base + "/Music' " +
                                  std::to_string(e.tracks) + " '" + e.xml + "'";
        if (std::system(write.c_str()) != 0) return e;
        std::ofstream(e.base + "/done") << "1";
        return e;
    }();
    return made;
}

void BM_ITunesImportBesideBulkSave(benchmark::State& state)
{
    const Export& e = exported();
    for (auto _ : state) {
        auto db = Bench::newBenchLibrary(e.base + "/import.sqlite");
        auto preferences = std::make_shared<Data::LibraryPreferences>(*db, nullptr);
        auto sync = ITunes::ITunesLibrarySync::create(db.get(), preferences);
        // Steps meant for the main thread run inline, so the pass needs no main loop to be
        // turning.
        sync->postToMain = [](std::function<void()> step) { step(); };
        sync->libraryReader = Platform::xmlITunesLibrary([&] { return e.xml; }, [](const std::string&) {});
        sync->libraryReader->open();  // parsed once, outside both timings

        const auto pass = [&] {
            sync->begin(ITunes::ITunesSyncState::Synchronising);
            const auto start = Bench::Clock::now();
            const auto outcome = ITunes::syncWithITunesLibrary(sync, {});
            const double seconds = Bench::secondsSince(start);
            // A pass that left items out would look faster than it is, so any other count marks
            // the run as failed.
            if (outcome.processed != static_cast<std::uint64_t>(e.tracks)) state.SkipWithError("items were skipped");
            return seconds;
        };
        const double first = pass();
        // This pass must follow the first on the same database, since it measures finding every
        // row already there.
        const double second = pass();

        // The same rows through the bulk save: the imported tracks read back, written to a
        // second library holding the same albums and artists, in transactions of 100.
        std::vector<Data::Track> tracks;
        {
            // The ids are collected first, so the SELECT is finished before the tracks are loaded
            // one by one.
            std::vector<std::int64_t> ids = db->runSync([&] {
                std::vector<std::int64_t> found;
                Platform::SqliteStatement s(db->connection(), "SELECT track_id FROM tracks ORDER BY track_id");
                while (s.step()) found.push_back(s.columnInt64(0));
                return found;
            });
            for (std::int64_t id : ids) tracks.push_back(Data::Track::loadById(db.get(), id, true));
            db->runSync([&] {
                for (auto& t : tracks) t.loadArtistIds();
                return true;
            });
        }
        // Closes the first library, whose file is attached below.
        db.reset();
        auto bulk = Bench::newBenchLibrary(e.base + "/bulk.sqlite");
        bulk->runSync([&] {
            auto& c = bulk->connection();
            c.exec("ATTACH '" + e.base + "/import.sqlite' AS imported");
            // The tracks keep their album and artist ids, so those rows are copied with ids
            // unchanged. SELECT * relies on equal column order, which holds because
            // newBenchLibrary made both schemas.
            c.exec("INSERT INTO artists SELECT * FROM imported.artists; INSERT INTO albums SELECT * FROM "
                   "imported.albums; INSERT INTO albums_artists SELECT * FROM imported.albums_artists");
            c.exec("DETACH imported");
            return true;
        });
        // The objects still carry the first library's row ids and a pointer to the database just
        // destroyed; both must be replaced before saving.
        for (auto& t : tracks) {
            t.track_id.reset();
            t.database = bulk.get();
        }
        const auto start = Bench::Clock::now();
        for (std::size_t i = 0; i < tracks.size(); i += 100) {
            bulk->runSync([&] {
                bulk->connection().execIgnoringResult("BEGIN TRANSACTION");
                // The bound shortens the last batch: 250 tracks are saved as 100, 100 and 50.
                for (std::size_t j = i; j < std::min(tracks.size(), i + 100); ++j) tracks[j].saveSync();
                bulk->connection().execIgnoringResult("COMMIT TRANSACTION");
                return true;
            });
        }
        const double reference = Bench::secondsSince(start);
        state.SetIterationTime(first);
        state.counters["import_ms"] = first * 1000;
        state.counters["bulk_save_ms"] = reference * 1000;
        // An import of 6 s beside a bulk save of 4 s gives 1.5; a zero time gives 0 instead of a
        // division by zero.
        state.counters["ratio"] = reference > 0 ? first / reference : 0;
        state.counters["unchanged_ms"] = second * 1000;
        state.counters["unchanged_share"] = first > 0 ? second / first : 0;
    }
}

}  // namespace

// Manual time makes the value given to SetIterationTime the result, which keeps setup and the bulk
// save out of it.
BENCHMARK(BM_ITunesImportBesideBulkSave)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
