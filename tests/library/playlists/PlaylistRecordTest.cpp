// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist row as a whole: stored forms, load normalisation, the folder tree, moves and
// removal, and the special playlists.

#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/Predicate.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>

namespace TestFile_library_playlists_PlaylistRecordTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

std::int64_t addRow(LibraryDatabase& database, const std::string& title, int type,
                    std::optional<std::int64_t> parent = std::nullopt)
{
    execSql(database, "INSERT INTO playlists (title, type, parent_id) VALUES ('" + title + "', " + std::to_string(type)
                          + ", " + (parent ? std::to_string(*parent) : "NULL") + ")");
    return queryInt(database, "SELECT MAX(playlist_id) FROM playlists");
}

// The place the row holds, "viewtype|position": read through the library's connection
// (which keeps the file to itself while open), or from the file by the sqlite3 shell.
std::string placeInRow(LibraryDatabase& database, std::int64_t id)
{
    const std::string where = " FROM playlists WHERE playlist_id = " + std::to_string(id);
    return std::to_string(queryInt(database, "SELECT viewtype" + where)) + "|"
           + std::to_string(queryInt(database, "SELECT view_scroll_position" + where));
}

std::string placeOnFile(const std::string& path, std::int64_t id)
{
    return sqliteShell(path, "SELECT viewtype || '|' || view_scroll_position FROM playlists WHERE playlist_id = "
                                 + std::to_string(id));
}

// Holds the database thread in a task until released, as the page opened next keeps it busy.
struct HeldThread {
    std::latch started{1}, release{1};
    explicit HeldThread(LibraryDatabase& database)
    {
        database.runAsync([this] {
            started.count_down();
            release.wait();
        });
        started.wait();
    }
};

std::string titles(const std::vector<Playlist>& playlists)
{
    std::string text;
    for (const auto& playlist : playlists) text += (text.empty() ? "" : ",") + playlist.title;
    return text;
}

}  // namespace

TEST(PlaylistRecord, StoredFormsAsTheShellReadsThem)
{
    LibraryFile file;
    Playlist plain(file.db.get());
    plain.title = "Plain";
    ASSERT_TRUE(plain.save());
    ASSERT_TRUE(plain.playlistId);

    Playlist smart(file.db.get());
    smart.title = "Smart";
    smart.type = PlaylistType::smart;
    smart.description = "loud";
    smart.predicateText = "{ \"type\" : 0, \"value\" : false }";  // stored compact
    smart.filterBrowser.push_back(FilterBrowserCriterion(5, {std::nullopt, std::string("Rock")}, "Genre"));
    smart.isFilterBrowserExpanded = true;
    smart.parentId = addRow(*file.db, "Folder", 2);
    ASSERT_TRUE(smart.save());
    const auto firstId = smart.playlistId;
    smart.viewType = 2;
    ASSERT_TRUE(smart.save());  // the second save updates the same row
    EXPECT_EQ(smart.playlistId, firstId);

    Playlist unreadable(file.db.get());
    unreadable.predicateText = "not a rule";
    EXPECT_FALSE(unreadable.save());
    EXPECT_FALSE(unreadable.playlistId);
    Playlist streaming(file.db.get(), Streaming::Service::TIDAL, "abc");
    EXPECT_FALSE(streaming.save());
    EXPECT_FALSE(streaming.reload(*plain.playlistId));

    Playlist back(file.db.get(), *smart.playlistId);
    EXPECT_EQ(back.filterBrowser, smart.filterBrowser);
    EXPECT_EQ(back.description, "loud");
    EXPECT_EQ(back.parentId, smart.parentId);

    file.db.reset();
    EXPECT_EQ(sqliteShell(file.path, "SELECT title, type, quote(description), quote(image_id), viewtype, "
                                     "view_scroll_position, quote(predicate), quote(filter_browser), "
                                     "is_browser_expanded, quote(parent_id) FROM playlists WHERE type != 2 "
                                     "ORDER BY playlist_id;"),
              "Plain|0|NULL|NULL|1|0|NULL|NULL|0|NULL\n"
              "Smart|1|'loud'|NULL|2|0|'{\"type\":0,\"value\":false}'|"
              "'[{\"selection\":[\"Rock\"],\"hasNullSelected\":true,\"title\":\"Genre\",\"criteria\":5}]'|1|2\n");
}

TEST(PlaylistRecord, LoadingNormalisesWhatTheRowHolds)
{
    LibraryFile file;
    const std::string rule = Predicate::toJsonText(Predicate(false));
    struct Case {
        const char* behaviour;
        const char* values;  // type, viewtype, predicate, filter_browser
        PlaylistType type;
        int viewType;
        std::optional<std::string> predicate;  // before: the rule "false"
        size_t columns;
    } cases[] = {
        {"unused type 7 reads as normal", "7, 9, NULL, NULL", PlaylistType::normal, 1, std::nullopt, 0},
        {"type above 24 reads as normal", "31, 4, NULL, NULL", PlaylistType::normal, 4, std::nullopt, 0},
        {"a library view without a rule gets the constant true", "15, 2, NULL, NULL", PlaylistType::localLibrary, 2,
         Predicate::toJsonText(Predicate(true)), 0},
        {"a rule that is no JSON object keeps the rule held", "1, 1, '[]', '{}'", PlaylistType::smart, 1, rule, 0},
        {"an object that is no rule leaves none", "1, 1, '{\"type\":9}', NULL", PlaylistType::smart, 1, std::nullopt,
         0},
        {"an unreadable column is skipped", "22, 1, NULL, '[{\"title\":\"A\"},{\"criteria\":1}]'", PlaylistType::localDsd,
         1, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        execSql(*file.db, std::string("INSERT INTO playlists (title, type, viewtype, predicate, filter_browser) VALUES "
                                      "('Row', ")
                              + c.values + ")");
        Playlist playlist(file.db.get());
        playlist.predicateText = rule;
        ASSERT_TRUE(playlist.reload(queryInt(*file.db, "SELECT MAX(playlist_id) FROM playlists"))) << c.behaviour;
        EXPECT_EQ(playlist.type, c.type) << c.behaviour;
        EXPECT_EQ(playlist.viewType, c.viewType) << c.behaviour;
        EXPECT_EQ(playlist.predicateText, c.predicate) << c.behaviour;
        EXPECT_EQ(playlist.filterBrowser.size(), c.columns) << c.behaviour;
    }
    Playlist missing(file.db.get());
    EXPECT_FALSE(missing.reload(999));
    EXPECT_FALSE(missing.playlistId);
    EXPECT_EQ(playlistTypeFromName("localCdQuality"), PlaylistType::localCdQuality);
    EXPECT_EQ(playlistTypeFromName("Normal"), std::nullopt);
    EXPECT_STREQ(playlistTypeName(PlaylistType::localHires), "localHires");
}

TEST(PlaylistRecord, FolderTreeWalksMovesAndRemoval)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    const std::int64_t top = addRow(db, "Top", 2);
    const std::int64_t inner = addRow(db, "inner", 2, top);
    const std::int64_t b = addRow(db, "b plain", 0, inner);
    addRow(db, "A smart", 1, inner);
    addRow(db, "C folder", 2, top);
    const std::int64_t loose = addRow(db, "Loose", 0);
    const std::int64_t track = insertTrack(db, "T");
    execSql(db, "INSERT INTO playlists_tracks VALUES (" + std::to_string(b) + ", 0, " + std::to_string(track) + ")");

    Playlist topFolder(&db, top);
    std::vector<Playlist> records;
    db.runSync([&] { return Playlist(&db, inner).loadChildren(records); });
    EXPECT_EQ(titles(records), "A smart,b plain");  // without regard to case
    EXPECT_EQ(records[0].parentId, inner);
    records.clear();
    db.runSync([&] { return topFolder.loadNonFolderDescendants(records); });
    EXPECT_EQ(records.size(), 2u);
    records.clear();
    db.runSync([&] { return Playlist(&db, loose).loadNonFolderDescendants(records); });
    EXPECT_EQ(titles(records), "Loose");
    topFolder.descendants(records);
    EXPECT_EQ(titles(records), "C folder,inner,Top");
    EXPECT_TRUE(Playlist(&db, b).isInSubtreeOf(topFolder));
    EXPECT_TRUE(topFolder.isInSubtreeOf(topFolder));
    EXPECT_FALSE(Playlist(&db, loose).isInSubtreeOf(topFolder));

    // Moves that would make a loop or a "folder" of a plain playlist are refused.
    struct Move {
        const char* behaviour;
        std::int64_t target;
        std::set<std::int64_t> ids;
        bool done;
    } moves[] = {
        {"a folder into itself", top, {top}, false},
        {"a folder into a folder below it", inner, {loose, top}, false},
        {"into a plain playlist", loose, {b}, false},
        {"a playlist into a folder", inner, {loose}, true},
    };
    for (const auto& move : moves)
        EXPECT_EQ(Playlist(&db, move.target).moveIntoFolder(move.ids), move.done) << move.behaviour;
    EXPECT_EQ(queryText(db, "SELECT group_concat(title || ':' || ifnull(parent_id, '-')) FROM playlists"),
              "Top:-,inner:" + std::to_string(top) + ",b plain:" + std::to_string(inner) + ",A smart:"
                  + std::to_string(inner) + ",C folder:" + std::to_string(top) + ",Loose:" + std::to_string(inner));

    // A failure deep in the tree leaves all of it.
    execSql(db, "CREATE TRIGGER keep BEFORE DELETE ON playlists WHEN old.title = 'A smart' BEGIN SELECT "
                "RAISE(ABORT, 'kept'); END");
    EXPECT_FALSE(topFolder.remove());
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM playlists"), 6);
    EXPECT_TRUE(topFolder.playlistId);
    execSql(db, "DROP TRIGGER keep");
    EXPECT_TRUE(topFolder.remove());
    EXPECT_FALSE(topFolder.playlistId);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM playlists"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM playlists_tracks"), 0);

    // A loop a damaged file holds still ends every walk.
    const std::int64_t x = addRow(db, "x", 2);
    const std::int64_t y = addRow(db, "y", 2, x);
    execSql(db, "UPDATE playlists SET parent_id = " + std::to_string(y) + " WHERE playlist_id = " + std::to_string(x));
    Playlist(&db, x).descendants(records);
    EXPECT_EQ(titles(records), "y,x");
    EXPECT_TRUE(Playlist(&db, x).remove());
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM playlists"), 0);
}

TEST(SpecialPlaylists, CreatedOnceKeptByTypeAndTitleAndRetitled)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Playlist::localLibrary(db, 2).viewType, 2);
        EXPECT_EQ(Playlist::localLibrary(db, 1).viewType, 1);
        EXPECT_EQ(Playlist::localLibrary(db, 4).viewType, 4);
        EXPECT_TRUE(Playlist::localFavorites(db).playlistId);
        EXPECT_EQ(Playlist::history(db).title, "com.corvelane.history");
    }
    EXPECT_EQ(queryText(db, "SELECT group_concat(type || ' ' || title || ' ' || viewtype || ' ' || "
                            "ifnull(predicate, '-'), '|') FROM playlists"),
              "15 com.corvelane.localLibrary 2 {\"type\":0,\"value\":true}|"
              "15 com.corvelane.localLibrary.track 1 {\"type\":0,\"value\":true}|"
              "15 com.corvelane.localLibrary.artist 4 {\"type\":0,\"value\":true}|"
              "16 com.corvelane.localFavorites 1 -|18 com.corvelane.history 1 -");

    Playlist cd = Playlist::localSpecialPlaylists(LocalSpecialPlaylistKind::cdQuality, db);
    EXPECT_EQ(cd.viewType, 2);
    const std::int64_t folder = addRow(db, "Mine", 2);
    execSql(db, "INSERT INTO images (image_id) VALUES (77)");
    execSql(db, "UPDATE playlists SET title = 'My CDs', predicate = NULL, image_id = 77, is_browser_expanded = 1, "
                "viewtype = 4, parent_id = "
                    + std::to_string(folder) + " WHERE playlist_id = " + std::to_string(*cd.playlistId));
    Playlist again = Playlist::localSpecialPlaylists(LocalSpecialPlaylistKind::cdQuality, db);
    EXPECT_EQ(again.playlistId, cd.playlistId);
    EXPECT_EQ(again.viewType, 4);
    EXPECT_EQ(queryText(db, "SELECT title || '|' || description || '|' || image_id || '|' || is_browser_expanded || "
                            "'|' || parent_id || '|' || predicate FROM playlists WHERE playlist_id = "
                                + std::to_string(*cd.playlistId)),
              "CD Quality|Lossless tracks at 44.1 kHz and 16 bits|77|1|" + std::to_string(folder) + "|"
                  + Playlist::specialPredicateText(LocalSpecialPlaylistKind::cdQuality));
    EXPECT_EQ(Playlist::localSpecialPlaylists(static_cast<LocalSpecialPlaylistKind>(7), db).type,
              PlaylistType::localHires);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM playlists WHERE type >= 20"), 2);
}

TEST(SpecialPlaylists, PruningTheHistoryKeepsTheCallersTransaction)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    const std::int64_t old = insertTrack(db, "old");
    const std::int64_t recent = insertTrack(db, "recent");
    const std::int64_t never = insertTrack(db, "never");
    execSql(db, "UPDATE tracks SET play_count = 1, last_played_date = julianday('now', '-2 years') WHERE track_id = "
                    + std::to_string(old));
    execSql(db, "UPDATE tracks SET play_count = 3, last_played_date = julianday('now', '-1 day') WHERE track_id = "
                    + std::to_string(recent));
    Playlist history = Playlist::history(db);
    ASSERT_TRUE(history.appendTracks({old, recent, never, old}));

    std::vector<PlaylistEntry> played;
    const auto totals = db.runSync([&] { return Playlist::recentlyPlayed(db, played); });
    EXPECT_EQ(totals.first, 2);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].trackId, recent);

    const bool stillOpen = db.runSync([&] {
        db.connection().exec("BEGIN");
        const bool pruned = Playlist::pruneHistory(db, *history.playlistId);
        const bool open = db.connection().inTransaction();
        db.connection().exec("ROLLBACK");
        return pruned && open;
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(history.trackEntries().size(), 4u);  // the caller's rollback undid the pruning
    EXPECT_TRUE(db.runSync([&] { return Playlist::pruneHistory(db, *history.playlistId); }));
    auto entries = history.trackEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].trackId, recent);
    EXPECT_EQ(entries[1].trackId, never);  // no play date: kept
    EXPECT_EQ(entries[1].position, 3);     // gaps stay

    execSql(db, "CREATE TRIGGER refuse BEFORE DELETE ON playlists_tracks BEGIN SELECT RAISE(ABORT, 'no'); END");
    execSql(db, "UPDATE tracks SET last_played_date = julianday('now', '-2 years')");
    EXPECT_FALSE(db.runSync([&] { return Playlist::pruneHistory(db, *history.playlistId); }));
    EXPECT_EQ(history.trackEntries().size(), 2u);
}

// A list's place kept when its page is left: kept at once with the thread busy, written after
// the tasks queued meanwhile (which read the row with the place on it) once its delay has
// passed, the later of two places for one row written, and the one still waiting at close
// written before the file closes.
TEST(PlaylistPlace, KeptWithoutWaitingReadByEveryLoadOfItsRowWrittenBehindAndAtTheClose)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    Playlist albums = Playlist::localLibrary(db, 2);
    ASSERT_TRUE(albums.playlistId);
    const std::int64_t folder = addRow(db, "Folder", 2);
    const std::int64_t mix = addRow(db, "Mix", 0, folder);
    Playlist mixRecord(&db, mix);
    const std::string before = placeInRow(db, mix);
    db.installChangeTracking();
    Dispatch::MainQueue::instance().runPending();
    int changeSets = 0;
    db.addChangeListener([&](const DbChangeSet&) { ++changeSets; });

    std::future<std::vector<std::string>> reads;
    {
        HeldThread held(db);
        // Kept while the thread is held: nothing waited for it.
        EXPECT_TRUE(albums.keepPlace(2, 40));
        EXPECT_EQ(albums.viewScrollPosition, 40);
        EXPECT_TRUE(mixRecord.keepPlace(1, 10));
        EXPECT_TRUE(mixRecord.keepPlace(1, 12));
        // The page opened meanwhile: its reads go first, and each read of a row sees its place.
        reads = db.runLater([&] {
            std::vector<std::string> seen;
            const auto place = [](const Playlist& p) {
                return std::to_string(p.viewType) + "|" + std::to_string(p.viewScrollPosition);
            };
            seen.push_back(placeInRow(db, mix));
            seen.push_back(place(Playlist(&db, mix)));
            seen.push_back(place(Playlist::localLibrary(db, 2)));
            std::vector<Playlist> children;
            Playlist(&db, folder).loadChildren(children);
            seen.push_back(children.size() == 1 ? place(children[0]) : "no child");
            return seen;
        });
        held.release.count_down();
    }
    EXPECT_EQ(reads.get(), (std::vector<std::string>{before, "1|12", "2|40", "1|12"}));
    // Handed over once the delay has passed on the main queue, and then written; a read of the
    // row on the connection waits for a write that has begun.
    while (db.waitingListPlace(mix) || db.waitingListPlace(*albums.playlistId))
        Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(placeInRow(db, mix), "1|12");
    EXPECT_EQ(placeInRow(db, *albums.playlistId), "2|40");
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(changeSets, 0) << "a place wakes no listener by itself: its list would reload";
    EXPECT_EQ(mixRecord.title, "Mix");
    EXPECT_EQ(Playlist(&db, mix).title, "Mix") << "only the place's two columns are written";

    // A save of the whole row after the place was kept writes the row as its record holds it
    // (read with that place, its view type changed since): the older place is not written over.
    ASSERT_TRUE(mixRecord.keepPlace(1, 30));
    Playlist changed(&db, mix);
    EXPECT_EQ(changed.viewScrollPosition, 30);
    changed.viewType = 3;
    ASSERT_TRUE(changed.save());
    EXPECT_FALSE(db.waitingListPlace(mix));
    EXPECT_EQ(placeInRow(db, mix), "3|30");

    // A place still waiting when the library closes is written before the file closes.
    {
        HeldThread held(db);
        EXPECT_TRUE(mixRecord.keepPlace(1, 77));
        std::thread closer([&] { db.close(); });
        while (!db.isClosed()) std::this_thread::yield();
        held.release.count_down();
        closer.join();
    }
    EXPECT_EQ(placeOnFile(file.path, mix), "1|77\n");
    EXPECT_EQ(placeOnFile(file.path, *albums.playlistId), "2|40\n");
    EXPECT_FALSE(mixRecord.keepPlace(1, 5)) << "nothing is kept once closed";
    EXPECT_FALSE(db.waitingListPlace(mix));
}


}  // namespace TestFile_library_playlists_PlaylistRecordTest
