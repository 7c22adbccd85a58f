// SPDX-License-Identifier: GPL-3.0-or-later
// The playing track's album, composer and artist links, and the page a click on each opens:
// library, streaming and outside items, with and without something to link to.

#include "controller/playback/TransportLinks.h"

#include <gtest/gtest.h>

namespace TestFile_controller_playback_TransportLinksTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::NavViewType;
using Data::ObjectSource;
using Streaming::Service;

namespace {

// Builds an artist with a library id, a service id, both or neither. The streaming id is stored
// even when the library id is present, which lets a case check which of the two wins.
Data::Artist artist(const std::string& name, std::optional<std::int64_t> libraryId,
                    std::optional<Service> service = std::nullopt, std::int64_t streamingId = 0)
{
    Data::Artist a;
    a.name = name;
    a.artist_id = libraryId;
    a.service = service;
    a.streamingId = streamingId;
    // Without a service the source keeps its default; a linked page later reports this source as a
    // word, such as "streamingTemp".
    if (service) a.objectSource = ObjectSource::streamingTemp;
    return a;
}

}  // namespace

TEST(TransportLinks, AlbumsLinkByTheirLibraryOrServiceIdAndOpenTheirPage)
{
    // The field place goes into parentDeviceOrStreamingId, which holds a device path for a library
    // album and the service's album id for a streaming one.
    struct Case {
        const char* what;
        std::optional<std::int64_t> albumId;
        std::optional<Service> service;
        ObjectSource source;
        std::string place;
        bool enabled;
        std::int64_t integerId;
        std::string stringId, sourceWord;
    };
    // The library album opens by the number 7 and its path is dropped. The streaming album opens
    // by the text "0123", whose leading zero a number would lose. The outside file has neither id,
    // so its link is there but disabled.
    const Case cases[] = {
        {"library album", 7, std::nullopt, ObjectSource::library, "/Volumes/Music", true, 7, "", "library"},
        {"streaming album", std::nullopt, Service::Qobuz, ObjectSource::streamingTemp, "0123", true, 0, "0123",
         "streamingTemp"},
        {"file outside the library", std::nullopt, std::nullopt, ObjectSource::fileTemp, "", false, 0, "", "fileTemp"},
    };
    for (const Case& c : cases) {
        Data::Track track;
        track.type = Data::TrackType::fileTrack;
        Data::Album album;
        album.title = "Goldberg Variations";
        album.albumId = c.albumId;
        album.service = c.service;
        album.objectSource = c.source;
        album.parentDeviceOrStreamingId = c.place;
        track.albumCache = album;
        const auto links = albumLinks(track);
        // An assert, because links[0] is read next and must exist.
        ASSERT_EQ(links.size(), 1u) << c.what;
        EXPECT_TRUE(links[0].isAlbum) << c.what;
        EXPECT_EQ(links[0].linkEnabled, c.enabled) << c.what;
        const Data::NavItem page = Data::linkNavItem(links[0]);
        EXPECT_EQ(page.viewType, NavViewType::albumDetails) << c.what;
        EXPECT_EQ(page.name, "Goldberg Variations") << c.what;
        EXPECT_EQ(page.integerId, c.integerId) << c.what;
        // A library album's device place is never taken for an id.
        EXPECT_EQ(page.stringId, c.stringId) << c.what;
        EXPECT_EQ(page.otherStringId, c.sourceWord) << c.what;
        EXPECT_EQ(page.service, c.service) << c.what;
        EXPECT_FALSE(page.option) << c.what;
    }
    Data::Track none;
    // A track without an album gives no link at all, unlike the outside file above, whose album
    // still has a title to show.
    EXPECT_TRUE(albumLinks(none).empty());
}

TEST(TransportLinks, PeopleLinkByTheServiceIdExceptHraAndOpenTheArtistPage)
{
    Data::Track track;
    track.type = Data::TrackType::fileTrack;
    // The five artists cover a library id, no id, a service id, an HRA id alone, and an HRA id
    // beside a library id.
    track.artistsCache = std::vector<Data::Artist>{
        artist("Glenn\nGould", 3),
        artist("Nobody", std::nullopt),
        artist("On TIDAL", std::nullopt, Service::TIDAL, 77),
        artist("On HRA", std::nullopt, Service::HRA, 55),
        artist("On HRA, known here", 4, Service::HRA, 56),
    };
    // The composer is kept apart from the artists: artistLinks must still return five entries.
    track.composerCache = artist("Johann Sebastian Bach", 9);

    const auto links = artistLinks(track);
    ASSERT_EQ(links.size(), 5u);
    // Pairs of id and enabled, in the order of the artists above. The HRA id 55 is not used, which
    // leaves 0 and a disabled link; with library id 4 present, the link takes 4 and not 56.
    const std::pair<std::int64_t, bool> expected[] = {{3, true}, {0, false}, {77, true}, {0, false}, {4, true}};
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i].id, expected[i].first) << links[i].name;
        EXPECT_EQ(links[i].linkEnabled, expected[i].second) << links[i].name;
        EXPECT_FALSE(links[i].isAlbum || links[i].isComposer) << links[i].name;
    }
    // Line breaks in a name would break the line.
    EXPECT_EQ(links[0].name, "Glenn Gould");
    const Data::NavItem tidal = Data::linkNavItem(links[2]);
    // The page takes its number, service and source word from the link, while stringId stays
    // empty: a person's streaming id travels as an integer, an album's as text.
    EXPECT_EQ(tidal.viewType, NavViewType::artistDetails);
    EXPECT_EQ(tidal.integerId, 77);
    EXPECT_EQ(tidal.service, Service::TIDAL);
    EXPECT_EQ(tidal.otherStringId, "streamingTemp");
    EXPECT_EQ(tidal.stringId, "");

    const auto composer = composerLinks(track);
    ASSERT_EQ(composer.size(), 1u);
    EXPECT_TRUE(composer[0].isComposer);
    const Data::NavItem page = Data::linkNavItem(composer[0]);
    EXPECT_EQ(page.viewType, NavViewType::artistDetails);
    EXPECT_EQ(page.integerId, 9);
    EXPECT_EQ(page.otherStringId, "library");
    // Composers open the same artistDetails page type as artists, so option is what marks this
    // page as a composer's; album pages leave it false.
    EXPECT_TRUE(page.option);
    Data::Track nobody;
    EXPECT_TRUE(composerLinks(nobody).empty());
}

}  // namespace TestFile_controller_playback_TransportLinksTest
