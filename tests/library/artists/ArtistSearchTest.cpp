// SPDX-License-Identifier: GPL-3.0-or-later
// Searches and lists of library artists: full text, suggestions, exact lookups, the list.

#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_library_artists_ArtistSearchTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

struct Library : LibraryFile {

    // Both roles and extra are pasted into the SET clause as SQL, so roles needs at least one
    // assignment and extra must begin with a comma, as in ", mbid = 'ABC-1'". The row is inserted
    // first and updated afterwards, so searches have to see roles that were set by an UPDATE.
    int64_t artist(const std::string& name, const std::string& roles, int source = 0, const std::string& extra = "")
    {
        const int64_t id = insertArtist(*db, name, source);
        execSql(*db, "UPDATE artists SET " + roles + extra + " WHERE artist_id = " + std::to_string(id));
        return id;
    }
};

// Joins the names in list order, so one string comparison checks content, order and length
// together. An empty list gives "".
std::string names(const std::vector<Artist>& artists)
{
    std::string text;
    for (const Artist& artist : artists)
        text += (text.empty() ? "" : ",") + artist.name;
    return text;
}

}  // namespace

TEST(ArtistSearch, FullTextSearchOfPerformersAndComposers)
{
    Library library;
    // Carries both roles and is therefore expected in the performer search and in the composer
    // search.
    const int64_t both = library.artist("Bernstein Leonard", "is_performer = 1, is_composer = 1");
    const int64_t ensemble = library.artist("Berliner Philharmoniker", "is_ensemble = 1");
    const int64_t composer = library.artist("Berlioz Hector", "is_composer = 1", 0, ", favorite_date = 2451544.5");
    // Matches "ber" and is a performer, but has source 1, so the counts of 2 below also show that
    // artists of other sources are left out.
    library.artist("Berlin Streaming", "is_performer = 1", 1);

    // The leftover 7 shows that the search empties the list it is given, even when the text is
    // empty and nothing is looked up.
    std::vector<int64_t> ids{7};
    EXPECT_EQ(Artist::searchFts("", *library.db, false, 0, 5, ids), 0);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(Artist::searchFts("ber", *library.db, false, 0, 5, ids), 2);
    // With false the search takes performers and ensembles, with true composers. Sets are compared
    // because the order of the hits is not the point here.
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()), (std::set<int64_t>{both, ensemble}));
    EXPECT_EQ(Artist::searchFts("ber", *library.db, true, 0, 5, ids), 2);
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()), (std::set<int64_t>{both, composer}));
    EXPECT_EQ(Artist::searchFts("ber", *library.db, true, 10, 5, ids), 2) << "a page past the end keeps the count";
    EXPECT_TRUE(ids.empty());
    // Only Berlioz has a favorite_date, so Bernstein, also a composer matching "ber", drops out.
    EXPECT_EQ(Artist::searchFavoritesFts("ber", *library.db, true, 0, 5, ids), 1);
    EXPECT_EQ(ids, std::vector<int64_t>{composer});

    // Full-text operators and quotes, LIKE wildcards, a NUL inside the text and bytes that are not
    // UTF-8 must all pass as plain input. "a\0b" needs its length of 3, or it would end after the
    // "a".
    for (const std::string& text : {std::string("\""), std::string("NEAR("), std::string("*"), std::string("a\"b"),
                                    std::string("%_"), std::string("-"), std::string("{name}"), std::string(":"),
                                    std::string("OR AND"), std::string("a\0b", 3), std::string("\xff\xfe")}) {
        EXPECT_NO_THROW(Artist::searchFts(text, *library.db, false, 0, 5, ids)) << text;
        EXPECT_NO_THROW(Artist::searchFavoritesFts(text, *library.db, true, 0, 5, ids)) << text;
        EXPECT_NO_THROW(Artist::findByNamePrefix(text, ArtistRole::composer, *library.db, 5)) << text;
        EXPECT_NO_THROW(Artist::findByName(*library.db, text)) << text;
        std::vector<Artist> list;
        EXPECT_NO_THROW(library.db->runSync(
            [&] { return Artist::listLibraryArtists(*library.db, text, {LocalArtistsKind::albumArtists}, true, list); }))
            << text;
    }
}

TEST(ArtistSearch, ExactLookupsTakeNoWildcards)
{
    Library library;
    const int64_t mrax = library.artist("MrAX", "is_performer = 1", 0, ", mbid = 'ABC-1'");
    // If "_" worked as a wildcard, a lookup of "Mr_X" would match "MrAX" as well, which was
    // inserted earlier. The ids "ABC-1" and "abc_2" set the same kind of trap for findByMbid.
    const int64_t mrx = library.artist("Mr_X", "is_performer = 1", 0, ", mbid = 'abc_2'");
    library.artist("Percent", "is_performer = 1", 2);

    struct Case {
        const char* why;
        const char* name;
        std::optional<int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"the name itself", "Mr_X", mrx},
        {"ASCII letters in other case", "MRAX", mrax},
        {"\"_\" matches only itself", "Mr_x", mrx},
        {"a lone wildcard finds nobody", "%", std::nullopt},
        {"no prefix match", "Mr", std::nullopt},
        {"other sources are never found", "Percent", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Artist> found = Artist::findByName(*library.db, c.name);
        // A missing artist becomes an empty optional, so hits and misses go through the same
        // comparison.
        EXPECT_EQ(found ? found->artist_id : std::nullopt, c.expected) << c.why;
    }
    const std::optional<Artist> byId = Artist::findByMbid(*library.db, "abc-1");
    // ASSERT ends the test here when nothing was found, because the next lines dereference the
    // result.
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->artist_id, mrax);
    EXPECT_EQ(byId->mbid, "abc-1") << "the id asked for, character for character";
    // This would succeed if the stored "abc_2" were used as the pattern and the requested id as
    // the text.
    EXPECT_FALSE(Artist::findByMbid(*library.db, "abcX2")) << "\"_\" in a stored id is no wildcard either";
    EXPECT_FALSE(Artist::findByMbid(*library.db, "abc%"));
}

TEST(ArtistSearch, SuggestionsPutThePreferredRoleFirst)
{
    Library library;
    library.artist("Bach Carl", "is_performer = 1");
    library.artist("Bach Johann", "is_composer = 1");
    library.artist("Bach Anna", "is_performer = 1");
    library.artist("Bachelor_s", "is_performer = 1");
    // The limit of 1 shows that the role is ranked before the list is cut: by name alone, Bach
    // Anna would come first.
    EXPECT_EQ(names(Artist::findByNamePrefix("bach", ArtistRole::composer, *library.db, 1)), "Bach Johann");
    // Within the preferred role names are sorted, since Carl was inserted before Anna. Bachelor_s
    // matches too but falls beyond the limit of 2.
    EXPECT_EQ(names(Artist::findByNamePrefix("bach", ArtistRole::performer, *library.db, 2)), "Bach Anna,Bach Carl");
    EXPECT_EQ(names(Artist::findByNamePrefix("bachelor_", std::nullopt, *library.db, 50)), "Bachelor_s");
    // As a wildcard, "_" would match the space in "Bach Carl" and the "e" in "Bachelor_s".
    EXPECT_EQ(names(Artist::findByNamePrefix("bach_", std::nullopt, *library.db, 50)), "") << "\"_\" is literal";
}

TEST(ArtistSearch, LocalArtistsListByKindNameAndDirection)
{
    Library library;
    // The helper needs some assignment, and this one leaves Carla without a role. She can be
    // listed as an album artist only through the links made below.
    const int64_t albumArtist = library.artist("Carla", "is_performer = 0");
    library.artist("Anton", "is_performer = 1");
    library.artist("Bruno", "is_composer = 1");
    library.artist("Dora", "is_ensemble = 1");
    library.artist("Anna", "is_performer = 1", 1);
    // Two albums for one artist: a plain join would list Carla twice.
    for (const char* title : {"One", "Two"})
        linkAlbumArtist(*library.db, insertAlbum(*library.db, title), albumArtist);

    struct Case {
        const char* why;
        std::vector<LocalArtistsKind> kinds;
        const char* filter;
        bool ascending;
        const char* expected;
    };
    // An empty list of kinds means no restriction, and several kinds are joined by "or". The
    // prefix "an" ignores case and yields Anton but not Anna, whose source is 1.
    const std::vector<Case> cases = {
        {"every library artist", {}, "", true, "Anton,Bruno,Carla,Dora"},
        {"performers or composers, descending", {LocalArtistsKind::performers, LocalArtistsKind::composers}, "",
         false, "Bruno,Anton"},
        {"album artists once each however many albums", {LocalArtistsKind::albumArtists, LocalArtistsKind::ensembles},
         "", true, "Carla,Dora"},
        {"a name prefix", {}, "an", true, "Anton"},
        {"a typed \"_\" is the character", {}, "_", true, ""},
    };
    for (const Case& c : cases) {
        std::vector<Artist> list;
        // runSync hands back what the lambda returns. The value is 1 in every case, even when the
        // list is empty, so it is not a count of artists.
        EXPECT_EQ(library.db->runSync(
                      [&] { return Artist::listLibraryArtists(*library.db, c.filter, c.kinds, c.ascending, list); }),
                  1);
        EXPECT_EQ(names(list), c.expected) << c.why;
    }
}

// Pages read from the kept scores are the pages of "ORDER BY rank" (ties by id), and a change
// to the library is seen by the next search.
TEST(ArtistSearch, PagesFollowTheRankOrderAndSeeChanges)
{
    Library library;
    // Eight of the nine names match: "Bluegrass Boys" by prefix, while "Red" does not. The two
    // artists named "Blue" give equal ranks, which only the id can put in order.
    for (const char* name : {"Blue", "Blue Blue Blue", "Blue Note Quintet", "Deep Blue Sea Ensemble", "Blue",
                             "Bluegrass Boys", "Sky Blue", "Blue Blue", "Red"})
        library.artist(name, "is_performer = 1");
    const std::string match = LibraryDatabase::ftsMatchQuery("blue");
    // Asks the index directly for one page of three, using the same match text and the performer
    // or ensemble filter that searchFts applies when its flag is false. This gives a reference
    // that does not depend on kept scores.
    auto expected = [&](int64_t offset) {
        std::string text;
        library.db->runSync([&] {
            auto s = library.db->connection().cachedStatement(
                "SELECT rowid FROM artists_fts WHERE artists_fts MATCH ? AND (is_performer != 0 OR is_ensemble != 0) "
                "ORDER BY rank, rowid LIMIT 3 OFFSET ?");
            s->bindText(1, match).bindInt64(2, offset);
            while (s->step()) text += std::to_string(s->columnInt64(0)) + ",";
        });
        return text;
    };
    for (int round = 0; round < 2; ++round) {
        // With 8 hits the pages hold 3, 3, 2 and 0 ids; in the second round, with 9 hits, they
        // hold 3, 3, 3 and 0. The total stays the same on every page, including the empty one.
        for (int64_t offset : {0, 3, 6, 9}) {
            std::vector<int64_t> ids;
            const int total = Artist::searchFts("blue", *library.db, false, offset, 3, ids);
            std::string text;
            for (int64_t id : ids) text += std::to_string(id) + ",";
            EXPECT_EQ(text, expected(offset)) << "round " << round << " offset " << offset;
            EXPECT_EQ(total, round == 0 ? 8 : 9);
        }
        // Added after the first round has searched, so the second round fails if it is still
        // answered from the scores kept before this insert.
        library.artist("Blue Moon", "is_performer = 1");
    }
}

}  // namespace TestFile_library_artists_ArtistSearchTest
