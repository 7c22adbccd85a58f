// SPDX-License-Identifier: GPL-3.0-or-later
// The track value without a database: defaults, the constructors, sort titles, artist
// order and joined names, identity, performers and the ORDER BY terms of sort keys.

#include "library/sorting/TrackSortDescriptor.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"

#include <gtest/gtest.h>

#include <chrono>

namespace TestFile_library_tracks_TrackRecordTest {

using namespace Corvelane::Data;
using Corvelane::Streaming::Service;

namespace {

// Builds track values through their constructors, sets fields directly and checks what is derived
// from them: sort keys, artist order, joined names and item identity. No database is opened;
// tracks get a null pointer, none at all or, in the identity test, a made-up address. The last
// test turns sort keys into SQL text, where an unknown key gives an empty term and no clause. For
// the artist order cases, names prints an artist as name#id, with -1 for a missing id.
std::vector<std::string> names(const std::vector<Artist>& list)
{
    std::vector<std::string> out;
    for (const Artist& a : list)
        out.push_back(a.name + "#" + std::to_string(a.artist_id.value_or(-1)));
    return out;
}

}  // namespace

TEST(TrackRecord, DefaultsAreTheFixedTextsAndNoOptionalHasAValue)
{
    // Read before the track is built, in whole seconds, so it is a lower bound for the added date.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    Track t(nullptr);
    EXPECT_EQ(t.title, "The Track");
    // The leading article moves to the end without a comma, and the binary key is that same text
    // in lower case.
    EXPECT_EQ(t.sortTitle, "Track The");
    EXPECT_EQ(t.sortBinaryTitle, "track the");
    EXPECT_EQ(t.sampleRate, 44100);
    EXPECT_EQ(t.bitdepth, 16);
    EXPECT_EQ(t.audioChannels, 2);
    EXPECT_EQ(t.bitrate, 0);
    EXPECT_GE(t.addedDate, before);
    EXPECT_EQ(t.addedDate, t.modifiedDate);
    EXPECT_TRUE(t.isPlayable);
    EXPECT_TRUE(t.hiRes);
    EXPECT_EQ(t.type, TrackType::libraryTrack);
    EXPECT_FALSE(t.track_id || t.service || t.grouping || t.rating || t.favoritedDate || t.albumCache
                 || t.artistsCache || t.artists_ids || t.locationBookmark);
}

TEST(TrackRecord, NamedConstructorsSetKindSourceAndLocation)
{
    Track reference = Track::loadById(nullptr, 42, false);
    EXPECT_EQ(reference.type, TrackType::libraryReference);
    EXPECT_EQ(reference.track_id, 42);
    EXPECT_EQ(reference.title, "The Track");

    Track streaming = Track::makeStreamingTrack(Service::TIDAL, 987);
    EXPECT_EQ(streaming.locationDevOrStreamingId, "987");
    EXPECT_EQ(streaming.service, Service::TIDAL);
    EXPECT_EQ(streaming.objectSource, ObjectSource::streamingTemp);
    EXPECT_EQ(streaming.database, nullptr);

    Track podcast = Track::makeRadioOrPodcastTrack(1, "ep-7");
    EXPECT_EQ(podcast.type, TrackType::podcastTrack);
    EXPECT_EQ(podcast.objectSource, ObjectSource::podcast);
    EXPECT_EQ(podcast.locationType, 2);

    // The entry's values are the track id, the total time and the sort text, which lands in
    // listSortValue.
    Track placeholder = Track::makeLoadingPlaceholder(nullptr, TrackListEntry{7, 12.5, "b"});
    EXPECT_EQ(placeholder.type, TrackType::libraryReference);
    EXPECT_EQ(placeholder.totalTime, 12.5);
    EXPECT_EQ(placeholder.listSortValue, "b");
}

TEST(TrackRecord, SortTitleOfOtherItemsLowersAsciiOnly)
{
    Track streaming = Track::makeStreamingTrack(Service::Qobuz, 1);
    // C3 89 is É in UTF-8. Its lower-case form would be C3 A9, but those bytes stay as they are
    // while T becomes t. Keep the space before ABC: a hex escape swallows any hex digits that
    // follow it, so A, B and C would become part of \x89.
    streaming.setSortTitle("\xC3\x89T\xC3\x89 ABC");
    EXPECT_EQ(streaming.sortBinaryTitle, "\xC3\x89t\xC3\x89 abc");
    streaming.setSortTitle("");
    EXPECT_EQ(streaming.sortBinaryTitle, "");
}

TEST(TrackRecord, FileTrackArtistsAndRolesFollowTheSourceRecord)
{
    struct Case {
        const char* name;
        std::vector<NamePair> artists;
        std::optional<NamePair> ensemble, conductor, soloist;
        std::vector<std::string> expected;
        std::optional<int64_t> ensembleId, conductorId, soloistId;
    };
    // Ids count up from 0 through the artists as given, then through ensemble, conductor and
    // soloist where these are new. In the third case Aa is 0, Ens 1, Con 2 and Sol 3, while the
    // list runs the other way because roles come first, soloist leading. In the first case
    // Orchestra is already artist 1, so the ensemble reuses that id. The last case sorts "Band,
    // The" before Cat, although the shown name would come after it.
    const std::vector<Case> cases{
        {"ensemble among the artists", {{"Zed", {}}, {"Orchestra", {}}}, NamePair{"Orchestra", {}}, {}, {},
         {"Orchestra#1", "Zed#0"}, 1, {}, {}},
        {"conductor from outside comes first", {{"Bea", {}}, {"Al", {}}}, {}, NamePair{"Karl", {}}, {},
         {"Karl#2", "Al#1", "Bea#0"}, {}, 2, {}},
        {"soloist, conductor, ensemble, then by key", {{"Aa", {}}}, NamePair{"Ens", {}}, NamePair{"Con", {}},
         NamePair{"Sol", {}}, {"Sol#3", "Con#2", "Ens#1", "Aa#0"}, 1, 2, 3},
        {"sort name orders the rest", {{"The Band", std::string("Band, The")}, {"Cat", {}}}, {}, {}, {},
         {"The Band#0", "Cat#1"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        TrackSourceInfo info;
        info.location = "file:///music/a.flac";
        info.artists = c.artists;
        info.ensemble = c.ensemble;
        info.conductor = c.conductor;
        info.soloist = c.soloist;
        Track t = Track::createFileTrack(info);
        ASSERT_TRUE(t.artistsCache) << c.name;
        EXPECT_EQ(names(*t.artistsCache), c.expected) << c.name;
        EXPECT_EQ(t.ensemble_id, c.ensembleId) << c.name;
        EXPECT_EQ(t.conductor_id, c.conductorId) << c.name;
        EXPECT_EQ(t.soloist_id, c.soloistId) << c.name;
        // The ids in artistsCache are places in this track's own list, so artists_ids stays unset.
        EXPECT_FALSE(t.artists_ids) << c.name;
    }
}

TEST(TrackRecord, FileTrackLocationByScheme)
{
    TrackSourceInfo info;
    info.album = AlbumTitle{"Suites", {}};
    info.mimeType = "audio/aac";

    // The scheme and the slash after it are dropped and %20 becomes a space, so the stored path is
    // relative.
    info.location = "file:///Users/a/x%20y.flac";
    Track file = Track::createFileTrack(info);
    EXPECT_EQ(file.type, TrackType::fileTrack);
    EXPECT_EQ(file.objectSource, ObjectSource::fileTemp);
    EXPECT_EQ(file.locationType, 1);
    EXPECT_EQ(file.locationRelPath, "Users/a/x y.flac");
    EXPECT_TRUE(file.locationBookmark);
    ASSERT_TRUE(file.albumCache);
    EXPECT_EQ(file.albumCache->title, "Suites");

    // The same info is reused with its album still set, and the web track drops it. The whole URL
    // is kept as the path, and the MIME type takes the field that holds the id of a streaming
    // track.
    info.location = "http://radio.example/live";
    Track web = Track::createFileTrack(info);
    EXPECT_EQ(web.type, TrackType::radioTrack);
    EXPECT_EQ(web.locationType, 2);
    EXPECT_EQ(web.locationRelPath, "http://radio.example/live");
    EXPECT_EQ(web.locationDevOrStreamingId, "audio/aac");
    EXPECT_FALSE(web.locationBookmark);
    EXPECT_FALSE(web.albumCache);

    for (const char* bad : {"ftp://host/a.flac", "/plain/path.flac"}) {
        info.location = bad;
        try {
            Track::createFileTrack(info);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Create file track with no file path");
        }
    }
}

TEST(TrackRecord, ArtistsTextJoinsNamesLeavingNoLeadingSeparator)
{
    auto joined = [](std::vector<std::string> list) {
        Track t = Track::makeStreamingTrack(Service::Qobuz, 1);
        std::vector<Artist> artists;
        for (auto& n : list)
            artists.emplace_back(n, n);
        t.artistsCache = artists;
        return t.artistsText();
    };
    // The separator goes in once the text so far is not empty. After A it is added even before an
    // empty name, while an empty first name leaves nothing to separate from B.
    EXPECT_EQ(joined({"A", ""}), "A, ");
    EXPECT_EQ(joined({"", "B"}), "B");
    EXPECT_EQ(joined({}), "");
    Track none = Track::makeStreamingTrack(Service::Qobuz, 1);
    // A track with no artist list gives no value, whereas the empty list above gives an empty
    // text.
    EXPECT_FALSE(none.artistsText());
}

TEST(TrackRecord, SameItemRulesByKind)
{
    // These addresses point at no object and serve as two distinct identities, so building,
    // copying and comparing the tracks must not dereference them.
    LibraryDatabase* dbA = reinterpret_cast<LibraryDatabase*>(0x1000);
    LibraryDatabase* dbB = reinterpret_cast<LibraryDatabase*>(0x2000);
    auto library = [](LibraryDatabase* db, std::optional<int64_t> id, TrackType type = TrackType::libraryTrack) {
        Track t(db);
        t.type = type;
        t.track_id = id;
        return t;
    };
    auto file = [](const char* path, int64_t start, int64_t last) {
        Track t(nullptr);
        t.type = TrackType::fileTrack;
        t.locationDevOrStreamingId = "D";
        t.locationRelPath = path;
        t.locationType = 1;
        t.startFrame = start;
        t.lastFrame = last;
        return t;
    };
    auto streaming = [](int64_t id, std::optional<Service> service) {
        Track t = Track::makeStreamingTrack(Service::Qobuz, id);
        t.service = service;
        return t;
    };
    Track radio = Track::makeRadioOrPodcastTrack(0, "r");
    struct Case {
        const char* name;
        Track left, right;
        bool same;
    };
    // Two unsaved tracks of one database count as the same, both ids being unset. The frame range
    // tells apart two tracks in one file, here 0 to 100 and 100 to 200. A radio track does not
    // match even a copy of itself.
    const std::vector<Case> cases{
        {"same id, same database", library(dbA, 1), library(dbA, 1), true},
        {"same id, other database", library(dbA, 1), library(dbB, 1), false},
        {"track and reference", library(dbA, 1), library(dbA, 1, TrackType::libraryReference), true},
        {"both unsaved", library(dbA, {}), library(dbA, {}), true},
        {"doubled separator", file("Music//a.flac", 0, 0), file("Music/a.flac", 0, 0), true},
        {"other frame range", file("Music/a.flac", 0, 100), file("Music/a.flac", 100, 200), false},
        {"streaming, other service", streaming(5, Service::TIDAL), streaming(5, Service::Qobuz), false},
        {"streaming, no service on both", streaming(5, {}), streaming(5, {}), true},
        {"radio and itself", radio, radio, false},
        {"library and file", library(dbA, 1), file("a", 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.left.isSameItem(c.right), c.same) << c.name;
}

TEST(TrackRecord, PerformersGiveTheJoinedLowerCaseKeys)
{
    Track t = Track::makeStreamingTrack(Service::Qobuz, 1);
    // The key comes from the second argument of each Artist, lower-cased and joined by commas
    // without spaces.
    t.setPerformers({Artist("A", "Alpha"), Artist("B", "Beta"), Artist("C", "Gamma")});
    EXPECT_EQ(t.sortBinaryArtists, "alpha,beta,gamma");
    // An empty list still counts as a set cache, but the key loses its value instead of becoming
    // an empty text.
    t.setPerformers({});
    ASSERT_TRUE(t.artistsCache);
    EXPECT_TRUE(t.artistsCache->empty());
    EXPECT_FALSE(t.sortBinaryArtists);

    // A track built this way is a library track, and for that kind the call leaves both fields
    // unset.
    Track library(nullptr);
    library.setPerformers({Artist("A", "Alpha")});
    EXPECT_FALSE(library.artistsCache);
    EXPECT_FALSE(library.sortBinaryArtists);
}

TEST(TrackSortDescriptor, OrderTermsByKeyAndRefusalOutsideTheTable)
{
    struct Case {
        int key;
        bool ascending;
        std::string alias;
        std::string term;
    };
    // Genre and path columns are wrapped in collated_string, while the binary keys and file_type
    // are used bare. An empty alias drops the dot as well. Key 32 is accepted, and its neighbour
    // 33 and -1 give an empty term.
    const std::vector<Case> cases{
        {2, true, "tracks", "tracks.sort_binary_album ASC"},
        {31, false, "tracks", "collated_string(tracks.location_rel_path) DESC"},
        {31, true, "", "collated_string(location_rel_path) ASC"},
        {32, false, "", "file_type DESC"},
        {0, true, "t", "t.sort_binary_title ASC"},
        {33, true, "tracks", ""},
        {-1, true, "tracks", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackSortDescriptor::sqlOrderTerm({c.key, c.ascending}, c.alias), c.term) << c.key;
    // The clause begins with a space, so it can be appended straight to a query.
    EXPECT_EQ(orderByClause({{4, true}, {16, false}}, "tracks"),
              " ORDER BY collated_string(tracks.genre) ASC, tracks.year DESC");
    // Key 4 is valid by itself, but one unknown key withholds the whole clause.
    EXPECT_FALSE(orderByClause({{4, true}, {1000, false}}, "tracks"));
}

}  // namespace TestFile_library_tracks_TrackRecordTest
