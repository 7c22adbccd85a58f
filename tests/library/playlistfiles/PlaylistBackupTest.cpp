// SPDX-License-Identifier: GPL-3.0-or-later
// Backup playlists: the objects written, the counts and progress of their import, the
// pictures they carry and the entries that cannot be found.

#include "library/images/ImageRecord.h"
#include "library/playlistfiles/PlaylistBackup.h"
#include "library/tracks/TrackSourceInfo.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace TestFile_library_playlistfiles_PlaylistBackupTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

using Report = std::tuple<int, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;

// Saves a track for a file that really exists, as a restore may look at the disk as well as the
// library. The word "audio" is no sound data; the tests need the path alone. After the save
// track_id is set, which the callers dereference.
Track savedFileTrack(LibraryDatabase& db, const std::string& path)
{
    std::ofstream(path) << "audio";
    TrackSourceInfo info;
    info.location = "file://" + path;
    info.title = std::filesystem::path(path).stem().string();
    Track track = Track::createFileTrack(info);
    // EXPECT and not ASSERT, as this function returns a value.
    EXPECT_TRUE(track.save(&db));
    return track;
}

}  // namespace

TEST(PlaylistBackup, FolderWithTwoPlaylistsRoundTripsWithItsProgress)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    ImageRecord picture(*db);
    // Three bytes that are easy to recognise later as 010203, not a real picture.
    picture.data = {1, 2, 3};
    ASSERT_TRUE(picture.save());

    BackupPlaylist folder;
    folder.title = "Folder";
    folder.type = PlaylistType::folder;
    folder.imageId = picture.image_id;
    // The ids in the order the restore should give them back: the five of "A", then the seven of
    // "b".
    std::vector<std::int64_t> expectedIds;
    for (int child = 0; child < 2; ++child) {
        BackupPlaylist playlist;
        playlist.title = child ? "b" : "A";
        playlist.description = child ? "" : "first";
        playlist.filterBrowser = {FilterBrowserCriterion(5, {"Jazz"}, "Jazz")};
        // The entries are optional, and emplace turns "none" into an empty list that can be
        // filled. The folder never gets one, which is what keeps a track list out of its object.
        playlist.entries.emplace();
        // Different sizes, 5 and 7, so that counts credited to the wrong child would show in the
        // progress reports.
        for (int i = 0; i < (child ? 7 : 5); ++i) {
            Track track = savedFileTrack(*db, dir.file("t" + std::to_string(child) + std::to_string(i) + ".flac"));
            expectedIds.push_back(*track.track_id);
            playlist.entries->emplace_back(i, track);
        }
        folder.children.push_back(std::move(playlist));
    }
    // An entry whose file is gone by the time of the restore.
    Track gone = savedFileTrack(*db, dir.file("gone.flac"));
    // Takes position 7, after the seven that stay, so its loss leaves no gap in the positions. It
    // is not added to expectedIds.
    folder.children[1].entries->emplace_back(7, gone);

    PlaylistBackup backup(*db, nullptr);
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    backup.toJson(folder, writer);
    const std::string json = buffer.GetString();
    // The first "tracks" key in the text has to be one that opens with an entry at position 0. An
    // empty list written for the folder ahead of its children would come first and break this.
    EXPECT_EQ(json.find("\"tracks\""), json.find("\"tracks\":[{\"position\":0"));  // no tracks of the folder
    EXPECT_NE(json.find(R"("filterBrowser":[{"selection":["Jazz"],"title":"Jazz","criteria":5}])"), std::string::npos);

    // Restore into the same library after the file went and its row was deleted.
    std::filesystem::remove(dir.file("gone.flac"));
    // Both have to go: with the row left the entry could still match in the library, and with the
    // file left it could be imported from disk again. The JSON was made before this and still
    // names the track.
    execSql(*db, "DELETE FROM tracks WHERE track_id = " + std::to_string(*gone.track_id));
    const auto playlistsBefore = queryInt(*db, "SELECT COUNT(*) FROM playlists");
    rapidjson::Document document;
    document.Parse(json.c_str());
    const auto [playlists, entries] = PlaylistBackup::countEntries(document);
    // The folder counts as a playlist along with its two children.
    EXPECT_EQ(playlists, 3u);
    // 5 entries and 7, and the one whose file is gone.
    EXPECT_EQ(entries, 13u);

    std::vector<Report> reports;
    // Passed by reference and raised as the import goes down through the children, so they must
    // start at 0 and belong to one import.
    std::uint64_t playlistsDone = 0, tracksDone = 0;
    std::vector<PlaylistItem> missing;
    backup.importJson(document, std::nullopt, playlists, playlistsDone, entries, tracksDone, missing, nullptr,
                      [&](int kind, auto a, auto b, auto c, auto d, auto e) { reports.emplace_back(kind, a, b, c, d, e); });
    // After the kind come the playlists in total and done, the entries in total, and then those
    // restored and those given up. The folder reports its start and its end; a child with entries
    // reports its start, its entries and its end. In the last child 5 restored become 12 and one
    // is given up, which accounts for all 13.
    const std::vector<Report> expected = {
        {1, 3, 0, 13, 0, 0}, {1, 3, 1, 13, 0, 0},                                             // the folder
        {1, 3, 1, 13, 0, 0}, {1, 3, 1, 13, 5, 0}, {1, 3, 2, 13, 5, 0},                         // first child
        {1, 3, 2, 13, 5, 0}, {1, 3, 2, 13, 12, 1}, {1, 3, 3, 13, 12, 1},  // second child (the gone file is given up at once)
    };
    EXPECT_EQ(reports, expected);
    // ASSERT, as the next line reads the first element.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].localPath, dir.file("gone.flac"));
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM playlists"), playlistsBefore + 3);

    std::vector<std::int64_t> restored;
    for (const char* title : {"A", "b"}) {
        // The titles are unique here: the playlists written to the backup were plain objects and
        // never saved, so the restored rows alone carry them.
        const auto id = queryText(*db, std::string("SELECT playlist_id FROM playlists WHERE title = '") + title + "'");
        const auto count = queryInt(*db, "SELECT COUNT(*) FROM playlists_tracks WHERE playlist_id = " + id);
        // Asks for each position from 0 up to the count, so a gap or a repeated position shows as
        // a wrong id and not just a wrong order.
        for (int p = 0; p < count; ++p)
            restored.push_back(queryInt(*db, "SELECT track_id FROM playlists_tracks WHERE playlist_id = " + id +
                                                 " AND position = " + std::to_string(p)));
    }
    EXPECT_EQ(restored, expectedIds);
    // The carried image id names a row of the writing library: a new row holds the picture.
    const auto folderImage = queryInt(*db, "SELECT image_id FROM playlists WHERE title = 'Folder'");
    // The picture's old row is still in this library, so taking over the carried id would look
    // right here and go wrong in any other library.
    EXPECT_NE(folderImage, *picture.image_id);
    EXPECT_EQ(queryText(*db, "SELECT hex(data) FROM images WHERE image_id = " + std::to_string(folderImage)), "010203");
    // The children hang below the restored folder and not at the top level.
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM playlists WHERE parent_id = (SELECT playlist_id FROM playlists "
                            "WHERE title = 'Folder')"),
              2);

    // A playlist whose row cannot be saved (its parent does not exist) takes its children
    // with it instead of leaving them at the top.
    const auto before = queryInt(*db, "SELECT COUNT(*) FROM playlists");
    // Fresh counters, as the earlier ones already stand at the end of the first import.
    std::uint64_t done = 0, doneTracks = 0;
    backup.importJson(document, std::int64_t{987654}, playlists, done, entries, doneTracks, missing, nullptr,
                      [](int, auto, auto, auto, auto, auto) {});
    // Not one of the three rows was added.
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM playlists"), before);
}

TEST(PlaylistBackup, EntryObjects)
{
    struct Case {
        std::string json;
        bool taken;
        std::string localPath;
        std::string streamingId;
        std::uint64_t startFrame;
    };
    // The accepted entries show what is forgiven: a negative start frame becomes 0, a duration may
    // have a fraction, and a service of the wrong type is ignored for a library entry. Refused are
    // a negative position, a duration given as text, a missing title, a library entry without a
    // path, and a source or service name in the wrong case.
    const std::vector<Case> cases = {
        {R"({"position":0,"title":"t","duration":1,"source":"library","localPath":"/a.flac","startFrame":-3})", true,
         "/a.flac", "", 0},
        {R"({"position":0,"title":"t","duration":1.5,"source":"radio","localPath":"","streamingId":"r"})", true, "",
         "r", 0},
        {R"({"position":1,"title":"t","duration":1,"source":"streamingTemp","service":"hraStreaming","streamingId":"9"})",
         true, "", "9", 0},
        {R"({"position":0,"title":"t","duration":1,"source":"library","service":5,"localPath":"/b","startFrame":7})",
         true, "/b", "", 7},
        {R"({"position":-1,"title":"t","duration":1,"source":"library","localPath":"/a"})", false, "", "", 0},
        {R"({"position":0,"title":"t","duration":"1","source":"library","localPath":"/a"})", false, "", "", 0},
        {R"({"position":0,"title":"t","duration":1,"source":"Library","localPath":"/a"})", false, "", "", 0},
        {R"({"position":0,"duration":1,"source":"library","localPath":"/a"})", false, "", "", 0},
        {R"({"position":0,"title":"t","duration":1,"source":"streamingTemp","service":"hrastreaming","streamingId":"9"})",
         false, "", "", 0},
        {R"({"position":0,"title":"t","duration":1,"source":"library"})", false, "", "", 0},
    };
    for (const auto& c : cases) {
        rapidjson::Document document;
        document.Parse(c.json.c_str());
        if (!c.taken) {
            // The type of the exception is part of the contract: a refused entry has to throw a
            // std::runtime_error.
            EXPECT_THROW(playlistItemFromJson(document), std::runtime_error) << c.json;
            continue;
        }
        const PlaylistItem item = playlistItemFromJson(document);
        EXPECT_EQ(item.localPath, c.localPath) << c.json;
        EXPECT_EQ(item.streamingId, c.streamingId) << c.json;
        EXPECT_EQ(item.startFrame, c.startFrame) << c.json;
    }
    rapidjson::Document nested;
    // The playlists counted are "f", "a" and the empty object, while the string "s" is not one.
    // The entries come from the array alone, 3 of them whatever they hold; the text "x" in place
    // of a list adds none.
    nested.Parse(R"({"title":"f","type":"folder","tracks":"x","children":[{"title":"a","tracks":[1,2,3]},"s",{}]})");
    EXPECT_EQ(PlaylistBackup::countEntries(nested), (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
}

// The tracks of a cue sheet over one file: the first ends where the second starts, and
// the last one's last frame is the file's length. Each comes back as itself.
TEST(PlaylistBackup, CueTracksEndingAtTheFilesLengthComeBackAsThemselves)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    struct Frames {
        std::int64_t start, last, length;
    };
    // The last frame is a position in the file and the length a number of frames, so for the
    // second track 500 + 1000 gives 1500.
    const std::vector<Frames> frames = {{0, 500, 500}, {500, 1500, 1000}};
    BackupPlaylist playlist;
    playlist.title = "Sheet";
    playlist.entries.emplace();
    std::vector<std::int64_t> ids;
    // Saved once; the first track uses this row and the second gets a copy of it.
    const Track whole = savedFileTrack(*db, dir.file("album.flac"));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Track track = whole;
        if (i > 0) {
            // A second row for the same file, as the sheet's tracks have.
            execSql(*db, "CREATE TEMP TABLE copied AS SELECT * FROM tracks WHERE track_id = "
                             + std::to_string(*whole.track_id));
            // A table made by CREATE TABLE AS has no primary key, so the id can be NULL here. On
            // the way back into tracks SQLite then assigns a new one, where the old id would
            // collide.
            execSql(*db, "UPDATE copied SET track_id = NULL");
            execSql(*db, "INSERT INTO tracks SELECT * FROM copied");
            execSql(*db, "DROP TABLE copied");
            // SQLite gives the new row an id above the present highest, so the maximum is the row
            // just added.
            track.track_id = queryInt(*db, "SELECT MAX(track_id) FROM tracks");
        }
        // The frames are set on the object and on the row, because the backup is written from the
        // object while the import compares against the row.
        track.startFrame = frames[i].start;
        track.lastFrame = frames[i].last;
        track.lengthFrames = frames[i].length;
        execSql(*db, "UPDATE tracks SET start_frame = " + std::to_string(frames[i].start) + ", last_frame = "
                         + std::to_string(frames[i].last) + ", length_frames = " + std::to_string(frames[i].length)
                         + " WHERE track_id = " + std::to_string(*track.track_id));
        ids.push_back(*track.track_id);
        playlist.entries->emplace_back(static_cast<int>(i), track);
    }

    PlaylistBackup backup(*db, nullptr);
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    backup.toJson(playlist, writer);
    const std::string json = buffer.GetString();
    // The first track reads as a whole file (it starts at 0 and ends at its length); the
    // second names its frames, the last of them the file's length.
    EXPECT_EQ(json.find("\"startFrame\":0"), std::string::npos) << json;
    EXPECT_NE(json.find("\"startFrame\":500,\"lastFrame\":1500"), std::string::npos) << json;

    rapidjson::Document document;
    document.Parse(json.c_str());
    const auto [playlists, entries] = PlaylistBackup::countEntries(document);
    std::uint64_t playlistsDone = 0, tracksDone = 0;
    std::vector<PlaylistItem> missing;
    backup.importJson(document, std::nullopt, playlists, playlistsDone, entries, tracksDone, missing, nullptr,
                      [](int, auto, auto, auto, auto, auto) {});
    // Nothing may be given up, but that alone would not show a mix-up of the two tracks, which
    // share a path.
    EXPECT_TRUE(missing.empty());
    const auto id = queryText(*db, "SELECT MAX(playlist_id) FROM playlists");
    // The rows are put in order by the inner query, because group_concat just joins them as they
    // arrive. The ids must be the two original ones in order: an entry matched by path alone could
    // give the first track twice.
    EXPECT_EQ(queryText(*db, "SELECT group_concat(track_id) FROM (SELECT track_id FROM playlists_tracks WHERE "
                             "playlist_id = " + id + " ORDER BY position)"),
              std::to_string(ids[0]) + "," + std::to_string(ids[1]));
}

// A restored backup's entries on a volume whose identity the library stored in another case
// find their tracks: every entry comes back as the track it was, none is given up and no
// track row is added.
TEST(PlaylistBackup, EntriesOnAVolumeStoredInAnotherCaseComeBackAsTheirTracks)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    BackupPlaylist playlist;
    playlist.title = "Kept";
    playlist.entries.emplace();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        Track track = savedFileTrack(*db, dir.file("t" + std::to_string(i) + ".flac"));
        ids.push_back(*track.track_id);
        playlist.entries->emplace_back(i, track);
    }
    PlaylistBackup backup(*db, nullptr);
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    backup.toJson(playlist, writer);
    // Written once, before the rows are changed, so it keeps the original case of the identity
    // through every round.
    const std::string json = buffer.GetString();
    // The three files lie in one folder and so on one volume, so the identity of any row serves
    // for all.
    const std::string stored = queryText(*db, "SELECT location_dev_or_strmid FROM tracks LIMIT 1");
    struct Form {
        const char* name;
        // A plain function pointer is enough, as lambdas without captures convert to one.
        int (*change)(int);
    };
    const std::vector<Form> forms = {
        {"upper case", [](int c) { return std::toupper(c); }},
        {"lower case", [](int c) { return std::tolower(c); }},
        {"each letter's case swapped", [](int c) { return std::isupper(c) ? std::tolower(c) : std::toupper(c); }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        // Each form starts from the original identity and not from the one the last round left
        // behind.
        std::string identity = stored;
        // The cast to unsigned char is needed because the <cctype> functions are undefined for
        // negative values.
        for (char& c : identity) c = static_cast<char>(form.change(static_cast<unsigned char>(c)));
        if (identity == stored) continue;  // this form of it has no letters to change
        // Changes the library's side alone; the backup still names the volume as it was first
        // stored.
        execSql(*db, "UPDATE tracks SET location_dev_or_strmid = '" + identity + "'");
        const auto tracksBefore = queryInt(*db, "SELECT COUNT(*) FROM tracks");
        rapidjson::Document document;
        document.Parse(json.c_str());
        const auto [playlists, entries] = PlaylistBackup::countEntries(document);
        std::uint64_t playlistsDone = 0, tracksDone = 0;
        std::vector<PlaylistItem> missing;
        backup.importJson(document, std::nullopt, playlists, playlistsDone, entries, tracksDone, missing, nullptr,
                          [](int, auto, auto, auto, auto, auto) {});
        EXPECT_TRUE(missing.empty());
        // Every round that runs restores one more playlist called "Kept", so the highest id is the
        // one from this round.
        const std::string id = queryText(*db, "SELECT MAX(playlist_id) FROM playlists WHERE title = 'Kept'");
        EXPECT_EQ(queryText(*db, "SELECT group_concat(track_id, ',') FROM (SELECT track_id FROM playlists_tracks "
                                 "WHERE playlist_id = " + id + " ORDER BY position)"),
                  std::to_string(ids[0]) + "," + std::to_string(ids[1]) + "," + std::to_string(ids[2]));
        // The files are still on disk, so an entry that missed its row could be imported as a new
        // track without being reported missing. An unchanged count rules that out.
        EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM tracks"), tracksBefore) << "a track imported twice";
    }
}

}  // namespace TestFile_library_playlistfiles_PlaylistBackupTest
