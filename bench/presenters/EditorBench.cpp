// SPDX-License-Identifier: GPL-3.0-or-later
// The artist editor's rename over the files that credit the artist, and the album editor's
// share of the main thread while a large change set arrives.
//
// BM_ArtistRenameFiles: a library of the FLAC files in CVL_BENCH_DIR (each crediting "Old
// Name"), the artist renamed and renamed back on every round; compare-editor.sh runs it
// beside a metaflac loop on copies of the same files and prints the ratio.
//
// BM_AlbumEditorChangeSet: 10,000 tracks inserted in one write with an album editor open;
// the editor's listener time on the main thread beside one SELECT of those ids through a
// statement prepared once (target: at most 1.5).
//
// BM_TrackEditFiles: the track editor over every FLAC file in CVL_BENCH_DIR, genre and year
// changed and saved, then undone, on every round; wall time and the main thread's share of
// each, and the database round trips of each. compare-editor.sh runs it beside a metaflac
// loop on copies of the same files.
//
// BM_TrackEditorReload: the track editor of 1, 100 and 5,000 library tracks reading them again
// from the library, beside one range SELECT of the same rows through a statement prepared
// once (target: at most 1.5).

#include <benchmark/benchmark.h>

#include "bench/library/LibraryBench.h"
#include "controller/app/UndoStack.h"
#include "foundation/volumes/Bookmark.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/db/DbChangeSet.h"
#include "library/db/WriteScope.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/metadata/AlbumDetailsModel.h"
#include "presenters/metadata/ArtistEditSave.h"
#include "presenters/metadata/TrackEditSave.h"
#include "presenters/metadata/TrackMetadataPresenter.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;

namespace {

std::string benchFolder()
{
    const char* dir = std::getenv("CVL_BENCH_DIR");
    return dir ? dir : "";
}

// The FLAC files of the benchmark's folder; none without one.
std::vector<std::string> benchFlacFiles()
{
    std::vector<std::string> files;
    if (const std::string dir = benchFolder(); !dir.empty())
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".flac") files.push_back(entry.path().string());
    return files;
}

std::int64_t insertRow(Data::LibraryDatabase& db, const std::string& sql, const std::vector<std::string>& texts)
{
    return db.runSync([&] {
        Platform::SqliteStatement statement(db.connection(), sql);
        int i = 1;
        for (const std::string& text : texts) statement.bindText(i++, text);
        statement.run();
        return db.connection().lastInsertRowid();
    });
}

std::int64_t insertBenchArtist(Data::LibraryDatabase& db, const std::string& name)
{
    return insertRow(db,
                     "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source) "
                     "VALUES (?1, ?1, ?1, collated_string(?1), 0)",
                     {name});
}

std::int64_t insertBenchAlbum(Data::LibraryDatabase& db, const std::string& title)
{
    return insertRow(db,
                     "INSERT INTO albums (title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid, "
                     "parent_folder, sample_rate, bitdepth, source) VALUES (?1, ?1, ?1, collated_string(?1), 'dev', "
                     "?1, 44100, 16, 0)",
                     {title});
}

const char* kTrackInsert =
    "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, last_frame, length_frames, "
    "total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, location_rel_path, "
    "parent_folder, source, file_type) VALUES (?1, ?1, ?1, collated_string(?1), ?2, 1000, 1000, 1.0, 0, 1411, "
    "44100, 16, 'dev', ?1, '', 0, 'flac')";

void BM_ArtistRenameFiles(benchmark::State& state)
{
    const std::vector<std::string> files = benchFlacFiles();
    if (files.empty()) {
        state.SkipWithError("CVL_BENCH_DIR holds no FLAC files");
        return;
    }
    const std::string libraryPath = benchFolder() + "/editor-bench.sqlite";
    auto db = Bench::newBenchLibrary(libraryPath);
    const std::int64_t artistId = insertBenchArtist(*db, "Old Name");
    const std::int64_t albumId = insertBenchAlbum(*db, "Album");
    for (const std::string& path : files) {
        const std::int64_t trackId = db->runSync([&] {
            Platform::SqliteStatement statement(db->connection(), kTrackInsert);
            statement.bindText(1, std::filesystem::path(path).filename().string()).bindInt64(2, albumId);
            statement.run();
            return db->connection().lastInsertRowid();
        });
        Data::Track track = Data::Track::loadById(db.get(), trackId, true);
        track.locationBookmark = Util::bookmarkForPath(path);
        track.saveSync();
        db->runSync([&] {
            Platform::SqliteStatement link(db->connection(), "INSERT INTO tracks_artists (track_id, artist_id) VALUES (?, ?)");
            link.bindInt64(1, trackId).bindInt64(2, artistId);
            link.run();
        });
    }
    int round = 0;
    for (auto _ : state) {
        Data::Artist loaded(db.get(), artistId);
        Data::Artist edited = loaded;
        edited.name = "New Name " + std::to_string(++round);
        const ArtistSaveOutcome outcome = saveArtistEdit(*db, loaded, edited, std::nullopt);
        if (outcome.status != ArtistSaveStatus::saved || outcome.failures > 0
            || outcome.record.fileTags.size() != files.size())
            state.SkipWithError(("the rename reached " + std::to_string(outcome.record.fileTags.size()) + " of " + std::to_string(files.size()) + " files, " + std::to_string(outcome.failures) + " failed").c_str());
    }
    // The files credit "Old Name" again for the next repetition, which starts a new library.
    Data::Artist renamed(db.get(), artistId);
    Data::Artist original = renamed;
    original.name = "Old Name";
    saveArtistEdit(*db, renamed, original, std::nullopt);
    state.counters["files"] = static_cast<double>(files.size());
    db.reset();
    std::filesystem::remove(libraryPath);
}
BENCHMARK(BM_ArtistRenameFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AlbumEditorChangeSet(benchmark::State& state)
{
    constexpr int kTracks = 10000;
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const std::string libraryPath =
        (std::filesystem::temp_directory_path() / ("editor-changes-" + std::to_string(::getpid()) + ".sqlite")).string();
    auto db = Bench::newBenchLibrary(libraryPath);
    Controller::UndoStack undo;
    const std::int64_t shownAlbum = insertBenchAlbum(*db, "Shown");
    const std::int64_t otherAlbum = insertBenchAlbum(*db, "Elsewhere");
    auto editor = AlbumDetailsModel::create(*db, undo, Data::Album(db.get(), shownAlbum));
    editor->setLabel("An edit in progress");
    int refreshes = 0;
    editor->onRefresh = [&refreshes] { ++refreshes; };

    // Prepared once, on the database thread, before any round.
    std::unique_ptr<Platform::SqliteStatement> select = db->runSync([&] {
        return std::make_unique<Platform::SqliteStatement>(
            db->connection(), "SELECT track_id, album_id FROM tracks WHERE track_id BETWEEN ? AND ?");
    });
    Bench::Interleaved timing;
    int batch = 0;
    const auto insertBatch = [&] {
        const int first = batch++ * kTracks;
        db->runSync([&] {
            Data::WriteScope scope(*db, "bench_insert");
            Platform::SqliteStatement statement(db->connection(), kTrackInsert);
            for (int i = 0; i < kTracks; ++i) {
                statement.reset();
                statement.bindText(1, "t" + std::to_string(first + i)).bindInt64(2, otherAlbum);
                statement.run();
            }
            scope.commit();
        });
    };
    for (auto _ : state) {
        timing.run(
            5,
            [&] {
                insertBatch();
                // The change set reaches the editor's listener through the main queue.
                const auto start = Bench::Clock::now();
                Dispatch::MainQueue::instance().runPending();
                return Bench::secondsSince(start);
            },
            [&] {
                const std::int64_t last = db->runSync([&] { return db->connection().lastInsertRowid(); });
                return db->runSync([&] {
                    const auto start = Bench::Clock::now();
                    select->reset();
                    select->bindInt64(1, last - kTracks + 1).bindInt64(2, last);
                    std::int64_t sum = 0;
                    while (select->step()) sum += select->columnInt64(1);
                    benchmark::DoNotOptimize(sum);
                    return Bench::secondsSince(start);
                });
            });
    }
    db->runSync([&] { select.reset(); });
    timing.report(state, "editor_ms", "select_ms");
    if (!editor->modified) state.SkipWithError("the edit was lost");
    if (refreshes == 0) state.SkipWithError("no change set reached the editor");
    state.counters["refreshes"] = refreshes;
    editor.reset();
    db.reset();
    std::filesystem::remove(libraryPath);
}
BENCHMARK(BM_AlbumEditorChangeSet)->Unit(benchmark::kMillisecond)->Iterations(1);

// The library rows of `files` (one album), each track's file known to the library.
std::vector<Data::Track> benchTracksOfFiles(Data::LibraryDatabase& db, const std::vector<std::string>& files)
{
    const std::int64_t albumId = insertBenchAlbum(db, "Edited");
    std::vector<Data::Track> tracks;
    for (const std::string& path : files) {
        const std::int64_t trackId = db.runSync([&] {
            Platform::SqliteStatement statement(db.connection(), kTrackInsert);
            statement.bindText(1, std::filesystem::path(path).filename().string()).bindInt64(2, albumId);
            statement.run();
            return db.connection().lastInsertRowid();
        });
        Data::Track track = Data::Track::loadById(&db, trackId, true);
        track.locationBookmark = Util::bookmarkForPath(path);
        track.saveSync();
        tracks.push_back(Data::Track::loadById(&db, trackId, true));
    }
    return tracks;
}

void BM_TrackEditFiles(benchmark::State& state)
{
    const std::vector<std::string> files = benchFlacFiles();
    if (files.empty()) {
        state.SkipWithError("CVL_BENCH_DIR holds no FLAC files");
        return;
    }
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const std::string libraryPath = benchFolder() + "/track-edit-bench.sqlite";
    auto db = Bench::newBenchLibrary(libraryPath);
    const std::vector<Data::Track> tracks = benchTracksOfFiles(*db, files);
    Controller::UndoStack undo;
    std::vector<std::string> failures;
    double editMs = 0, editMainMs = 0, undoMs = 0;
    double editTrips = 0, editMainTrips = 0, undoTrips = 0;
    int round = 0;
    for (auto _ : state) {
        const Data::LibraryDatabase::RoundTrips tripsAtStart = db->roundTrips();
        const auto start = Bench::Clock::now();
        auto presenter = Controller::TrackMetadataPresenter::create(*db, tracks);
        presenter->saveWork = Controller::makeTrackEditSaveWork(
            *db, undo, [&failures](const std::string& text) { failures.push_back(text); });
        ++round;
        presenter->editTrack([round](Data::Track& track) {
            track.genre = "Genre " + std::to_string(round);
            track.year = 1900 + round;
        });
        presenter->save();
        // The main thread's share: making the editor and handing the save over, and the
        // completion once the files are written (the progress steps in between are left out).
        double main = Bench::secondsSince(start);
        if (!Dispatch::MainQueue::instance().runUntil([&] { return !presenter->busy(); }, std::chrono::minutes(10)))
            state.SkipWithError("the save never ended");
        const auto tail = Bench::Clock::now();
        Dispatch::MainQueue::instance().runPending();
        main += Bench::secondsSince(tail);
        editMs += 1000.0 * Bench::secondsSince(start);
        editMainMs += 1000.0 * main;
        const Data::LibraryDatabase::RoundTrips tripsAtUndo = db->roundTrips();
        editTrips += static_cast<double>(tripsAtUndo.all - tripsAtStart.all);
        editMainTrips += static_cast<double>(tripsAtUndo.fromMain - tripsAtStart.fromMain);
        const auto undoStart = Bench::Clock::now();
        if (!undo.undo()) state.SkipWithError("the edit could not be undone");
        Dispatch::MainQueue::instance().runPending();
        undoMs += 1000.0 * Bench::secondsSince(undoStart);
        undoTrips += static_cast<double>(db->roundTrips().all - tripsAtUndo.all);
        presenter.reset();
    }
    if (!failures.empty()) state.SkipWithError(failures.front().c_str());
    const double rounds = std::max(1, round);
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["edit_ms"] = editMs / rounds;
    state.counters["edit_main_ms"] = editMainMs / rounds;
    state.counters["undo_ms"] = undoMs / rounds;
    // The database round trips of one edit (the editor's reload included) and of its undo.
    state.counters["edit_round_trips"] = editTrips / rounds;
    state.counters["edit_main_round_trips"] = editMainTrips / rounds;
    state.counters["undo_round_trips"] = undoTrips / rounds;
    db.reset();
    std::filesystem::remove(libraryPath);
}
BENCHMARK(BM_TrackEditFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TrackEditorReload(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Dispatch::MainQueue::instance().bindToCurrentThread();
    const std::string libraryPath =
        (std::filesystem::temp_directory_path() / ("editor-reload-" + std::to_string(::getpid()) + ".sqlite")).string();
    auto db = Bench::newBenchLibrary(libraryPath);
    const std::int64_t albumId = insertBenchAlbum(*db, "Album");
    db->runSync([&] {
        Data::WriteScope scope(*db, "bench_insert");
        Platform::SqliteStatement statement(db->connection(), kTrackInsert);
        for (int i = 0; i < count; ++i) {
            statement.reset();
            statement.bindText(1, "t" + std::to_string(i)).bindInt64(2, albumId);
            statement.run();
        }
        scope.commit();
    });
    const std::int64_t last = db->runSync([&] { return db->connection().lastInsertRowid(); });
    std::vector<Data::Track> tracks;
    for (std::int64_t id = last - count + 1; id <= last; ++id) tracks.push_back(Data::Track::loadById(db.get(), id, true));
    auto presenter = Controller::TrackMetadataPresenter::create(*db, tracks);
    std::unique_ptr<Platform::SqliteStatement> select = db->runSync([&] {
        return std::make_unique<Platform::SqliteStatement>(
            db->connection(),
            "SELECT " + std::string(Data::Track::rowColumnList()) + " FROM tracks WHERE track_id BETWEEN ? AND ?");
    });
    Bench::Interleaved timing;
    std::size_t rawRows = 0;
    for (auto _ : state) {
        timing.run(
            5,
            [&] {
                const auto start = Bench::Clock::now();
                presenter->reload(true);
                Dispatch::MainQueue::instance().runPending();
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                std::vector<Data::Track> read = db->runSync([&] {
                    std::vector<Data::Track> rows;
                    select->reset();
                    select->bindInt64(1, last - count + 1).bindInt64(2, last);
                    while (select->step()) rows.push_back(Data::Track::fromRow(*select, db.get()));
                    return rows;
                });
                rawRows = read.size();
                benchmark::DoNotOptimize(read.data());
                return Bench::secondsSince(start);
            });
        timing.report(state, "editor_ms", "select_ms");
    }
    db->runSync([&] { select.reset(); });
    if (rawRows != static_cast<std::size_t>(count)) state.SkipWithError("the statement found other rows");
    presenter.reset();
    db.reset();
    std::filesystem::remove(libraryPath);
}
BENCHMARK(BM_TrackEditorReload)->ArgName("tracks")->Arg(1)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
