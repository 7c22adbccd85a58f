// SPDX-License-Identifier: GPL-3.0-or-later
// What the bridge writes into the transport view: each of the player's callbacks reaching the
// view, a new view filled with what the old one showed, the texts once per whole second, the
// slider drag, and the player's audio status heard by more than one listener.

#include "controller/playback/TransportBarBridge.h"
#include "controller/playback/TransportCopy.h"
#include "tests/controller/playback/PlayerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_TransportViewUpdatesTest {
namespace {

using EngineTesting::gen;
using EngineTesting::Player;

// The links' names as a line shows them.
std::string names(const std::vector<Data::LinkItem>& links)
{
    std::string text;
    // The separator goes before a name once there is text already, so two names give "A, B" and
    // one name stands alone.
    for (const auto& link : links) text += (text.empty() ? "" : ", ") + link.name;
    return text;
}

// Every call, as "name(arguments)".
struct LoggingView final : TransportView {
    // Writes the arguments with the stream's default format, and the expected strings depend on
    // that: a bool becomes 1 or 0, and 0.5 stays 0.5. A double keeps six significant digits, so
    // 132300 appears in full but 1000000 would read 1e+06.
    template <typename... A>
    void log(const char* name, const A&... args)
    {
        std::ostringstream line;
        line << name << '(';
        // Counts the arguments written so far, so that a comma goes before all but the first, as
        // in "lock(1,0)".
        int i = 0;
        ((line << (i++ ? "," : "") << args), ...);
        line << ')';
        calls.push_back(line.str());
    }
    // Matches the whole call with its arguments, whereas hasPrefix and count compare just the
    // beginning. Their prefixes should include the bracket: "position" would also match
    // "positionColour(1)", "position(" does not.
    bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    bool hasPrefix(const std::string& prefix) const
    {
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
    long count(const std::string& prefix) const
    {
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }

    void showPlayState(int state, int mask) override { log("playState", state, mask); }
    void setTransportEnabled(int mask) override { log("enabled", mask); }
    void setLockState(bool locked, bool paused) override { log("lock", locked, paused); }
    void setTrackActive(bool active) override { log("active", active); }
    void setShuffle(bool on) override { log("shuffle", on); }
    void setRepeatMode(int mode) override { log("repeat", mode); }
    void setPositionText(const std::string& text) override { log("position", text); }
    void setDurationText(const std::string& text) override { log("duration", text); }
    // Enum values are logged as their numbers, here and for the icon and the badge, so the
    // expected strings contain numbers too.
    void setPositionColour(PositionColour colour) override { log("positionColour", int(colour)); }
    void setSliderMaximum(double frames) override { log("sliderMaximum", frames); }
    void setSliderValue(double frames) override { log("sliderValue", frames); }
    void setWaveformShown(bool on) override { log("waveformShown", on); }
    // Of the whole load status, only the last value of the first buffer is logged.
    void setLoadStatus(const TransportLoadStatus& s) override { log("loadStatus", s.buffers[0].last); }
    void showInfoLine(const std::optional<std::string>& text) override
    {
        // The text is kept as well as logged, because infoLine() has to give back what is being
        // shown.
        line = text.value_or("");
        log("infoLine", line);
    }
    std::string infoLine() const override { return line; }
    void setTrackItem(const std::string& item) override { log("item", item); }
    void setTrackTitle(const std::string& title) override { log("title", title); }
    void setAlbumLinks(const std::vector<Data::LinkItem>& links) override { log("album", names(links)); }
    void setArtistLinks(const std::vector<Data::LinkItem>& links) override { log("artists", names(links)); }
    void setFavorite(bool on) override { log("favorite", on); }
    void setSourceIcon(SourceIconKind kind) override { log("sourceIcon", int(kind)); }
    void setSourceService(std::int32_t service) override { log("sourceService", service); }
    void setHiResBadge(HiResBadge badge) override { log("hiRes", int(badge)); }
    void setTechnicalInfo(const std::string& text) override { log("technical", text); }
    void setRemainingTracks(std::uint64_t count) override { log("remaining", count); }
    void setVolumeText(const std::string& text) override { log("volumeText", text); }
    void setVolumeRange(double minimum, double maximum) override { log("volumeRange", minimum, maximum); }
    void setVolumeValue(double value, double bar) override { log("volumeValue", value, bar); }
    void setVolumeEnabled(bool enabled) override { log("volumeEnabled", enabled); }
    void setMuted(bool muted) override { log("muted", muted); }
    void setVolumeStepsEnabled(bool enabled) override { log("volumeSteps", enabled); }
    void setDeviceRateText(const std::string& text) override { log("deviceRate", text); }
    void setDeviceMqaIcon(bool shown) override { log("deviceMqa", shown); }
    // No next track is logged as "next()", the same as an empty title.
    void setNextTrack(const std::optional<std::string>& title) override { log("next", title.value_or("")); }

    std::vector<std::string> calls;
    std::string line;
};

// Drops what it is given, for a test that looks at the view alone.
struct NoPublisher final : PlayerStatusPublisher {
    void postPlayerStatus(const std::string&, const std::optional<std::string>&) override {}
    void postPlayerPosition(std::int64_t) override {}
};

TEST(TransportViewUpdates, EachPlayerCallbackReachesTheViewThroughTheBridge)
{
    Player p({{gen(1, 44100 * 3), 3.0}, {gen(2, 44100 * 3), 3.0}}, true, true);
    auto view = std::make_shared<LoggingView>();
    TransportBarBridge::attach(p.controller, view, std::make_unique<NoPublisher>());
    // A step runs one action and names the calls it must and must not cause; absent defaults to an
    // empty list so that steps can leave it out.
    struct Step {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> calls;  // each must reach the view
        std::vector<std::string> absent = {};  // none may
    };
    // A value written again unchanged does not reach the view: each step checks what changed.
    EXPECT_TRUE(view->has("remaining(1)")) << "the queue after the playing track, from the start";
    EXPECT_TRUE(view->has("volumeRange(0,1)"));
    EXPECT_TRUE(view->has("title(Track 0)")) << "the queue's current track is named before it plays";
    EXPECT_TRUE(view->hasPrefix("item(corvelane:")) << "with the item it is, whatever its title";
    // The steps build on each other and must stay in this order: shuffle and repeat are changed
    // while paused, and stop ends the playback begun by the first step. The lock's arguments are
    // locked and paused, so it goes from (1,0) to (1,1) to (0,0). The slider maximum is the
    // track's length, 3 x 44100 = 132300 frames.
    const Step steps[] = {
        {"playing: the lock, the track and the texts",
         [&] {
             // Starting inside the step puts the calls made by start() after the log was cleared,
             // where the loop below can check them.
             p.start();
             // The engine's position notices come while the device plays.
             EXPECT_TRUE(p.waitFor([&] {
                 p.cycles(1);
                 return view->hasPrefix("position(");
             })) << "the elapsed time from the position notices";
         },
         {"lock(1,0)", "active(1)", "playState(1,63)", "sliderMaximum(132300)"}},
        {"paused: the lock pulses", [&] { p.controller->pause(); }, {"lock(1,1)", "playState(2,63)"}},
        {"shuffle", [&] { p.controller->setShuffle(true); }, {"shuffle(1)"}},
        {"repeat one", [&] { p.controller->setRepeatMode(2); }, {"repeat(2)"}},
        {"stopped: the lock opens, the times go and the track stays named", [&] { p.controller->stop(); p.pump(); },
         {"lock(0,0)", "active(0)", "position()", "duration()", "playState(0,63)"}, {"title()", "album()"}},
    };
    for (const Step& step : steps) {
        // Clearing the log first makes sure that a match comes from this step and not from an
        // earlier one.
        view->calls.clear();
        step.run();
        for (const auto& call : step.calls) EXPECT_TRUE(view->has(call)) << step.name << ": " << call;
        // An emptied text would be logged as "title()", so this is how a step shows that stopping
        // does not wipe the title or the album.
        for (const auto& call : step.absent) EXPECT_FALSE(view->has(call)) << step.name << ": " << call;
    }
    // The volume's value and its text came from the volume callback.
    view->calls.clear();
    p.controller->setVolume(0, 0.25);
    p.pump();
    // Just the prefix is compared, which leaves the exact slider value and the wording of the
    // volume text open.
    EXPECT_TRUE(view->hasPrefix("volumeValue(")) << "the volume slider follows the player";
    EXPECT_TRUE(view->hasPrefix("volumeText(")) << "the volume text follows the player";
}

TEST(TransportViewUpdates, ANewViewIsFilledWithWhatTheOldOneShowed)
{
    auto first = std::make_shared<LoggingView>();
    // The bridge stands alone here, without a player, so whatever reaches the second view must
    // come from what the bridge side has kept.
    TransportBarBridge bridge(first);
    bridge.viewState.frameRate = 100;
    bridge.setTransportEnabled(63);
    bridge.setPlayState(1);
    // These values are written through viewController and not to the first view directly. It is on
    // this path that they are remembered; written straight to the view, they could not be passed
    // on to the next one.
    bridge.viewState.viewController->setTrackItem("corvelane:track:7");
    bridge.viewState.viewController->setTrackTitle("Aria");
    bridge.viewState.viewController->setShuffle(true);
    bridge.viewState.viewController->setRepeatMode(2);
    bridge.viewState.viewController->setVolumeValue(0.5, 0.4);
    bridge.viewState.viewController->setSourceService(2);
    bridge.viewState.viewController->setSourceIcon(SourceIconKind::streaming);
    bridge.setDuration(10000, 100);
    bridge.setPosition(2550);
    auto second = std::make_shared<LoggingView>();
    // From here on the second view is filled without any setter being called again by the test.
    bridge.setView(second);
    // The item shown too: the next track under the same title is a change to the new view.
    for (const char* call : {"enabled(63)", "item(corvelane:track:7)", "title(Aria)", "shuffle(1)", "repeat(2)",
                             "volumeValue(0.5,0.4)", "sliderMaximum(10000)", "sliderValue(2550)", "position(00:25)"})
        EXPECT_TRUE(second->has(call)) << call;
    // The service comes first: the icon it picks is drawn once.
    const auto at = [&](const std::string& call) { return std::find(second->calls.begin(), second->calls.end(), call); };
    ASSERT_NE(at("sourceService(2)"), second->calls.end());
    EXPECT_LT(at("sourceService(2)"), at("sourceIcon(" + std::to_string(int(SourceIconKind::streaming)) + ")"));
    EXPECT_EQ(bridge.currentView(), second);
    // The old view hears nothing more.
    first->calls.clear();
    // 3550 frames at 100 a second are 35.5 seconds, a different whole second from the 00:25 shown
    // before. The new text is therefore due, and it must go to the second view alone.
    bridge.setPosition(3550);
    EXPECT_TRUE(first->calls.empty());
    EXPECT_TRUE(second->has("position(00:35)"));
}

TEST(TransportViewUpdates, TheTextsReachTheViewOncePerWholeSecond)
{
    auto view = std::make_shared<LoggingView>();
    TransportBarBridge bridge(view);
    bridge.viewState.frameRate = 1000;
    bridge.setDuration(4000, 4);
    // Ten notices a second, as the engine sends them.
    for (std::uint64_t frame = 0; frame <= 3000; frame += 100) bridge.setPosition(frame);
    EXPECT_EQ(view->count("position("), 4) << "00:00 to 00:03, each once";
    EXPECT_EQ(view->count("sliderValue("), 31) << "the slider moves at every notice";
}

TEST(TransportViewUpdates, ADraggedSliderMovesTheTextsAndNoticesLeaveThemAlone)
{
    // An empty text in during or left means that no such text is expected from the drag.
    struct Case {
        const char* name;
        std::uint32_t rate;
        bool remaining;
        const char* during;   // the position text while dragged to frame 18000
        const char* left;     // the right-hand text then ("" when untouched)
    };
    // Frame 18000 at 100 a second is 180 seconds, 03:00. The track's 30000 frames last 300
    // seconds, so 120 are left, -02:00. With a rate of 0 there are no seconds to show, yet the
    // drag itself still works.
    const Case cases[] = {
        {"elapsed follows the thumb", 100, false, "03:00", ""},
        {"the time left follows it too", 100, true, "03:00", "-02:00"},
        {"no rate: the texts are not touched", 0, false, "", ""},
    };
    for (const Case& c : cases) {
        auto view = std::make_shared<LoggingView>();
        TransportBarBridge bridge(view);
        bridge.viewState.frameRate = c.rate;
        bridge.showRemainingTime = c.remaining;
        // The length is put straight into the state, not through setDuration, so no duration text
        // is written before the drag.
        bridge.viewState.durationFrames = 30000;
        view->calls.clear();
        bridge.sliderDragged(18000);
        // For an empty text this looks for "position()" and expects not to find it, so a drag
        // without a rate must not blank the text either.
        EXPECT_EQ(view->has(std::string("position(") + c.during + ")"), *c.during != 0) << c.name;
        if (*c.left) {
            EXPECT_TRUE(view->has(std::string("duration(") + c.left + ")")) << c.name;
        }
        EXPECT_TRUE(view->has("positionColour(1)")) << c.name << ": the drag's colour";
        view->calls.clear();
        bridge.setPosition(1000);
        // The log has to stay wholly empty, slider value included: a notice that moved the slider
        // would pull the thumb away from the user's hand.
        EXPECT_TRUE(view->calls.empty()) << c.name << ": a notice during the drag changes nothing";
        // Ending the drag clears sliderTracking, the flag that makes setPosition leave the view
        // alone, so later notices count again.
        bridge.finishSliderDrag(18000);
        EXPECT_TRUE(view->has("positionColour(0)")) << c.name << ": the colour back";
        EXPECT_FALSE(bridge.viewState.sliderTracking) << c.name;
    }
}

TEST(TransportViewUpdates, TheAudioStatusReachesTheSettingsAndEveryOtherListener)
{
    Player p({{gen(1, 44100 * 3), 3.0}});
    // One counter for each listener, raised through the captured references whenever it is told
    // the device input.
    int settings = 0, page = 0;
    AudioStatusCallbacks forSettings;
    forSettings.deviceInput = [&](const std::string&, const std::string&) { ++settings; };
    p.controller->setAudioStatusCallbacks(forSettings);
    AudioStatusCallbacks forPage;
    forPage.deviceInput = [&](const std::string&, const std::string&) { ++page; };
    const int id = p.controller->addAudioStatusListener(forPage);
    // The 1 comes from setAudioStatusCallbacks, which reports to the settings as they are
    // installed; adding the page's listener must not add a second call.
    EXPECT_EQ(settings, 1) << "adding a listener tells the new one only";
    EXPECT_EQ(page, 1) << "a new listener is told the state at once";
    p.controller->reportAudioStatus();
    EXPECT_EQ(settings, 2);
    EXPECT_EQ(page, 2);
    // The settings installing their callbacks again keep the other listener.
    p.controller->setAudioStatusCallbacks(forSettings);
    p.controller->reportAudioStatus();
    EXPECT_EQ(page, 3);
    // The id returned by addAudioStatusListener is what identifies the listener to remove.
    p.controller->removeAudioStatusListener(id);
    p.controller->reportAudioStatus();
    EXPECT_EQ(page, 3) << "a removed listener hears nothing";
    // Two installations and three reports make five; removing the page's listener must not cost
    // the settings a call.
    EXPECT_EQ(settings, 5);
}

}  // namespace
}  // namespace TestFile_controller_playback_TransportViewUpdatesTest
}  // namespace Corvelane::Controller
