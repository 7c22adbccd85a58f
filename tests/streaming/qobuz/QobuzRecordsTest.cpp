// SPDX-License-Identifier: GPL-3.0-or-later
// The Qobuz track and album parsers on small objects, one row per behaviour; each row
// checks only the fields it is about.

#include "streaming/qobuz/QobuzRecords.h"

#include "library/artists/Artist.h"
#include "streaming/qobuz/QobuzJson.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace TestFile_streaming_qobuz_QobuzRecordsTest {

using namespace Corvelane;
using Streaming::ReplyDocument;

namespace {

// What `read` makes of the fixture, which must be a JSON object.
template <typename Read>
auto fromObject(const std::string& json, Read&& read)
{
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    if (!document.object()) throw std::invalid_argument("fixture is not an object: " + json);
    return read(*document.object());
}

Data::Track track(const std::string& json)
{
    return fromObject(json, [](const Data::JsonValue& value) { return Streaming::qobuzTrackFromJson(value); });
}

Data::Album album(const std::string& json)
{
    return fromObject(json, [](const Data::JsonValue& value) { return Streaming::qobuzAlbumFromJson(value); });
}

std::string names(const std::optional<std::vector<Data::Artist>>& artists)
{
    if (!artists) return "(none)";
    std::string joined;
    for (const auto& artist : *artists) joined += (joined.empty() ? "" : ",") + artist.name;
    return joined;
}

const std::string kIdTitle = R"("id":5,"title":"T")";

}  // namespace

TEST(QobuzRecordsTest, TrackEdges)
{
    struct Case {
        const char* what;
        std::string members;  // inside the object, after the id and title unless `own`
        std::function<void(Data::Track&)> check;
        bool own = false;
    };
    const std::vector<Case> cases = {
        {"the identity", "", [](Data::Track& t) {
             EXPECT_EQ(t.locationDevOrStreamingId, "5");
             EXPECT_EQ(t.service, Streaming::Service::Qobuz);
             EXPECT_EQ(t.objectSource, Data::ObjectSource::streamingTemp);
         }},
        {"line breaks go, the version follows, the sort title stays without it",
         R"("id":5,"title":"A\r\nB","version":"Live")",
         [](Data::Track& t) {
             EXPECT_EQ(t.title, "AB (Live)");
             EXPECT_EQ(t.sortTitle, "AB");
             EXPECT_EQ(t.sortBinaryTitle, "ab");
         },
         true},
        {"44.1 kHz", R"(,"audio_info":{"maximum_sampling_rate":44.1})", [](Data::Track& t) { EXPECT_EQ(t.sampleRate, 44100); }},
        {"88.2 kHz", R"(,"audio_info":{"maximum_sampling_rate":88.2})", [](Data::Track& t) { EXPECT_EQ(t.sampleRate, 88200); }},
        {"an integer 96", R"(,"audio_info":{"maximum_sampling_rate":96})", [](Data::Track& t) { EXPECT_EQ(t.sampleRate, 96000); }},
        {"a rate in audio_info keeps its bit depth",
         R"(,"audio_info":{"maximum_sampling_rate":96,"maximum_bit_depth":24},"maximum_bit_depth":16)",
         [](Data::Track& t) { EXPECT_EQ(t.bitdepth, 24); }},
        {"without a rate there the top level speaks",
         R"(,"audio_info":{"maximum_bit_depth":24},"maximum_bit_depth":16)",
         [](Data::Track& t) { EXPECT_EQ(t.bitdepth, 16); }},
        {"rate 1e300 keeps the default", R"(,"audio_info":{"maximum_sampling_rate":1e300})",
         [](Data::Track& t) { EXPECT_EQ(t.sampleRate, 44100); }},
        {"a negative rate keeps the default", R"(,"maximum_sampling_rate":-44.1)",
         [](Data::Track& t) { EXPECT_EQ(t.sampleRate, 44100); }},
        {"3e6 kHz keeps the default", R"(,"maximum_sampling_rate":3e6)", [](Data::Track& t) { EXPECT_EQ(t.sampleRate, 44100); }},
        {"absurd bits and channels keep the defaults",
         R"(,"audio_info":{"maximum_sampling_rate":44.1,"maximum_bit_depth":100000,"maximum_channel_count":0})",
         [](Data::Track& t) {
             EXPECT_EQ(t.bitdepth, 16);
             EXPECT_EQ(t.audioChannels, 2);
         }},
        {"artists without names yield to artist",
         R"(,"artists":[{"id":1},{"id":2,"name":""}],"artist":{"id":3,"name":"Solo"})",
         [](Data::Track& t) { EXPECT_EQ(names(t.artistsCache), "Solo"); }},
        {"an unusable artist blocks performer",
         R"(,"artist":{"id":"3","name":"A"},"performer":{"id":4,"name":"P"})",
         [](Data::Track& t) { EXPECT_EQ(names(t.artistsCache), "(none)"); }},
        {"a name object with display", R"(,"artists":[{"id":1,"name":{"display":"X"}}])",
         [](Data::Track& t) {
             ASSERT_EQ(names(t.artistsCache), "X");
             EXPECT_TRUE((*t.artistsCache)[0].isPerformer);
             EXPECT_EQ((*t.artistsCache)[0].streamingId, 1);
         }},
        {"hires_streamable yes is not true", R"(,"rights":{"hires_streamable":"yes"})",
         [](Data::Track& t) { EXPECT_FALSE(t.hiRes); }},
        {"no rights: playable", "", [](Data::Track& t) { EXPECT_TRUE(t.isPlayable); }},
        {"streamable false at the top", R"(,"streamable":false)", [](Data::Track& t) { EXPECT_FALSE(t.isPlayable); }},
        {"the album's artists perform a track without its own",
         R"(,"album":{"id":"al","title":"Al","artists":[{"id":9,"name":"Band"}],"genre":{"name":"Jazz"}})",
         [](Data::Track& t) {
             EXPECT_EQ(names(t.artistsCache), "Band");
             EXPECT_EQ(t.genre, "Jazz");
         }},
        {"physical_support wins wholly", R"(,"physical_support":{"track_number":4},"media_number":2,"track_number":9)",
         [](Data::Track& t) {
             EXPECT_EQ(t.trackNumber, 4);
             EXPECT_FALSE(t.discNumber.has_value());
         }},
        {"the composer", R"(,"composer":{"id":8,"name":"Bach"})",
         [](Data::Track& t) {
             ASSERT_TRUE(t.composerCache);
             EXPECT_EQ(t.composerCache->name, "Bach");
             EXPECT_TRUE(t.composerCache->isComposer);
         }},
        {"favourite and playlist entry", R"(,"favorited_at":1700000000.5,"playlist_track_id":123456789012)",
         [](Data::Track& t) {
             EXPECT_EQ(t.favoritedDate, 1700000000.5);
             EXPECT_EQ(t.playlistTrackId, "123456789012");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto parsed = track("{" + (c.own ? c.members : kIdTitle + c.members) + "}");
        c.check(parsed);
    }
}

TEST(QobuzRecordsTest, ObjectsWithoutTheirIdentityAreJsonErrors)
{
    const std::vector<std::string> tracks = {
        R"({"id":"123","title":"T"})", R"({"id":5})", R"({"id":5,"title":7})",
        R"({"id":9223372036854775808,"title":"T"})", R"({"id":5.0,"title":"T"})",
        R"({"id":5,"title":"T","album":{"id":1}})",
    };
    for (const auto& json : tracks) {
        try {
            track(json);
            ADD_FAILURE() << json;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "json error") << json;
        }
    }
    const std::vector<std::string> albums = {
        R"({"title":"A"})", R"({"id":1.5,"title":"A"})", R"({"id":1})",
        R"({"id":1,"title":"A","tracks":{"items":[{"id":1,"title":"a"},{"id":2}]}})",
    };
    for (const auto& json : albums) {
        try {
            album(json);
            ADD_FAILURE() << json;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "json error") << json;
        }
    }
}

TEST(QobuzRecordsTest, AlbumEdges)
{
    struct Case {
        const char* what;
        std::string members;  // after "id" and "title"
        std::function<void(Data::Album&)> check;
    };
    const std::vector<Case> cases = {
        {"an integer id in decimal", "", [](Data::Album& a) { EXPECT_EQ(a.parentDeviceOrStreamingId, "12"); }},
        {"Album is an album", R"(,"release_type":"ALBUM")", [](Data::Album& a) { EXPECT_EQ(a.musicalFormat, 0); }},
        {"epsingle is a single", R"(,"release_type":"epsingle")", [](Data::Album& a) { EXPECT_EQ(a.musicalFormat, 2); }},
        {"ep is other", R"(,"release_type":"ep")", [](Data::Album& a) { EXPECT_EQ(a.musicalFormat, 5); }},
        {"the last day of a year", R"(,"dates":{"original":"2019-12-31"})",
         [](Data::Album& a) { EXPECT_EQ(a.releaseDate, 1577750400); }},
        {"a year alone is its first day", R"(,"dates":{"original":"2019"})",
         [](Data::Album& a) { EXPECT_EQ(a.releaseDate, 1546300800); }},
        {"a year and month: the first of the month", R"(,"dates":{"original":"2019-05"})",
         [](Data::Album& a) { EXPECT_EQ(a.releaseDate, 1556668800); }},
        {"an empty dates object hides released_at", R"(,"dates":{},"released_at":1000)",
         [](Data::Album& a) { EXPECT_FALSE(a.releaseDate.has_value()); }},
        {"released_at without dates", R"(,"released_at":1000)", [](Data::Album& a) { EXPECT_EQ(a.releaseDate, 1000); }},
        {"the first goodie of format 21",
         R"(,"goodies":[{"file_format_id":1,"original_url":"u1"},7,{"file_format_id":21,"original_url":"u21"},{"file_format_id":21,"original_url":"later"}])",
         [](Data::Album& a) { EXPECT_EQ(a.leafletBookmark, "u21"); }},
        {"empty paragraphs and a break leave the description's start",
         "\x2C\"description\":\"<p>\xC2\xA0</p><p>\xC2\xA0</p><br />Line\\r\\nNext\\nLone\"",
         [](Data::Album& a) { EXPECT_EQ(a.abstract, "Line<br/><br/>Next\nLone"); }},
        {"a label with a text id is no label", R"(,"label":{"id":"3","name":"L"})",
         [](Data::Album& a) {
             EXPECT_EQ(a.labelId, "");
             EXPECT_EQ(a.labelName, "");
         }},
        {"a label", R"(,"label":{"id":3,"name":"L"})", [](Data::Album& a) { EXPECT_EQ(a.labelId + a.labelName, "3L"); }},
        {"no usable artist", R"(,"artists":[{"id":1,"name":{"display":"X"}}])",
         [](Data::Album& a) { EXPECT_TRUE(a.artists().empty()); }},
        {"an empty items array sets no tracks", R"(,"tracks":{"items":[]})",
         [](Data::Album& a) { EXPECT_TRUE(a.streamingTracks.empty()); }},
        {"tracks carry the album and its artists",
         R"(,"artists":[{"id":1,"name":"Band"}],"tracks":{"items":[{"id":7,"title":"a"},{"id":8,"title":"b","artist":{"id":2,"name":"Guest"}}]})",
         [](Data::Album& a) {
             ASSERT_EQ(a.streamingTracks.size(), 2u);
             EXPECT_EQ(names(a.streamingTracks[0].artistsCache), "Band");
             EXPECT_EQ(names(a.streamingTracks[1].artistsCache), "Guest");
             EXPECT_EQ(a.streamingTracks[0].album()->title, "Al (Deluxe)");
         }},
        {"the sort title keeps the version", "", [](Data::Album& a) { EXPECT_EQ(a.sortBinaryTitle, "al (deluxe)"); }},
        {"no fallback to the top once audio_info is an object",
         R"(,"audio_info":{"maximum_bit_depth":24},"maximum_sampling_rate":96)",
         [](Data::Album& a) {
             EXPECT_EQ(a.sampleRate, 44100u);
             EXPECT_EQ(a.bitdepth, 24u);
         }},
        {"rate 1e300 keeps the default", R"(,"maximum_sampling_rate":1e300)",
         [](Data::Album& a) { EXPECT_EQ(a.sampleRate, 44100u); }},
        {"counts and duration are always written", "",
         [](Data::Album& a) {
             EXPECT_EQ(a.totalTracks, 0);
             EXPECT_EQ(a.totalDuration, 0.0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto parsed = album(R"({"id":12,"title":"Al","version":"Deluxe")" + c.members + "}");
        c.check(parsed);
    }
    EXPECT_EQ(album(R"({"id":"007","title":"A"})").parentDeviceOrStreamingId, "007");
}

}  // namespace TestFile_streaming_qobuz_QobuzRecordsTest

namespace TestFile_streaming_qobuz_QobuzRecordsTest {

namespace {

Data::Playlist playlist(const std::string& json, const std::string& userId = "9")
{
    return fromObject(json, [&](const Data::JsonValue& value) { return Streaming::qobuzPlaylistFromJson(value, userId); });
}

Data::Playlist tracklist(const std::string& json)
{
    return fromObject(json, [](const Data::JsonValue& value) { return Streaming::qobuzDynamicTracklistFromJson(value); });
}

std::string joinedTexts(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const auto& text : texts) joined += (joined.empty() ? "" : ",") + text;
    return joined;
}

std::vector<std::string> trackIds(const Data::Playlist& p)
{
    std::vector<std::string> ids;
    if (p.streamingTracks)
        for (const auto& t : *p.streamingTracks) ids.push_back(t.locationDevOrStreamingId + "@" + t.parentPlaylistId);
    return ids;
}

const std::string kIdName = R"("id":4711,"name":"Evening")";

}  // namespace

TEST(QobuzRecordsTest, PlaylistEdges)
{
    struct Case {
        const char* what;
        std::string members;  // after the id and name unless `own`
        std::function<void(Data::Playlist&)> check;
        bool own = false;
        std::string userId = "9";
    };
    const std::vector<Case> cases = {
        {"the identity", "", [](Data::Playlist& p) {
             EXPECT_EQ(p.streamingId, "4711");
             EXPECT_EQ(p.service, Streaming::Service::Qobuz);
             EXPECT_EQ(p.title, "Evening");
             EXPECT_EQ(p.type, Data::PlaylistType::streamingShared);
             EXPECT_FALSE(p.streamingTracks);
         }},
        {"a string id", R"("id":"ab c","name":"N")", [](Data::Playlist& p) { EXPECT_EQ(p.streamingId, "ab c"); }, true},
        {"two lines of a name", R"("id":1,"name":"One\r\nTwo")", [](Data::Playlist& p) { EXPECT_EQ(p.title, "OneTwo"); },
         true},
        {"a description", R"("description":"a\r\nb\nc")",
         [](Data::Playlist& p) { EXPECT_EQ(p.description, "a<br/><br/>b\nc"); }},
        {"genres by share", R"("genres":[{"name":"Jazz","percent":20},{"name":"Rock","percent":80},{"name":"Blues"},)"
                            R"({"percent":50},"Pop"])",
         [](Data::Playlist& p) { EXPECT_EQ(joinedTexts(p.streamingGenres), "Rock,Jazz,Blues"); }},
        {"genres of the wrong kind", R"("genres":{"name":"Jazz"})",
         [](Data::Playlist& p) { EXPECT_TRUE(p.streamingGenres.empty()); }},
        {"tracks count and duration", R"("tracks_count":12,"duration":3600)", [](Data::Playlist& p) {
             EXPECT_EQ(p.trackCount, 12);
             EXPECT_EQ(p.totalDuration, 3600.0);
         }},
        {"a count beyond 32 bits", R"("tracks_count":2147483648)", [](Data::Playlist& p) { EXPECT_EQ(p.trackCount, 0); }},
        {"a fractional count", R"("tracks_count":12.5,"duration":"long")", [](Data::Playlist& p) {
             EXPECT_EQ(p.trackCount, 0);
             EXPECT_EQ(p.totalDuration, 0.0);
         }},
        {"an empty rectangle hides the square images", R"("image_rectangle":[],"images150":["m"],"images300":["l"])",
         [](Data::Playlist& p) {
             EXPECT_TRUE(p.mediumImageUrls.empty());
             EXPECT_TRUE(p.largeImageUrls.empty());
         }},
        {"square images", R"("images150":["m"],"images300":["l"])", [](Data::Playlist& p) {
             EXPECT_EQ(joinedTexts(p.mediumImageUrls), "m");
             EXPECT_EQ(joinedTexts(p.largeImageUrls), "l");
         }},
        {"rectangle images", R"("image_rectangle":["r1","r2"])", [](Data::Playlist& p) {
             EXPECT_EQ(joinedTexts(p.largeImageUrls), "r1,r2");
             EXPECT_EQ(joinedTexts(p.mediumImageUrls), "r1,r2");
             EXPECT_EQ(p.imageUrls(400), (std::vector<std::string>{"r1", "r2"}));
         }},
        {"small images skip numbers", R"("images":["s1",3,"s2"])",
         [](Data::Playlist& p) { EXPECT_EQ(joinedTexts(p.smallImageUrls), "s1,s2"); }},
        {"a mini rectangle wins over images", R"("image_rectangle_mini":[],"images":["s1"])",
         [](Data::Playlist& p) { EXPECT_TRUE(p.smallImageUrls.empty()); }},
        {"the user's own", R"("owner":{"id":42,"name":"Ann"})", [](Data::Playlist& p) {
             EXPECT_EQ(p.ownerId, "42");
             EXPECT_EQ(p.ownerName, "Ann");
             EXPECT_EQ(p.type, Data::PlaylistType::streamingNormal);
         }, false, "42"},
        {"someone else's", R"("owner":{"id":"42","name":"Ann"})", [](Data::Playlist& p) {
             EXPECT_EQ(p.ownerId, "42");
             EXPECT_EQ(p.type, Data::PlaylistType::streamingShared);
         }},
        {"no owner while nobody is signed in", "",
         [](Data::Playlist& p) { EXPECT_EQ(p.type, Data::PlaylistType::streamingNormal); }, false, ""},
        {"an empty track list", R"("tracks":{"items":[]})", [](Data::Playlist& p) { EXPECT_TRUE(trackIds(p).empty()); }},
        {"a refused track is left out",
         R"("tracks":{"items":[{"id":1,"title":"a"},{"id":"x","title":"b"},{"id":3,"title":"c"}]})",
         [](Data::Playlist& p) { EXPECT_EQ(trackIds(p), (std::vector<std::string>{"1@4711", "3@4711"})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Data::Playlist p = playlist("{" + (c.own ? c.members : kIdName + (c.members.empty() ? "" : "," + c.members)) + "}",
                                    c.userId);
        c.check(p);
    }

    for (const std::string refused : {R"({"id":1,"name":5})", R"({"name":"N"})", R"({"id":1})",
                                      R"({"id":1.5,"name":"N"})", R"({"id":[1],"name":"N"})"}) {
        try {
            playlist(refused);
            ADD_FAILURE() << refused;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "json error") << refused;
        }
    }
}

TEST(QobuzRecordsTest, DynamicTracklistEdges)
{
    const Data::Playlist p = tracklist(
        R"({"type":"weekly","title":"Weekly\nmix","track_count":30,"duration":1800,"images":{"small":"s","large":"l"},)"
        R"("owner":{"id":9},"genres":[{"name":"Jazz"}],"tracks":{"items":[{"id":7,"title":"t"}]}})");
    EXPECT_EQ(p.streamingId, "_dynamic-tracks/weekly");
    EXPECT_EQ(p.title, "Weeklymix");
    EXPECT_EQ(p.type, Data::PlaylistType::streamingShared);
    EXPECT_EQ(p.trackCount, 30);
    EXPECT_EQ(p.totalDuration, 1800.0);
    EXPECT_EQ(joinedTexts(p.smallImageUrls), "s");
    EXPECT_EQ(joinedTexts(p.mediumImageUrls), "s");
    EXPECT_EQ(joinedTexts(p.largeImageUrls), "l");
    EXPECT_TRUE(p.ownerId.empty());
    EXPECT_TRUE(p.streamingGenres.empty());
    EXPECT_EQ(trackIds(p), std::vector<std::string>{"7@_dynamic-tracks/weekly"});
    EXPECT_EQ(tracklist(R"({"type":"a","title":"b","tracks_count":5,"track_count":30})").trackCount, 5);
    for (const std::string refused : {R"({"type":"a"})", R"({"title":"b"})", R"({"type":"a","title":1})",
                                      R"({"type":3,"title":"b"})"}) {
        try {
            tracklist(refused);
            ADD_FAILURE() << refused;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "json error") << refused;
        }
    }
}

}  // namespace TestFile_streaming_qobuz_QobuzRecordsTest

namespace TestFile_streaming_qobuz_QobuzRecordsTest {

namespace {

Data::Artist artist(const std::string& json)
{
    return fromObject(json, [](const Data::JsonValue& value) { return Streaming::qobuzArtistFromJson(value); });
}

const Streaming::QobuzPortraitPrefixes kPrefixes{"https://img.example/large/", "https://img.example/small/",
                                                 "https://img.example/thumb/"};

Data::Artist artistPage(const std::string& json)
{
    return fromObject(json, [](const Data::JsonValue& value) {
        return Streaming::qobuzArtistPageFromJson(value, kPrefixes);
    });
}

std::string albumIds(const Data::Artist& a)
{
    std::string joined;
    for (const auto& album : a.strmAlbums)
        joined += (joined.empty() ? "" : ",") + album.parentDeviceOrStreamingId + ":" +
                  std::to_string(album.musicalFormat);
    return joined;
}

std::string albumsJson(int count)
{
    std::string items;
    for (int i = 0; i < count; ++i)
        items += (i ? "," : "") + (R"({"id":"a)" + std::to_string(i) + R"(","title":"A)" + std::to_string(i) + "\"}");
    return items;
}

const std::string kArtistIdName = R"("id":123,"name":"Mixed Case")";
const std::string kPageIdName = R"("id":123,"name":{"display":"Mixed Case"})";

}  // namespace

TEST(QobuzRecordsTest, ArtistEdges)
{
    struct Case {
        const char* what;
        std::string members;  // after the id and name
        std::function<void(const Data::Artist&)> check;
    };
    const std::vector<Case> cases = {
        {"identity alone", "", [](const Data::Artist& a) {
             EXPECT_EQ(a.streamingId, 123);
             EXPECT_EQ(a.type, Data::ArtistType::streaming);
             EXPECT_EQ(a.service, Streaming::Service::Qobuz);
             EXPECT_EQ(a.name, "Mixed Case");
             EXPECT_EQ(a.sortName, "Mixed Case");
             EXPECT_EQ(a.sortBinaryName, "mixed case");
             EXPECT_TRUE(a.isPerformer);
             EXPECT_TRUE(a.strmThumbnail.empty() && a.strmSmallImage.empty() && a.strmLargeImage.empty());
             EXPECT_TRUE(a.biography.empty());
             EXPECT_EQ(a.strmTotalAlbums, 0);
             EXPECT_FALSE(a.favoritedDate);
             EXPECT_FALSE(a.strmHasPlaylists);
         }},
        {"only small", R"(,"image":{"small":"s"})", [](const Data::Artist& a) {
             EXPECT_EQ(a.strmThumbnail, "s");
             EXPECT_EQ(a.strmSmallImage, "s");
             EXPECT_EQ(a.strmLargeImage, "");
         }},
        {"large before medium, mega before extralarge",
         R"(,"image":{"small":"s","medium":"m","large":"l","extralarge":"x","mega":"g"})", [](const Data::Artist& a) {
             EXPECT_EQ(a.strmSmallImage, "l");
             EXPECT_EQ(a.strmLargeImage, "g");
         }},
        {"medium and extralarge", R"(,"image":{"medium":"m","extralarge":"x"})", [](const Data::Artist& a) {
             EXPECT_EQ(a.strmSmallImage, "m");
             EXPECT_EQ(a.strmLargeImage, "x");
         }},
        {"picture without image", R"(,"image":null,"picture":"p")", [](const Data::Artist& a) {
             EXPECT_EQ(a.strmSmallImage, "p");
             EXPECT_EQ(a.strmThumbnail, "");
         }},
        {"picture beside an image object", R"(,"image":{},"picture":"p")",
         [](const Data::Artist& a) { EXPECT_EQ(a.strmSmallImage, ""); }},
        {"biography cleaned", R"(,"biography":{"content":"<p>\u00a0</p><p>\u00a0</p><br />One.\r\nTwo.\nThree <p>x</p>"})",
         [](const Data::Artist& a) { EXPECT_EQ(a.biography, "One.<br/><br/>Two.\nThree <p>x</p>"); }},
        {"a leading paragraph stays", R"(,"biography":{"content":"<p>Text</p>"})",
         [](const Data::Artist& a) { EXPECT_EQ(a.biography, "<p>Text</p>"); }},
        {"a text ends at a zero", R"(,"biography":{"content":"ab\u0000cd"})",
         [](const Data::Artist& a) { EXPECT_EQ(a.biography, "ab"); }},
        {"albums with a bad one", R"(,"albums":{"total":12,"items":[{"id":"a","title":"A"},{"id":"b"},{"id":"c","title":"C"}]})",
         [](const Data::Artist& a) {
             EXPECT_EQ(albumIds(a), "a:0,c:0");
             EXPECT_EQ(a.strmTotalAlbums, 12);
         }},
        {"albums_count is not read beside albums", R"(,"albums":{},"albums_count":7)",
         [](const Data::Artist& a) { EXPECT_EQ(a.strmTotalAlbums, 0); }},
        {"albums_count alone", R"(,"albums_count":7)", [](const Data::Artist& a) { EXPECT_EQ(a.strmTotalAlbums, 7); }},
        {"appearances once each, as compilations",
         R"(,"albums":{"total":5,"items":[)" + albumsJson(5) +
             R"(]},"tracks_appears_on":{"items":[{"album":{"id":"A","title":"A"}},{"album":{"id":"A","title":"A"}},)"
             R"("x",{"album":"B"},{"album":{"id":"a0","title":"again"}},{"album":{"id":"B","title":"B"}}]})",
         [](const Data::Artist& a) {
             EXPECT_EQ(albumIds(a), "a0:0,a1:0,a2:0,a3:0,a4:0,A:4,a0:4,B:4");
             EXPECT_EQ(a.strmTotalAlbums, 8);
         }},
        {"appearances given as an array are not read here", R"(,"tracks_appears_on":[{"album":{"id":"A","title":"A"}}])",
         [](const Data::Artist& a) { EXPECT_TRUE(a.strmAlbums.empty()); }},
        {"favourite date", R"(,"favorited_at":12.5)", [](const Data::Artist& a) { EXPECT_EQ(a.favoritedDate, 12.5); }},
        {"integer favourite date", R"(,"favorited_at":12)", [](const Data::Artist& a) { EXPECT_EQ(a.favoritedDate, 12.0); }},
        {"playlists empty", R"(,"playlists":[])", [](const Data::Artist& a) { EXPECT_FALSE(a.strmHasPlaylists); }},
        {"playlists given", R"(,"playlists":[{}])", [](const Data::Artist& a) { EXPECT_TRUE(a.strmHasPlaylists); }},
        {"playlists an object", R"(,"playlists":{"a":1})", [](const Data::Artist& a) { EXPECT_FALSE(a.strmHasPlaylists); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(artist("{" + kArtistIdName + c.members + "}"));
    }
    for (const std::string refused : {R"({"id":"123","name":"N"})", R"({"id":123})", R"({"id":123,"name":{"display":"N"}})",
                                      R"({"id":1.5,"name":"N"})", R"({"name":"N"})"}) {
        try {
            artist(refused);
            ADD_FAILURE() << refused;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "json error") << refused;
        }
    }
}

TEST(QobuzRecordsTest, ArtistPageEdges)
{
    struct Case {
        const char* what;
        std::string members;
        std::function<void(const Data::Artist&)> check;
    };
    const std::vector<Case> cases = {
        {"portraits", R"(,"images":{"portrait":{"hash":"ab_C-9","format":"jpg"}})", [](const Data::Artist& a) {
             EXPECT_EQ(a.strmLargeImage, "https://img.example/large/ab_C-9.jpg");
             EXPECT_EQ(a.strmSmallImage, "https://img.example/small/ab_C-9.jpg");
             EXPECT_EQ(a.strmThumbnail, "https://img.example/thumb/ab_C-9.jpg");
         }},
        {"a hash without a format", R"(,"images":{"portrait":{"hash":"ab"}})",
         [](const Data::Artist& a) { EXPECT_TRUE(a.strmLargeImage.empty() && a.strmThumbnail.empty()); }},
        {"a hash that climbs out of the path", R"(,"images":{"portrait":{"hash":"../../x","format":"jpg"}})",
         [](const Data::Artist& a) { EXPECT_TRUE(a.strmLargeImage.empty() && a.strmSmallImage.empty()); }},
        {"a hash with a query", R"(,"images":{"portrait":{"hash":"a?b=1","format":"jpg"}})",
         [](const Data::Artist& a) { EXPECT_TRUE(a.strmLargeImage.empty()); }},
        {"a format with a path", R"(,"images":{"portrait":{"hash":"ab","format":"jpg/../x"}})",
         [](const Data::Artist& a) { EXPECT_TRUE(a.strmLargeImage.empty()); }},
        {"a long format", R"(,"images":{"portrait":{"hash":"ab","format":"jpegjpeg"}})",
         [](const Data::Artist& a) { EXPECT_TRUE(a.strmLargeImage.empty()); }},
        {"an empty hash", R"(,"images":{"portrait":{"hash":"","format":"jpg"}})",
         [](const Data::Artist& a) { EXPECT_TRUE(a.strmLargeImage.empty()); }},
        {"the outer paragraph goes",
         R"(,"biography":{"content":"<p>\u00a0</p><p>One</p>\r\n<p>Two</p>"})",
         [](const Data::Artist& a) { EXPECT_EQ(a.biography, "One</p><br/><br/><p>Two"); }},
        {"two bytes", R"(,"biography":{"content":"ab"})", [](const Data::Artist& a) { EXPECT_EQ(a.biography, "ab"); }},
        {"only closing marks", R"(,"biography":{"content":"</p></p>"})",
         [](const Data::Artist& a) { EXPECT_EQ(a.biography, ""); }},
        {"albums and an appearance array",
         R"(,"albums":{"total":40,"items":[)" + albumsJson(10) +
             R"(]},"tracks_appears_on":[{"album":{"id":"A","title":"A"}},{"album":{"id":"A","title":"A"}},{"album":{"id":"B","title":"B"}}])",
         [](const Data::Artist& a) {
             EXPECT_EQ(a.strmAlbums.size(), 12u);
             EXPECT_EQ(a.strmAlbums[10].parentDeviceOrStreamingId, "A");
             EXPECT_EQ(a.strmAlbums[10].musicalFormat, 4);
             EXPECT_EQ(a.strmTotalAlbums, 42);
         }},
        {"appearances as an object are not read", R"(,"tracks_appears_on":{"items":[{"album":{"id":"A","title":"A"}}]})",
         [](const Data::Artist& a) { EXPECT_TRUE(a.strmAlbums.empty()); }},
        {"albums_count alone", R"(,"albums_count":7)", [](const Data::Artist& a) {
             EXPECT_EQ(a.strmTotalAlbums, 7);
             EXPECT_TRUE(a.strmAlbums.empty());
         }},
        {"top tracks", R"(,"top_tracks":[{"id":1}])", [](const Data::Artist& a) { EXPECT_TRUE(a.strmHasPlaylists); }},
        {"no top tracks", R"(,"top_tracks":[])", [](const Data::Artist& a) { EXPECT_FALSE(a.strmHasPlaylists); }},
        {"no favourite read here", R"(,"favorited_at":5,"image":{"small":"s"})", [](const Data::Artist& a) {
             EXPECT_FALSE(a.favoritedDate);
             EXPECT_TRUE(a.strmThumbnail.empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(artistPage("{" + kPageIdName + c.members + "}"));
    }
    // Without prefixes the portraits have no address.
    const auto bare = fromObject(R"({"id":1,"name":{"display":"N"},"images":{"portrait":{"hash":"ab","format":"jpg"}}})",
                                 [](const Data::JsonValue& v) { return Streaming::qobuzArtistPageFromJson(v, {}); });
    EXPECT_TRUE(bare.strmLargeImage.empty());
    for (const std::string refused : {R"({"id":123,"name":"N"})", R"({"id":123,"name":{}})",
                                      R"({"status":"error","code":404})"}) {
        try {
            artistPage(refused);
            ADD_FAILURE() << refused;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "json error") << refused;
        }
    }
}

}  // namespace TestFile_streaming_qobuz_QobuzRecordsTest
