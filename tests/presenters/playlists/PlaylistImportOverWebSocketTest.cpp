// SPDX-License-Identifier: GPL-3.0-or-later
// An import of two M3U files with missing entries as a python3-websockets client of the remote
// server hears it: the progress popup shown, each file's subtitle with its progress steps, the
// end's subtitle and report, the OK button, and the popup closed once OK is pressed.

#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/Services.h"
#include "foundation/strings/LocalizedString.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "tests/presenters/navigation/NavigationServerFixture.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace TestFile_presenters_playlists_PlaylistImportOverWebSocketTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

class PlaylistImportOverWebSocket : public NavigationServerFixture {
protected:
    // Puts one track in the library whose file exists on disk, since both lists refer to it by a
    // relative path and each must find it.
    void fillLibrary() override
    {
        const std::string path = library.dir.file("music/known.flac");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "audio";
        Data::TrackSourceInfo info;
        info.location = "file://" + path;
        info.title = "known";
        Data::Track track = Data::Track::createFileTrack(info);
        ASSERT_TRUE(track.save(library.db.get()));
    }
    void writeList(const std::string& name, const std::string& text)
    {
        // The lists lie beside the music folder, so an entry "../music/known.flac" leads from a
        // list to the track's file.
        std::filesystem::create_directories(library.dir.file("lists"));
        std::ofstream(library.dir.file("lists/" + name), std::ios::binary) << text;
    }
};

// The popup events of the client's output: the event names in order, one "updateProgress" for a
// run of them, with the text of subtitles and the end's upper text.
std::vector<std::string> popupEventsHeard(const std::string& output)
{
    // Two layers are undone for each line: the line is a JSON string, and the text in it is the
    // letter U followed by a JSON object. Lines that do not fit either layer are skipped, so other
    // output of the client does no harm.
    std::vector<std::string> events;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        rapidjson::Document quoted;
        quoted.Parse(line.c_str());
        if (!quoted.IsString()) continue;
        const std::string frame = quoted.GetString();
        if (frame.rfind("U{", 0) != 0) continue;
        rapidjson::Document event;
        // Parsing starts after the leading U, which is not part of the JSON.
        event.Parse(frame.c_str() + 1);
        if (!event.IsObject() || !event.HasMember("event")) continue;
        std::string name = event["event"].GetString();
        if (name == "updateText") name += ":" + std::string(event["text"].GetString());
        if (name == "endProgress") name += ":" + std::string(event["aboveText"].GetString());
        // A run of steps is folded into one entry: show, updateProgress, updateProgress,
        // updateText becomes show, updateProgress, updateText. Steps on both sides of a subtitle
        // stay apart, because only the last entry is compared.
        if (name == "updateProgress" && !events.empty() && events.back() == name) continue;
        events.push_back(name);
    }
    return events;
}

}  // namespace

TEST_F(PlaylistImportOverWebSocket, TheClientHearsEachFileTheReportTheOkButtonAndTheClose)
{
    control->setStartupPhase(3);
    Dispatch::MainQueue::instance().runPending();
    controller->remoteControl = control;
    // No window: nothing answers the progress popup but this test.
    controller->popupDisplay.reset();
    controller->services = std::make_unique<Controller::Services>();
    const std::string token = pairAndLogin("import-phone", true);
    // Each list has one entry that is found and one that is not, in opposite order, so the end
    // must report 2 missing over both files.
    writeList("One.m3u8", "../music/known.flac\n#EXTINF:1,Gone\n/nowhere/gone.flac\n");
    writeList("Two.m3u", "#EXTINF:2,Lost\n/nowhere/lost.flac\n../music/known.flac\n");

    // The client listens first for the buttons and then for the close, so it is still connected
    // when the test presses OK.
    const std::string steps = R"([{"untilContains":"\"setButtons\"","count":1},{"untilContains":"\"close\"","count":1}])";
    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
    // The client runs on a thread of its own because this thread has to keep the main queue going.
    // Its arguments are captured by value, so they do not depend on this function's variables.
    auto peer = std::async(std::launch::async, [script, address, token, steps] {
        return runPeer({"/usr/bin/python3", script, address, token, steps});
    });
    // The import may start only once the client is connected, otherwise its first events would go
    // unheard.
    ASSERT_TRUE(pumpUntil([&] { return control->currentServer()->connectionCount() == 1; }));

    auto panel = Playlists::PlaylistsPanelPresenter::create(*controller);
    panel->initialize();
    ASSERT_TRUE(panel->importPlaylists({library.dir.file("lists/One.m3u8"), library.dir.file("lists/Two.m3u")}));
    ASSERT_TRUE(pumpUntil([&] { return !panel->importRunning.load(); }));
    ASSERT_TRUE(controller->currentPopup);
    // The callback is copied first: pressing OK drops the popup that holds it, and the function
    // being run must not be destroyed with it.
    const auto ok = controller->currentPopup->onButton;
    ok(0, std::string());
    EXPECT_FALSE(controller->currentPopup);

    // Polled without waiting, so the main queue keeps turning until the client has ended and get()
    // no longer blocks.
    ASSERT_TRUE(pumpUntil([&] { return peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto result = peer.get();
    ASSERT_NE(result.output.find("DONE"), std::string::npos) << result.output << result.errors;
    using Util::fillPlaceholders;
    using Util::localizedString;
    // Builds the expected subtitle from the file's number, the total of 2 and the list's name
    // without its extension.
    const auto subtitle = [](const char* number, const char* name) {
        return "updateText:" + fillPlaceholders(localizedString("PlaylistsImportSubTitleMultiple"), {number, "2", name});
    };
    EXPECT_EQ(popupEventsHeard(result.output),
              (std::vector<std::string>{
                  "show", subtitle("1", "One"), "updateProgress", subtitle("2", "Two"), "updateProgress",
                  "updateText:" + fillPlaceholders(localizedString("PlaylistsImportSubtitleEndMultiple"), {"2"}),
                  "endProgress:" + fillPlaceholders(localizedString("PlaylistsImportEndMissed"), {"2"}), "setButtons",
                  "close"}))
        << result.output;
    // The presenter was created on the fixture's controller and goes before the fixture takes that
    // down.
    panel.reset();
}

}  // namespace TestFile_presenters_playlists_PlaylistImportOverWebSocketTest
