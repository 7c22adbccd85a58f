// SPDX-License-Identifier: GPL-3.0-or-later
// The remote's JSON form of a playlist: keys in their order, optional keys only when set.

#include "library/playlists/Playlist.h"
#include "library/predicates/Predicate.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_library_playlists_PlaylistJsonTest {

using namespace Corvelane;
using namespace Corvelane::Data;

namespace {

std::string jsonOf(const Playlist& playlist)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    playlist.toJson(writer);
    return buffer.GetString();
}

Playlist fullLocal()
{
    Playlist playlist;
    playlist.playlistId = 12;
    playlist.title = "Smart \"one\"";
    playlist.type = PlaylistType::smart;
    playlist.description = "loud";
    playlist.imageId = 7;
    playlist.viewType = 2;
    playlist.viewScrollPosition = 40;
    playlist.predicateText = Predicate::toJsonText(Predicate(false));
    playlist.filterBrowser.push_back(FilterBrowserCriterion(5, {std::string("Rock")}, "Genre"));
    playlist.isFilterBrowserExpanded = true;
    playlist.parentId = 3;
    return playlist;
}

}  // namespace

TEST(PlaylistJson, FormsAndKeyOrder)
{
    const Playlist full = fullLocal();
    rapidjson::StringBuffer criterion;
    JsonWriter criterionWriter(criterion);
    full.filterBrowser[0].toJson(criterionWriter);

    Playlist unsaved;
    unsaved.predicateText = "not a rule";  // never written as broken JSON

    Playlist streaming(Streaming::Service::TIDAL, "ab-12");
    streaming.title = "Mix";
    streaming.type = PlaylistType::streamingNormal;
    streaming.viewType = 8;
    streaming.description = "not written";
    streaming.parentId = 4;

    Playlist combined;
    combined.viewType = 3;
    Playlist noKind;
    noKind.viewType = 0;

    const struct {
        const char* behaviour;
        Playlist playlist;
        std::string json;
    } cases[] = {
        {"every optional key of a local record, in order", full,
         R"({"playlist_id":12,"title":"Smart \"one\"","type":"smart","description":"loud","image_id":7,)"
         R"("viewType":"album","viewScrollPosition":40,"predicate":)" + Predicate::toJsonText(Predicate(false)) +
             R"(,"filterBrowser":[)" + criterion.GetString() + R"(],"isFilterBrowserExpanded":true,"parentId":3})"},
        {"an unsaved record has no id, no optional keys",
         unsaved, R"({"title":"New Playlist","type":"normal","viewType":"track","viewScrollPosition":0,)"
                  R"("isFilterBrowserExpanded":false})"},
        {"a streaming record writes its service fields only", streaming,
         R"({"service":"tidal","streamingId":"ab-12","title":"Mix","type":"streamingNormal","viewType":"playlist",)"
         R"("viewScrollPosition":0})"},
        {"a combined layout as its words", combined,
         R"({"title":"New Playlist","type":"normal","viewType":"track|album","viewScrollPosition":0,)"
         R"("isFilterBrowserExpanded":false})"},
        {"a layout naming no kind as its number", noKind,
         R"({"title":"New Playlist","type":"normal","viewType":0,"viewScrollPosition":0,)"
         R"("isFilterBrowserExpanded":false})"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonOf(c.playlist), c.json) << c.behaviour;
}

TEST(PlaylistJson, AppendsInsideTheCallersArray)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartArray();
    Playlist first;
    first.playlistId = 1;
    first.toJson(writer);
    Playlist second(Streaming::Service::Qobuz, "9");
    second.toJson(writer);
    writer.EndArray();
    EXPECT_TRUE(writer.IsComplete());
    EXPECT_EQ(std::string(buffer.GetString()).substr(0, 16), R"([{"playlist_id":)");
}

}  // namespace TestFile_library_playlists_PlaylistJsonTest
