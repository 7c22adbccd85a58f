// SPDX-License-Identifier: GPL-3.0-or-later
// The trash list behind a running remote server: curl asks for the trash page, empty and with
// rows; a client holding the trash view with events is sent its reload event once the trash
// changes, another client nothing.

#include "tests/presenters/navigation/NavigationServerFixture.h"
#include "tests/support/SourceTree.h"

#include <rapidjson/document.h>

namespace TestFile_presenters_lists_TrashOverTheServerTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Runs a real remote server in process and checks the trash list from outside it, by page requests
// and by two script clients listening for events. Each test logs in devices with pairAndLogin,
// reads pages through ask, then starts the clients on worker threads while the test thread pumps
// the main queue that the server needs. trashThree writes straight to the library, so the view's
// reload event has to come from the database change itself. Both clients must be connected before
// that write, because an event sent earlier would reach nobody.
class TrashOverTheServer : public NavigationServerFixture {
protected:
    void trashThree()
    {
        // One statement writes all three rows, so they arrive as one change. Their lengths are 10,
        // 20 and 30 seconds, which is where the total of 60 comes from further down.
        execSql(*library.db,
                "INSERT INTO trashed_tracks (track_id, title, album_title, artists_names, sample_rate, bitdepth, "
                "total_time_seconds, disc_number, track_number, location_dev_uuid, location_rel_path, file_type) "
                "VALUES (21, 'One', 'A', 'Ann', 48000, 16, 10, 1, 1, 'dev', 'a/1.flac', 'flac'),"
                "(22, 'Two', 'A', NULL, 48001, 16, 20, 1, 2, 'dev', 'a/2.flac', 'flac'),"
                "(23, 'Three', NULL, NULL, 44100, 24, 30, NULL, NULL, 'dev', 'b/3.flac', 'wav')");
    }
};

}  // namespace

TEST_F(TrashOverTheServer, ThePageIsEmptyThenListsTheRowsAndOnlyTheViewsClientHearsOfAChange)
{
    control->setStartupPhase(3);
    controller->remoteControl = control;
    const std::string holder = pairAndLogin("trash-1", true);
    const std::string other = pairAndLogin("trash-2", true);

    const auto empty = ask(holder, "viewType=tracksLocalTrashed");
    ASSERT_EQ(empty.status, 200) << empty.body;
    rapidjson::Document page;
    page.Parse(empty.body.c_str());
    ASSERT_TRUE(page.IsObject()) << empty.body;
    EXPECT_EQ(page["totalItems"].GetUint64(), 0u);
    EXPECT_EQ(page["items"].Size(), 0u);
    EXPECT_STREQ(page["title"].GetString(), "Trash");
    EXPECT_STREQ(page["actions"][1]["actionId"].GetString(), "deleteTrashedTracks");
    // The first request by the holder created this view. Its id is kept because the reload event
    // must name exactly this view.
    const std::int64_t view = page["viewId"].GetInt64();

    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
    // runPeer blocks until the script ends, so it runs on its own thread; on the test thread it
    // would stop the pumping the clients wait for.
    auto holderClient = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, address, holder,
                        R"([{"untilContains":"\"type\":\"view\"","count":1}])"});
    });
    auto otherClient = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, address, other, R"([{"untilContains":"marker","count":1}])"});
    });
    ASSERT_TRUE(pumpUntil([&] { return control->currentServer()->connectionCount() == 2; }));

    trashThree();
    ASSERT_TRUE(pumpUntil([&] { return holderClient.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // Sent only after the holder has its event. A view event for the other client would then stand
    // in its output ahead of the marker that ends it.
    control->currentServer()->sendInfoLine("marker");
    const auto holderResult = holderClient.get();
    pumpUntil([&] { return otherClient.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto otherResult = otherClient.get();
    ASSERT_EQ(holderResult.exitStatus, 0) << holderResult.errors;
    ASSERT_EQ(otherResult.exitStatus, 0) << otherResult.errors;
    // The script prints messages as quoted JSON strings, hence the doubled escapes around the
    // type, the newline and the id.
    const std::string expected = "\"R{\\\"type\\\":\\\"view\\\",\\n\\\"id\\\":" + std::to_string(view) + "}\"";
    EXPECT_NE(holderResult.output.find(expected), std::string::npos) << holderResult.output;
    // The first and the last match being at the same place means the event came exactly once.
    EXPECT_EQ(holderResult.output.find(expected), holderResult.output.rfind(expected)) << holderResult.output;
    EXPECT_EQ(otherResult.output.find("\\\"view\\\""), std::string::npos) << otherResult.output;

    // A fresh request sees the three rows, sliced by offset and limit.
    const auto full = ask(other, "viewType=tracksLocalTrashed&offset=1&limit=5");
    ASSERT_EQ(full.status, 200) << full.body;
    rapidjson::Document rows;
    rows.Parse(full.body.c_str());
    ASSERT_TRUE(rows.IsObject()) << full.body;
    // The totals cover the whole list although the request starts at offset 1: three rows, 10 + 20
    // + 30 seconds.
    EXPECT_EQ(rows["totalItems"].GetUint64(), 3u);
    EXPECT_DOUBLE_EQ(rows["totalDuration"].GetDouble(), 60.0);
    ASSERT_GE(rows["items"].Size(), 1u);
}

}  // namespace TestFile_presenters_lists_TrashOverTheServerTest
