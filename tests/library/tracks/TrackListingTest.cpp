// SPDX-License-Identifier: GPL-3.0-or-later
// Folder listings, tag suggestions and the genre list over a real library file: exact
// folder prefixes, typed text taken literally, and sort keys from outside refused.

#include "library/db/LibraryDatabase.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "library/tracks/Track.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

namespace TestFile_library_tracks_TrackListingTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Saves small tracks into a new library in a temporary directory for each test, then reads them
// back through the static queries of Track. The fixture's add puts a row in the table and listing
// turns a query's entries into one line of text, so an expected result fits in a string. Queries
// go through runSync and need their rows saved first. Many rows are near misses, differing from a
// wanted one in letter case, one character, device or source.
struct Row {
    const char* device;
    const char* relPath;
    // A null period or genre leaves the track's default in place, while an empty string is
    // assigned as given.
    const char* period;
    const char* genre;
    int source;
};

class TrackListing : public ::testing::Test {
protected:
    // Must stay ahead of db, whose initializer takes its path from here; in reverse order of
    // destruction the database then goes first.
    TempDir dir;
    std::unique_ptr<LibraryDatabase> db = makeNewLibrary(dir.file("library.sqlite"));

    void add(const Row& row)
    {
        Track t(db.get());
        t.title = row.relPath;
        t.setSortTitle(row.relPath);
        t.locationDevOrStreamingId = row.device;
        t.locationRelPath = row.relPath;
        t.fileType = "FLAC";
        if (row.period)
            t.period = row.period;
        if (row.genre)
            t.genre = row.genre;
        t.objectSource = static_cast<ObjectSource>(row.source);
        ASSERT_TRUE(t.saveSync()) << row.relPath;
    }

    // Lists a folder of device DEV and joins the entries with spaces, in the order received. An
    // entry with a sort text prints as title=text, one without as the title alone. Omitting sort
    // passes no value, which is not the same as an empty list. accepted receives the result of
    // runSync, which tells a refusal from an empty folder.
    std::string listing(const std::string& folder, bool deep, std::optional<std::vector<TrackSortDescriptor>> sort = {},
                        bool* accepted = nullptr)
    {
        std::vector<TrackListEntry> entries;
        const bool ok = db->runSync(
            [&] { return Track::folderTrackEntries("DEV", folder, sort, deep, *db, entries); });
        if (accepted)
            *accepted = ok;
        std::string out;
        for (const auto& e : entries) {
            const std::string title = queryText(*db, "SELECT title FROM tracks WHERE track_id = " + std::to_string(e.track_id));
            out += (out.empty() ? "" : " ") + title + (e.sortValue.empty() ? "" : "=" + e.sortValue);
        }
        return out;
    }
};

}  // namespace

TEST_F(TrackListing, FolderListingMatchesTheFolderExactly)
{
    // The folder asked for is A/Rock_1. RockX1 would slip in if the underscore acted as a LIKE
    // wildcard, rock_1 if letter case were ignored, and "Rock_1 B" if the prefix lacked its
    // closing slash. The last two rows differ in device and in source. 2.flac is saved before
    // 1.flac, so insertion order can't pass for path order.
    for (const Row& row : std::vector<Row>{{"DEV", "A/Rock_1/2.flac", "Romantic", nullptr, 0},
                                           {"DEV", "A/Rock_1/1.flac", nullptr, nullptr, 0},
                                           {"DEV", "A/RockX1/3.flac", "Baroque", nullptr, 0},
                                           {"DEV", "A/rock_1/4.flac", nullptr, nullptr, 0},
                                           {"DEV", "A/Rock_1/Live/5.flac", "Classical", nullptr, 0},
                                           {"DEV", "A/Rock_1 B/6.flac", nullptr, nullptr, 0},
                                           {"OTHER", "A/Rock_1/7.flac", nullptr, nullptr, 0},
                                           {"DEV", "A/Rock_1/8.flac", nullptr, nullptr, 1}})
        add(row);
    struct Case {
        const char* name;
        std::string folder;
        bool deep;
        std::optional<std::vector<TrackSortDescriptor>> sort;
        std::string expected;
    };
    // Descending by period puts Romantic before Classical and the track without a period last. No
    // row has a year, so in that case key 0 breaks the tie by title. The title case shows the sort
    // title with its capitals kept, not the lower-case binary key.
    const std::vector<Case> cases{
        {"folder alone, path order", "A/Rock_1", false, {}, "A/Rock_1/1.flac A/Rock_1/2.flac"},
        {"with subfolders", "A/Rock_1", true, {}, "A/Rock_1/1.flac A/Rock_1/2.flac A/Rock_1/Live/5.flac"},
        {"empty sort list, path order", "A/Rock_1", true, std::vector<TrackSortDescriptor>{},
         "A/Rock_1/1.flac A/Rock_1/2.flac A/Rock_1/Live/5.flac"},
        {"by period, texts shown", "A/Rock_1", true, std::vector<TrackSortDescriptor>{{8, false}},
         "A/Rock_1/2.flac=Romantic A/Rock_1/Live/5.flac=Classical A/Rock_1/1.flac"},
        {"by year, no texts", "A/Rock_1", false, std::vector<TrackSortDescriptor>{{16, true}, {0, true}},
         "A/Rock_1/1.flac A/Rock_1/2.flac"},
        {"by title, readable texts", "A/Rock_1", false, std::vector<TrackSortDescriptor>{{0, false}},
         "A/Rock_1/2.flac=A/Rock_1/2.flac A/Rock_1/1.flac=A/Rock_1/1.flac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listing(c.folder, c.deep, c.sort), c.expected) << c.name;

    bool accepted = true;
    // Key 0 is valid and the folder has tracks, yet the unknown key 99 fails the whole call
    // instead of being skipped.
    EXPECT_EQ(listing("A/Rock_1", false, std::vector<TrackSortDescriptor>{{0, true}, {99, true}}, &accepted), "");
    EXPECT_FALSE(accepted);
}

TEST_F(TrackListing, AlbumOrderTextsAreTheAlbumSortTitlesTheRecordsGive)
{
    const auto beta = insertAlbum(*db, "Beta");
    const auto untitled = insertAlbum(*db, "Gamma");
    // Gives an album that exists but has an empty sort title, beside the track that has no album
    // at all.
    execSql(*db, "UPDATE albums SET sort_title = '' WHERE album_id = " + std::to_string(untitled));
    const std::pair<const char*, std::optional<std::int64_t>> rows[] = {
        {"A/1.flac", beta}, {"A/2.flac", untitled}, {"A/3.flac", beta}, {"A/4.flac", std::nullopt}};
    for (const auto& [path, album] : rows) {
        Track t(db.get());
        t.title = path;
        t.setSortTitle(path);
        t.locationDevOrStreamingId = "DEV";
        t.locationRelPath = path;
        t.fileType = "FLAC";
        t.album_id = album;
        ASSERT_TRUE(t.saveSync()) << path;
    }
    // The binary key the table orders by, as a library's album matching leaves it.
    execSql(*db, "UPDATE tracks SET sort_binary_album = (SELECT sort_binary_title FROM albums WHERE albums.album_id = "
                 "tracks.album_id)");
    std::vector<TrackListEntry> entries;
    ASSERT_TRUE(db->runSync([&] {
        return Track::folderTrackEntries("DEV", "A", std::vector<TrackSortDescriptor>{{2, true}}, false, *db, entries);
    }));
    ASSERT_EQ(entries.size(), 4u);
    std::multiset<std::string> texts;
    for (const auto& entry : entries) {
        Track record(db.get());
        ASSERT_TRUE(record.reload(entry.track_id));
        const auto album = record.album();
        EXPECT_EQ(entry.sortValue, album ? album->sortTitle : std::string()) << record.locationRelPath;
        texts.insert(entry.sortValue);
    }
    // Pins the values without their order, so the loop above can't pass by comparing four empty
    // texts.
    EXPECT_EQ(texts, (std::multiset<std::string>{"", "", "Beta", "Beta"}));

    // A track gone since its entry was read keeps the text it came with.
    std::vector<TrackListEntry> gone(1);
    gone[0].track_id = 9999;
    gone[0].sortValue = "kept";
    // Id 9999 belongs to none of the four saved tracks, so no text is found to replace the old
    // one.
    db->runSync([&] { TrackSortDescriptor::sortTextsOfTracks({2, true}, gone, db.get()); });
    EXPECT_EQ(gone[0].sortValue, "kept");
}

TEST_F(TrackListing, SuggestionsTakeTypedTextLiterallyAndGroupLetterCase)
{
    for (const Row& row : std::vector<Row>{{"DEV", "1", nullptr, "Rock", 0},
                                           {"DEV", "2", nullptr, "rock", 0},
                                           {"DEV", "3", nullptr, "Rock_n", 0},
                                           {"DEV", "4", nullptr, "RockXn", 0},
                                           {"DEV", "5", nullptr, "Rock%", 0},
                                           {"DEV", "6", nullptr, "", 0},
                                           {"DEV", "7", nullptr, nullptr, 0},
                                           {"DEV", "8", nullptr, "Rockabilly", 1}})
        add(row);
    auto suggest = [&](const std::string& typed, int maximum) {
        std::vector<std::string> out;
        db->runSync([&] { return Track::tagValueSuggestions(*db, Track::TagField::genre, typed, maximum, out); });
        std::string joined;
        for (const auto& v : out)
            joined += "[" + v + "]";
        return joined;
    };
    EXPECT_EQ(suggest("rock_", 50), "[Rock_n]");
    EXPECT_EQ(suggest("ROCK%", 50), "[Rock%]");
    // Rock and rock merge into one suggestion, which comes first. The rest is checked by total
    // length, 6 + 7 + 8 + 8 = 29 characters, which leaves the order of the other three open.
    EXPECT_EQ(suggest("ro", 50).substr(0, 6), "[Rock]");
    EXPECT_EQ(suggest("ro", 50).size(), std::string("[Rock][Rock%][Rock_n][RockXn]").size());
    // With nothing typed the empty genre is suggested too; the maximum of 2 ends the list after
    // Rock.
    EXPECT_EQ(suggest("", 2), "[][Rock]");
    EXPECT_EQ(suggest("", 0), "");
    EXPECT_EQ(suggest("", -1).find("Rockabilly"), std::string::npos);

    std::vector<std::string> genres;
    db->runSync([&] { return Track::allGenres(*db, genres); });
    // Unlike the suggestions, this list keeps Rock and rock apart. Its order follows byte values:
    // % (0x25), X (0x58), _ (0x5F), and capital R before small r. The empty and the unset genre
    // give one empty entry between them.
    EXPECT_EQ(genres, (std::vector<std::string>{"", "Rock", "Rock%", "RockXn", "Rock_n", "rock"}));
}

}  // namespace TestFile_library_tracks_TrackListingTest
