// SPDX-License-Identifier: GPL-3.0-or-later
// The interface's toolkit-free helpers under load.
//
// BM_Suggestions: the metadata editor's completions per field kind on a generated library
// of 100,000 tracks, 20,000 artists and 10,000 albums, one typed prefix per keystroke; p50
// and p95 per keystroke beside the same statement prepared once and stepped by hand (target
// 1.3). Each kind's query plan and the bytes kind 10 returns are printed.
// BM_Truncation: 10,000 titles shortened with a fixed-advance measurer: measurements per
// title beside log2(length) + 3 (target at most 1).
// BM_DurationText: 1,000,000 durations formatted beside std::to_chars of the same numbers
// (target 3).

#include <benchmark/benchmark.h>

#include "bench/library/LibraryBench.h"
#include "foundation/strings/TextBridge.h"
#include "library/tracks/TrackSql.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/format/DisplayFormatters.h"
#include "presenters/metadata/MetadataSuggestions.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Corvelane;

namespace {

// Times three helpers of the interface, each beside a plain reference: metadata completions beside
// hand-stepped SQL, title shortening beside a logarithmic budget of measurements, and duration
// text beside std::to_chars. The completions run on a generated library file that is built on
// first use, shared by the eleven kinds and deleted when the program ends. For each keystroke the
// presenter and the reference statement run one after the other on the same database, and
// percentiles of both lists go into the counters. The other two benchmarks need no database and
// check counts or total times.
struct SuggestionLibrary {
    // The process id keeps two runs at the same time from sharing a file. The path must be
    // declared before db, because members are initialised in that order and db is opened from it.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("cvl-suggestions-bench-" + std::to_string(::getpid()) + ".sqlite"))
                           .string();
    std::unique_ptr<Data::LibraryDatabase> db = Bench::newBenchLibrary(path);

    SuggestionLibrary()
    {
        db->runSync([&] {
            auto& c = db->connection();
            c.exec("BEGIN");
            // The recursive query counts i from 0 to 99,999 inside SQLite. The remainders set how
            // often a value repeats: i % 400 gives 400 genres with 250 tracks each.
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                   "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, length_frames, "
                   "total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, "
                   "location_rel_path, parent_folder, source, file_type, genre, grouping, instrument, style, period) "
                   "SELECT 'Track ' || i, 't', 'Track ' || i, collated_string('Track ' || i), 1, 1, 100, 0, 1411, "
                   "44100, 16, 'dev', 'Music/' || i || '.flac', 'Music', 0, 'flac', 'Genre ' || (i % 400), "
                   "'Grouping ' || (i % 3000), 'Instrument ' || (i % 200), 'Style ' || (i % 500), "
                   "'Period ' || (i % 50) FROM n");
            // The remainder by 3 gives each artist exactly one role: artist 0 is a performer, 1 a
            // composer, 2 an ensemble, 3 a performer again.
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
                   "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source, is_performer, "
                   "is_composer, is_ensemble) SELECT 'Artist ' || i, 'a', 'Artist ' || i, collated_string('Artist ' || "
                   "i), 0, i % 3 = 0, i % 3 = 1, i % 3 = 2 FROM n");
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                   "INSERT INTO albums (title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid, "
                   "parent_folder, sample_rate, bitdepth, source) SELECT 'Album ' || i, 'a', 'Album ' || i, "
                   "collated_string('Album ' || i), 'dev', 'Music', 44100, 16, 0 FROM n");
            // The album's id serves as the artist's id too, so each album has one artist and half
            // of the 20,000 artists have no album.
            c.exec("INSERT INTO albums_artists (album_id, artist_id) SELECT album_id, album_id FROM albums");
            c.exec("COMMIT");
            // Gathers table statistics once the rows are in, so that SQLite plans the queries by
            // the real distribution of values and not by its default estimates.
            c.exec("ANALYZE");
        });
    }
    ~SuggestionLibrary()
    {
        // The database is released before its file is removed.
        db.reset();
        std::filesystem::remove(path);
    }
};

// The statement one kind runs, written out, for the reference and its plan.
std::string referenceSql(std::uint32_t kind)
{
    // The order is the kind number: kinds 0 to 4 index this array. The names are fixed here, so
    // they can be spliced into the SQL, and the LIKE pattern is the one bound value.
    static const char* const columns[] = {"grouping", "genre", "instrument", "style", "period"};
    if (kind < 5) {
        const std::string c = columns[kind];
        // Grouping without regard to case folds spellings such as "Rock" and "rock" into one
        // suggestion.
        return "SELECT " + c + " FROM tracks WHERE source = 0 AND " + c + " <> '' AND " + c +
               " LIKE ? ESCAPE '\\' GROUP BY " + c + " COLLATE NOCASE ORDER BY " + c + " COLLATE NOCASE LIMIT 50";
    }
    if (kind < 10) {
        // Kinds 6, 7 and 8 share the performer flag. The flag just sorts its artists to the front;
        // artists without it still appear if the limit of 50 leaves room.
        const char* role = kind == 5 ? "is_composer" : kind == 9 ? "is_ensemble" : "is_performer";
        return std::string("SELECT artist_id, name, sort_name FROM artists WHERE source = 0 AND name LIKE ? ESCAPE "
                           "'\\' ORDER BY ") + role + " DESC, sort_binary_name LIMIT 50";
    }
    // The left join keeps albums that have no front cover, with null image data.
    return "SELECT a.album_id, a.title, ifnull(get_album_artists(a.album_id), ''), i.data FROM albums a "
           "LEFT JOIN images i ON i.image_id = a.frontcover_image_id WHERE a.source = 0 AND a.title LIKE ? "
           "ESCAPE '\\' ORDER BY a.sort_binary_title, a.sort_binary_album_artists LIMIT 50";
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Takes the sorted value at the rank rounded down, without interpolation: for 20 values and a
    // share of 0.95 the rank is 0.95 * 19 = 18.05, so index 18. The share must lie between 0 and
    // 1. The vector is a copy, so the caller's order is untouched.
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

void BM_Suggestions(benchmark::State& state)
{
    const auto kind = static_cast<std::uint32_t>(state.range(0));
    // Being static, the library is filled once, before any timing, and serves the later kinds as
    // well.
    static SuggestionLibrary library;
    Controller::Editor::MetadataEditorPresenter presenter(*library.db);
    const std::string word = kind < 5 ? "Genre 12" : kind < 10 ? "Artist 123" : "Album 123";
    std::vector<double> ours, reference;
    std::size_t bytes = 0;
    // Prepared once and reused, so the reference times leave out the cost of parsing and planning
    // the SQL.
    auto statement = library.db->runSync([&] {
        return std::make_unique<Platform::SqliteStatement>(library.db->connection(), referenceSql(kind));
    });
    for (auto _ : state) {
        // Each prefix of the word is one keystroke: "Album 123" has 9 of them, so 20 rounds give
        // 180 samples for each side.
        for (int round = 0; round < 20; ++round)
            for (std::size_t typed = 1; typed <= word.size(); ++typed) {
                const std::string prefix = word.substr(0, typed);
                std::vector<Controller::Editor::SuggestionItem> items;
                auto start = Bench::Clock::now();
                presenter.suggestionsFor(kind, prefix, items);
                ours.push_back(Bench::secondsSince(start));
                if (kind == 10) {
                    // Starts again at each keystroke, so the counter ends up with the size of the
                    // answer to the whole word.
                    bytes = 0;
                    for (const auto& item : items) bytes += item.name.size() + item.string2.size() + item.imageData.size();
                }
                start = Bench::Clock::now();
                library.db->runSync([&] {
                    // Values can be bound to a stepped statement only after a reset. The prefix is
                    // escaped so that a % or _ in it is matched literally, and the added % makes
                    // it a prefix search: "Album 1" becomes "Album 1%".
                    statement->reset();
                    statement->bindText(1, Data::TrackSql::escapeLike(prefix) + "%");
                    std::size_t rows = 0;
                    while (statement->step()) ++rows;
                    benchmark::DoNotOptimize(rows);
                });
                reference.push_back(Bench::secondsSince(start));
            }
    }
    // The statement is finalised inside runSync, as it was prepared and stepped, while the
    // connection is still open.
    library.db->runSync([&] { statement.reset(); });
    state.counters["p50_ms"] = percentile(ours, 0.5) * 1000;
    state.counters["p95_ms"] = percentile(ours, 0.95) * 1000;
    state.counters["ref_p50_ms"] = percentile(reference, 0.5) * 1000;
    state.counters["ref_p95_ms"] = percentile(reference, 0.95) * 1000;
    // The lower bound of a nanosecond keeps the division defined if the reference measures as
    // zero.
    state.counters["ratio_p50"] = percentile(ours, 0.5) / std::max(percentile(reference, 0.5), 1e-9);
    state.counters["ratio_p95"] = percentile(ours, 0.95) / std::max(percentile(reference, 0.95), 1e-9);
    if (kind == 10) state.counters["kind10_bytes"] = static_cast<double>(bytes);
    std::string plan;
    library.db->runSync([&] {
        Platform::SqliteStatement explain(library.db->connection(), "EXPLAIN QUERY PLAN " + referenceSql(kind));
        // The plan is read for a sample prefix. Column 3, counted from 0, holds the readable
        // detail of each plan step.
        explain.bindText(1, "A%");
        while (explain.step()) plan += explain.columnText(3) + "; ";
    });
    std::fprintf(stderr, "kind %u plan: %s\n", kind, plan.c_str());
}
BENCHMARK(BM_Suggestions)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->Iterations(1);

// Gives each UTF-16 unit a width of 1, so a title's width is its length and the limit of 60 below
// means 60 units.
class FixedAdvance : public Util::TextMeasurer {
public:
    double width(std::u16string_view text) const override
    {
        ++calls;
        return static_cast<double>(text.size());
    }
    // Mutable because width() is const and still has to count its calls.
    mutable std::size_t calls = 0;
};

void BM_Truncation(benchmark::State& state)
{
    std::vector<std::u16string> titles;
    // Lengths run from 20 to 419. As 37 and 400 share no factor, each length occurs 25 times, and
    // some titles already fit into 60.
    for (int i = 0; i < 10000; ++i) titles.emplace_back(static_cast<std::size_t>(20 + (i * 37) % 400), u'x');
    double budget = 0;
    // A title of 256 units adds log2(256) + 3 = 11 measurements, about what a binary search over
    // its length needs.
    for (const auto& title : titles) budget += std::log2(static_cast<double>(title.size())) + 3;
    FixedAdvance measurer;
    for (auto _ : state)
        for (const auto& title : titles) benchmark::DoNotOptimize(Util::truncatedToWidth(title, 60, measurer));
    state.counters["measurements_per_title"] = static_cast<double>(measurer.calls) / static_cast<double>(titles.size());
    state.counters["ratio"] = static_cast<double>(measurer.calls) / budget;
}
// The measurer's count adds up over iterations while the budget covers one pass over the titles,
// so the ratio holds just for a single iteration.
BENCHMARK(BM_Truncation)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DurationText(benchmark::State& state)
{
    constexpr int kCount = 1000000;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto start = Bench::Clock::now();
        std::size_t length = 0;
        // The lengths are summed and handed to DoNotOptimize so that the compiler cannot drop the
        // formatting. The reference loop does the same.
        for (int i = 0; i < kCount; ++i) length += Format::durationText(i % 100000).size();
        ours = Bench::secondsSince(start);
        benchmark::DoNotOptimize(length);
        start = Bench::Clock::now();
        char buffer[32];
        length = 0;
        for (int i = 0; i < kCount; ++i) {
            // The largest number is 99,999, five digits, so the buffer cannot run out.
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, i % 100000);
            length += static_cast<std::size_t>(r.ptr - buffer);
        }
        reference = Bench::secondsSince(start);
        benchmark::DoNotOptimize(length);
    }
    state.counters["ours_ms"] = ours * 1000;
    state.counters["to_chars_ms"] = reference * 1000;
    state.counters["ratio"] = ours / std::max(reference, 1e-9);
}
BENCHMARK(BM_DurationText)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
