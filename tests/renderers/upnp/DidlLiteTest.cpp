// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/DidlLite.h"

#include <gtest/gtest.h>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_DidlLiteTest {
namespace {

// The DIDL-Lite metadata sent with a track is checked as exact text, first as one whole document
// and then by its parts: the protocolInfo string, the duration, the cut of long titles and the
// choice of covers. The document test feeds the result of didlProtocolInfo into the resource, so a
// change there shows in both places. Comparing the full text makes element order, line ends and
// escaping part of what is fixed.
TEST(DidlLite, GoldenDocumentWithEscapedValues)
{
    DidlTrack track;
    track.title = "Rock & \"Roll\" <Live>";
    track.artist = "O'Brien";
    track.composer = "Bach";
    track.album = "Best";
    track.trackNumber = 7;
    track.coverUrl = "http://127.0.0.2:49152/corvelane/artwork_0_3_t.jpg";
    DidlResource res;
    res.url = "http://127.0.0.2:49152/corvelane/audio_f_3_t.wav";
    // 205 seconds become 0:03:25.000 in the res element.
    res.durationSeconds = 205;
    // 205 s at 176400 bytes per second, plus a 44-byte WAVE header: 36162000 + 44.
    res.sizeBytes = 36162044;
    res.protocolInfo = didlProtocolInfo("audio/x-wav", false, false, false, 2, 44100);
    // Given in bits per second, 44100 * 16 * 2, and written out unchanged.
    res.bitRate = 1411200;
    // The test sets no rate, depth or channel count on the resource, so the 44100, 16 and 2 in the
    // res element are what the builder writes for one left as constructed.
    const std::string expected =
        "<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
        "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\">\r\n"
        "<item id=\"3\" parentID=\"0\" restricted=\"1\">\r\n"
        "<dc:title>Rock &amp; &quot;Roll&quot; &lt;Live&gt;</dc:title>\r\n"
        "<dc:creator>O&apos;Brien</dc:creator>\r\n"
        "<upnp:artist>O&apos;Brien</upnp:artist>\r\n"
        "<upnp:author role=\"Composer\">Bach</upnp:author>\r\n"
        "<upnp:albumArtURI>http://127.0.0.2:49152/corvelane/artwork_0_3_t.jpg</upnp:albumArtURI>\r\n"
        "<upnp:album>Best</upnp:album>\r\n"
        "<upnp:originalTrackNumber>7</upnp:originalTrackNumber>\r\n"
        "<upnp:class>object.item.audioItem.musicTrack</upnp:class>\r\n"
        "<res duration=\"0:03:25.000\" size=\"36162044\" protocolInfo=\"http-get:*:audio/x-wav:*\" sampleFrequency=\"44100\" "
        "bitsPerSample=\"16\" nrAudioChannels=\"2\" bitRate=\"1411200\">http://127.0.0.2:49152/corvelane/audio_f_3_t.wav</res>\r\n"
        "</item>\r\n"
        "</DIDL-Lite>\r\n";
    EXPECT_EQ(buildDidlLite("3", track, res), expected);
}

TEST(DidlLite, ProtocolInfoFourthFields)
{
    // With the first flag off, the fourth field is a bare `*`. The two raw PCM cases also carry
    // channels and rate inside the MIME type, which the WAVE ones don't.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {didlProtocolInfo("audio/wav", false, false, false, 2, 44100), "http-get:*:audio/wav:*"},
        {didlProtocolInfo("audio/wav", true, false, false, 2, 44100),
         "http-get:*:audio/wav:DLNA.ORG_OP=01;DLNA.ORG_FLAGS=01700000000000000000000000000000"},
        {didlProtocolInfo("audio/L16", true, true, true, 2, 48000),
         "http-get:*:audio/L16;channels=2;rate=48000:DLNA.ORG_PN=LPCM;DLNA.ORG_OP=01;DLNA.ORG_FLAGS=8C700000000000000000000000000000"},
        {didlProtocolInfo("audio/L24", true, true, false, 2, 96000),
         "http-get:*:audio/L24;channels=2;rate=96000:DLNA.ORG_PN=LPCM;DLNA.ORG_OP=01;DLNA.ORG_FLAGS=01700000000000000000000000000000"},
    };
    for (const auto& [got, want] : cases)
        EXPECT_EQ(got, want);
    EXPECT_EQ(didlDuration(0), "0:00:00.000");
    // Hours are not padded: one digit for 0 seconds, two for 36000.
    EXPECT_EQ(didlDuration(36000), "10:00:00.000");
}

TEST(DidlLite, TitlesAreCutOnACharacterBoundary)
{
    const std::string e = "\xC3\xA9";  // é, two bytes
    std::string longTitle(255, 'a');
    longTitle += e;  // the 256-byte cut falls inside the é
    // The limit counts bytes, not characters. 255 letters plus é are 257 bytes, so the cut moves
    // back from 256 to 255; 254 letters plus é are exactly 256 and stay whole. Three é with a
    // limit of 3 leave one, 2 bytes long.
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
        {"short", 256, "short"},
        {longTitle, 256, std::string(255, 'a')},
        {std::string(254, 'a') + e, 256, std::string(254, 'a') + e},
        {e + e + e, 3, e},
        {std::string(300, 'b'), 256, std::string(256, 'b')},
    };
    for (const auto& [text, max, want] : cases)
        EXPECT_EQ(cutUtf8(text, max), want) << text.size();
}

TEST(DidlLite, CoversThatARendererCannotFetchAreLeftOut)
{
    DidlResource res;
    res.url = "http://h/a.wav";
    // These addresses mean something only on the player's own machine. The search is for the bare
    // element name, so even an empty albumArtURI element would fail the test.
    for (const std::string cover : {"localdb://cover/3", "strmImage://x", "file:///etc/passwd"}) {
        DidlTrack track;
        track.title = "t";
        track.coverUrl = cover;
        EXPECT_EQ(buildDidlLite("1", track, res).find("albumArtURI"), std::string::npos) << cover;
    }
}

}  // namespace
}  // namespace TestFile_renderers_upnp_DidlLiteTest
}  // namespace Corvelane::Renderers
