// SPDX-License-Identifier: GPL-3.0-or-later
// The artist and album objects nested in track JSON: round trips and refusals.

#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/tracks/Track.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_library_artists_ArtistAlbumJsonTest {

using namespace Corvelane::Data;
using Corvelane::Streaming::Service;

namespace {

template <class Record>
std::string json(const Record& record, bool namedValues)
{
    // The flag goes straight to toJson, so one helper yields both the named and the plain number
    // form. The text is copied into a string before the buffer goes out of scope.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    record.toJson(writer, namedValues);
    return buffer.GetString();
}

// Record appears only in the return type, so callers must spell it out, as in read<Artist>. Parse
// keeps its result in the document, and the refusals expected below come from building the record.
template <class Record>
Record read(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    return Record(nullptr, document);
}

}  // namespace

TEST(ArtistJson, NamedValuesRoundTripKeepsIdentityAndKeyBytes)
{
    Artist artist(nullptr);
    artist.type = ArtistType::streaming;
    artist.artist_id = 12;
    artist.name = "Gould";
    artist.sortName = "Gould, Glenn";
    // The length 3 is needed because the first byte is NUL: without it the string would be empty.
    // The byte 0xff is not valid UTF-8, so the key also shows that arbitrary bytes survive the
    // JSON.
    artist.sortBinaryName = std::string("\x00\xff\x01", 3);
    artist.isPerformer = true;
    artist.service = Service::HRA;
    artist.streamingId = 77;
    artist.image_id = 5;
    artist.favoritedDate = 100.5;
    artist.biography = "Pianist";
    Artist back = read<Artist>(json(artist, true));
    EXPECT_EQ(back.type, ArtistType::streaming);
    EXPECT_EQ(back.artist_id, 12);
    EXPECT_EQ(back.sortBinaryName, artist.sortBinaryName);
    EXPECT_EQ(back.service, Service::HRA);
    EXPECT_EQ(back.streamingId, 77);
    EXPECT_EQ(back.favoritedDate, 100.5);
    // The biography was set to "Pianist" above and comes back empty, so it does not travel through
    // the JSON.
    EXPECT_EQ(back.biography, "");
    EXPECT_TRUE(back.isPerformer);

    const std::string plain = json(artist, false);
    // Each pair spoils one value of the plain form: a type beyond the accepted numbers, a negative
    // one, a number for a boolean, a string for a number.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\"type\":3", "\"type\":4"}, {"\"type\":3", "\"type\":-1"}, {"\"isPerformer\":true", "\"isPerformer\":1"},
             {"\"service\":1", "\"service\":\"HRA\""}}) {
        std::string text = plain;
        // If toJson stopped writing a fragment, find would give npos and replace would throw
        // outside EXPECT_THROW, so the test fails instead of passing on unchanged text.
        text.replace(text.find(from), from.size(), to);
        EXPECT_THROW(read<Artist>(text), std::runtime_error) << to;
    }
}

TEST(AlbumJson, FileAlbumRoundTripsAndLibraryAlbumsNeedTheirFolder)
{
    Album album(nullptr);
    album.type = AlbumType::file;
    album.objectSource = ObjectSource::fileTemp;
    album.title = "Suites";
    album.setSortTitle("Suites");
    album.artistsCache = std::vector<Artist>{Artist("Ma", "Ma")};
    album.composerCache = Artist("Bach", "Bach");
    // Three escaped bytes plus "jpeg" make 7. The explicit length keeps what follows the NUL.
    album.fileCoverImage = std::string("\xff\xd8\x00jpeg", 7);
    album.releaseDate = 915148800;
    album.isReleaseDateYearOnly = true;
    album.replayGain = -3.0;
    album.parentFolder = "Music/Suites";
    const std::string text = json(album, false);
    Album back = read<Album>(text);
    // Comparing whole texts covers the nested artist and composer as well as the album's own
    // fields.
    EXPECT_EQ(json(back, false), text);

    Album library(nullptr);
    library.albumId = 3;
    std::string libraryText = json(library, false);
    EXPECT_NO_THROW(read<Album>(libraryText));
    // The trailing comma belongs to the erased piece, so the remaining text is still valid JSON
    // and the refusal is due to the absent member alone. An empty folder is accepted, an absent
    // one is not.
    const std::string folder = "\"parentFolder\":\"\",";
    libraryText.erase(libraryText.find(folder), folder.size());
    EXPECT_THROW(read<Album>(libraryText), std::runtime_error);

    std::string fileText = text;
    fileText.erase(fileText.find("\"parentFolder\":\"Music/Suites\","), std::string("\"parentFolder\":\"Music/Suites\",").size());
    // For a file album the same absence is tolerated and reads as an empty folder.
    EXPECT_EQ(read<Album>(fileText).parentFolder, "");

    std::string sixth = text;
    sixth.replace(sixth.find("\"type\":2"), 8, "\"type\":6");
    EXPECT_THROW(read<Album>(sixth), std::runtime_error);
}

}  // namespace TestFile_library_artists_ArtistAlbumJsonTest
