// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers of the library benchmarks: new library files, and timing where both sides of a comparison run in interleaved
// repetitions (the side that goes first alternates) and report their medians and ratio.

#include "library/db/LibraryDatabase.h"
#include "library/predicates/Predicate.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `ours` and `raw` `repetitions` times each, alternating which goes first.
struct Interleaved {
    std::vector<double> ours, raw;

    void run(int repetitions, const std::function<double()>& oursSide, const std::function<double()>& rawSide)
    {
        for (int r = 0; r < repetitions; ++r) {
            if (r % 2 == 0) {
                ours.push_back(oursSide());
                raw.push_back(rawSide());
            } else {
                raw.push_back(rawSide());
                ours.push_back(oursSide());
            }
        }
    }
    void report(benchmark::State& state, const char* oursName = "ours_ms", const char* rawName = "raw_ms",
                const char* ratioName = "ratio") const
    {
        const double o = median(ours), w = median(raw);
        state.counters[oursName] = o * 1000;
        state.counters[rawName] = w * 1000;
        state.counters[ratioName] = w > 0 ? o / w : 0;
    }
};

// A new library file at `path` (any old one removed) with the schema, functions, full-text
// and sort-key triggers of a new library.
inline std::unique_ptr<Data::LibraryDatabase> newBenchLibrary(const std::string& path)
{
    std::filesystem::remove(path);
    auto db = std::make_unique<Data::LibraryDatabase>(path);
    db->createSchema();
    db->registerSqlFunctions();
    db->createTracksFtsTriggers();
    db->ensureSqlFunctions();
    db->createSortKeyTriggers(false);
    // As the start-up does: a new library's keys are current, which its row readers use.
    Data::LibraryDatabase::recomputeSortKeys(*db, true, [](bool, std::int64_t, std::int64_t) {});
    return db;
}

// `sql` prepared once on the database thread, for the plain side of a comparison. It must be
// let go on that thread too (db.runSync([&] { statement.reset(); })) before the file closes.
inline std::unique_ptr<Platform::SqliteStatement> preparedOnce(Data::LibraryDatabase& db, std::string_view sql)
{
    return db.runSync([&] {
        return std::make_unique<Platform::SqliteStatement>(db.connection(), sql,
                                                           Platform::SqliteStatement::Lifetime::Persistent);
    });
}

// A new library file at `path` holding what the statements of `generate` insert (in one
// transaction, then analysed), with change tracking stopped and the main queue bound to the
// calling thread: the generated library the presenter benchmarks read.
template <std::size_t N>
std::shared_ptr<Data::LibraryDatabase> generatedBenchLibrary(const std::string& path, const char* const (&generate)[N])
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    std::shared_ptr<Data::LibraryDatabase> db = newBenchLibrary(path);
    db->runSync([&] {
        auto& c = db->connection();
        c.exec("BEGIN");
        for (const char* sql : generate) c.exec(sql);
        c.exec("COMMIT");
        c.exec("ANALYZE");
    });
    db->stopChangeTracking();
    return db;
}

// A new library file in an emptied folder `name` of the temporary directory; the folder's
// path in `folder`. The main queue is bound to the calling thread, as the benchmarks drive it.
inline std::shared_ptr<Data::LibraryDatabase> newBenchLibraryInFolder(const std::string& name,
                                                                      std::filesystem::path& folder)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return newBenchLibrary((folder / "library.sqlite").string());
}

// The smart-playlist rules the library benchmarks run: 0 artist contains "12", 1 added in the
// last 30 days, 2 hi-res (sample rate above 48 kHz or depth above 16 bits).
inline Data::Predicate benchRule(int which)
{
    using namespace Data;
    using E = PredicateExpression;
    switch (which) {
    case 0:
        return Predicate(E::forKey(PredicateKey::artistsNames), E(std::string("12")), ComparisonType::contains, 1);
    case 1:
        return Predicate(E::forKey(PredicateKey::addedDate),
                         E::forFunction(PredicateFunction::subtract,
                                        {E::forFunction(PredicateFunction::now, {}), E(std::int64_t{30})}),
                         ComparisonType::greaterThan);
    default:
        return Predicate(CompoundType::orPredicate,
                         {Predicate(E::forKey(PredicateKey::sampleRate), E(std::int64_t{48000}), ComparisonType::greaterThan),
                          Predicate(E::forKey(PredicateKey::bitdepth), E(std::int64_t{16}), ComparisonType::greaterThan)});
    }
}

}  // namespace Corvelane::Bench
