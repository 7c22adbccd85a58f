// SPDX-License-Identifier: GPL-3.0-or-later
// A first import whose batch throws while the database thread writes it: the pass fails, and
// the library is left as it was made (its indexes, its journal, its page cache) for the next
// pass, which stores every file.

#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>

namespace Corvelane::Testing {
namespace TestFile_library_sync_FailedImportBatchTest {
namespace {

namespace fs = std::filesystem;

// With the folder's own entry, the second batch is handed over with the last file: the scan
// ends while that batch is still being written.
constexpr int files = 998;
// Each new track's save looks its location up first; this one is in the second batch (the
// first holds 248 tracks).
constexpr int refusedLookup = 300;

// Interrupts the chosen execution of the save's lookup, which then throws out of the batch.
// Database thread only.
struct Interrupter {
    int lookups = 0;
    bool armed = false;
    int interrupted = 0;

    static int traced(unsigned, void* context, void*, void* text)
    {
        auto* self = static_cast<Interrupter*>(context);
        if (std::strncmp(static_cast<const char*>(text), "SELECT track_id FROM tracks WHERE service_id IS ?", 48) == 0
            && ++self->lookups == refusedLookup)
            self->armed = true;
        return 0;
    }
    static int progress(void* context)
    {
        auto* self = static_cast<Interrupter*>(context);
        if (!self->armed)
            return 0;
        self->armed = false;
        ++self->interrupted;
        return 1;
    }
};

const char* const indexesSql = "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
                               "ORDER BY name)";

TEST(FailedImportBatch, AFirstImportWhoseBatchThrowsLeavesTheLibraryAsMadeAndTheNextPassStoresEveryFile)
{
    SyncFixture f;
    const std::string seed = f.dir.file("seed.flac");
    ASSERT_TRUE(makeSoxTone(seed, 8000, 1, 0.02, "-b 16"));
    ASSERT_EQ(runCommand("metaflac --set-tag=ARTIST=Bulk --set-tag=ALBUM=Bulk --set-tag=TITLE=Copy " + shellQuote(seed)),
              0);
    for (int i = 0; i < files; ++i)
        fs::copy_file(seed, fs::path(f.root) / (std::to_string(1000 + i) + ".flac"));
    const std::string indexes = f.text(indexesSql);
    const std::string journal = f.text("PRAGMA journal_mode");
    const std::string cache = f.text("PRAGMA cache_size");

    Interrupter interrupter;
    f.database->runSync([&] {
        sqlite3* handle = f.database->connection().handle();
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &Interrupter::traced, &interrupter);
        sqlite3_progress_handler(handle, 1, &Interrupter::progress, &interrupter);
    });
    f.sync(f.root);
    f.database->runSync([&] {
        sqlite3* handle = f.database->connection().handle();
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    });
    ASSERT_EQ(interrupter.interrupted, 1);

    // The failed batch went whole; the one before it stays.
    const std::int64_t stored = f.count("SELECT count(*) FROM tracks");
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, files);
    EXPECT_EQ(f.text(indexesSql), indexes);
    EXPECT_EQ(f.text("PRAGMA journal_mode"), journal);
    EXPECT_EQ(f.text("PRAGMA cache_size"), cache);
    EXPECT_EQ(f.text("PRAGMA integrity_check"), "ok");

    f.sync(f.root);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks"), files);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts"), files);
    EXPECT_EQ(f.text(indexesSql), indexes);
}

}  // namespace
}  // namespace TestFile_library_sync_FailedImportBatchTest
}  // namespace Corvelane::Testing
