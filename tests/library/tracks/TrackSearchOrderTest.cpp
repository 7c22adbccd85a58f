// SPDX-License-Identifier: GPL-3.0-or-later
// The track search looks at title and grouping words only, and the order in which the words
// are typed never changes the rows it finds.

#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace TestFile_library_tracks_TrackSearchOrderTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Fills a fresh library with five tracks and checks which of them a title search finds. SetUp
// gives all five the same album, artist and composer and records each track_id in ids under a
// short name. The tests then write expected results as names, which rows() turns into ids, and
// compare them with search(), whose set drops the ranking order.
class TrackSearchOrder : public ::testing::Test {
protected:
    TempDir dir;
    // Must stay below dir: its initializer uses dir, and members are destroyed in reverse order,
    // so the database goes first.
    std::unique_ptr<LibraryDatabase> db = makeNewLibrary(dir.file("library.sqlite"));
    std::map<std::string, std::int64_t> ids;

    void SetUp() override
    {
        const std::int64_t album = insertAlbum(*db, "Zulu Records");
        const std::int64_t performer = insertArtist(*db, "Bravo Zulu");
        const std::int64_t composer = insertArtist(*db, "Charlie Tango");
        struct Row {
            const char* name;
            const char* title;
            const char* grouping;
        };
        // "Alpha only" has the other words only in its album, artist and composer texts.
        for (const Row& row : {Row{"alpha only", "Alpha", nullptr}, Row{"title both", "Alpha Zulu", nullptr},
                               Row{"split", "Zulu", "Alpha Tango"}, Row{"title all", "Tango Alpha Zulu", nullptr},
                               Row{"other", "Yankee", "Whiskey"}}) {
            Track t(db.get());
            t.title = row.title;
            t.setSortTitle(row.title);
            if (row.grouping)
                t.grouping = row.grouping;
            t.locationDevOrStreamingId = "DEV";
            t.locationRelPath = std::string("Music/") + row.name;
            t.fileType = "FLAC";
            t.album_id = album;
            t.composer_id = composer;
            t.artists_ids = IdSet{performer};
            ASSERT_TRUE(t.saveSync());
            // Read after saveSync, since the new Track was given no track_id before it.
            ids[row.name] = *t.track_id;
        }
        // The full-text row does hold the album, artist and composer words.
        ASSERT_EQ(queryInt(*db, "SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'album : zulu AND artists : "
                                "bravo AND composer : charlie'"),
                  5);
    }

    std::set<std::int64_t> search(const std::string& text)
    {
        std::vector<std::int64_t> found;
        // The limit of 100 is far above the five rows, so the returned count must equal the number
        // of ids on the page.
        const int count = Track::searchIds(text, *db, 0, 100, found);
        EXPECT_EQ(count, static_cast<int>(found.size())) << text;
        return {found.begin(), found.end()};
    }
    std::set<std::int64_t> rows(std::initializer_list<const char*> names)
    {
        std::set<std::int64_t> out;
        // at() throws on a name SetUp did not store, where operator[] would quietly add id 0.
        for (const char* name : names) out.insert(ids.at(name));
        return out;
    }
};

}  // namespace

TEST_F(TrackSearchOrder, EveryOrderOfTheWordsFindsTheSameRows)
{
    struct Case {
        std::vector<std::string> words;
        std::set<std::int64_t> expected;
    };
    // "split" has Zulu as title and Alpha Tango as grouping, so it matches words spread over both
    // columns. The quoted phrase needs its words adjacent and in order, which rules out "Tango
    // Alpha Zulu".
    const std::vector<Case> cases{
        {{"alpha", "zulu"}, rows({"title both", "split", "title all"})},
        {{"alp", "zul"}, rows({"title both", "split", "title all"})},
        {{"alpha", "zulu", "tango"}, rows({"split", "title all"})},
        {{"zulu", "\"alpha tango\""}, rows({"split"})},
        {{"alpha", "yankee"}, {}},
    };
    for (Case c : cases) {
        // next_permutation reaches every order only from the sorted one: three words give six
        // searches.
        std::sort(c.words.begin(), c.words.end());
        do {
            std::string text;
            for (const std::string& word : c.words) text += (text.empty() ? "" : " ") + word;
            EXPECT_EQ(search(text), c.expected) << text;
        } while (std::next_permutation(c.words.begin(), c.words.end()));
    }
}

TEST_F(TrackSearchOrder, AlbumArtistAndComposerWordsNeverMatchATitleSearch)
{
    // "yankee zulu" pairs the title of "other" with a word found only in its album and artist.
    for (const std::string text : {"bravo", "charlie", "records", "alpha bravo", "bravo alpha", "alpha charlie",
                                   "charlie alpha", "alpha records", "records alpha", "yankee zulu", "zulu yankee"})
        EXPECT_EQ(search(text), std::set<std::int64_t>{}) << text;
    // Shows that the empty results above do not come from a search that finds nothing.
    EXPECT_EQ(search("alpha"), rows({"alpha only", "title both", "split", "title all"}));
    std::vector<std::int64_t> found;
    // SetUp marks no track as a favorite, so the count is 0 although the plain search finds three
    // rows.
    EXPECT_EQ(Track::searchIdsInCollection("alpha zulu", *db, 0, 10, found), 0);
}

}  // namespace TestFile_library_tracks_TrackSearchOrderTest
