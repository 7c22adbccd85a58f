// SPDX-License-Identifier: GPL-3.0-or-later
// The picture addresses of streaming playlists: which stored list suits which size, and the
// service's own address when there is one.

#include "library/images/PictureSource.h"
#include "library/playlists/Playlist.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_library_playlists_PlaylistImageUrlsTest {

using namespace Corvelane;
using namespace Corvelane::Data;

namespace {

class FixedAddress : public PictureSource {
public:
    explicit FixedAddress(std::string url) : m_url(std::move(url)) {}
    void fetch(const std::string&, ImageDataCallback callback) override { callback(false, nullptr); }
    std::string streamingImageUrl(int kind, std::uint32_t width, std::uint32_t height, Streaming::Service,
                                  const std::string& pictureId) const override
    {
        if (m_url.empty()) return {};
        return m_url + "/" + std::to_string(kind) + "/" + std::to_string(width) + "x" + std::to_string(height) + "/"
             + pictureId;
    }

private:
    std::string m_url;
};

std::string joined(const std::vector<std::string>& urls)
{
    std::string text;
    for (const auto& url : urls) text += (text.empty() ? "" : ",") + url;
    return text;
}

}  // namespace

TEST(PlaylistImageUrls, ListBySizeAndTheServicesAddress)
{
    Playlist all(Streaming::Service::Qobuz, "1");
    all.smallImageUrls = {"s"};
    all.mediumImageUrls = {"m1", "m2"};
    all.largeImageUrls = {"l"};
    Playlist smallOnly(Streaming::Service::TIDAL, "2");
    smallOnly.smallImageUrls = {"s"};
    Playlist mediumAndLarge(Streaming::Service::TIDAL, "3");
    mediumAndLarge.mediumImageUrls = {"m"};
    mediumAndLarge.largeImageUrls = {"l"};
    Playlist withId = all;
    withId.streamingImageId = "pic";
    Playlist local;
    local.smallImageUrls = {"never"};
    const FixedAddress service("https://img"), silent("");

    struct Case {
        const char* behaviour;
        const Playlist& playlist;
        std::int32_t size;
        const PictureSource* source;
        const char* urls;
    };
    const Case cases[] = {
        {"50 and below: small first", all, 50, nullptr, "s"},
        {"51: medium first", all, 51, nullptr, "m1,m2"},
        {"300: medium first", all, 300, nullptr, "m1,m2"},
        {"301: large first", all, 301, nullptr, "l"},
        {"small only, asked large", smallOnly, 400, nullptr, "s"},
        {"small wanted, medium next", mediumAndLarge, 40, nullptr, "m"},
        {"medium wanted, large next", mediumAndLarge, 200, &service, "m"},
        {"the service's address for the picture id", withId, 400, &service, "https://img/8/400x400/pic"},
        {"no address from the service: the lists", withId, 400, &silent, "l"},
        {"a library playlist has none", local, 400, nullptr, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(joined(c.playlist.imageUrls(c.size, c.source)), c.urls) << c.behaviour;

    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    Playlist tidal = smallOnly;
    tidal.title = "Mix";
    tidal.toJson(writer);
    EXPECT_STREQ(buffer.GetString(),
                 R"({"service":"tidal","streamingId":"2","title":"Mix","type":"streamingNormal","viewType":"track",)"
                 R"("viewScrollPosition":0,"imageUrls":["s"]})");
}

}  // namespace TestFile_library_playlists_PlaylistImageUrlsTest
