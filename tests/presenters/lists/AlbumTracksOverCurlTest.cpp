// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks of a library album of two discs with works, as a remote client pages through
// them with curl: the requested offset and limit come back, the disc and work rows stand
// among the tracks, and a page beyond the end holds no row.

#include "foundation/records/StackContentKind.h"
#include "tests/presenters/navigation/NavigationServerFixture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace TestFile_presenters_lists_AlbumTracksOverCurlTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

class AlbumTracksOverCurl : public NavigationServerFixture {
protected:
    void fillLibrary() override
    {
        album = insertAlbum(*library.db, "Two Rooms");
        struct Row {
            const char* title;
            int disc;
            int number;
            const char* grouping;
        };
        for (const Row& row : {Row{"One", 1, 1, "Suite"}, Row{"Two", 1, 2, "Suite"}, Row{"Three", 2, 1, "Suite"},
                               Row{"Four", 2, 2, "Song"}}) {
            const auto track = insertTrack(*library.db, row.title, album);
            execSql(*library.db, "UPDATE tracks SET total_time_seconds = 100, disc_number = " + std::to_string(row.disc) +
                                     ", track_number = " + std::to_string(row.number) + ", grouping = '" +
                                     row.grouping + "' WHERE track_id = " + std::to_string(track));
        }
    }
    // The album's tracks section, one page of it.
    rapidjson::Document page(std::size_t offset, std::size_t limit)
    {
        const auto reply = ask(token, "viewType=" + std::string(Data::stackContentKindName(35)) + "&integerId=" +
                                          std::to_string(album) + "&otherStringId=library&offset=" +
                                          std::to_string(offset) + "&limit=" + std::to_string(limit));
        rapidjson::Document document;
        EXPECT_EQ(reply.status, 200) << reply.body;
        document.Parse(reply.body.c_str());
        EXPECT_TRUE(document.IsObject()) << reply.body;
        return document;
    }

    std::int64_t album = 0;
    std::string token;
};

// "disc:Disc 1", "grouping:Suite" for a header row, the title for a track, "{}" for an empty row.
std::vector<std::string> rowTexts(const rapidjson::Document& page)
{
    std::vector<std::string> texts;
    for (const auto& item : page["items"].GetArray()) {
        if (item.ObjectEmpty())
            texts.emplace_back("{}");
        else if (item.HasMember("type") && item["type"].IsString())
            texts.push_back(std::string(item["type"].GetString()) + ":" + item["name"].GetString());
        else
            texts.emplace_back(item["title"].GetString());
    }
    return texts;
}

}  // namespace

TEST_F(AlbumTracksOverCurl, PagesEchoTheirWindowAndCarryTheDiscAndWorkRows)
{
    control->setStartupPhase(3);
    token = pairAndLogin("album-tracks");

    const auto whole = page(0, 100);
    EXPECT_EQ(whole["offset"].GetUint64(), 0u);
    EXPECT_EQ(whole["limit"].GetUint64(), 100u);
    EXPECT_STREQ(whole["objectType"].GetString(), "track");
    EXPECT_EQ(rowTexts(whole), (std::vector<std::string>{"disc:Disc 1", "grouping:Suite", "One", "Two", "disc:Disc 2",
                                                         "Three", "grouping:Song", "Four"}));
    const auto total = whole["totalItems"].GetUint64();

    const auto middle = page(3, 3);
    EXPECT_EQ(middle["offset"].GetUint64(), 3u);
    EXPECT_EQ(middle["limit"].GetUint64(), 3u);
    EXPECT_EQ(middle["totalItems"].GetUint64(), total);
    EXPECT_EQ(rowTexts(middle), (std::vector<std::string>{"Two", "disc:Disc 2", "Three"}));

    const auto beyond = page(40, 5);
    EXPECT_EQ(beyond["offset"].GetUint64(), 40u);
    EXPECT_EQ(beyond["totalItems"].GetUint64(), total);
    EXPECT_TRUE(beyond["items"].GetArray().Empty());
    // Every row counts, headers too: a client pages until it has them all.
    EXPECT_EQ(total, 8u);
}

}  // namespace TestFile_presenters_lists_AlbumTracksOverCurlTest
