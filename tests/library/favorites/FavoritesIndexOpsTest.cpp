// SPDX-License-Identifier: GPL-3.0-or-later
// Inserts, removals and searches of the favourites index, and the favourites section of the
// track search with two fake service clients.

#include "foundation/text/TextFolding.h"
#include "library/albums/RadioInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesIndex.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_library_favorites_FavoritesIndexOpsTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;
using Corvelane::Streaming::Service;

namespace {

// Three tests fill a FavoritesIndex through its add calls, then read it back as raw table rows or
// through its searches. The helpers build streaming albums, tracks and artists with fixed
// metadata, so a test varies just the field it is about. Raw rows come from SQL run on the index's
// own connection and flattened to text, one line per row. The last test also sets up a library
// database and puts both into searchFavoritesSection, where index hits, the services' current
// favourites and library tracks meet.
std::string rows(FavoritesIndex& index, const std::string& sql)
{
    return index.withConnection([&](Corvelane::Platform::SqliteConnection& connection) {
        Corvelane::Platform::SqliteStatement statement(connection, sql);
        std::string text;
        while (statement.step()) {
            // Columns are joined with a bar and a null is spelled out, so a null stays distinct
            // from an empty text: the track rows below show an empty grouping beside a NULL album.
            for (int i = 0; i < statement.columnCount(); ++i)
                text += (i ? "|" : "") + (statement.columnIsNull(i) ? std::string("NULL") : statement.columnText(i));
            text += "\n";
        }
        return text;
    });
}

// The service is fixed to Qobuz; a test that needs another one assigns it afterwards. The two
// cached artists are what the index joins into "Miles Davis, Coltrane".
Album streamingAlbum(const std::string& id, const std::string& title, uint32_t depth, uint32_t rate, bool hires)
{
    Album album(Service::Qobuz, id);
    album.title = title;
    album.bitdepth = depth;
    album.sampleRate = rate;
    album.isHiResStreamable = hires;
    album.strmLargeImage = "http://img/" + id;
    album.artistsCache = std::vector<Artist>{Artist("Miles Davis", "Davis Miles"), Artist("Coltrane", "Coltrane")};
    return album;
}

// The cached album is 16 bit at 44100 and not offered as hi-res, so a track stored as hi-res owes
// that to its own depth and not to its album.
Track streamingTrack(Service service, int64_t id, const std::string& title, int32_t depth, int32_t rate)
{
    Track track = Track::makeStreamingTrack(service, id);
    track.title = title;
    track.bitdepth = depth;
    track.sampleRate = rate;
    // Set for each track, yet the 20 bit one is expected with isHires 0: the flag alone does not
    // make a row hi-res.
    track.hiRes = true;
    track.albumCache = streamingAlbum("alb" + std::to_string(id), "Kind of Blue", 16, 44100, false);
    return track;
}

// A performer, or a composer, of a service.
Artist streamingArtist(Service service, int64_t id, const std::string& name, bool composer)
{
    Artist artist(nullptr);
    artist.type = ArtistType::streaming;
    artist.service = service;
    artist.streamingId = id;
    artist.name = name;
    // Exactly one of the two roles is set, so the role filter of searchArtists can be seen to tell
    // performers from composers.
    artist.isPerformer = !composer;
    artist.isComposer = composer;
    return artist;
}

}  // namespace

// Albums and tracks have different limits. An album that is offered in hi-res counts from 17 bits
// or from a rate above 48000, while a track of 20 bits does not count yet and one of 21 does.
TEST(FavoritesIndexOps, RowsOfTheFiveTablesAndTheHiResThresholds)
{
    FavoritesIndex index;
    // This album and the next two sit at the edges: 16 bit at 44100 gives 0 although the hi-res
    // flag is set, 17 bit gives 1, and 16 bit at 48001 gives 1 by the rate alone.
    index.addAlbum(streamingAlbum("a16", "Sixteen", 16, 44100, true));
    index.addAlbum(streamingAlbum("a17", "Seventeen", 17, 44100, true));
    index.addAlbum(streamingAlbum("a48", "High rate", 16, 48001, true));
    // Depth and rate are well over both limits, but the album is not offered in hi-res, so the row
    // must hold 0.
    index.addAlbum(streamingAlbum("aoff", "Not offered", 24, 96000, false));
    index.addAlbum(Album(nullptr));  // a library album is not indexed
    // Everything but the service is filled in, so the missing service is the one thing that keeps
    // this album out of the table.
    Album unserviced = streamingAlbum("x", "x", 24, 96000, true);
    unserviced.service.reset();
    index.addAlbum(unserviced);
    // Ordering by rowid gives the order of insertion. The composer is not set by the helper and
    // reads back as NULL; the leading 0 is the number of Service::Qobuz.
    EXPECT_EQ(rows(index, "SELECT service, streamingId, title, artists, composer, imageUrl, isHires, isMqa FROM "
                          "albums_fts ORDER BY rowid"),
              "0|a16|Sixteen|Miles Davis, Coltrane|NULL|http://img/a16|0|0\n"
              "0|a17|Seventeen|Miles Davis, Coltrane|NULL|http://img/a17|1|0\n"
              "0|a48|High rate|Miles Davis, Coltrane|NULL|http://img/a48|1|0\n"
              "0|aoff|Not offered|Miles Davis, Coltrane|NULL|http://img/aoff|0|0\n");

    index.addTrack(streamingTrack(Service::TIDAL, 20, "Twenty bits", 20, 44100));
    index.addTrack(streamingTrack(Service::TIDAL, 21, "Twenty-one bits", 21, 44100));
    // MQA is stored in a column of its own: this 16 bit track has isMqa 1 and isHires 0. With its
    // cached album removed, the album column becomes NULL and not an empty text.
    Track mqa = streamingTrack(Service::TIDAL, 22, "MQA", 16, 44100);
    mqa.mqa = 1;
    mqa.albumCache.reset();
    index.addTrack(mqa);
    EXPECT_EQ(rows(index, "SELECT service, streamingId, title, grouping, album, isHires, isMqa FROM tracks_fts "
                          "ORDER BY rowid"),
              "2|20|Twenty bits||Kind of Blue|0|0\n2|21|Twenty-one bits||Kind of Blue|1|0\n2|22|MQA||NULL|0|1\n");

    // The id is larger than 32 bits can hold, so it shows that ids are stored without being cut.
    index.addArtist(streamingArtist(Service::HRA, 987654321012, "Gould", false));
    index.addArtist(Artist("File", "File"));  // no service: not indexed
    EXPECT_EQ(rows(index, "SELECT service, streamingId, name, is_performer, is_composer FROM artists_fts"),
              "1|987654321012|Gould|1|0\n");

    // Radios and podcasts go through addAlbum too. The first constructor argument picks the table,
    // 0 for a radio and 1 for a podcast, and the slogan comes from the RadioInfo stored in the
    // album.
    Album radio(0, 42, "Jazz FM");
    RadioInfo::toJson(radio, RadioInfo{"en", "London", "All jazz"});
    index.addAlbum(radio);
    // An id of 0 is not indexed, so radios_fts is expected to hold radio 42 alone.
    index.addAlbum(Album(0, 0, "No id"));
    index.addAlbum(Album(1, 7, "Talk"));
    EXPECT_EQ(rows(index, "SELECT radioId, title, slogan FROM radios_fts"), "42|Jazz FM|All jazz\n");
    EXPECT_EQ(rows(index, "SELECT podcastId, title FROM podcasts_fts"), "7|Talk\n");

    // Each removal takes out one row. Note the differing id types: a track is removed by its id as
    // text, an artist by the number.
    index.removeAlbum(Service::Qobuz, "a16");
    index.removeTrack(Service::TIDAL, "20");
    index.removeArtist(Service::HRA, 987654321012);
    index.removeRadio(42);
    index.removePodcast(7);
    EXPECT_EQ(rows(index, "SELECT count(*) FROM albums_fts"), "3\n");
    EXPECT_EQ(rows(index, "SELECT count(*) FROM tracks_fts"), "2\n");
    // These three tables held one row each, so a sum of 0 shows that each of them is empty.
    EXPECT_EQ(rows(index, "SELECT (SELECT count(*) FROM artists_fts) + (SELECT count(*) FROM radios_fts) + "
                          "(SELECT count(*) FROM podcasts_fts)"),
              "0\n");
    // Two TIDAL tracks are left at this point; removing the service clears them without naming
    // their ids.
    index.removeService(Service::TIDAL);
    EXPECT_EQ(rows(index, "SELECT count(*) FROM tracks_fts"), "0\n");
}

// Each search returns the number of all its matches and puts just the requested page into the
// results, so the two are checked apart. Seven Qobuz albums, one TIDAL album, a composer and a
// radio all carry the searched word.
TEST(FavoritesIndexOps, SearchesPageCountAndScoreAgainstTheTypedText)
{
    FavoritesIndex index;
    for (int i = 0; i < 7; ++i)
        index.addAlbum(streamingAlbum("q" + std::to_string(i), "Blue Train " + std::to_string(i), 24, 96000, true));
    Album tidalAlbum = streamingAlbum("t", "Blue Note", 16, 44100, false);
    tidalAlbum.service = Service::TIDAL;
    index.addAlbum(tidalAlbum);
    index.addArtist(streamingArtist(Service::Qobuz, 5, "Blue Mitchell", true));
    Album radio(0, 9, "Blue Radio");
    index.addAlbum(radio);

    // Starts with one item so that results left alone can be told from results that were cleared.
    std::vector<SearchResultItem> results(1);
    EXPECT_EQ(index.searchAlbums("", Service::Qobuz, 0, 5, results), 0);
    EXPECT_EQ(results.size(), 1u) << "an empty text leaves the results alone";

    // Seven albums match and the page holds five. The item already in the vector is replaced,
    // otherwise there would be six.
    EXPECT_EQ(index.searchAlbums("blue", Service::Qobuz, 0, 5, results), 7);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].type, SearchResultType::album);
    EXPECT_EQ(results[0].streamingService, Service::Qobuz);
    EXPECT_TRUE(results[0].isHires);
    EXPECT_EQ(results[0].subtitle, "Miles Davis, Coltrane");
    for (const SearchResultItem& item : results)
        EXPECT_DOUBLE_EQ(item.hitScore, Corvelane::Util::titleSimilarity(item.title, "blue"))
            << "scored against what was typed, as library hits are";
    // Offset 5 of 7 matches leaves two items, while the returned count stays 7.
    EXPECT_EQ(index.searchAlbums("blue", Service::Qobuz, 5, 5, results), 7);
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(index.searchAlbums("blue", Service::Qobuz, 50, 5, results), 7) << "past the end: the count, no items";
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(index.searchAlbums("blue", Service::TIDAL, 0, 5, results), 1);

    // The flag asks for composers. The same artist is found with true and not with false, because
    // it was built as a composer only.
    EXPECT_EQ(index.searchArtists("blue", Service::Qobuz, true, 0, 5, results), 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].streamingId, "5") << "an artist id reads back as decimal text";
    EXPECT_EQ(index.searchArtists("blue", Service::Qobuz, false, 0, 5, results), 0);

    EXPECT_EQ(index.searchRadios("blue", 0, 5, results), 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].objectSource, ObjectSource::radio);
    EXPECT_EQ(results[0].streamingId, "9");
    EXPECT_EQ(index.searchPodcasts("blue", 0, 5, results), 0);

    // Quotes, operators and column filters of the FTS5 query language, LIKE wildcards, bytes that
    // are not UTF-8 and a piece of SQL. The text with a zero byte needs its explicit length of 3,
    // or it would end after the "a".
    for (const std::string& text : {std::string("\""), std::string("NEAR("), std::string("*"), std::string("a\"b"),
                                    std::string("%_"), std::string("-"), std::string("{title}"), std::string(":"),
                                    std::string("OR AND NOT"), std::string("a\0b", 3), std::string("\xff\xfe"),
                                    std::string("'); DELETE FROM albums_fts; --")}) {
        // Just the absence of an exception is checked; how many hits such a text gives is left
        // open.
        EXPECT_NO_THROW(index.searchAlbums(text, Service::Qobuz, 0, 5, results)) << text;
        EXPECT_NO_THROW(index.searchTracks(text, Service::Qobuz, 0, 5, results)) << text;
        EXPECT_NO_THROW(index.searchArtists(text, Service::Qobuz, true, 0, 5, results)) << text;
        EXPECT_NO_THROW(index.searchRadios(text, 0, 5, results)) << text;
        EXPECT_NO_THROW(index.searchPodcasts(text, 0, 5, results)) << text;
    }
    // Seven Qobuz albums and one TIDAL album are still there, so none of the texts ran as a
    // statement.
    EXPECT_EQ(rows(index, "SELECT count(*) FROM albums_fts"), "8\n");
}

// The limit counts for each source, not for the section: two pages of limit 1 bring three items.
// Hits of the index are kept only if the service still lists them as favourites, but the total is
// taken before that.
TEST(FavoritesIndexOps, FavouritesSectionWithTwoClientsAppendsItsSecondPage)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    const int64_t libraryTrack = insertTrack(*db, "Blue in Green");
    execSql(*db, "UPDATE tracks SET favorite_date = 2451544.5 WHERE track_id = " + std::to_string(libraryTrack));
    // Matches the text but has no favourite date, so it must appear neither in the total nor among
    // the items.
    insertTrack(*db, "Blue but not a favourite");

    FavoritesIndex index;
    index.addTrack(streamingTrack(Service::Qobuz, 1, "Blue Train", 16, 44100));
    index.addTrack(streamingTrack(Service::Qobuz, 2, "Blue Monk", 16, 44100));  // no longer a client favourite
    index.addTrack(streamingTrack(Service::TIDAL, 3, "Blue Seven", 16, 44100));

    FavoritesSectionInputs inputs;
    inputs.text = "blue";
    inputs.limit = 1;
    inputs.signedInServices = {Service::Qobuz, Service::TIDAL};
    inputs.presentDevices = {"dev"};
    // Stands in for the service clients and gives each one's present favourites. Track 2 is in the
    // index but not in this answer.
    inputs.favoriteTracksOf = [](Service service) {
        if (service == Service::Qobuz)
            return std::vector<Track>{streamingTrack(Service::Qobuz, 1, "Blue Train", 16, 44100)};
        return std::vector<Track>{streamingTrack(Service::TIDAL, 3, "Blue Seven", 16, 44100)};
    };

    // The same object takes both pages, since storing a page at a later offset appends to what it
    // holds.
    FavoritesSectionPage section;
    storeFavoritesSectionPage(section, searchFavoritesSection(&index, *db, inputs));
    EXPECT_EQ(section.total, 4) << "2 of one client, 1 of the other, 1 of the library";
    // Copied before the second page is stored, because that call changes the section. Which of the
    // two Qobuz hits comes first is not assumed, so the page is compared with itself later.
    std::vector<std::string> firstPage;
    for (const auto& [score, track] : section.items)
        firstPage.push_back(track.title);

    inputs.offset = 1;
    storeFavoritesSectionPage(section, searchFavoritesSection(&index, *db, inputs));
    EXPECT_EQ(section.total, 4) << "a further page keeps the first page's total";
    ASSERT_EQ(section.items.size(), 3u);
    for (std::size_t i = 0; i < firstPage.size(); ++i)
        EXPECT_EQ(section.items[i].second.title, firstPage[i]) << "the second page comes after the first";
    // A multiset ignores the order between sources but still shows a track that was added twice.
    std::multiset<std::string> titles;
    for (const auto& [score, track] : section.items)
        titles.insert(track.title);
    EXPECT_EQ(titles, (std::multiset<std::string>{"Blue Train", "Blue Seven", "Blue in Green"}))
        << "the hit that is no client favourite any more is dropped";

    inputs.offset = 0;
    // The sources listed here are the ones left out: with Qobuz and the library named, the TIDAL
    // track is all that remains.
    inputs.activeSources = {kCatalogSectionCodeBase + static_cast<int>(Service::Qobuz), kLibrarySectionCode};
    const FavoritesSectionPage narrowed = searchFavoritesSection(&index, *db, inputs);
    ASSERT_EQ(narrowed.items.size(), 1u);
    EXPECT_EQ(narrowed.items[0].second.title, "Blue Seven");
    FavoritesSectionInputs libraryInputs;
    libraryInputs.text = "blue";
    libraryInputs.limit = 5;
    // With a null index and no signed-in service the search still answers from the library
    // database alone.
    const FavoritesSectionPage libraryOnly = searchFavoritesSection(nullptr, *db, libraryInputs);
    ASSERT_EQ(libraryOnly.items.size(), 1u);
    EXPECT_EQ(libraryOnly.items[0].second.title, "Blue in Green");
    EXPECT_FALSE(libraryOnly.items[0].second.isPlayable) << "its device is not present";
}

}  // namespace TestFile_library_favorites_FavoritesIndexOpsTest
