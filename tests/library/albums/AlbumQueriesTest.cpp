// SPDX-License-Identifier: GPL-3.0-or-later
// Album grids and searches: folder albums, artist and composer lists, albums without a DR
// value, album searches with whatever a user types, and the move to a new location.

#include "foundation/records/SuggestionItem.h"
#include "library/albums/Album.h"
#include "library/albums/AlbumQueries.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_library_albums_AlbumQueriesTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;
using Corvelane::Controller::VignetteItem;

namespace {

// Joins the titles in the order of the items without sorting them, so comparing the text checks
// the order of a result as well as its content.
std::string titles(const std::vector<VignetteItem>& items)
{
    std::string text;
    for (const VignetteItem& item : items)
        text += (text.empty() ? "" : ",") + item.title;
    return text;
}

// Adds short ways to fill the library that a LibraryFile provides. Both helpers insert a row with
// the shared support function and then set the remaining columns by an UPDATE.
struct Library : LibraryFile {

    // extra is pasted into the SET list behind the folder, so it must be empty or begin with a
    // comma, as in ", dynamic_range_dr = 12". The folder is placed between single quotes and must
    // not contain one itself.
    int64_t album(const std::string& title, const std::string& folder, const std::string& extra = "")
    {
        const int64_t id = insertAlbum(*db, title);
        execSql(*db, "UPDATE albums SET parent_folder = '" + folder + "'" + extra
                         + " WHERE album_id = " + std::to_string(id));
        return id;
    }
    // extra follows the same rule as in album(). All tracks share the title "t"; the counter keeps
    // their paths apart. It runs on across the whole library, so a first track in "f" is f/t1.flac
    // and the next one is t2 whatever its folder.
    int64_t track(int64_t albumId, const std::string& folder, const std::string& extra = "")
    {
        const int64_t id = insertTrack(*db, "t", albumId, 0, folder + "/t" + std::to_string(++count) + ".flac");
        execSql(*db, "UPDATE tracks SET parent_folder = '" + folder + "'" + extra
                         + " WHERE track_id = " + std::to_string(id));
        return id;
    }
    int count = 0;
};

// Texts a user may type into a search field.
const std::vector<std::string> kTypedTexts = {
    "\"", "'", "*", "^", "NEAR(", "-", "AND", "OR", "NOT", "(", ")", ":", "%", "_", "\\", "title:", "{title}",
    "\"unterminated", "a\"b", " ", "\xf0\x9f\x8e\xb5", std::string("a\0b", 3), "'; DROP TABLE albums; --", "+-*/",
};

}  // namespace

TEST(FolderAlbums, FoldersMatchExactlyAtFolderBoundaries)
{
    Library library;
    // Each album is titled after its folder, so the titles in a result tell which folders matched.
    // The names are chosen to be confused: "J_zz" would match "Jazz" as a LIKE pattern, "Jazzy"
    // shares a prefix, and "music/jazz" differs only in case.
    for (const char* folder : {"Music/Jazz", "Music/Jazz/Bebop", "Music/Jazzy", "Music/J_zz", "music/jazz"})
        library.track(library.album(folder, folder), folder);
    library.album("Empty", "Music/Jazz");  // no track: never listed

    struct Case {
        const char* why;
        const char* folder;
        bool subfolders;
        const char* expected;
        int32_t tracks;
    };
    const std::vector<Case> cases = {
        {"the folder alone", "Music/Jazz", false, "Music/Jazz", 1},
        {"and below, not the sibling that shares a prefix", "Music/Jazz", true, "Music/Jazz,Music/Jazz/Bebop", 2},
        {"a trailing separator is the same folder", "Music/Jazz/", true, "Music/Jazz,Music/Jazz/Bebop", 2},
        {"\"_\" is no wildcard", "Music/J_zz", true, "Music/J_zz", 1},
        {"case counts on this file system", "music/jazz", false, "music/jazz", 1},
        {"the root holds everything", "", true, "Music/J_zz,Music/Jazz,Music/Jazz/Bebop,Music/Jazzy,music/jazz", 5},
    };
    const std::vector<TrackSortDescriptor> byTitle{TrackSortDescriptor{2, true}};
    for (const Case& c : cases) {
        std::vector<VignetteItem> items{VignetteItem{}};
        queryFolderAlbums("dev", c.folder, c.subfolders, std::nullopt, 0, *library.db, {"dev"}, items);
        std::vector<std::string> got;
        for (const auto& item : items)
            got.push_back(item.title);
        // The loop asks for no particular order, so the titles are sorted before comparing.
        // std::string compares bytes: "/" comes before "y", "_" before "a", and capitals before
        // small letters. That is why the root case expects Music/J_zz first and music/jazz last.
        std::sort(got.begin(), got.end());
        std::string joined;
        for (const auto& t : got)
            joined += (joined.empty() ? "" : ",") + t;
        EXPECT_EQ(joined, c.expected) << c.why;
        // Each listed folder holds one track, so the count equals the number of expected titles.
        // Only the count is compared; the duration in the second part of the pair is not.
        EXPECT_EQ(folderTracksCountAndDuration("dev", c.folder, c.subfolders, *library.db).first, c.tracks) << c.why;
    }
    std::vector<VignetteItem> items;
    // This time a sort is passed and the result is compared as it comes. The set of reachable
    // devices is empty, whereas the loop passed "dev", so the albums are still listed but not
    // playable.
    queryFolderAlbums("dev", "Music/Jazz", true, byTitle, 0, *library.db, {}, items);
    ASSERT_EQ(titles(items), "Music/Jazz,Music/Jazz/Bebop");
    EXPECT_FALSE(items[0].playable) << "no reachable location";
    EXPECT_EQ(items[0].sortText, "Music/Jazz");

    Album jazz(library.db.get(), queryInt(*library.db, "SELECT album_id FROM albums WHERE title = 'Music/Jazz'"));
    // One and not two, although subfolders are included: the track in Music/Jazz/Bebop belongs to
    // another album. The next two calls ask this same album for folders that differ from its own
    // by a wildcard character or by case, and get nothing.
    EXPECT_EQ(jazz.tracksInFolder("dev", "Music/Jazz", true).size(), 1u);
    EXPECT_EQ(jazz.tracksInFolder("dev", "Music/J_zz", true).size(), 0u);
    EXPECT_EQ(jazz.tracksInFolder("dev", "music/jazz", false).size(), 0u);
}

TEST(FolderAlbums, ExactMatchesListTheSameRowsAsTheShell)
{
    Library library;
    for (const char* folder : {"A/B", "A/B/C", "A/BC", "a/b"})
        library.track(library.album(folder, folder), folder);
    std::vector<VignetteItem> items;
    queryFolderAlbums("dev", "A/B", true, std::nullopt, 0, *library.db, {"dev"}, items);
    std::string ours;
    // One id and a line break per album, the form in which the shell prints its rows, so the two
    // texts can be compared directly.
    for (const auto& item : items)
        ours += std::to_string(item.albumId) + "\n";
    // The path is copied and our own result is complete before the database is closed; after that
    // the shell reads the same file.
    const std::string path = library.db->path();
    library.db->close();
    // The reference query avoids LIKE. The first four characters of "A/B/C" are "A/B/", so it
    // matches; those of "A/BC" are "A/BC", so it does not, and "a/b" fails on case. Two rows are
    // expected, in the order of the stored sort key.
    EXPECT_EQ(ours, sqliteShell(path, "SELECT album_id FROM albums WHERE parent_dev_or_strmid = 'dev' AND "
                                      "(parent_folder = 'A/B' OR substr(parent_folder, 1, 4) = 'A/B/') ORDER BY "
                                      "sort_binary_title;"));
}

TEST(ArtistAlbumLists, OwnAlbumsAppearancesAndComposerAlbumsInTheirOrders)
{
    Library library;
    const int64_t artist = insertArtist(*library.db, "Gould");
    // Own albums: newest first, undated last.
    const int64_t own2001 = library.album("Own 2001", "f", ", release_date = julianday('2001-01-01')");
    const int64_t own1990 = library.album("Own 1990", "f", ", release_date = julianday('1990-01-01')");
    const int64_t ownUndated = library.album("Own undated", "f");
    for (int64_t id : {own2001, own1990, ownUndated})
        linkAlbumArtist(*library.db, id, artist);
    // The artist plays on tracks of own albums and of others.
    for (int64_t id : {own2001, library.album("Guest b", "f", ", release_date = julianday('2005-06-01')"),
                       library.album("Guest a", "f", ", release_date = julianday('2005-01-01')"),
                       library.album("Guest undated", "f")})
        linkTrackArtist(*library.db, library.track(id, "f"), artist);
    // Differs from "Guest undated" only in the source of its track, and is expected in neither of
    // the two lists below.
    const int64_t streamingAlbum = library.album("Guest streaming", "f");
    linkTrackArtist(*library.db, library.track(streamingAlbum, "f", ", source = 1"), artist);

    std::vector<VignetteItem> items;
    // Only links to the album itself count here. The guest albums, where the artist is linked to a
    // track, must be missing.
    ASSERT_TRUE(library.db->runSync([&] { return queryArtistAlbums(*library.db, artist, items); }));
    EXPECT_EQ(titles(items), "Own 2001,Own 1990,Own undated");
    // A filled list goes in to show that this query adds to it instead of replacing it. The dates
    // run the other way round than for own albums: undated, then 1 January 2005, then 1 June 2005.
    items.assign(1, VignetteItem{});
    items[0].title = "kept";
    ASSERT_TRUE(library.db->runSync([&] { return queryArtistAppearanceAlbums(*library.db, artist, items); }));
    EXPECT_EQ(titles(items), "kept,Guest undated,Guest a,Guest b") << "appended; undated first, then by day";

    // Composer: album composer of two (one without tracks), track composer on a third.
    const int64_t composed = library.album("Composed", "f", ", composer_id = " + std::to_string(artist));
    library.track(composed, "f", ", composer_id = " + std::to_string(artist));
    library.album("Composed, no tracks", "f", ", composer_id = " + std::to_string(artist));
    const int64_t anthology = library.album("Anthology", "f");
    library.track(anthology, "f", ", composer_id = " + std::to_string(artist));
    items.clear();
    ASSERT_TRUE(library.db->runSync([&] { return queryComposerAlbums(*library.db, artist, true, items); }));
    EXPECT_EQ(titles(items), "Composed");
    items.clear();
    ASSERT_TRUE(library.db->runSync([&] { return queryComposerAlbums(*library.db, artist, false, items); }));
    EXPECT_EQ(titles(items), "Anthology");
}

TEST(ArtistAlbumLists, AlbumsWithoutDynamicRangeLeaveOutOneBitAlbums)
{
    Library library;
    library.album("Measured", "f", ", dynamic_range_dr = 12");
    // Has no DR value either, so the one-bit track is the only reason for leaving it out.
    const int64_t dsd = library.album("DSD", "f");
    library.track(dsd, "f", ", bitdepth = 1");
    // Saved before "No key" but expected after it, so the order comes from the sort key and not
    // from the id. Neither of these two albums has a track, and both are still listed.
    library.album("Keyed", "f", ", sort_binary_album_artists = x'01'");
    library.album("No key", "f");
    std::vector<VignetteItem> items;
    ASSERT_TRUE(library.db->runSync([&] { return queryAlbumsWithoutDynamicRange(*library.db, items); }));
    EXPECT_EQ(titles(items), "No key,Keyed") << "a NULL key first; no DR value and no one-bit track";
}

TEST(AlbumSearch, PagesCountsSuggestionsAndEveryTypedText)
{
    Library library;
    // Twelve numbered albums, the favourite and "Blues_Brothers 100%" make 14. The last one is
    // found by "blue" because its first word begins with it.
    for (int i = 0; i < 12; ++i)
        library.album("Blue " + std::to_string(i), "f");
    const int64_t favourite = library.album("Blue Favourite", "f");
    execSql(*library.db, "UPDATE albums SET favorite_date = 2451544.5 WHERE album_id = " + std::to_string(favourite));
    library.album("Blues_Brothers 100%", "f");

    // The list starts with a stray id, so finding it empty after the search proves that the search
    // cleared it.
    std::vector<int64_t> ids{99};
    EXPECT_EQ(Album::searchFts("", *library.db, 0, 5, ids), 0);
    EXPECT_TRUE(ids.empty());
    // The return value counts all matches, while ids holds only the requested page of at most
    // five.
    EXPECT_EQ(Album::searchFts("blue", *library.db, 0, 5, ids), 14) << "words are prefixes";
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(Album::searchFts("blue", *library.db, 100, 5, ids), 14) << "a page past the end keeps the count";
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(Album::searchFavoritesFts("blue", *library.db, 0, 5, ids), 1);
    EXPECT_EQ(ids, std::vector<int64_t>{favourite});

    std::vector<Corvelane::Controller::Editor::SuggestionItem> suggestions;
    // The small "b" typed here still finds the capital one in the title, so the prefix comparison
    // ignores case.
    library.db->runSync([&] { return Album::findByTitlePrefix(*library.db, "blues_", 50, suggestions); });
    ASSERT_EQ(suggestions.size(), 1u);
    EXPECT_EQ(suggestions[0].name, "Blues_Brothers 100%");
    suggestions.clear();
    // As a wildcard the "_" would match the space in "Blue 0" and the "s" in "Blues", and so all
    // 14 titles. Taken literally, it matches none.
    library.db->runSync([&] { return Album::findByTitlePrefix(*library.db, "blue_", 50, suggestions); });
    EXPECT_TRUE(suggestions.empty()) << "\"_\" typed is the character itself";

    // What each text finds is not checked, only that no search throws. The list holds unbalanced
    // quotes, operator words and a text with a zero byte inside, which is built with an explicit
    // length because it would otherwise end at that byte.
    for (const std::string& text : kTypedTexts) {
        EXPECT_NO_THROW(Album::searchFts(text, *library.db, 0, 5, ids)) << text;
        EXPECT_NO_THROW(Album::searchFavoritesFts(text, *library.db, 0, 5, ids)) << text;
        suggestions.clear();
        EXPECT_NO_THROW(library.db->runSync([&] { return Album::findByTitlePrefix(*library.db, text, 5, suggestions); }))
            << text;
    }
    // The searches must leave the table as it was, also after the typed text that contains a DROP
    // TABLE statement.
    EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM albums"), 14);
}

TEST(AlbumRelocation, MovesTheAlbumsAndKeepsEarlierChangesForListeners)
{
    Library library;
    library.album("Moved", "f");
    std::vector<DbChangeSet> sets;
    library.db->addChangeListener([&](const DbChangeSet& set) { sets.push_back(set); });
    // Change sets reach the listener through the main queue. Running it here delivers what saving
    // the album left behind, and the clear() after it makes the list start with the changes below.
    Corvelane::Dispatch::MainQueue::instance().runPending();
    sets.clear();

    // This change is committed but not yet delivered when the move begins, because the queue runs
    // only after both. The move keeps its own rows from being announced and must not lose this one
    // with them.
    execSql(*library.db, "INSERT INTO images (data) VALUES (x'01')");
    Album::relocateParentDevice("dev", "new-disk", *library.db);
    Corvelane::Dispatch::MainQueue::instance().runPending();

    EXPECT_EQ(queryText(*library.db, "SELECT group_concat(parent_dev_or_strmid) FROM albums"), "new-disk");
    // The changes of all delivered sets are gathered first, so the checks do not depend on how
    // many sets they were spread over.
    std::vector<DbChange> inserted, updated;
    for (const DbChangeSet& set : sets) {
        inserted.insert(inserted.end(), set.inserted.begin(), set.inserted.end());
        updated.insert(updated.end(), set.updated.begin(), set.updated.end());
    }
    EXPECT_EQ(inserted, (std::vector<DbChange>{{"IMAGES", 1}})) << "the change committed just before the move";
    EXPECT_TRUE(updated.empty()) << "the moved rows are not announced";

    // A second image, hence row 2, shows that silence during the move was not permanent. The last
    // set is examined directly because the gathered lists were filled before this insert.
    execSql(*library.db, "INSERT INTO images (data) VALUES (x'02')");
    Corvelane::Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(sets.back().inserted, (std::vector<DbChange>{{"IMAGES", 2}})) << "tracking runs again";
}

}  // namespace TestFile_library_albums_AlbumQueriesTest
