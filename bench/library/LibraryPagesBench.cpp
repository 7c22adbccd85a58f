// SPDX-License-Identifier: GPL-3.0-or-later
// The library's tracks and albums pages on a kept library file (CVL_BENCH_PAGE_FILE; bench/app/tracks-page.sh
// keeps its libraries with PAGE_FILES=DIR): the database thread's read of the page as its fetch
// makes it (the library's entries in the default track-list order, then the header's count and
// duration) beside the page's bare SQL, the statements that read ran (caught by a trace of the
// connection) prepared once and stepped to their last row. Beside them the earlier form's bare
// SQL: the same rows ordered through collated_string on every row's location, and the header's
// figures by a count of their own over the library; and the statement that selects the rows
// alone, in both forms. The albums page (BM_AlbumsPageSql) the
// same way: its tiles in the order, grouping and subtitles the file's preferences give, and
// its header's figures, beside its statements. Interleaved repetitions (CVL_BENCH_REPETITIONS,
// 9), medians; ratio = the read over its bare SQL.

#include "bench/library/LibraryBench.h"
#include "library/albums/LibraryAlbumList.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/predicates/FilterBrowser.h"
#include "library/tracks/TrackListEntry.h"
#include "platform/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Corvelane::Data;
using namespace Corvelane::Bench;

namespace {

// The track list's order of a library that kept the default: album, disc, track, location.
const std::vector<TrackSortDescriptor> kDefaultOrder{{2, true}, {13, true}, {12, true}, {31, true}};

struct PageRead {
    std::size_t rows = 0;
    std::pair<std::int32_t, double> figures;
};

PageRead readPage(LibraryDatabase& database, std::int64_t libraryId)
{
    return database.runSync([&] {
        Playlist fresh(&database);
        PageRead read;
        if (!fresh.reload(libraryId))
            return read;
        const auto filter = FilterBrowser::combinedCriteria(fresh.filterBrowser);
        std::vector<TrackListEntry> entries;
        fresh.trackEntries(true, filter, kDefaultOrder, entries);
        read.figures = fresh.entriesCountAndDuration(true, filter, entries);
        read.rows = entries.size();
        return read;
    });
}

std::vector<std::string> tracedStatements(LibraryDatabase& database, const std::function<void()>& work)
{
    std::vector<std::string> caught;
    const auto onStatement = [](unsigned, void* context, void* statement, void*) -> int {
        if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(sql);
            sqlite3_free(sql);
        }
        return 0;
    };
    database.runSync([&] { sqlite3_trace_v2(database.connection().handle(), SQLITE_TRACE_STMT, onStatement, &caught); });
    work();
    database.runSync([&] { sqlite3_trace_v2(database.connection().handle(), 0, nullptr, nullptr); });
    return caught;
}

// Each statement prepared once, then stepped to its last row in every call.
class BareStatements {
public:
    BareStatements(LibraryDatabase& database, const std::vector<std::string>& texts) : m_database(database)
    {
        m_database.runSync([&] {
            for (const std::string& text : texts) {
                sqlite3_stmt* statement = nullptr;
                if (sqlite3_prepare_v2(m_database.connection().handle(), text.c_str(), -1, &statement, nullptr)
                        == SQLITE_OK
                    && statement)
                    m_statements.push_back(statement);
            }
        });
    }
    ~BareStatements()
    {
        m_database.runSync([&] {
            for (sqlite3_stmt* statement : m_statements)
                sqlite3_finalize(statement);
        });
    }
    std::size_t rows()
    {
        return m_database.runSync([&] {
            std::size_t rows = 0;
            for (sqlite3_stmt* statement : m_statements) {
                while (sqlite3_step(statement) == SQLITE_ROW)
                    ++rows;
                sqlite3_reset(statement);
            }
            return rows;
        });
    }

private:
    LibraryDatabase& m_database;
    std::vector<sqlite3_stmt*> m_statements;
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The library file the benchmark reads, opened as the program opens it; null (the benchmark
// skipped) when none is named or it is not a library of this version.
std::unique_ptr<LibraryDatabase> openPageFile(benchmark::State& state)
{
    const char* file = std::getenv("CVL_BENCH_PAGE_FILE");
    if (!file) {
        state.SkipWithError("CVL_BENCH_PAGE_FILE names no library file");
        return nullptr;
    }
    auto database = std::make_unique<LibraryDatabase>(file);
    if (database->checkSchemaVersion() != 0) {
        state.SkipWithError("not a library file of this version");
        return nullptr;
    }
    database->ensureSqlFunctions();
    return database;
}

int repetitions()
{
    const char* given = std::getenv("CVL_BENCH_REPETITIONS");
    return given ? std::atoi(given) : 9;
}

void BM_TracksPageSql(benchmark::State& state)
{
    auto database = openPageFile(state);
    if (!database)
        return;
    const std::int64_t libraryId = Playlist::localLibrary(*database, 1).playlistId.value_or(0);
    PageRead first;
    const std::vector<std::string> traced = tracedStatements(*database, [&] { first = readPage(*database, libraryId); });
    // The reads of the page's rows and figures; the playlist's own record and the folder probe
    // are a few rows each.
    std::vector<std::string> rowsSql;
    for (const std::string& text : traced)
        if (text.find("FROM tracks") != std::string::npos)
            rowsSql.push_back(text);
    std::vector<std::string> earlierSql;
    for (const std::string& text : rowsSql)
        earlierSql.push_back(replaced(text, "coalesce(tracks.sort_binary_location, collated_string(tracks.location_rel_path))",
                                      "collated_string(tracks.location_rel_path)"));
    earlierSql.push_back("SELECT count(tracks.track_id), sum(tracks.total_time_seconds) FROM tracks WHERE tracks.source = 0 "
                         "AND (1)");
    // The statement that selects the rows alone (the one with the page's order), now and in
    // the earlier form, beside the read too.
    std::vector<std::string> mainSql, earlierMainSql;
    for (std::size_t i = 0; i < rowsSql.size(); ++i)
        if (rowsSql[i].find(" ORDER BY ") != std::string::npos) {
            mainSql.push_back(rowsSql[i]);
            earlierMainSql.push_back(earlierSql[i]);
        }
    auto bareStatements = std::make_unique<BareStatements>(*database, rowsSql);
    auto earlierStatements = std::make_unique<BareStatements>(*database, earlierSql);
    auto mainStatement = std::make_unique<BareStatements>(*database, mainSql);
    auto earlierMainStatement = std::make_unique<BareStatements>(*database, earlierMainSql);
    BareStatements& bare = *bareStatements;
    BareStatements& earlier = *earlierStatements;

    for (auto _ : state) {
        Interleaved page, previous;
        page.run(
            repetitions(),
            [&] {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(readPage(*database, libraryId));
                return secondsSince(start);
            },
            [&] {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(bare.rows());
                return secondsSince(start);
            });
        previous.run(
            repetitions(), [] { return 0.0; },
            [&] {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(earlier.rows());
                return secondsSince(start);
            });
        Interleaved alone;
        alone.run(
            repetitions(),
            [&] {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(mainStatement->rows());
                return secondsSince(start);
            },
            [&] {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(earlierMainStatement->rows());
                return secondsSince(start);
            });
        page.report(state, "read_ms", "bare_ms", "ratio");
        state.counters["earlier_bare_ms"] = median(previous.raw) * 1000;
        state.counters["rows_statement_ms"] = median(alone.ours) * 1000;
        state.counters["earlier_rows_statement_ms"] = median(alone.raw) * 1000;
    }
    state.counters["rows"] = static_cast<double>(first.rows);
    state.counters["statements"] = static_cast<double>(traced.size());
    for (const std::string& text : rowsSql)
        std::printf("page statement: %s\n", text.c_str());
    bareStatements.reset();
    earlierStatements.reset();
    mainStatement.reset();
    earlierMainStatement.reset();
    database->close();
}

// The albums page's read as its fetch makes it: the tiles, then the header's figures.
std::size_t readAlbumsPage(LibraryDatabase& database, std::int64_t libraryId, const LibraryPreferences& preferences)
{
    Playlist fresh(&database);
    if (!fresh.reload(libraryId))
        return 0;
    const auto filter = FilterBrowser::combinedCriteria(fresh.filterBrowser);
    const auto sort = preferences.getLibraryAlbumCollectionSortDescriptors();
    const int first = sort.empty() ? -1 : sort.front().key;
    const bool grouped = preferences.getLibraryAlbumCollectionIsGrouping()
        && (first == 3 || first == 4 || first == 5 || first == 7 || first == 8 || first == 9 || first == 16 || first == 17);
    std::vector<Corvelane::Controller::VignetteItem> items;
    queryLibraryItems(fresh, filter, sort, grouped, preferences.getLibraryAlbumCollectionSubtitleType(), database, {},
                      {}, items);
    benchmark::DoNotOptimize(libraryTracksCountAndDuration(fresh, filter, database));
    return items.size();
}

void BM_AlbumsPageSql(benchmark::State& state)
{
    auto database = openPageFile(state);
    if (!database)
        return;
    const LibraryPreferences preferences(*database);
    const std::int64_t libraryId = Playlist::localLibrary(*database, 2).playlistId.value_or(0);
    std::size_t tiles = 0;
    const std::vector<std::string> traced =
        tracedStatements(*database, [&] { tiles = readAlbumsPage(*database, libraryId, preferences); });
    std::vector<std::string> pageSql;
    for (const std::string& text : traced)
        // The tiles read from the albums table, their artists' names in one read of their own.
        if (text.find("FROM tracks") != std::string::npos || text.find("JOIN tracks") != std::string::npos
            || text.find("FROM albums") != std::string::npos)
            pageSql.push_back(text);
    auto bare = std::make_unique<BareStatements>(*database, pageSql);
    for (auto _ : state) {
        Interleaved page;
        page.run(
            repetitions(),
            [&] {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(readAlbumsPage(*database, libraryId, preferences));
                return secondsSince(start);
            },
            [&] {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(bare->rows());
                return secondsSince(start);
            });
        page.report(state, "read_ms", "bare_ms", "ratio");
    }
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["statements"] = static_cast<double>(traced.size());
    for (const std::string& text : pageSql)
        std::printf("albums page statement: %s\n", text.c_str());
    bare.reset();
    database->close();
}

}  // namespace

BENCHMARK(BM_TracksPageSql)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlbumsPageSql)->Iterations(1)->Unit(benchmark::kMillisecond);
