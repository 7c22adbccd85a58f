// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "library/db/WriteScope.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "tests/library/db/HeldDatabaseThread.h"
#include "tests/library/db/HeldStartCheck.h"
#include "tests/library/preferences/PreferencesTestFixture.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace TestFile_library_preferences_LibraryPreferencesTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;
using Corvelane::Streaming::Service;

namespace {

class LibraryPreferencesTest : public PreferencesTestFixture {
protected:
    // The library file's bytes as they are on disk (the store holds the file's lock, and
    // writes its pages there at each commit).
    std::string fileBytes() { return readFile(m_dir.file("library.sqlite")); }
};

}  // namespace

TEST_F(LibraryPreferencesTest, StoresOnlyValuesThatDifferFromTheirDefault)
{
    struct Case {
        const char* name;
        const char* written;
        std::optional<std::string> row;  // what the table holds afterwards
        const char* read;
    };
    const std::vector<Case> cases = {
        {"DarkMode", "1", std::nullopt, "1"},          // the exact default: no row
        {"DarkMode", "1.0", "1.0", "1.0"},             // same meaning, other text: stored
        {"DarkMode", "", std::nullopt, "1"},           // empty: back to the default
        {"LibraryUuid", "abc", "abc", "abc"},          // no default: always stored
        {"LibraryUuid", "", std::nullopt, ""},         // and removed by the empty text
        {"SourceListStartupView", "localTracks", "localTracks", "localTracks"},
        {"SourceListStartupView", "myMusicAlbums", std::nullopt, "myMusicAlbums"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " <- '" + c.written + "'");
        m_preferences->setValue(c.name, c.written);
        EXPECT_EQ(row(c.name), c.row);
        EXPECT_EQ(m_preferences->getValue(c.name), c.read);
    }
    // Never written: the default, or nothing.
    EXPECT_EQ(m_preferences->getValue("StreamingQualityqobuz"), "27");
    EXPECT_EQ(m_preferences->getValue("StreamingQualityhrastreaming"), "");
    // A second store over the same database sees the same values, whatever the first keeps.
    m_preferences->setValue("LibraryUuid", "xyz");
    EXPECT_EQ(LibraryPreferences(*m_database).getValue("LibraryUuid"), "xyz");
}

// A start and a quit store many values that have not changed since the last run: each such
// commit would wait for the disk to confirm a write of the same bytes.
TEST_F(LibraryPreferencesTest, StoringWhatIsStoredAlreadyWritesNothingToTheFile)
{
    m_preferences->setValue("LibraryUuid", "1234");
    ASSERT_EQ(m_preferences->storeValues({{"LibraryUuid", "1234"}, {"SavedPlayQueue", "[1]"}}), "");
    struct Case {
        const char* what;
        std::function<void()> write;
        bool written;
    };
    const std::vector<Case> cases = {
        {"the same text again", [&] { m_preferences->setValue("LibraryUuid", "1234"); }, false},
        {"the same texts again, together",
         [&] { EXPECT_EQ(m_preferences->storeValues({{"LibraryUuid", "1234"}, {"SavedPlayQueue", "[1]"}}), ""); }, false},
        {"the default of a key without a row", [&] { m_preferences->setValue("DarkMode", "1"); }, false},
        {"another text", [&] { m_preferences->setValue("LibraryUuid", "5678"); }, true},
        {"one of the texts changed",
         [&] { EXPECT_EQ(m_preferences->storeValues({{"LibraryUuid", "5678"}, {"SavedPlayQueue", "[2]"}}), ""); }, true},
    };
    for (const auto& c : cases) {
        const std::string before = fileBytes();
        ASSERT_FALSE(before.empty());
        c.write();
        // Behind whatever write the store queued.
        m_database->runSync([] {});
        EXPECT_EQ(fileBytes() != before, c.written) << c.what;
    }
    EXPECT_EQ(row("LibraryUuid"), "5678");
    EXPECT_EQ(row("SavedPlayQueue"), "[2]");
}

TEST_F(LibraryPreferencesTest, AFreshLibraryAnswersEveryDefault)
{
    const LibraryPreferences& p = *m_preferences;
    EXPECT_EQ(p.getSourceListStartupView(), 0);
    EXPECT_EQ(p.getValue("AlbumCollectionViewCellSize"), "150.0");
    EXPECT_EQ(p.getMiniPlayerWindowFrame(), (PreferenceRect{0, 0, 830, 525}));
    EXPECT_EQ(p.getPlaylistsPanelPopupFrame(), (PreferenceRect{0, 0, 350, 0}));
    EXPECT_EQ(p.getFiltersEditorPanelPopupFrame(), PreferenceRect{});
    EXPECT_EQ(p.getStreamingQuality(Service::Qobuz), 27);
    EXPECT_EQ(p.getStreamingQuality(Service::TIDAL), 8);
    EXPECT_EQ(p.getStreamingQuality(Service::HRA), 0);
    EXPECT_TRUE(p.getLibrarySyncFoldersAtStartup());
    EXPECT_FALSE(p.getLibraryAlbumCollectionIsGrouping());
    EXPECT_FALSE(p.getLocalFavoriteAlbumsSortAscending());
    EXPECT_TRUE(p.getPlaylistsSourceExpanded());           // "…Local" has no default
    EXPECT_TRUE(p.getPlaylistsSourceExpanded(Service::HRA));
    EXPECT_EQ(p.getFavoriteRadiosSortCriteria(), 1);
    EXPECT_EQ(p.getFoldersBrowseViewType(), 1);
    EXPECT_EQ(p.getStreamingReferenceService(), Service::Qobuz);
    EXPECT_EQ(p.getLibraryLastiTunesSynchronization(), std::nullopt);
    EXPECT_EQ(p.getSavedPlayingPosition(), 0u);
    // Defaults are never stored: only the engine's own rows are in the table.
    EXPECT_EQ(m_database->runSync([&] {
        Corvelane::Platform::SqliteStatement statement(
            m_database->connection(), "SELECT COUNT(*) FROM preferences WHERE name NOT LIKE 'database%'");
        statement.step();
        return statement.columnInt64(0);
    }),
              0);
}

TEST_F(LibraryPreferencesTest, ReadsStoredTextsByEachFormsRules)
{
    using Read = std::function<std::string(const LibraryPreferences&)>;
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    struct Case {
        const char* name;
        const char* stored;
        Read read;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"LibraryAlbumCollectionIsGrouping", "01",
         [&](const auto& p) { return flag(p.getLibraryAlbumCollectionIsGrouping()); }, "false"},  // text flag
        {"MetadataIsPanelOpen", "01", [&](const auto& p) { return flag(p.getMetadataIsPanelOpen()); }, "true"},
        {"LocalArtistsSortAscending", "yes", [&](const auto& p) { return flag(p.getLocalArtistsSortAscending()); },
         "true"},  // letters: the fallback
        {"TrackListShowAlbumCovers", "yes", [&](const auto& p) { return flag(p.getTrackListShowAlbumCovers()); },
         "false"},
        {"FoldersBrowseViewType", "3abc", [](const auto& p) { return std::to_string(p.getFoldersBrowseViewType()); },
         "3"},
        {"FoldersBrowseViewType", "abc", [](const auto& p) { return std::to_string(p.getFoldersBrowseViewType()); },
         "2"},  // falls back to 2 although the default text is "1"
        {"StreamingQualitytidal", "99999999999",
         [](const auto& p) { return std::to_string(p.getStreamingQuality(Service::TIDAL)); }, "0"},
        {"SavedPlayingPosition", "-5", [](const auto& p) { return std::to_string(p.getSavedPlayingPosition()); }, "0"},
        {"LibraryLastiTunesSynchronization", "1700000000",
         [](const auto& p) { return std::to_string(p.getLibraryLastiTunesSynchronization().value_or(-1)); },
         "1700000000"},
        {"MiniPlayerWindowFrame", "1,2,3", [](const auto& p) { return std::to_string(p.getMiniPlayerWindowFrame().width); },
         "830.000000"},  // three numbers: the replacement, not a partial rectangle
        {"SourceListItemExpanded_7", "0", [&](const auto& p) { return flag(p.getSourceListItemExpanded(7)); }, "false"},
        {"SourceListStartupView", "lastView", [](const auto& p) { return std::to_string(p.getSourceListStartupView()); },
         "5"},
        {"SourceListStartupView", "Lastview", [](const auto& p) { return std::to_string(p.getSourceListStartupView()); },
         "0"},
        {"StreamingReferenceService", "tidal",
         [](const auto& p) { return std::to_string(static_cast<int>(p.getStreamingReferenceService())); }, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = '" + c.stored + "'");
        store(c.name, c.stored);
        EXPECT_EQ(c.read(*m_preferences), c.expected);
    }
}

// The panels' frames, read and written with a decimal point whatever the locale: a stored
// frame, the store's default, and a text that does not give four numbers (a frame without
// size, which opens the panel at its default place).
TEST_F(LibraryPreferencesTest, PanelFramesWhateverTheLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const LibraryPreferences& p = *m_preferences;
    struct Getter {
        const char* name;
        PreferenceRect (LibraryPreferences::*get)() const;
        PreferenceRect fresh;
        PreferenceRect unreadable;
    };
    const Getter getters[] = {
        {"PlaylistsPanelPopupFrame", &LibraryPreferences::getPlaylistsPanelPopupFrame, {0, 0, 350, 0}, {0, 0, 350, 0}},
        {"FiltersEditorPanelPopupFrame", &LibraryPreferences::getFiltersEditorPanelPopupFrame, {}, {}},
        {"SortEditorPanelPopupFrame", &LibraryPreferences::getSortEditorPanelPopupFrame, {}, {}},
        {"MetadataPopupFrame", &LibraryPreferences::getMetadataPopupFrame, {0, 0, 350, 600}, {}},
    };
    for (const auto& g : getters) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ((p.*g.get)(), g.fresh);
        m_preferences->setValue(g.name, "12.50,-3.25,400.00,300.75");
        EXPECT_EQ((p.*g.get)(), (PreferenceRect{12.5, -3.25, 400, 300.75}));
        m_preferences->setValue(g.name, "12,5;3");
        EXPECT_EQ((p.*g.get)(), g.unreadable);
    }
    p.setSortEditorPanelPopupFrame({1.5, 2, 200, 480.25});
    EXPECT_EQ(row("SortEditorPanelPopupFrame"), "1.50,2.00,200.00,480.25");
    p.setMetadataPopupFrame({-10, 20.125, 400, 640});
    EXPECT_EQ(row("MetadataPopupFrame"), "-10.00,20.12,400.00,640.00");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(LibraryPreferencesTest, SettersWriteTheirKeysAndTexts)
{
    struct Case {
        std::function<void(const LibraryPreferences&)> write;
        const char* name;
        std::optional<std::string> row;
    };
    const std::vector<Case> cases = {
        {[](const auto& p) { p.setSourcesPanelWidth(250); }, "SourcesPanelWidth", std::nullopt},  // "250.0": default
        {[](const auto& p) { p.setSourcesPanelWidth(261.26); }, "SourcesPanelWidth", "261.3"},
        {[](const auto& p) { p.setAlbumCollectionViewCellSize(150); }, "AlbumCollectionViewCellSize", "150.00"},
        {[](const auto& p) { p.setPlaylistsPanelPopupFrame({1, 2, 350.5, 400}); }, "PlaylistsPanelPopupFrame",
         "1.00,2.00,350.50,400.00"},
        {[](const auto& p) { p.setSavedPlayingPosition(18446744073709551615ULL); }, "SavedPlayingPosition",
         "18446744073709551615"},
        {[](const auto& p) { p.setStreamingQuality(Service::HRA, 3); }, "StreamingQualityhrastreaming", "3"},
        {[](const auto& p) { p.setStreamingFeaturedViewTypeFor(Service::TIDAL, 1); }, "StreamingFeaturedViewTypeFortidal0",
         "1"},
        {[](const auto& p) { p.setLocalFavoriteAlbumsSortAscending(true); }, "LocalFavoriteAlbumsSortAscendingtidal",
         "1"},
        {[](const auto& p) {
             p.setStreamingFavoritesViewType(5);
             p.setStreamingFavoritesViewTypeAlt(7);
         },
         "StreamingFavoritesViewTypeqobuz", "7"},
        {[](const auto& p) { p.setStreamingFeaturedCategoryFor("new"); }, "StreamingFeaturedCategoryForqobuz0", "new"},
        {[](const auto& p) { p.setFolderShowDeepFetchedContents(false); }, "FolderShowDeepFetchedContents", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(*m_preferences);
        EXPECT_EQ(row(c.name), c.row);
    }
}

TEST_F(LibraryPreferencesTest, WorksInLineOnTheDatabaseThread)
{
    const std::string read = m_database->runSync([&] {
        m_preferences->setValue("LibraryUuid", "inside");
        return m_preferences->getValue("LibraryUuid");
    });
    EXPECT_EQ(read, "inside");
}

TEST_F(LibraryPreferencesTest, AnswersDefaultsWithoutTableOrDatabase)
{
    m_database->runSync([&] { m_database->connection().exec("DROP TABLE preferences"); });
    m_preferences->setValue("LibraryUuid", "lost");
    // Once its write was refused, the store answers as for a missing row.
    m_database->runSync([] {});
    EXPECT_EQ(m_preferences->getValue("LibraryUuid"), "");
    EXPECT_EQ(m_preferences->getValue("DarkMode"), "1");

    m_database->close();
    m_preferences->setValue("DarkMode", "0");
    EXPECT_EQ(m_preferences->getValue("DarkMode"), "1");
    EXPECT_EQ(m_preferences->getStreamingQuality(Service::Qobuz), 27);
}

TEST_F(LibraryPreferencesTest, TheSqliteShellSeesOnlyChangedValues)
{
    m_preferences->setValue("LibraryUuid", "1234");
    m_preferences->setValue("DarkMode", "1");
    m_preferences->setAlbumCollectionViewCellSize(150);
    m_database->close();
    std::string output;
    ASSERT_EQ(runCommand("sqlite3 -batch '" + m_dir.file("library.sqlite") +
                             "' \"SELECT name || '=' || value FROM preferences WHERE name NOT LIKE 'database%' "
                             "ORDER BY name\"",
                         &output),
              0);
    EXPECT_EQ(output, "AlbumCollectionViewCellSize=150.00\nLibraryUuid=1234\n");
}

// The store answers from a copy of the table while the database thread is busy (a
// synchronisation's batch, the start's check), so the window never waits for it; whatever wrote
// the table, and however, the value read is the one the table holds: at once, with the thread
// held right after the write, while it is held afterwards, and after the library is opened
// again.
TEST_F(LibraryPreferencesTest, AValueReadWhileTheDatabaseIsBusyIsWhatTheTableHoldsWhateverWroteIt)
{
    // Kept up to date as the program's library is.
    m_database->installChangeTracking();
    const auto exec = [this](const std::string& sql) { m_database->runSync([&] { m_database->connection().exec(sql); }); };
    struct Case {
        const char* name;
        // What the table holds of "LibraryUuid" before.
        const char* before;
        std::function<void()> write;
        // What it holds after, read as the store reads it.
        const char* after;
        // The store's own write keeps the copy: the read after it never waits.
        bool readAtOnce = false;
    };
    const std::vector<Case> cases = {
        {"this store's value", "one", [this] { m_preferences->setValue("LibraryUuid", "two"); }, "two", true},
        {"this store's removal", "one", [this] { m_preferences->setValue("LibraryUuid", ""); }, "", true},
        {"this store's value to a key's default", "one", [this] { m_preferences->setValue("DarkMode", "0"); }, "one", true},
        {"the same value again", "one", [this] { m_preferences->setValue("LibraryUuid", "one"); }, "one", true},
        {"another store's value", "one", [this] { LibraryPreferences(*m_database).setValue("LibraryUuid", "two"); }, "two"},
        {"several values at once", "one",
         [this] { ASSERT_EQ(m_preferences->storeValues({{"LibraryUuid", "two"}, {"DarkMode", "0"}}), ""); }, "two"},
        {"several values, refused", "one",
         [&] {
             exec("CREATE TRIGGER refuse BEFORE INSERT ON preferences WHEN NEW.name = 'DarkMode' BEGIN SELECT RAISE(ABORT, 'no'); END");
             EXPECT_NE(m_preferences->storeValues({{"LibraryUuid", "two"}, {"DarkMode", "0"}}), "");
             exec("DROP TRIGGER refuse");
         },
         "one"},
        {"a row replaced by a statement", "one", [&] { exec("INSERT OR REPLACE INTO preferences VALUES ('LibraryUuid', 'two')"); }, "two"},
        {"a row updated by a statement", "one", [&] { exec("UPDATE preferences SET value = 'two' WHERE name = 'LibraryUuid'"); }, "two"},
        {"a row deleted by a statement", "one", [&] { exec("DELETE FROM preferences WHERE name = 'LibraryUuid'"); }, ""},
        {"a row added by a statement", "", [&] { exec("INSERT INTO preferences VALUES ('LibraryUuid', 'two')"); }, "two"},
        {"a statement's change undone", "one",
         [&] { exec("BEGIN; UPDATE preferences SET value = 'two' WHERE name = 'LibraryUuid'; ROLLBACK"); }, "one"},
        {"this store's value in a task's write undone", "one",
         [this] {
             m_database->runSync([this] {
                 WriteScope scope(*m_database, "undone");
                 m_preferences->setValue("LibraryUuid", "two");
                 EXPECT_EQ(m_preferences->getValue("LibraryUuid"), "two");
                 scope.rollback();
             });
         },
         "one"},
        {"a value read in a task's write undone", "one",
         [this] {
             m_database->runSync([this] {
                 WriteScope scope(*m_database, "undone");
                 m_database->connection().exec("UPDATE preferences SET value = 'two' WHERE name = 'LibraryUuid'");
                 EXPECT_EQ(m_preferences->getValue("LibraryUuid"), "two");
                 scope.rollback();
             });
         },
         "one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM preferences WHERE name IN ('LibraryUuid', 'DarkMode')");
        if (*c.before) store("LibraryUuid", c.before);
        // Read once: the store's copy is the table now.
        ASSERT_EQ(m_preferences->getValue("LibraryUuid"), c.before);
        c.write();
        // The first read after any write, with the thread busy at once (the start's next
        // step), answers without waiting for it.
        {
            HeldDatabaseThread held(*m_database, std::chrono::seconds(3));
            EXPECT_EQ(m_preferences->getValue("LibraryUuid"), c.after);
            EXPECT_TRUE(held.holds()) << (c.readAtOnce ? "the read after the store's own write waited for the database"
                                                       : "the read after a write behind the store's back waited for the database");
        }
        const std::string darkMode = row("DarkMode").value_or("1");
        {
            HeldDatabaseThread held(*m_database, std::chrono::seconds(3));
            EXPECT_EQ(m_preferences->getValue("LibraryUuid"), c.after);
            EXPECT_EQ(m_preferences->getValue("DarkMode"), darkMode);
            EXPECT_TRUE(held.holds()) << "a read of the copy waited for the database";
        }
        EXPECT_EQ(row("LibraryUuid").value_or(""), c.after);
    }
    // The last value is the file's after a restart.
    m_preferences->setValue("LibraryUuid", "kept");
    m_preferences.reset();
    m_database->close();
    m_database = std::make_unique<LibraryDatabase>(m_dir.file("library.sqlite"));
    EXPECT_EQ(LibraryPreferences(*m_database).getValue("LibraryUuid"), "kept");
}

// What the window stores (a toggle, a sort order chosen, a width dragged, a value put back to
// its default, the play queue with its playing track) while the database thread is busy: the
// window does not wait for it; this store answers the new value at once, as typed; another
// store, and a task the window queues next, read it behind its write; and a library closed
// while the write still waited writes it before it lets go, so that the file holds it after
// the quit.
TEST_F(LibraryPreferencesTest, WhatTheWindowStoresWhileTheDatabaseIsBusyIsReadAtOnceAndOnDiskAfterTheQuit)
{
    m_database->installChangeTracking();
    const std::vector<TrackSortDescriptor> byYear = {{8, false}, {2, true}};
    struct Case {
        const char* name;
        // Stored by the window.
        std::function<void(const LibraryPreferences&)> set;
        // The key and what its row holds after (nullptr: no row; "*": the getter's text).
        const char* key;
        const char* row;
        // What the store answers, read as its getter reads it.
        std::function<bool(const LibraryPreferences&)> answers;
    };
    const std::vector<Case> cases = {
        {"a toggle", [](const LibraryPreferences& p) { p.setLibraryAlbumCollectionIsGrouping(true); },
         "LibraryAlbumCollectionIsGrouping", "1",
         [](const LibraryPreferences& p) { return p.getLibraryAlbumCollectionIsGrouping(); }},
        {"a sort order chosen", [&](const LibraryPreferences& p) { p.setLibraryAlbumCollectionSortDescriptors(byYear); },
         "LibraryAlbumCollectionSortDescriptors", "*",
         [&](const LibraryPreferences& p) { return p.getLibraryAlbumCollectionSortDescriptors() == byYear; }},
        {"a width dragged", [](const LibraryPreferences& p) { p.setSourcesPanelWidth(212.5); }, "SourcesPanelWidth",
         "212.5", [](const LibraryPreferences& p) { return p.getValue("SourcesPanelWidth") == "212.5"; }},
        {"a value put back to its default", [](const LibraryPreferences& p) { p.setValue("DarkMode", "1"); },
         "DarkMode", nullptr, [](const LibraryPreferences& p) { return p.getValue("DarkMode") == "1"; }},
        {"a value stored twice while the first write waits",
         [](const LibraryPreferences& p) {
             p.setSourcesPanelWidth(180.0);
             p.setSourcesPanelWidth(240.0);
         },
         "SourcesPanelWidth", "240.0", [](const LibraryPreferences& p) { return p.getValue("SourcesPanelWidth") == "240.0"; }},
        {"the play queue and its playing track stored together, twice",
         [](const LibraryPreferences& p) {
             p.storeValuesBehind({{"SavedPlayQueue", "[1,2]"}, {"SavedPlayingPosition", "1"}});
             p.storeValuesBehind({{"SavedPlayQueue", "[1,2,3]"}, {"SavedPlayingPosition", "2"}});
         },
         "SavedPlayingPosition", "2",
         [](const LibraryPreferences& p) { return p.getSavedPlayQueue() == "[1,2,3]" && p.getSavedPlayingPosition() == 2; }},
    };
    for (const bool quit : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (quit ? ", the library closed at once" : ""));
            if (!m_database) {
                m_database = std::make_unique<LibraryDatabase>(m_dir.file("library.sqlite"));
                m_database->installChangeTracking();
                m_preferences = std::make_unique<LibraryPreferences>(*m_database);
            }
            m_database->runSync([this] {
                m_database->connection().exec("DELETE FROM preferences WHERE name IN ('LibraryAlbumCollectionIsGrouping', "
                                              "'LibraryAlbumCollectionSortDescriptors', 'SourcesPanelWidth', 'DarkMode', "
                                              "'SavedPlayQueue', 'SavedPlayingPosition')");
                m_database->connection().exec("INSERT INTO preferences VALUES ('DarkMode', '0')");
            });
            ASSERT_EQ(m_preferences->getValue("DarkMode"), "0");
            // Another store over the library, its copy of the table read.
            auto other = std::make_unique<LibraryPreferences>(*m_database);
            EXPECT_FALSE(c.answers(*other));
            std::optional<HeldDatabaseThread> held(std::in_place, *m_database, std::chrono::seconds(3));
            const auto waitsBefore = m_database->roundTrips().mainWaited;
            c.set(*m_preferences);
            EXPECT_TRUE(c.answers(*m_preferences)) << "the store did not answer what the window stored";
            EXPECT_TRUE(held->holds()) << "the window waited for the database";
            EXPECT_EQ(m_database->roundTrips().mainWaited, waitsBefore) << "the window waited for the database";
            if (quit) {
                // The quit comes while the write still waits: the library closes on its own
                // thread, and the database thread is let go only once the close has begun.
                std::thread closing([this] { m_database->close(); });
                while (!m_database->isClosed() && m_database->queuedTaskCount() < 2) std::this_thread::yield();
                held->letGo();
                closing.join();
                other.reset();
                m_preferences.reset();
                m_database.reset();
                const std::string onDisk = sqliteShell(m_dir.file("library.sqlite"),
                                                       std::string("SELECT count(*), value FROM preferences WHERE name = '")
                                                           + c.key + "'");
                if (!c.row) {
                    EXPECT_EQ(onDisk, "0|\n");
                } else if (std::string(c.row) == "*") {
                    EXPECT_TRUE(onDisk.rfind("1|[", 0) == 0) << onDisk;
                } else {
                    EXPECT_EQ(onDisk, "1|" + std::string(c.row) + "\n");
                }
                continue;
            }
            // Read behind the write: by another store, asked while the write still waits, and by
            // a task the window queues next.
            bool otherAnswers = false;
            std::thread reader([&] { otherAnswers = c.answers(*other); });
            held->letGo();
            reader.join();
            held.reset();
            EXPECT_TRUE(otherAnswers) << "another store read the table before the write";
            EXPECT_EQ(row(c.key).has_value(), c.row != nullptr);
            if (c.row && std::string(c.row) != "*") {
                EXPECT_EQ(row(c.key), std::optional<std::string>(c.row));
            }
        }
    }
}

// What the window stores while the start's check has not answered waits behind the check and
// behind the work queued there before it (the start's synchronisation). A quit that comes once
// the check has answered, while that work still runs, writes it before the library closes,
// where it was dropped with the queued tasks nobody waits for: read back from the file.
TEST_F(LibraryPreferencesTest, WhatIsStoredBehindTheStartsCheckIsOnDiskAfterAQuitBeforeItsTurn)
{
    struct Case {
        const char* name;
        std::function<void(const LibraryPreferences&)> set;
        const char* key;
        const char* row;  // nullptr: no row
    };
    const std::vector<Case> cases = {
        {"a width dragged", [](const LibraryPreferences& p) { p.setSourcesPanelWidth(212.5); }, "SourcesPanelWidth",
         "212.5"},
        {"a value stored twice", [](const LibraryPreferences& p) {
             p.setSourcesPanelWidth(180.0);
             p.setSourcesPanelWidth(240.0);
         }, "SourcesPanelWidth", "240.0"},
        {"a value put back to its default", [](const LibraryPreferences& p) { p.setValue("DarkMode", "1"); }, "DarkMode",
         nullptr},
        {"the play queue and its playing track stored together",
         [](const LibraryPreferences& p) {
             p.storeValuesBehind({{"SavedPlayQueue", "[1,2,3]"}, {"SavedPlayingPosition", "2"}});
         },
         "SavedPlayingPosition", "2"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_preferences.reset();
        m_database.reset();
        ASSERT_EQ(sqliteShell(m_dir.file("library.sqlite"),
                              "DELETE FROM preferences WHERE name IN ('SourcesPanelWidth', 'SavedPlayQueue', "
                              "'SavedPlayingPosition', 'DarkMode'); INSERT INTO preferences VALUES ('DarkMode', '0'); "
                              "SELECT 'ok';"),
                  "ok\n");
        m_database = std::make_unique<LibraryDatabase>(m_dir.file("library.sqlite"));
        m_database->installChangeTracking();
        m_preferences = std::make_unique<LibraryPreferences>(*m_database);
        auto check = std::make_unique<HeldStartCheck>(*m_database, m_dir.file("check-" + std::to_string(++round)),
                                                      std::chrono::seconds(30));
        // Work queued behind the check before the window's store, running when the quit comes.
        std::mutex mutex;
        std::condition_variable changed;
        bool running = false;
        bool release = false;
        m_database->runBehind([&] {
            std::unique_lock lock(mutex);
            running = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
        // Its next task, still queued before the store's when the close begins: it runs once the
        // close's own task is over and ends once the library shows closed (bounded).
        m_database->runBehind([this] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!m_database->isClosed() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        });
        ASSERT_TRUE(m_database->writesWaitForStartCheck());
        c.set(*m_preferences);
        check->letGo();
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return running; }))
                << "the work queued behind the check never ran";
        }
        ASSERT_FALSE(m_database->writesWaitForStartCheck());
        // The quit closes the library on the main thread, as the program does; the work is let
        // go once the close has queued its own task behind it.
        std::thread releasing([&] {
            while (!m_database->isClosed() && m_database->queuedTaskCount() < 3) std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                release = true;
            }
            changed.notify_all();
        });
        m_database->close();
        releasing.join();
        check.reset();
        m_preferences.reset();
        m_database.reset();
        const std::string onDisk = sqliteShell(m_dir.file("library.sqlite"),
                                               std::string("SELECT count(*), value FROM preferences WHERE name = '") +
                                                   c.key + "'");
        EXPECT_EQ(onDisk, c.row ? "1|" + std::string(c.row) + "\n" : std::string("0|\n"));
    }
    m_database = std::make_unique<LibraryDatabase>(m_dir.file("library.sqlite"));
    m_preferences = std::make_unique<LibraryPreferences>(*m_database);
}

// A value stored while an earlier write of the same name still waits for the database thread is
// the one kept, also when it is what the row holds at that moment: the earlier write changes the
// row before this one's turn.
TEST_F(LibraryPreferencesTest, TheValueStoredLastIsKeptWhateverTheRowHeldWhenItWasStored)
{
    m_database->installChangeTracking();
    const std::string key = "SourcesPanelWidth";
    auto other = std::make_unique<LibraryPreferences>(*m_database);
    struct Earlier {
        const char* name;
        std::function<void()> store;
    };
    const std::vector<Earlier> earlier = {
        {"a task of the database thread", [&] { m_database->runAsync([&] { m_preferences->setValue(key, "300.0"); }); }},
        {"another store, from the window", [&] { other->setValue(key, "300.0"); }},
    };
    for (const auto& e : earlier) {
        for (const bool fromWorker : {false, true}) {
            // A task of the database thread that stores runs after the window stored without
            // waiting: its value is the later one, and kept.
            if (&e == &earlier.front() && !fromWorker) continue;
            SCOPED_TRACE(std::string(e.name) + (fromWorker ? ", then a worker thread" : ", then the window"));
            m_preferences->setValue(key, "200.0");
            m_database->runSync([] { return true; });
            ASSERT_EQ(row(key), std::optional<std::string>("200.0"));
            ASSERT_EQ(m_preferences->getValue(key), "200.0");
            std::optional<HeldDatabaseThread> held(std::in_place, *m_database, std::chrono::seconds(10));
            e.store();
            // Stored last, and what the row holds as it is stored.
            std::atomic<bool> returned{false};
            std::thread worker;
            if (fromWorker) {
                worker = std::thread([&] {
                    m_preferences->setValue(key, "200.0");
                    returned = true;
                });
                // Its store queued behind the earlier write, or over without one.
                while (!returned && m_database->queuedTaskCount() < 2) std::this_thread::yield();
            } else {
                m_preferences->setValue(key, "200.0");
            }
            held->letGo();
            if (worker.joinable()) worker.join();
            held.reset();
            m_database->runSync([] { return true; });
            EXPECT_EQ(row(key), std::optional<std::string>("200.0"));
            EXPECT_EQ(m_preferences->getValue(key), "200.0");
            EXPECT_EQ(other->getValue(key), "200.0");
        }
    }
}

// Without change tracking nothing counts the table's writes: every read reads the table.
TEST_F(LibraryPreferencesTest, WithoutChangeTrackingEveryReadReadsTheTable)
{
    m_database->installChangeTracking();
    m_preferences->setValue("LibraryUuid", "one");
    ASSERT_EQ(m_preferences->getValue("LibraryUuid"), "one");
    m_database->stopChangeTracking();
    store("LibraryUuid", "two");
    EXPECT_EQ(m_preferences->getValue("LibraryUuid"), "two");
    m_database->installChangeTracking();
    store("LibraryUuid", "three");
    EXPECT_EQ(m_preferences->getValue("LibraryUuid"), "three");
}

}  // namespace TestFile_library_preferences_LibraryPreferencesTest
