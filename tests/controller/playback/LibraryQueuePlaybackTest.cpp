// SPDX-License-Identifier: GPL-3.0-or-later
// The player over the real play queue of a small library: which track follows when the
// repeat or shuffle mode changes while one plays, one-track queues, and the play and skip
// counts written to the library and its history, and the queue's save while the library is
// busy.

#include "controller/app/AppController.h"
#include "controller/app/ScriptingBridge.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/app/UndoStack.h"
#include "controller/playback/NowPlaying.h"
#include "controller/playback/PlaybackProblems.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/ShuffleSource.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/process/HeldForTests.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/library/db/HeldDatabaseThread.h"
#include "tests/library/db/HeldStartCheck.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_LibraryQueuePlaybackTest {
namespace {

using EngineTesting::Player;

std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Library tracks of the given lengths, each stored at a file whose name tells the test
// engine what to generate, queued in that order.
struct LibraryPlayer {
    Testing::LibraryFile library;
    UndoStack undo;
    std::vector<std::int64_t> ids;
    std::shared_ptr<LocalPlayQueue> queue;
    std::unique_ptr<Player> player;
    int trackInfoChanges = 0;

    // With `checkPipe`, the library is opened again once its tracks are in, as at a start, and
    // its check held from there (named by that pipe) before the queue reads a track.
    std::unique_ptr<Testing::HeldStartCheck> check;

    explicit LibraryPlayer(const std::vector<double>& seconds, const std::string& checkPipe = {})
    {
        std::vector<Data::Track> tracks;
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const auto frames = static_cast<std::int64_t>(seconds[i] * 44100);
            const std::string file =
                library.dir.file("gen-" + std::to_string(i + 1) + "-" + std::to_string(frames) + "-44100-24");
            std::ofstream(file) << "audio";
            const std::int64_t id = Testing::insertTrack(*library.db, "Track " + std::to_string(i + 1));
            // The stored path is the file's own, as a library scan stores it.
            Testing::execSql(*library.db, "UPDATE tracks SET location_rel_path = '" +
                                              std::filesystem::path(file).relative_path().string() +
                                              "', total_time_seconds = " + std::to_string(seconds[i]) +
                                              ", length_frames = " + std::to_string(frames) +
                                              ", last_frame = " + std::to_string(frames) +
                                              ", location_bookmark = X'" + hex(Util::bookmarkForPath(file)) +
                                              "' WHERE track_id = " + std::to_string(id));
            ids.push_back(id);
        }
        if (!checkPipe.empty()) {
            library.db->close();
            library.db = std::make_unique<Data::LibraryDatabase>(library.path);
            library.db->registerSqlFunctions();
            check = std::make_unique<Testing::HeldStartCheck>(*library.db, library.dir.file(checkPipe), std::chrono::seconds(5));
        }
        for (const std::int64_t id : ids)
            tracks.push_back(Data::Track::loadById(library.db.get(), id, false));
        queue = LocalPlayQueue::create(library.db.get(), &undo, nullptr, ShuffleSource::seeded(2));
        queue->setTracks(std::move(tracks), 0, false, std::nullopt);
        queue->active = true;
        player = std::make_unique<Player>(queue, true, false);
        // The engine tells the controller of a track change from its own thread: counted here,
        // so a test can wait until the controller has taken the change in.
        auto earlier = controller().trackInfoChangedCallback;
        controller().trackInfoChangedCallback = [this, earlier] {
            ++trackInfoChanges;
            earlier();
        };
    }
    ~LibraryPlayer()
    {
        player.reset();
        if (check) check->letGo();
    }

    PlaybackController& controller() { return *player->controller; }
    std::shared_ptr<Audio::SlotLoader> playingLoader()
    {
        return controller().audioOutput->slotAt(controller().audioOutput->playingSlot.load()).loader;
    }
    // Plays from `index` and waits until the track after it is loaded.
    void startAt(std::size_t index)
    {
        controller().playQueueIndex(index, true, "");
        ASSERT_TRUE(player->waitFor([&] { return controller().playbackState() == 1; }))
            << controller().infoLine;
        ASSERT_TRUE(player->waitFor([&] { return !controller().trackChangeBusy; }));
        // The start asks for the track after the first on its own: wait until it is in.
        if (index + 1 < queue->count()) {
            ASSERT_TRUE(player->waitFor([&] {
                auto& output = *controller().audioOutput;
                return output.slotAt(output.playingSlot.load() ^ 1).loader != nullptr;
            }));
        }
        player->pump();
    }
    // Runs the device until the playing track is no longer the one playing now (or the
    // player stopped).
    void untilTheTrackChanges(const std::function<void()>& act = [] {})
    {
        const auto before = playingLoader();
        const int changesBefore = trackInfoChanges;
        act();
        for (int i = 0; i < 2000 && controller().playbackState() == 1 && playingLoader() == before; ++i)
            player->cycles(1);
        player->waitFor([&] { return trackInfoChanges != changesBefore; });
        player->waitFor([&] { return !controller().trackChangeBusy; });
    }
    // Runs the device until the playing track has played `seconds`.
    void playFor(double seconds)
    {
        for (int i = 0; controller().playingPosition() < seconds && i < 100000; ++i) {
            player->hardware->runCycles(player->deviceId, 1);
            if (i % 16 == 0)
                player->pump();
            else
                Dispatch::MainQueue::instance().runPending();
        }
    }
    std::string counts(std::size_t index)
    {
        return Testing::queryText(*library.db, "SELECT play_count || '/' || skip_count FROM tracks WHERE track_id = " +
                                                   std::to_string(ids[index]));
    }
    std::int64_t historyRows()
    {
        return Testing::queryInt(*library.db, "SELECT count(*) FROM playlists_tracks JOIN playlists "
                                              "USING (playlist_id) WHERE playlists.type = 18");
    }
};

constexpr int kStopped = -1;

TEST(LibraryQueuePlayback, AModeChangedWhileATrackPlaysDecidesWhatFollowsIt)
{
    struct Case {
        const char* name;
        std::size_t tracks;
        std::size_t start;
        int repeatBefore;
        std::function<void(PlaybackController&)> change;
        // The queue index playing once the track ends, kStopped when playback ended.
        int following;
    };
    const auto repeat = [](int mode) { return [mode](PlaybackController& c) { c.setRepeatMode(mode); }; };
    const std::vector<Case> cases = {
        {"repeat all during the last track: the first follows", 3, 2, 0, repeat(1), 0},
        {"repeat one: the same track again", 3, 0, 0, repeat(2), 0},
        {"repeat off after repeat all wrapped round: the last track ends playback", 3, 2, 1, repeat(0), kStopped},
        {"repeat off after repeat one: the next track", 3, 0, 2, repeat(0), 1},
        {"repeat off after repeat one on the last track: playback ends", 3, 2, 2, repeat(0), kStopped},
        {"repeat all after repeat one: the next track", 3, 1, 2, repeat(1), 2},
        {"one track, repeat off: playback ends", 1, 0, 0, [](PlaybackController&) {}, kStopped},
        {"one track, repeat one: it plays again", 1, 0, 0, repeat(2), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryPlayer p(std::vector<double>(c.tracks, 1.0));
        // The change must come before the waiting track is joined to the playing one, however
        // slowly a loaded machine runs the start: that join then waits for the track's end.
        p.controller().gaplessJoinDelay = std::chrono::hours(1);
        p.controller().setRepeatMode(c.repeatBefore);
        p.startAt(c.start);
        const auto before = p.playingLoader();
        c.change(p.controller());
        p.player->pump();
        ASSERT_TRUE(p.player->waitFor([&] { return !p.controller().trackChangeBusy; }));
        p.untilTheTrackChanges();
        if (c.following == kStopped) {
            EXPECT_EQ(p.controller().playbackState(), 0);
            continue;
        }
        ASSERT_EQ(p.controller().playbackState(), 1);
        EXPECT_NE(p.playingLoader(), before) << "a track change happened";
        EXPECT_EQ(p.queue->playingIndex.load(), static_cast<std::size_t>(c.following));
    }
}

TEST(LibraryQueuePlayback, ShuffleSwitchedOnWhileATrackPlaysReplacesTheTrackWaitingNext)
{
    LibraryPlayer p(std::vector<double>(5, 1.0));
    p.controller().gaplessJoinDelay = std::chrono::hours(1);  // as above: no join before the change
    p.startAt(0);
    p.controller().setShuffle(true);
    p.player->pump();
    ASSERT_TRUE(p.player->waitFor([&] { return !p.controller().trackChangeBusy; }));
    const auto expected = p.queue->nextIndex(0);
    ASSERT_TRUE(expected.has_value());
    ASSERT_NE(*expected, 1u) << "the shuffled order moves the next track";
    p.untilTheTrackChanges();
    ASSERT_EQ(p.controller().playbackState(), 1);
    EXPECT_EQ(p.queue->playingIndex.load(), *expected);

    // Off again: the stored order's next track follows the playing one.
    const std::size_t playing = p.queue->playingIndex.load();
    p.controller().setShuffle(false);
    p.player->pump();
    ASSERT_TRUE(p.player->waitFor([&] { return !p.controller().trackChangeBusy; }));
    p.untilTheTrackChanges();
    if (playing + 1 < 5)
        EXPECT_EQ(p.queue->playingIndex.load(), playing + 1);
    else
        EXPECT_EQ(p.controller().playbackState(), 0) << "the last track of the stored order ends playback";
}

// The now-playing document asks the queue for the tracks on either side of the playing one,
// and every queue change refreshes it: while the first, the last or the only track plays, the
// main loop must still fall idle after each of the device's notices instead of refreshing for
// ever.
TEST(LibraryQueuePlayback, TheMainLoopFallsIdleWhileTheFirstLastOrOnlyTrackPlays)
{
    struct Case {
        const char* name;
        std::size_t tracks;
        std::size_t start;
    };
    for (const auto& c : std::vector<Case>{{"the only track", 1, 0}, {"the first of three", 3, 0}, {"the last of three", 3, 2}}) {
        SCOPED_TRACE(c.name);
        // Before the player, whose quit refreshes too.
        int refreshes = 0;
        LibraryPlayer p(std::vector<double>(c.tracks, 4.0));
        // Past this many refreshes the loop is shown; the refresh then stops reading so that
        // the test ends instead of spinning with the program.
        constexpr int kEnough = 200;
        p.controller().nowPlayingChangedCallback = [&] {
            if (++refreshes <= kEnough)
                (void)gatherNowPlaying(p.controller(), 64);
        };
        p.startAt(c.start);
        const int atStart = refreshes;
        EXPECT_LT(atStart, 20) << "refreshes while the track started";
        // The device's callbacks while the track plays on: each turn of the main loop runs
        // what they queued, and nothing queues itself again.
        std::size_t busiestTurn = 0;
        for (int turn = 0; turn < 300 && p.controller().playbackState() == 1; ++turn) {
            p.player->hardware->runCycles(p.player->deviceId, 1);
            busiestTurn = std::max(busiestTurn, Dispatch::MainQueue::instance().runPending());
        }
        ASSERT_EQ(p.controller().playbackState(), 1);
        EXPECT_LT(busiestTurn, 50u);
        EXPECT_LT(refreshes - atStart, 5) << "refreshes while the track played on";
        EXPECT_EQ(p.queue->playingIndex.load(), c.start);
    }
}

// A library track whose file is gone is passed over at the start, and the user is told which
// file, once.
TEST(LibraryQueuePlayback, ATrackWhoseFileIsGoneIsNamedOnceAndTheNextPlays)
{
    // Before the player: its quit shows lines too.
    std::vector<std::string> shown;
    LibraryPlayer p({1.0, 1.0});
    const std::string gone = p.queue->trackAt(0).fileLocation().value_or("");
    ASSERT_FALSE(gone.empty());
    std::filesystem::remove(Util::fileUrlToPath(gone));
    p.controller().infoLineCallback = [&shown](const std::string& text) { shown.push_back(text); };
    p.controller().playQueueIndex(0, true, "");
    ASSERT_TRUE(p.player->waitFor([&] { return p.controller().playbackState() == 1; })) << p.controller().infoLine;
    p.player->pump();
    EXPECT_EQ(p.queue->playingIndex.load(), 1u) << "the track after it plays";
    const std::string text = playbackProblemText(PlaybackProblem::missingFile, gone);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), text), 1) << testing::PrintToString(shown);
}

// A track counts as played after 30 seconds or 80 % of its length, else as skipped; only a
// play adds a row to the history.
TEST(LibraryQueuePlayback, PlaysAndSkipsAreCountedInTheLibraryAndItsHistory)
{
    struct Case {
        const char* name;
        double length;
        double played;
        const char* counts;
        std::int64_t historyRows;
    };
    const std::vector<Case> cases = {
        {"80 % of a short track is a play", 2.0, 1.7, "1/0", 1},
        {"less than 80 % is a skip", 2.0, 1.2, "0/1", 0},
        {"30 seconds of a long track is a play", 100.0, 30.2, "1/0", 1},
        {"just under 30 seconds is a skip", 100.0, 29.0, "0/1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryPlayer p({c.length, 1.0});
        p.startAt(0);
        p.playFor(c.played);
        p.untilTheTrackChanges([&] { p.controller().next(); });
        ASSERT_EQ(p.queue->playingIndex.load(), 1u);
        EXPECT_EQ(p.counts(0), c.counts);
        EXPECT_EQ(p.historyRows(), c.historyRows);
        EXPECT_EQ(p.counts(1), "0/0") << "the track now playing is counted when it ends";
    }

    // A track heard to its end by itself counts as a play at the stop that follows.
    LibraryPlayer p({1.0});
    p.startAt(0);
    p.player->playToEnd(2000);
    EXPECT_EQ(p.controller().playbackState(), 0);
    EXPECT_EQ(p.counts(0), "1/0");
    EXPECT_EQ(p.historyRows(), 1);
}

// With the output stopped, an edit that takes the current track out of the queue only moves
// the queue's position: it starts nothing. A script replacing the stopped track, a removal
// and a replaced queue that does not ask to play all leave the player silent.
TEST(LibraryQueuePlayback, AnEditThatMovesTheStoppedQueuesPositionStartsNothing)
{
    struct Case {
        const char* behaviour;
        std::function<void(LibraryPlayer&)> edit;
    };
    const std::vector<Case> cases = {
        {"a script's track in place of the stopped one",
         [](LibraryPlayer& p) {
             applyScriptPlayingTrack(*p.queue, Data::Track::loadById(p.library.db.get(), p.ids[3], false), false);
         }},
        {"the stopped track removed", [](LibraryPlayer& p) { p.queue->removeTracks({1}, "Remove"); }},
        {"the queue replaced without a start",
         [](LibraryPlayer& p) {
             p.queue->setTracks({Data::Track::loadById(p.library.db.get(), p.ids[2], false)}, 0, false, std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        LibraryPlayer p({1.0, 1.0, 1.0, 1.0});
        p.startAt(1);
        p.controller().stop();
        ASSERT_TRUE(p.player->waitFor([&] {
            return p.controller().playbackState() == 0 && !p.controller().audioOutput->isRunning();
        }));
        p.player->pump();
        c.edit(p);
        p.player->pump();
        EXPECT_EQ(p.controller().playbackState(), 0);
        EXPECT_FALSE(p.controller().audioOutput->isRunning());
        EXPECT_LT(p.queue->playingIndex.load(), p.queue->count());
    }
}


// What the window does to the play queue while the start's check of the library file has not
// answered (a track double-clicked, Next, a track removed from the queue, Play, Stop): neither
// the queue's save that follows nor the count of the track it ends holds the window, the track
// plays at the device, and the file holds the queue, its playing track and the counts after
// the quit.
TEST(LibraryQueuePlayback, WhatTheQueueWritesWhileTheStartsCheckRunsNeverHoldsTheWindowAndIsOnDiskAfterTheQuit)
{
    struct Case {
        const char* action;
        std::function<void(LibraryPlayer&)> act;
        // The queue's playing track and length the file holds after the quit.
        std::size_t playing;
        std::size_t count;
        // Whether a track plays after the action; the first track's play and skip counts after
        // the quit, where the action ended it.
        bool plays;
        const char* firstCounts;
    };
    const std::vector<Case> cases = {
        {"a track double-clicked", [](LibraryPlayer& p) { p.controller().playQueueIndex(2, true, ""); }, 2, 4, true, "0/1"},
        {"Next", [](LibraryPlayer& p) { p.controller().next(); }, 1, 4, true, "0/1"},
        {"a track removed from the queue", [](LibraryPlayer& p) { p.queue->removeTracks({3}, "Remove"); }, 0, 3, true,
         nullptr},
        {"Play", [](LibraryPlayer& p) { p.controller().play(); }, 0, 4, true, nullptr},
        {"Stop", [](LibraryPlayer& p) { p.controller().stop(); }, 0, 4, false, "0/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Testing::TempHome home;
        {
            LibraryPlayer p({30.0, 30.0, 30.0, 30.0}, "check-pipe");
            Testing::HeldStartCheck& check = *p.check;
            auto app = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
            app->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(p.library.db.get(), [](auto*) {});
            app->preferences = std::make_shared<Data::LibraryPreferences>(*p.library.db);
            p.controller().appController = app;
            // Play asks for the stopped queue's first track; every other action plays first.
            if (std::string(c.action) != "Play") p.startAt(0);
            p.player->pump();
            c.act(p);
            // The first track, once heard, ends at the quit if not before.
            if (std::string(c.action) == "Stop") {
                ASSERT_TRUE(p.player->waitFor([&] { return p.controller().playbackState() == 0; }));
            }
            // The save comes a moment after the change: held for the database thread, or written
            // while the window waits for the check.
            const auto saved = [&] {
                const std::string text = app->preferences->getSavedPlayQueue();
                return LocalPlayQueue::libraryIdsInSavedText(text).size() == c.count
                       && app->preferences->getSavedPlayingPosition() == c.playing;
            };
            ASSERT_TRUE(p.player->waitFor(saved)) << "the store does not answer the queue saved";
            EXPECT_TRUE(check.holds()) << "the window waited for the start's check";
            // The track plays at the device meanwhile.
            if (c.plays) {
                const double before = p.controller().playingPosition();
                p.playFor(before + 0.5);
                EXPECT_EQ(p.controller().playbackState(), 1) << p.controller().infoLine;
                EXPECT_GE(p.controller().playingPosition(), before + 0.5);
            }
            EXPECT_TRUE(check.holds()) << "the window waited for the start's check";
            EXPECT_EQ(p.queue->playingIndex.load(), c.playing);
            check.letGo();
            // The quit: the player's own save, then the library closed.
            p.player.reset();
            app->libraryDatabase.reset();
            p.library.db->close();
            EXPECT_EQ(Testing::sqliteShell(p.library.path, "SELECT coalesce(max(value), 0) FROM preferences"
                                                           " WHERE name = 'SavedPlayingPosition'"),
                      std::to_string(c.playing) + "\n");
            const std::string queue =
                Testing::sqliteShell(p.library.path, "SELECT value FROM preferences WHERE name = 'SavedPlayQueue'");
            EXPECT_EQ(LocalPlayQueue::libraryIdsInSavedText(queue).size(), c.count) << queue;
            if (c.firstCounts) {
                EXPECT_EQ(Testing::sqliteShell(p.library.path, "SELECT play_count || '/' || skip_count FROM tracks"
                                                               " WHERE track_id = " + std::to_string(p.ids[0])),
                          std::string(c.firstCounts) + "\n");
            }
        }
    }
}

}  // namespace
}  // namespace TestFile_controller_playback_LibraryQueuePlaybackTest
}  // namespace Corvelane::Controller
