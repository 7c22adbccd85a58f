// SPDX-License-Identifier: GPL-3.0-or-later
// Album and artist values: kinds, addresses, picture choice, identity, radio information.

#include "library/albums/Album.h"
#include "library/albums/RadioInfo.h"
#include "library/artists/Artist.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_library_albums_AlbumRecordTest {

using namespace Corvelane::Data;
using Corvelane::Streaming::Service;

namespace {

// The flag goes straight to Album::toJson. The JSON test below looks for words such as
// "service":"hrastreaming" with true and for numbers such as "objectSourceIntId":1 with false.
std::string json(const Album& album, bool namedValues)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    album.toJson(writer, namedValues);
    return buffer.GetString();
}

// Parse errors are not looked at here: text that does not parse leaves the document null, and the
// Album constructor decides what follows. The document ends with this call, so the album has to
// own whatever it took from it.
Album readAlbum(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    return Album(nullptr, document);
}

Album libraryAlbum(int64_t id, LibraryDatabase* database = nullptr)
{
    Album album(database);
    album.albumId = id;
    return album;
}

}  // namespace

TEST(AlbumRecord, ConstructorsSetKindSourceAndIdentity)
{
    const Album streaming(Service::HRA, "123");
    EXPECT_EQ(streaming.type, AlbumType::streaming);
    EXPECT_EQ(streaming.objectSource, ObjectSource::streamingTemp);
    EXPECT_EQ(streaming.itemUri(), "hrastreaming://album/123");

    // The first argument picks the kind, 0 for radio and 1 for podcast. The number after it is
    // kept as decimal text, and the sort title is the title in lower case.
    const Album radio(0, 42, "Jazz FM");
    EXPECT_EQ(radio.type, AlbumType::radio);
    EXPECT_EQ(radio.objectSource, ObjectSource::radio);
    EXPECT_EQ(radio.parentDeviceOrStreamingId, "42");
    EXPECT_EQ(radio.sortBinaryTitle, "jazz fm");
    EXPECT_EQ(radio.itemUri(), "");

    const Album podcast(1, 0, "Talk");
    EXPECT_EQ(podcast.type, AlbumType::podcast);
    EXPECT_EQ(podcast.objectSource, ObjectSource::podcast);
    EXPECT_EQ(podcast.parentDeviceOrStreamingId, "");  // id 0 is no id
    // This is 2^64 - 1, the largest unsigned 64-bit value. An id that passed through a signed
    // integer on its way to text would come out as "-1".
    const Album big(1, 18446744073709551615ull, "Big");
    EXPECT_EQ(big.parentDeviceOrStreamingId, "18446744073709551615");  // unsigned decimal

    // A localdb address needs both the library kind and an id: Album(nullptr) has no id, and the
    // file album below has albumId 4 but the wrong kind, so both give empty text.
    EXPECT_EQ(libraryAlbum(42).itemUri(), "localdb://album/42");
    EXPECT_EQ(Album(nullptr).itemUri(), "");
    Album file(nullptr);
    file.type = AlbumType::file;
    file.albumId = 4;
    EXPECT_EQ(file.itemUri(), "");
}

TEST(AlbumRecord, PictureAddressFollowsTheWidth)
{
    struct Case {
        const char* why;
        uint64_t width;
        bool thumbnail, small, large;
        const char* expected;
    };
    // Widths up to 60 prefer the thumbnail, 61 to 300 the small picture and 301 upwards the large
    // one. A missing picture is replaced by another one: at 100 without a small picture the large
    // one is chosen before the thumbnail, at 10 without a thumbnail the small one before the
    // large.
    const std::vector<Case> cases = {
        {"all three, mid width takes small", 300, true, true, true, "small"},
        {"all three, above 300 takes large", 301, true, true, true, "large"},
        {"all three, up to 60 takes the thumbnail", 60, true, true, true, "thumb"},
        {"61 takes small", 61, true, true, true, "small"},
        {"only the thumbnail serves every width", 2000, true, false, false, "thumb"},
        {"mid width falls back to large before the thumbnail", 100, true, false, true, "large"},
        {"small width falls back to small before large", 10, false, true, true, "small"},
        {"none gives nothing", 100, false, false, false, ""},
    };
    for (const Case& c : cases) {
        Album album(Service::Qobuz, "1");
        Artist artist(nullptr);
        artist.service = Service::Qobuz;
        // Album and artist get the same three pictures, so one table holds both classes to the
        // same choice. The loop needs both fields to have one type, since the braces deduce a
        // single pointer type.
        for (auto* record : {&album.strmThumbnail, &artist.strmThumbnail})
            *record = c.thumbnail ? "thumb" : "";
        for (auto* record : {&album.strmSmallImage, &artist.strmSmallImage})
            *record = c.small ? "small" : "";
        for (auto* record : {&album.strmLargeImage, &artist.strmLargeImage})
            *record = c.large ? "large" : "";
        EXPECT_EQ(album.imageUrl(c.width, c.width), c.expected) << c.why;
        EXPECT_EQ(artist.imageUrl(c.width, c.width), c.expected) << c.why;
    }
    Artist unserviced(nullptr);
    unserviced.strmLargeImage = "large";
    EXPECT_EQ(unserviced.imageUrl(400, 400), "") << "an artist without a service has no picture address";
}

TEST(AlbumRecord, IdentityOfAlbumsAndArtists)
{
    // These addresses point at no database and only have to differ. isSameAlbum and isSameArtist
    // may compare the pointers but must not follow them, or this test would crash.
    LibraryDatabase* one = reinterpret_cast<LibraryDatabase*>(0x1);
    LibraryDatabase* two = reinterpret_cast<LibraryDatabase*>(0x2);
    Album tidal(Service::TIDAL, "9");
    // The id and kind stay equal to those of tidal, so the missing service is the only thing that
    // can make the comparison fail.
    Album noService(Service::TIDAL, "9");
    noService.service.reset();
    Album fileA(nullptr), fileB(nullptr);
    fileA.type = fileB.type = AlbumType::file;
    fileA.title = fileB.title = "Suites";
    // The two lists are separate but equal, so file albums have to be compared by the artists'
    // values. fileOther keeps the name "Ma" and changes only the second argument, the sort name,
    // which is enough to tell the albums apart.
    fileA.artistsCache = std::vector<Artist>{Artist("Ma", "Ma")};
    fileB.artistsCache = std::vector<Artist>{Artist("Ma", "Ma")};
    Album fileNoArtists = fileA;
    fileNoArtists.artistsCache.reset();
    Album fileOther = fileA;
    fileOther.artistsCache = std::vector<Artist>{Artist("Ma", "Ma, Yo-Yo")};

    struct Case {
        const char* why;
        Album a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"library albums of one database and id", libraryAlbum(3, one), libraryAlbum(3, one), true},
        {"library albums of two databases", libraryAlbum(3, one), libraryAlbum(3, two), false},
        {"library albums without id", libraryAlbum(3, one), Album(one), false},
        {"library and streaming", libraryAlbum(3, one), tidal, false},
        {"streaming with and without service", tidal, noService, false},
        {"streaming of one service and id", tidal, Album(Service::TIDAL, "9"), true},
        {"file albums with the same artists", fileA, fileB, true},
        {"file album with and without an artist list", fileA, fileNoArtists, false},
        {"file albums whose artist sort names differ", fileA, fileOther, false},
        {"two radios never match", Album(0, 5, "R"), Album(0, 5, "R"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.isSameAlbum(c.b), c.same) << c.why;

    Artist streamingArtist(nullptr);
    streamingArtist.type = ArtistType::streaming;
    streamingArtist.streamingId = 7;
    streamingArtist.service = Service::TIDAL;
    Artist unservicedArtist = streamingArtist;
    unservicedArtist.service.reset();
    Artist libraryOne(one), libraryOther(one);
    libraryOne.artist_id = 5;
    libraryOther.artist_id = 5;
    libraryOther.name = "stale copy";
    Artist typeOne(nullptr);
    // An artist of this type does not match even itself, so isSameArtist cannot be used as a plain
    // equality, for example to find a record in a list.
    typeOne.type = static_cast<ArtistType>(1);
    EXPECT_TRUE(libraryOne.isSameArtist(libraryOther)) << "one row, whatever the other fields";
    EXPECT_FALSE(streamingArtist.isSameArtist(unservicedArtist));
    EXPECT_TRUE(Artist("A", "a").isSameArtist(Artist("A", "a")));
    EXPECT_FALSE(Artist("A", "a").isSameArtist(Artist("A", "b")));
    EXPECT_FALSE(typeOne.isSameArtist(typeOne));
}

TEST(AlbumRecord, RadioInformationRoundTripsAndReadsLeniently)
{
    Album radio(0, 1, "R");
    // The text is stored in the album's labelName. An empty RadioInfo still writes its three
    // members, in this fixed order, so the field is not left blank.
    RadioInfo::toJson(radio, RadioInfo{});
    EXPECT_EQ(radio.labelName, R"({"language":"","location":"","slogan":""})");

    // The quotes, the line break and the control character must be escaped in JSON. Written raw
    // they would make the text unreadable, and fromJson would give back empty members.
    RadioInfo info{"fr", "Paris \"centre\"", "line\nbreak\x01"};
    RadioInfo::toJson(radio, info);
    const RadioInfo back = RadioInfo::fromJson(radio);
    EXPECT_EQ(back.language, info.language);
    EXPECT_EQ(back.location, info.location);
    EXPECT_EQ(back.slogan, info.slogan);

    struct Case {
        const char* why;
        const char* text;
        const char* language;
        const char* slogan;
    };
    // Text that is no JSON object gives empty members, not an exception. A member of the wrong
    // type is dropped alone, so a numeric language still leaves the slogan "s", and of repeated
    // names the first one counts.
    const std::vector<Case> cases = {
        {"empty text", "", "", ""},
        {"not JSON", "{lang", "", ""},
        {"not an object", "[\"fr\"]", "", ""},
        {"wrong member type", R"({"language":3,"slogan":"s"})", "", "s"},
        {"first of repeated names", R"({"language":"a","language":"b"})", "a", ""},
    };
    for (const Case& c : cases) {
        radio.labelName = c.text;
        const RadioInfo read = RadioInfo::fromJson(radio);
        EXPECT_EQ(read.language, c.language) << c.why;
        EXPECT_EQ(read.slogan, c.slogan) << c.why;
        EXPECT_EQ(read.location, "") << c.why;
    }
}

TEST(AlbumRecord, StreamingComposerIsSetOnlyOnStreamingAlbums)
{
    Album streaming(Service::Qobuz, "1");
    streaming.setStreamingComposer(Artist("Bach", "Bach"));
    ASSERT_TRUE(streaming.composerCache);
    EXPECT_EQ(streaming.composerCache->name, "Bach");
    streaming.setStreamingComposer(std::nullopt);
    EXPECT_FALSE(streaming.composerCache);

    // On an album that is not streaming the call is ignored without an error, and the cache stays
    // unset.
    Album library(nullptr);
    library.setStreamingComposer(Artist("Bach", "Bach"));
    EXPECT_FALSE(library.composerCache);
}

TEST(AlbumJson, ServiceWordsIntegerDatesAndUnknownSourcesAreHandledSafely)
{
    Album album(Service::HRA, "77");
    // The fraction makes the date appear in the text as 1000.5, which the integer date check below
    // searches for and replaces.
    album.favoritedDate = 1000.5;
    const std::string named = json(album, true);
    EXPECT_NE(named.find("\"service\":\"hrastreaming\""), std::string::npos);
    EXPECT_EQ(readAlbum(named).service, Service::HRA);

    struct Case {
        const char* why;
        const char* from;
        const char* to;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"the other accepted spelling", "\"hrastreaming\"", "\"hraStreaming\"", false},
        {"any other capitals leave no service, so the streaming album is refused", "\"hrastreaming\"",
         "\"HraStreaming\"", true},
        {"type above 5", "\"type\":3", "\"type\":6", true},
    };
    for (const Case& c : cases) {
        // Each case edits its own copy of the valid text. The searched part has to occur in it:
        // find would otherwise return npos, and replace would throw std::out_of_range.
        std::string text = named;
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        if (c.refused)
            EXPECT_THROW(readAlbum(text), std::runtime_error) << c.why;
        else
            EXPECT_EQ(readAlbum(text).service, Service::HRA) << c.why;
    }

    std::string integerDate = named;
    // The 6 is the length of "1000.5". Without the decimal point the number is read as an integer,
    // and the album is accepted with no favorite date.
    integerDate.replace(integerDate.find("1000.5"), 6, "1000");
    EXPECT_FALSE(readAlbum(integerDate).favoritedDate) << "an integer literal is not a date";
    EXPECT_EQ(readAlbum(named).favoritedDate, 1000.5);

    // A source number read from outside has no name: "" is written, nothing is indexed out of range.
    std::string foreign = json(album, false);
    // The 21 is the length of the searched text, quotes and digit included, so only the number
    // changes from 1 to 9. The album is still read, and the rewrite with named values shows what
    // becomes of the number.
    foreign.replace(foreign.find("\"objectSourceIntId\":1"), 21, "\"objectSourceIntId\":9");
    const std::string rewritten = json(readAlbum(foreign), true);
    EXPECT_NE(rewritten.find("\"objectSource\":\"\""), std::string::npos) << rewritten;
}

}  // namespace TestFile_library_albums_AlbumRecordTest
