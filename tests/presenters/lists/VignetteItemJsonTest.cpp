// SPDX-License-Identifier: GPL-3.0-or-later
// The tile object a remote client reads: member order, the three identity forms, the picture
// address rules and the members left out.

#include "presenters/lists/VignetteItem.h"

#include "tests/presenters/lists/JsonPeer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_VignetteItemJsonTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Compares the JSON of a tile and the address of its composed picture with exact expected text.
// The test builds tiles field by field, this helper writes one through writeVignetteJson into a
// string, and the result is matched whole, so member order and left-out members count as much as
// values. Every result is also read by a second JSON parser, because matching text alone would not
// show that it is valid JSON. The composed address is then checked separately for its escaping.
std::string tileJson(const VignetteItem& item)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writeVignetteJson(item, writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The end of every expected object, closing brace included. It holds the values of an untouched
// tile, so no case may change one of these members without spelling out its own ending.
const std::string kTail = "\"canFavorite\":true,\"favorite\":false,\"mqa\":0,\"isHiRes\":false,\"isPlayable\":true}";

}  // namespace

TEST(VignetteItemJson, WritesTheMembersInOrderByTheIdentityAndPictureRules)
{
    struct Case {
        const char* name;
        VignetteItem item;
        std::string json;
    };
    // Sets only an id and texts. The source stays at its default, which the JSON writes as library
    // with the number 0.
    VignetteItem localAlbum;
    localAlbum.albumId = 12;
    localAlbum.title = "Kind of Blue";
    localAlbum.subtitle = "Miles Davis";

    VignetteItem radio;
    radio.objectSource = Data::ObjectSource::radio;
    radio.streamingId = "4711";
    radio.title = "Late Jazz";
    radio.albumId = 99;  // never written for a station

    // Two covers and no picture of its own, so the address must be composed. The first contains a
    // space and the second ~, _, - and ., which show what is escaped and what is kept.
    VignetteItem composed;
    composed.service = Streaming::Service::TIDAL;
    composed.objectSource = Data::ObjectSource::streamingTemp;
    composed.isPlaylist = true;
    composed.streamingId = "p-1";
    composed.title = "Mix";
    composed.imageUrls = {"https://img.example/a b.jpg", "http://x.example/~c_d-e.f"};

    // A service value without a name still writes the service member, as an empty string. With the
    // playlist flag off, isPlaylist is missing and not false.
    VignetteItem otherService = composed;
    otherService.service = static_cast<Streaming::Service>(7);
    otherService.isPlaylist = false;
    otherService.imageUrls.clear();
    otherService.groupingKeyValue = "B";
    otherService.groupPredValue = "b";

    // An own address wins over the library picture, which wins over the covers.
    VignetteItem own = localAlbum;
    // All three picture sources are set at once, so the result shows which one wins.
    own.imageUri = "localdb://playlistimage/3";
    own.imageId = 5;
    own.imageUrls = {"http://a"};
    VignetteItem picture = own;
    picture.imageUri.clear();

    const std::vector<Case> cases = {
        {"library album without picture", localAlbum,
         "{\"objectSource\":\"library\",\"objectSourceIntId\":0,\"album_id\":12,\"title\":\"Kind of Blue\","
         "\"subtitle\":\"Miles Davis\"," + kTail},
        {"radio without service", radio,
         "{\"objectSource\":\"radio\",\"objectSourceIntId\":3,\"streamingId\":\"4711\",\"title\":\"Late Jazz\","
         "\"subtitle\":\"\"," + kTail},
        {"playlist with two covers", composed,
         "{\"objectSource\":\"streamingTemp\",\"objectSourceIntId\":1,\"service\":\"tidal\",\"streamingId\":\"p-1\","
         "\"isPlaylist\":true,\"title\":\"Mix\",\"subtitle\":\"\",\"imageUri\":\"composed-http://playlistimage?urls="
         "https%3A%2F%2Fimg.example%2Fa%20b.jpg,http%3A%2F%2Fx.example%2F~c_d-e.f\"," + kTail},
        {"another service value", otherService,
         "{\"objectSource\":\"streamingTemp\",\"objectSourceIntId\":1,\"service\":\"\",\"streamingId\":\"p-1\","
         "\"title\":\"Mix\",\"subtitle\":\"\",\"groupingKeyValue\":\"B\",\"groupPredValue\":\"b\"," + kTail},
        {"own address first", own,
         "{\"objectSource\":\"library\",\"objectSourceIntId\":0,\"album_id\":12,\"title\":\"Kind of Blue\","
         "\"subtitle\":\"Miles Davis\",\"imageUri\":\"localdb://playlistimage/3\"," + kTail},
        {"library picture second", picture,
         "{\"objectSource\":\"library\",\"objectSourceIntId\":0,\"album_id\":12,\"title\":\"Kind of Blue\","
         "\"subtitle\":\"Miles Davis\",\"imageUri\":\"localdb://image/5\"," + kTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = tileJson(c.item);
        EXPECT_EQ(json, c.json);
        // Reads the text with Python's parser, which would reject a missing comma or a bad escape
        // that the expected string happened to share.
        EXPECT_TRUE(Testing::pythonReadsJson(json));
    }
}

TEST(VignetteItemJson, ComposedAddressKeepsOnlyUnreservedBytes)
{
    // The comma between addresses stays plain. One inside an address becomes %2C, so a reader can
    // split the list before unescaping it.
    EXPECT_EQ(composedImageAddress({"a", "b"}), "composed-http://playlistimage?urls=a,b");
    // Every byte outside A-Z a-z 0-9 - . _ ~ is escaped with upper-case hex, "," included.
    EXPECT_EQ(composedImageAddress({"A,z:/?#\xC3\xA9"}), "composed-http://playlistimage?urls=A%2Cz%3A%2F%3F%23%C3%A9");
    // The fixed front part up to and including urls= is 35 characters long, so what remains is the
    // single escaped address with no comma after it.
    EXPECT_EQ(composedImageAddress({"http://only.one/x"}).substr(35), "http%3A%2F%2Fonly.one%2Fx");
}

}  // namespace TestFile_presenters_lists_VignetteItemJsonTest
