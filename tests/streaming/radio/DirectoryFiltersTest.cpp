// SPDX-License-Identifier: GPL-3.0-or-later
// The values of the directory's filters: where each page is asked for, how an entry becomes a
// final or a further value, the all-stations entry, the count, and the pictures.

#include "streaming/radio/DirectoryFilters.h"

#include "streaming/net/HttpClient.h"
#include "streaming/radio/RadioDirectoryClient.h"
#include "tests/streaming/StreamingTestSupport.h"

#include <gtest/gtest.h>

#include <future>

namespace TestFile_streaming_radio_DirectoryFiltersTest {

using namespace Corvelane;
using namespace Corvelane::Streaming;
using namespace Corvelane::Testing;

namespace {

const std::string kPictures = "https://pictures.example";

DirectoryFilterPage readPage(const std::string& entries, RadioSelectionKind kind, const std::string& remembered = "",
                             std::uint64_t size = 10)
{
    const std::string body = R"({"content":{"collection":{"size":)" + std::to_string(size) + R"(},"entries":[)" +
                             entries + "]}}";
    const auto page = readFilterValuePage(body.data(), body.size(), kind, remembered, kPictures);
    EXPECT_TRUE(page);
    return page.value_or(DirectoryFilterPage{});
}

}  // namespace

TEST(DirectoryFilters, WhereEachPageIsAskedFor)
{
    TrustedCertificate certificate;
    LoopbackHttpServer server([](const LoopbackRequest&) { return LoopbackReply::make(200, R"({"content":{"entries":[]}})"); },
                              certificate.tls());
    RadioDirectoryClient::Setup setup;
    setup.baseAddress = server.url("/api/airable");
    setup.log = [](const std::string&, int) {};
    auto client = std::make_shared<RadioDirectoryClient>(std::move(setup));
    client->httpClient = std::make_shared<Net::HttpClient>(true);
    struct Case {
        bool podcasts;
        RadioSelectionKind kind;
        const char* selection;
        std::uint64_t offset;
        const char* target;  // empty: refused at once, nothing sent
    };
    using Kind = RadioSelectionKind;
    const std::vector<Case> cases = {
        {false, Kind::genre, "", 0, "/api/airable/airable/radios/filter/genres"},
        {false, Kind::genre, "", 20, "/api/airable/airable/radios/filter/genres?p=2"},
        {true, Kind::place, "/12", 40, "/api/airable/airable/feeds/filter/origins/12?p=3"},
        {true, Kind::place, "o=12", 40, "/api/airable/airable/feeds/filter/origins?o=12&p=3"},
        {false, Kind::language, "", 0, "/api/airable/airable/radios/filter/languages"},
        {false, Kind::local, "", 0, ""},
        {false, Kind::hq, "", 0, ""},
        {false, Kind::genre, "/12?x=1", 0, ""},
        {false, Kind::genre, "/../admin", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::size_t before = server.requests().size();
        std::promise<bool> done;
        client->getFilterValues(c.podcasts, c.kind, c.selection, c.offset,
                                [&done](bool ok, std::uint64_t, std::vector<DirectoryFilterValue>) { done.set_value(ok); });
        const bool ok = done.get_future().get();
        if (*c.target) {
            EXPECT_TRUE(ok);
            ASSERT_EQ(server.requests().size(), before + 1);
            EXPECT_EQ(server.requests().back().target, c.target);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(server.requests().size(), before);
        }
    }
}

TEST(DirectoryFilters, EntriesBecomeValues)
{
    const auto page = readPage(R"({"id":["a","genre",5],"url":"https://d/x?g=5","title":"Rock"},
        {"id":["a","genre","6"],"url":"https://d/x/6","title":"Pop"},
        {"id":["a","genre","007"],"title":"Jazz"},
        {"id":["a","language",8],"title":"wrong kind"},
        {"id":["a","genre","abc"],"title":"not a number"},
        {"id":["a","genre",-1],"title":"negative"},
        {"title":"no id"},
        {"id":["a","genre",9]},
        {"id":["a","directory","stations"],"url":"https://d/x?g=1","title":"all at the top"})",
                               RadioSelectionKind::genre, "", 9);
    std::vector<std::pair<std::string, DirectoryFilterValue::Type>> values;
    for (const auto& value : page.values) values.emplace_back(value.id, value.type);
    EXPECT_EQ(values, (std::vector<std::pair<std::string, DirectoryFilterValue::Type>>{
                          {"g=5", DirectoryFilterValue::finalFilter},
                          {"/6", DirectoryFilterValue::childFilter},
                          {"7", DirectoryFilterValue::finalFilter},
                      }));
    EXPECT_EQ(page.values[0].name, "Rock");
    // Wrong kind, not a number, negative, all-stations at the top: four fewer.
    EXPECT_EQ(page.count, 5u);

    const auto nested = readPage(R"({"id":["a","directory","stations"],"url":"https://d/x?g=12","title":"All"},
        {"id":["a","directory","stations"],"url":"https://d/x/12","title":"All again"})",
                                 RadioSelectionKind::genre, "12", 2);
    ASSERT_EQ(nested.values.size(), 2u);
    EXPECT_EQ(nested.values[0].id, "g=12");
    EXPECT_EQ(nested.values[1].id, "/12");
    EXPECT_EQ(nested.count, 2u);

    // The count stops at 0.
    EXPECT_EQ(readPage(R"({"id":["a","place",1],"title":"x"})", RadioSelectionKind::genre, "", 0).count, 0u);
    const std::string noEntries = R"({"content":{"collection":{"size":4}}})";
    EXPECT_FALSE(readFilterValuePage(noEntries.data(), noEntries.size(), RadioSelectionKind::genre, "", kPictures));
    EXPECT_EQ(rememberedFilterValue("/12"), "12");
    EXPECT_EQ(rememberedFilterValue("o=12"), "12");
    EXPECT_EQ(rememberedFilterValue(""), "");
}

TEST(DirectoryFilters, Pictures)
{
    const auto places = readPage(R"({"id":["a","place",3307163318153471],"title":"Africa"},
        {"id":["a","place","42"],"title":"Elsewhere"})",
                                 RadioSelectionKind::place);
    ASSERT_EQ(places.values.size(), 2u);
    EXPECT_EQ(places.values[0].imageUri, kPictures + "/assets/radio/lieux/Afrique.png");
    EXPECT_EQ(places.values[1].imageUri, kPictures + "/assets/radio/lieux/generique.png");
    const auto languages = readPage(R"({"id":["a","language",3],"title":"German"})", RadioSelectionKind::language);
    EXPECT_EQ(languages.values.at(0).imageUri, kPictures + "/assets/radio/langues/generique.png");
    const auto genres = readPage(R"({"id":["a","genre",42],"title":"Unknown"})", RadioSelectionKind::genre);
    EXPECT_EQ(genres.values.at(0).imageUri, "");

    struct Row {
        std::uint64_t number;
        const char* path;
    };
    const std::vector<Row> telling = {
        {1087725375778973u, "/assets/radio/Education.jpg"},
        {2330930586904287u, "/assets/radio/Rock.jpg"},
        {1325733812060207u, "/assets/radio/Rock/ClassicRock.jpg"},
        {4549569578841329u, "/assets/radio/Country.jpg"},
        {4527559677604586u, "/assets/radio/Country/bluegrass.jpg"},
        {9976595513522626u, "/assets/radio/Electronic/EDM.jpg"},
        {9401711067184807u, "/assets/radio/Actus/USflag.jpg"},
        {9962498669512571u, "/assets/radio/Actus/USflag.jpg"},
    };
    for (const auto& row : telling) EXPECT_EQ(genrePictureUrl(kPictures, row.number), kPictures + row.path) << row.number;
    // Every listed number has a picture of the described form; its neighbours have none.
    for (const std::uint64_t number : {1155700934119522u, 5047816314734519u, 9740338983014227u}) {
        const std::string url = genrePictureUrl("", number);
        EXPECT_EQ(url.rfind("/assets/radio/", 0), 0u) << number;
        EXPECT_EQ(url.substr(url.size() - 4), ".jpg") << number;
        EXPECT_EQ(genrePictureUrl("", number + 1), "") << number;
    }
}

}  // namespace TestFile_streaming_radio_DirectoryFiltersTest
