// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences store has no cache: every read is a round trip to the database thread.
// These measure that round trip, alone and behind background work, and the in-memory
// favourites index's search at the size of a large collection of favourites.

#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesIndex.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Corvelane::Data;

namespace {

// Each call of a benchmark function makes its own library in a new folder, before the timed loop,
// so no run finds rows that an earlier one wrote.
struct ScratchLibrary {
    ScratchLibrary()
    {
        // mkdtemp puts the final name over the six X's in place, so the pattern must be a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "cvl-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        database = std::make_unique<LibraryDatabase>(folder + "/library.sqlite");
        database->createSchema();
        preferences = std::make_unique<LibraryPreferences>(*database);
    }
    ~ScratchLibrary()
    {
        // Members are destroyed only after this body ends, so without the two resets remove_all
        // would run while the database was still open. The preferences go first because they were
        // built on the database.
        preferences.reset();
        database.reset();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    std::unique_ptr<LibraryDatabase> database;
    std::unique_ptr<LibraryPreferences> preferences;
};

void readStoredValue(benchmark::State& state)
{
    ScratchLibrary library;
    // Written once before the loop, so the timed reads are of a key that has a value.
    library.preferences->setValue("LibraryUuid", "0f3c");
    for (auto _ : state) benchmark::DoNotOptimize(library.preferences->getValue("LibraryUuid"));
}
BENCHMARK(readStoredValue);

void readDefaultValue(benchmark::State& state)
{
    ScratchLibrary library;
    for (auto _ : state) benchmark::DoNotOptimize(library.preferences->getStreamingQuality(Corvelane::Streaming::Service::Qobuz));
}
BENCHMARK(readDefaultValue);

void writeValue(benchmark::State& state)
{
    ScratchLibrary library;
    std::uint64_t position = 1;
    // The position grows by one each time (1, 2, 3), so no write repeats the value already stored.
    for (auto _ : state) library.preferences->setSavedPlayingPosition(position++);
}
BENCHMARK(writeValue);

void searchFavorites(benchmark::State& state)
{
    FavoritesIndex index;
    const auto rows = state.range(0);
    index.withConnection([&](Corvelane::Platform::SqliteConnection& connection) {
        // One transaction for the whole fill instead of a commit for every row.
        connection.exec("BEGIN");
        // Only the question marks are numbered: the third one fills the fourth column, after the
        // empty text.
        Corvelane::Platform::SqliteStatement insert(
            connection, "INSERT INTO albums_fts VALUES (?, ?, '', ?, '', 0, 0, 0)");
        for (std::int64_t i = 0; i < rows; ++i) {
            // With 20,000 rows, i = 0, 97, 194 and so on up to 19,982 get "blue": 207 albums for
            // the search to find.
            insert.bindText(1, "Album " + std::to_string(i) + (i % 97 == 0 ? " blue" : " red"));
            insert.bindText(2, "Artist " + std::to_string(i % 1500));
            insert.bindText(3, std::to_string(i));
            insert.run();
            insert.reset();
        }
        connection.exec("COMMIT");
    });
    for (auto _ : state) {
        const auto hits = index.withConnection([](Corvelane::Platform::SqliteConnection& connection) {
            Corvelane::Platform::SqliteStatement search(connection,
                                                        "SELECT streamingId FROM albums_fts WHERE albums_fts MATCH ?");
            // The quotes make the word a literal string and the star after them makes it a prefix,
            // so "blues" would match too.
            search.bindText(1, "\"blue\"*");
            int count = 0;
            while (search.step()) ++count;
            return count;
        });
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(searchFavorites)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
