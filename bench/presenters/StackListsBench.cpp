// SPDX-License-Identifier: GPL-3.0-or-later
// The library track tables and the filters editor's change tracking on generated libraries.
//
// GenreTracks: the first fetch of one genre's table (a tenth of the library) in libraries of
// 10,000 and 100,000 tracks: ours is a new list model fetching its light rows and its counts
// (on the pool and the database thread, published on the main queue); the other side runs
// the same selection and the same count prepared once. FolderTracks: the same for a folder of
// the 100,000-track library, deep (every folder below "Music") and shallow (one album
// folder). FiltersEditorInsert: a 1,000-track insert while the filters editor shows a folder
// of 10 smart playlists, until the editor has taken the change set in, beside the same insert
// with nobody listening. FolderWindow: the records of a 100-row window of the deep folder
// table beside the statement that reads a record, prepared once. Interleaved repetitions (101
// for the shallow folder, 7 for the others); the counters hold both medians and the ratio
// (targets: 1.3 for the tables and the window, 1.5 for the insert). CVL_BENCH_REPETITIONS sets
// the repetitions of the tables and the window, long enough for a profiler to see the
// per-fetch costs.

#include "bench/library/LibraryBench.h"
#include "controller/app/UndoStack.h"
#include "library/db/DbChangeSet.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/TrackSql.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/lists/LocalTrackTableListModel.h"
#include "presenters/pages/StackPage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Corvelane;
using namespace Corvelane::Controller;
using Corvelane::Platform::SqliteStatement;
namespace Code = Corvelane::Platform::SqliteCode;

namespace {

// The repetitions of a comparison: `standard`, or CVL_BENCH_REPETITIONS when set.
int stackListRepetitions(int standard)
{
    const char* given = std::getenv("CVL_BENCH_REPETITIONS");
    const int asked = given ? std::atoi(given) : 0;
    return asked > 0 ? asked : standard;
}

// `count` tracks in ten genres, in album folders "Music/Artist <a>/Album <b>" of ten tracks.
std::string generateTracks(std::int64_t count)
{
    return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count - 1) +
           ") INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, length_frames, "
           "total_time_seconds, modified_date, added_date, bitrate, sample_rate, bitdepth, genre, "
           "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) SELECT 'Track ' || i, 't', "
           "'Track ' || i, collated_string('Track ' || i), 1, 1, 100 + i % 300, 0, 0, 1411, 44100, 16, "
           "'Genre ' || (i % 10), 'dev', 'Music/Artist ' || (i / 1000) || '/Album ' || (i / 10) || '/' || i || '.flac', "
           "'Music/Artist ' || (i / 1000) || '/Album ' || (i / 10), 0, 'flac' FROM n";
}

struct TrackLibrary {
    std::string path;
    std::shared_ptr<Data::LibraryDatabase> db;
    std::shared_ptr<Data::LibraryPreferences> preferences;

    explicit TrackLibrary(std::int64_t tracks)
        : path((std::filesystem::temp_directory_path() / ("cvl-stack-lists-" + std::to_string(tracks) + ".sqlite")).string())
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        db = Bench::newBenchLibrary(path);
        db->runSync([&] {
            auto& c = db->connection();
            c.exec("BEGIN");
            c.exec(generateTracks(tracks));
            c.exec("COMMIT");
            c.exec("ANALYZE");
        });
        db->stopChangeTracking();
        preferences = std::make_shared<Data::LibraryPreferences>(*db);
        // The tables without a sort: the same rows in both sides' order.
        preferences->setValue("LibraryTrackListSortDescriptors", "[]");
    }
};

TrackLibrary& library(std::int64_t tracks)
{
    static std::map<std::int64_t, std::unique_ptr<TrackLibrary>> made;
    auto& entry = made[tracks];
    if (!entry) entry = std::make_unique<TrackLibrary>(tracks);
    return *entry;
}

// The model's first fetch, published; its row count.
std::size_t firstFetch(LocalTrackTableListModel& model)
{
    std::optional<bool> done;
    model.fetchTracks([&done](bool ok) { done = ok; });
    if (!Dispatch::MainQueue::instance().runUntil([&] { return done.has_value(); }, std::chrono::minutes(2)) || !*done)
        throw std::runtime_error("the track table never answered");
    return model.rows.size();
}

// The same rows and counts through statements prepared once.
struct RawTable {
    std::unique_ptr<SqliteStatement> rows, totals;
    std::function<void(SqliteStatement&)> bind;

    std::size_t run(Data::LibraryDatabase& db)
    {
        return db.runSync([&] {
            std::size_t count = 0;
            rows->reset();
            bind(*rows);
            while (rows->stepResult() == Code::Row) {
                benchmark::DoNotOptimize(rows->columnInt64(0));
                benchmark::DoNotOptimize(rows->columnDouble(1));
                ++count;
            }
            totals->reset();
            bind(*totals);
            if (totals->stepResult() == Code::Row) benchmark::DoNotOptimize(totals->columnInt64(0));
            return count;
        });
    }
};

void compareTables(benchmark::State& state, TrackLibrary& lib, const std::function<std::shared_ptr<LocalTrackTableListModel>()>& make,
                   const std::string& where, const std::function<void(SqliteStatement&)>& bind, int repetitions = 7)
{
    RawTable raw;
    raw.bind = bind;
    lib.db->runSync([&] {
        raw.rows = std::make_unique<SqliteStatement>(
            lib.db->connection(), "SELECT tracks.track_id, tracks.total_time_seconds FROM tracks WHERE tracks.source = 0 AND " + where,
            SqliteStatement::Lifetime::Persistent);
        raw.totals = std::make_unique<SqliteStatement>(
            lib.db->connection(), "SELECT count(*), sum(tracks.total_time_seconds) FROM tracks WHERE tracks.source = 0 AND " + where,
            SqliteStatement::Lifetime::Persistent);
    });
    std::size_t ours = 0, theirs = 0;
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            stackListRepetitions(repetitions),
            [&] {
                const auto start = Bench::Clock::now();
                auto model = make();
                ours = firstFetch(*model);
                model->close(false);
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                theirs = raw.run(*lib.db);
                return Bench::secondsSince(start);
            });
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    lib.db->runSync([&] {
        raw.rows.reset();
        raw.totals.reset();
    });
    if (ours != theirs) state.SkipWithError("the table and the statements found different tracks");
    state.counters["tracks"] = static_cast<double>(ours);
}

void GenreTracks(benchmark::State& state)
{
    auto& lib = library(state.range(0));
    compareTables(
        state, lib,
        [&] {
            return std::make_shared<LocalGenreTracksListModel>(nullptr, ListModelMode::RemoteRequest, "Genre 3", lib.db,
                                                               lib.preferences);
        },
        "tracks.genre = ?1", [](SqliteStatement& s) { s.bindText(1, "Genre 3"); });
}
BENCHMARK(GenreTracks)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void FolderTracks(benchmark::State& state, const std::string& folder, bool deep)
{
    auto& lib = library(100000);
    lib.preferences->setFolderShowDeepFetchedContents(deep);
    const std::string where = "tracks.location_dev_or_strmid = ?1 AND " +
                              (deep ? Data::FolderPrefix::condition("tracks.parent_folder", 2, 3)
                                    : std::string("tracks.parent_folder = ?2"));
    compareTables(
        state, lib,
        [&] {
            return std::make_shared<LocalFolderTracksListModel>(nullptr, ListModelMode::RemoteRequest, "dev", folder,
                                                                lib.db, lib.preferences);
        },
        where,
        [folder, deep](SqliteStatement& s) {
            s.bindText(1, "dev").bindText(2, Data::FolderPrefix::exact(folder));
            if (deep) s.bindText(3, Data::FolderPrefix::below(folder));
        },
        // A shallow fetch takes a few tens of microseconds, within a thread's wake-up of
        // noise: more turns for a median that holds from run to run.
        deep ? 7 : 101);
}
BENCHMARK_CAPTURE(FolderTracks, deep, std::string("Music"), true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FolderTracks, shallow, std::string("Music/Artist 7/Album 712"), false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The records around a 100-row window of light rows in the middle of the deep folder table
// (every track of the library): the window with its margins, 199 rows. Beside the statement the
// library reads a record by, prepared once and stepped for the same ids with every column read
// by its type into rows made beforehand.
void FolderWindow(benchmark::State& state)
{
    auto& lib = library(100000);
    lib.preferences->setFolderShowDeepFetchedContents(true);
    auto model = std::make_shared<LocalFolderTracksListModel>(nullptr, ListModelMode::RemoteRequest, "dev", "Music",
                                                              lib.db, lib.preferences);
    firstFetch(*model);
    constexpr std::size_t kFirst = 50000, kWindow = 100;
    constexpr std::size_t kFrom = kFirst - TracksListModel::kFetchMarginBefore;
    constexpr std::size_t kLoaded = kWindow - 1 + TracksListModel::kFetchMarginBefore + TracksListModel::kFetchMarginAfter;
    const std::vector<TracksListModel::Row> light = model->rows;
    std::vector<std::int64_t> ids;
    for (std::size_t row = kFrom; row < kFrom + kLoaded; ++row) ids.push_back(*light[row].trackId());
    std::unique_ptr<SqliteStatement> select;
    lib.db->runSync([&] {
        select = std::make_unique<SqliteStatement>(lib.db->connection(), Data::TrackSql::kTrackById,
                                                   SqliteStatement::Lifetime::Persistent);
    });
    struct RawRecord {
        std::vector<std::int64_t> integers;
        std::vector<double> reals;
        std::vector<std::string> texts;
    };
    std::size_t loaded = 0;
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            stackListRepetitions(15),
            [&] {
                model->rows = light;
                const auto start = Bench::Clock::now();
                model->fetchTracksAround(kFirst, kFirst + kWindow - 1);
                const double seconds = Bench::secondsSince(start);
                loaded = 0;
                for (const auto& row : model->rows) loaded += row.isLight() ? 0 : 1;
                return seconds;
            },
            [&] {
                std::vector<RawRecord> records(kLoaded);
                const auto start = Bench::Clock::now();
                lib.db->runSync([&] {
                    for (std::size_t n = 0; n < kLoaded; ++n) {
                        RawRecord& record = records[n];
                        select->bindInt64(1, ids[n]);
                        if (select->stepResult() == Code::Row) {
                            const int columns = select->columnCount();
                            record.integers.assign(static_cast<std::size_t>(columns), 0);
                            record.reals.assign(static_cast<std::size_t>(columns), 0.0);
                            record.texts.resize(static_cast<std::size_t>(columns));
                            for (int column = 0; column < columns; ++column) {
                                const auto at = static_cast<std::size_t>(column);
                                switch (select->columnType(column)) {
                                case 1: record.integers[at] = select->columnInt64(column); break;
                                case 2: record.reals[at] = select->columnDouble(column); break;
                                case 3: record.texts[at] = select->columnText(column); break;
                                case 4: record.texts[at] = select->columnBlob(column); break;
                                default: break;
                                }
                            }
                        }
                        select->reset();
                    }
                });
                return Bench::secondsSince(start);
            });
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state);
    }
    lib.db->runSync([&] { select.reset(); });
    model->close(false);
    if (loaded != kLoaded) state.SkipWithError("the window's records were not all loaded");
    state.counters["rows"] = static_cast<double>(loaded);
}
BENCHMARK(FolderWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

// A page showing one playlist folder.
class FolderPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::playlistsBrowse; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    void buildSections(std::function<void()> completion) override { completion(); }
    std::optional<PlaylistRef> playlistRef() const override { return reference; }
    std::optional<PlaylistRef> reference;
};

void FiltersEditorInsert(benchmark::State& state)
{
    const std::string path = (std::filesystem::temp_directory_path() / "cvl-filters-insert.sqlite").string();
    Dispatch::MainQueue::instance().bindToCurrentThread();
    std::shared_ptr<Data::LibraryDatabase> db = Bench::newBenchLibrary(path);
    db->runSync([&] { db->connection().exec(generateTracks(10000)); });
    auto preferences = std::make_shared<Data::LibraryPreferences>(*db);

    Data::Playlist folder(db.get());
    folder.title = "Smart lists";
    folder.type = Data::PlaylistType::folder;
    folder.save();
    for (int n = 0; n < 10; ++n) {
        Data::Playlist smart(db.get());
        smart.title = "Smart " + std::to_string(n);
        smart.type = Data::PlaylistType::smart;
        smart.parentId = folder.playlistId;
        smart.predicateText = Data::Predicate::toJsonText(Bench::benchRule(n % 3));
        smart.save();
    }
    auto page = std::make_shared<FolderPage>();
    page->reference = PlaylistRef{*folder.playlistId, "", Streaming::Service::Qobuz, false, false};
    UndoStack undo;
    FiltersEditorPresenter::Host host;
    host.database = db;
    host.preferences = preferences;
    host.undoStack = &undo;
    host.currentPage = [page] { return page; };
    auto editor = std::make_shared<FiltersEditorPresenter>(host);
    std::uint64_t heard = 0;
    editor->setDockedState(FiltersEditorDocking::floating);
    std::int64_t next = 1000000;
    const auto insert = [&] {
        db->runSync([&] {
            auto& c = db->connection();
            c.exec("BEGIN");
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) INSERT INTO tracks "
                   "(track_id, title, title_collated, sort_title, sort_binary_title, last_frame, length_frames, "
                   "total_time_seconds, modified_date, added_date, bitrate, sample_rate, bitdepth, genre, "
                   "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) SELECT " +
                   std::to_string(next) + " + i, 'New ' || i, 'n', 'New ' || i, collated_string('New ' || i), 1, 1, "
                   "100, 0, 0, 1411, 44100, 16, 'Genre 1', 'dev', 'New/' || i || '.flac', 'New', 0, 'flac' FROM n");
            c.exec("COMMIT");
        });
        next += 1000;
    };
    for (auto _ : state) {
        Bench::Interleaved timing;
        timing.run(
            5,
            [&] {
                // The editor listens, and every inserted track is matched against the folder's rules.
                const std::uint64_t handle = db->addChangeListener([&](const Data::DbChangeSet& changes) {
                    editor->onLibraryChanged(changes);
                    ++heard;
                });
                const std::uint64_t before = heard;
                const auto start = Bench::Clock::now();
                insert();
                if (!Dispatch::MainQueue::instance().runUntil([&] { return heard > before; }, std::chrono::minutes(2)))
                    throw std::runtime_error("the change set never arrived");
                const double seconds = Bench::secondsSince(start);
                db->removeChangeListener(handle);
                return seconds;
            },
            [&] {
                std::uint64_t arrived = 0;
                const std::uint64_t handle = db->addChangeListener([&](const Data::DbChangeSet&) { ++arrived; });
                const auto start = Bench::Clock::now();
                insert();
                if (!Dispatch::MainQueue::instance().runUntil([&] { return arrived > 0; }, std::chrono::minutes(2)))
                    throw std::runtime_error("the change set never arrived");
                const double seconds = Bench::secondsSince(start);
                db->removeChangeListener(handle);
                return seconds;
            });
        state.SetIterationTime(Bench::median(timing.ours));
        timing.report(state, "with_editor_ms", "insert_alone_ms");
    }
    state.counters["watched"] = static_cast<double>(editor->watchedPlaylistIds().size());
    editor.reset();
    db->close();
}
BENCHMARK(FiltersEditorInsert)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
