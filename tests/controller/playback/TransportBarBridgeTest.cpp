// SPDX-License-Identifier: GPL-3.0-or-later
// The transport bar bridge: the time texts it shows, and the status and position
// notifications it sends, on the real output engine with a scripted queue.

#include "controller/playback/TransportBarBridge.h"
#include "library/tracks/Track.h"
#include "tests/controller/playback/PlayerHarness.h"

#include <gtest/gtest.h>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_TransportBarBridgeTest {
namespace {

using EngineTesting::gen;
using EngineTesting::Player;

// Keeps just the last value written by each setter it overrides, so a test sees the final state of
// the bar and not how often it was written. The texts start empty and the numbers at 0, which
// means an expected "" or 0 proves a change only if something else was there before.
struct RecordingView final : TransportView {
    void setPositionText(const std::string& text) override { position = text; }
    void setDurationText(const std::string& text) override { duration = text; }
    void setSliderMaximum(double frames) override { sliderMaximum = frames; }
    void setSliderValue(double frames) override { sliderValue = frames; }
    // A missing text and an empty one are both stored as "", so a cleared line reads as empty.
    void showInfoLine(const std::optional<std::string>& text) override { line = text.value_or(""); }
    std::string infoLine() const override { return line; }
    std::string position, duration, line;
    double sliderMaximum = 0, sliderValue = 0;
};

// One entry type serves both notifications, so a single list keeps the order in which statuses and
// positions were posted. An entry with a status leaves seconds at 0.
struct Posted {
    std::string status;  // empty for a position
    std::optional<std::string> item;
    std::int64_t seconds = 0;
};

// The bridge owns its publisher through a unique_ptr, so the results go by reference into a vector
// the test keeps and can read afterwards. That vector has to exist whenever something is posted.
struct RecordingPublisher final : PlayerStatusPublisher {
    explicit RecordingPublisher(std::vector<Posted>& out) : out(out) {}
    void postPlayerStatus(const std::string& status, const std::optional<std::string>& item) override
    {
        out.push_back({status, item, 0});
    }
    void postPlayerPosition(std::int64_t seconds) override { out.push_back({"", std::nullopt, seconds}); }
    std::vector<Posted>& out;
};

TEST(TransportBarBridge, TimeTexts)
{
    // Duration and position are counted in frames, and the expected texts are what those frames
    // make at the given rate.
    struct Case {
        const char* name;
        std::uint32_t frameRate;
        std::uint64_t duration, position;
        bool remaining, tracking;
        const char* positionText;
        const char* durationText;
    };
    // At 1000 frames a second, 3725000 frames are 3725 seconds, shown as 62:05. With remaining
    // time on, the right-hand text is duration minus position: 10000 - 2550 = 7450 frames, or 74.5
    // seconds, cut to -01:14 while the elapsed 25.5 seconds are cut to 00:25. Past the end the
    // difference stays at zero and does not wrap round, though the elapsed text runs on. While
    // dragging, setPosition writes no text, but setDuration still does.
    const Case cases[] = {
        {"minutes are not wrapped into hours", 1000, 4000000, 3725000, false, false, "62:05", "66:40"},
        {"a track of 75 minutes 3 seconds", 100, 450300, 450300, false, false, "75:03", "75:03"},
        {"62 minutes 5 seconds left", 100, 372500 + 1000, 1000, true, false, "00:10", "-62:05"},
        {"no frame rate", 0, 4000, 1000, false, false, "--:--", "--:--"},
        {"no frame rate, remaining time", 0, 4000, 1000, true, false, "--:--", "--:--"},
        {"remaining time counts down", 100, 10000, 2550, true, false, "00:25", "-01:14"},
        {"past the end shows no time left", 100, 1000, 2000, true, false, "00:20", "-00:00"},
        {"a dragged slider keeps its texts", 100, 10000, 2550, false, true, "", "01:40"},
    };
    for (const Case& c : cases) {
        auto view = std::make_shared<RecordingView>();
        TransportBarBridge bridge(view);
        // The mode, the rate and the drag flag are set before the two calls below, since those
        // turn frames into texts as they run.
        bridge.showRemainingTime = c.remaining;
        bridge.viewState.frameRate = c.frameRate;
        bridge.viewState.sliderTracking = c.tracking;
        // The second argument is the length in seconds; a rate of zero passes 0.0 and avoids the
        // division.
        bridge.setDuration(c.duration, c.frameRate ? static_cast<double>(c.duration) / c.frameRate : 0.0);
        bridge.setPosition(c.position);
        EXPECT_EQ(view->position, c.positionText) << c.name;
        EXPECT_EQ(view->duration, c.durationText) << c.name;
    }
}

TEST(TransportBarBridge, AnItemThatCannotSeekShowsNoTimes)
{
    auto view = std::make_shared<RecordingView>();
    TransportBarBridge bridge(view);
    std::vector<Posted> posted;
    bridge.publisher = std::make_unique<RecordingPublisher>(posted);
    // Mode 2 is the one that posts positions, so the empty list at the end is due to noPosition
    // and not to the mode.
    bridge.notificationMode = 2;
    bridge.noPosition = true;
    bridge.setDuration(441000, 10.0);
    bridge.setPosition(44100 * 3);
    // The view starts at 0, so -1 shows that setDuration did write a maximum, one that differs
    // from the 0 of an emptied queue.
    EXPECT_EQ(view->sliderMaximum, -1);
    // The text is empty here, not the "--:--" that an unknown frame rate gives.
    EXPECT_EQ(view->duration, "");
    EXPECT_EQ(view->position, "");
    EXPECT_TRUE(posted.empty());
}

TEST(TransportBarBridge, ItemAddressesNameTheItemNeverWhereItsAudioComesFrom)
{
    struct Case {
        const char* name;
        Data::Track track;
        const char* uri;
    };
    // No source is set on this track, and its address is built from track_id alone.
    Data::Track library;
    library.track_id = 42;
    Data::Track streaming;
    streaming.objectSource = Data::ObjectSource::streamingTemp;
    streaming.service = Streaming::Service::TIDAL;
    streaming.locationDevOrStreamingId = "123";
    Data::Track radio;
    radio.objectSource = Data::ObjectSource::radio;
    radio.locationDevOrStreamingId = "s1";
    Data::Track podcast;
    podcast.objectSource = Data::ObjectSource::podcast;
    podcast.locationDevOrStreamingId = "e7";
    // Without a track id or a streaming id, the opened file can be named only by its place in the
    // queue, the 3 passed to playingItemUri below. The other cases get the same 3 and must not
    // show it.
    Data::Track file;
    file.objectSource = Data::ObjectSource::fileTemp;
    const Case cases[] = {
        {"library track", library, "corvelane:track:42"},
        {"streaming item", streaming, "tidal:track:123"},
        {"radio", radio, "corvelane:radio:s1"},
        {"podcast episode", podcast, "corvelane:podcast:e7"},
        {"opened file", file, "corvelane:queue:3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playingItemUri(c.track, 3), c.uri) << c.name;
}

// Plays two tracks, pauses, resumes and stops with the given mode; what was posted.
std::vector<Posted> playWithMode(int mode)
{
    // Two tracks of 132300 frames, 3 seconds each at 44100, so that next() has somewhere to go.
    Player p({{gen(1, 44100 * 3), 3.0}, {gen(2, 44100 * 3), 3.0}});
    std::vector<Posted> posted;
    // There is no view here: the notifications have to work for a bridge that has only a
    // publisher.
    TransportBarBridge::attach(p.controller, nullptr, std::make_unique<RecordingPublisher>(posted));
    // attach comes first because the mode belongs to the bridge it hangs on the controller, and
    // start comes after so that the first "Playing" already falls under the mode.
    p.controller->transportBar->notificationMode = mode;
    p.start();
    // Runs 200 cycles in steps of 5, so that mode 2 has positions to post before the pause.
    for (int i = 0; i < 40; ++i)
        p.cycles(5);
    p.controller->pause();
    p.controller->play();
    p.controller->next();
    // The track change is over when the queue has moved to index 1 and the controller is no longer
    // busy; stop() is called after that, so the second track's "Playing" comes before "Stopped".
    p.waitFor([&] { return p.queue->playingIndex.load() == 1 && !p.controller->trackChangeBusy; });
    p.cycles(5);
    p.controller->stop();
    p.pump();
    return posted;
}

TEST(TransportBarBridge, NotificationsFollowTheModeAndCarryTheItemNotItsAudioAddress)
{
    EXPECT_TRUE(playWithMode(0).empty()) << "mode 0 posts nothing";

    for (const int mode : {1, 2}) {
        const auto posted = playWithMode(mode);
        std::vector<std::string> statuses;
        std::vector<std::int64_t> seconds;
        // Splits the mixed list in two, because the number of positions depends on how playback
        // ran while the order of the statuses is fixed.
        for (const Posted& p : posted) {
            if (p.status.empty()) {
                seconds.push_back(p.seconds);
                continue;
            }
            statuses.push_back(p.status);
            if (p.status == "Stopped")
                EXPECT_FALSE(p.item) << "a stop names no item";
            else
                ASSERT_TRUE(p.item) << p.status;
            if (p.item) {
                // rfind with position 0 matches only at the start of the text, which makes it a
                // prefix test.
                EXPECT_EQ(p.item->rfind("corvelane:queue:", 0), 0u) << *p.item << ": never the audio's address";
            }
        }
        // The two "Playing" entries in a row come from resuming after the pause and from the move
        // to the next track.
        EXPECT_EQ(statuses, (std::vector<std::string>{"Playing", "Paused", "Playing", "Playing", "Stopped"}))
            << "mode " << mode;
        if (mode == 1) {
            EXPECT_TRUE(seconds.empty()) << "mode 1 posts no position";
        } else {
            ASSERT_FALSE(seconds.empty());
            // Only equal neighbours count as a repeat. The next track may start again at a second
            // already posted, so 0, 1, 0 passes and 0, 1, 1 fails.
            EXPECT_TRUE(std::adjacent_find(seconds.begin(), seconds.end()) == seconds.end())
                << "each whole second once";
        }
    }
}

TEST(TransportBarBridge, ThePausedMessageGoesWhenPlaybackResumes)
{
    Player p({{gen(1, 44100 * 3), 3.0}});
    auto view = std::make_shared<RecordingView>();
    std::vector<Posted> posted;
    TransportBarBridge::attach(p.controller, view, std::make_unique<RecordingPublisher>(posted));
    p.start();
    p.controller->pause();
    EXPECT_FALSE(view->line.empty());
    // The message has a timer of its own. Resuming must cancel that as well as clear the line, or
    // it would still fire during playback.
    EXPECT_TRUE(p.controller->transportBar->pausedMessageTimer.isScheduled());
    p.controller->play();
    EXPECT_EQ(view->line, "");
    EXPECT_FALSE(p.controller->transportBar->pausedMessageTimer.isScheduled());
}

// A queue emptied while a track played (it stopped there): the bar shows no place in a track
// any more, neither its length nor how far it went.
TEST(TransportBarBridge, AnEmptiedQueueLeavesThePositionBarEmpty)
{
    Player p({{gen(1, 44100 * 3), 3.0}});
    auto view = std::make_shared<RecordingView>();
    std::vector<Posted> posted;
    TransportBarBridge::attach(p.controller, view, std::make_unique<RecordingPublisher>(posted));
    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    // Stops as soon as the slider has moved, and gives up after 200 rounds so that a stuck player
    // fails the check below and does not hang the test.
    for (int i = 0; i < 200 && !(view->sliderValue > 0); ++i) {
        p.cycles(1);
        p.controller->nowPlayingChangedCallback();
    }
    // Maximum and value must be above 0 first: the view starts with zeros, and the zeros expected
    // at the end would otherwise prove nothing.
    ASSERT_GT(view->sliderMaximum, 0);
    ASSERT_GT(view->sliderValue, 0) << "the track never moved on";
    p.controller->stop();
    p.pump();
    p.queue->items.clear();
    // The items were removed straight from the scripted queue, so the test itself runs the
    // callback that makes the bridge look at the queue again.
    p.controller->trackInfoChangedCallback();
    p.pump();
    EXPECT_EQ(view->sliderMaximum, 0);
    EXPECT_EQ(view->sliderValue, 0);
    EXPECT_EQ(view->position, "");
    EXPECT_EQ(view->duration, "");
}

}  // namespace
}  // namespace TestFile_controller_playback_TransportBarBridgeTest
}  // namespace Corvelane::Controller
