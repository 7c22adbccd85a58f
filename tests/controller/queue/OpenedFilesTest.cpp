// SPDX-License-Identifier: GPL-3.0-or-later
// Files opened or dropped: folders walked, audio files kept in order, and their place in the
// queue before and after the saved queue is back.

#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/OpenedFilesImport.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/controller/queue/QueueTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace TestFile_controller_queue_OpenedFilesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

std::string fileNames(const std::vector<Data::Track>& tracks)
{
    std::string text;
    for (const auto& track : tracks) text += (text.empty() ? "" : ",") + track.locationRelPath.filename().string();
    return text;
}

// An importer for which each path is the number of a queue track.
std::vector<Data::Track> numberedTracks(const std::vector<std::string>& paths, bool)
{
    std::vector<Data::Track> tracks;
    for (const auto& path : paths) tracks.push_back(queueTrack(std::stoi(path)));
    return tracks;
}

}  // namespace

TEST(OpenedFiles, FoldersAreWalkedAndOnlyAudioIsKept)
{
    TempDir dir;
    const auto root = dir.path();
    std::filesystem::create_directories(root / "b" / "inner");
    ASSERT_TRUE(makeSoxTone((root / "a.flac").string(), 44100, 2, 0.2, "-b 16"));
    ASSERT_TRUE(makeSoxTone((root / "b" / "2.wav").string(), 48000, 2, 0.2, "-b 16"));
    ASSERT_TRUE(makeSoxTone((root / "b" / "inner" / "1.wav").string(), 48000, 1, 0.2, "-b 16"));
    std::ofstream((root / "b" / "notes.txt").string()) << "not audio";

    auto tracks = importOpenedPaths({(root / "b").string(), (root / "a.flac").string()}, false, nullptr);
    EXPECT_EQ(fileNames(tracks), "a.flac,2.wav,1.wav");
    for (const auto& track : tracks) EXPECT_EQ(track.type, Data::TrackType::fileTrack);
    auto kept = importOpenedPaths({(root / "b" / "2.wav").string(), (root / "a.flac").string()}, true, nullptr);
    EXPECT_EQ(fileNames(kept), "2.wav,a.flac");
}

// A playlist file handed over (the command line, another copy, a script's next track) gives
// its entries in the playlist's order, whatever their names' order.
TEST(OpenedFiles, APlaylistGivesItsEntriesInItsOrder)
{
    TempDir dir;
    const auto root = dir.path();
    ASSERT_TRUE(makeSoxTone((root / "a.flac").string(), 44100, 2, 0.2, "-b 16"));
    ASSERT_TRUE(makeSoxTone((root / "b.wav").string(), 48000, 2, 0.2, "-b 16"));
    std::ofstream((root / "list.m3u").string()) << "#EXTM3U\nb.wav\r\n" << (root / "a.flac").string() << "\n";
    EXPECT_EQ(fileNames(importOpenedPaths({(root / "list.m3u").string()}, false, nullptr)), "b.wav,a.flac");
}

TEST(OpenedFiles, FilesOpenedBeforeTheRestoreWaitAndThenPlay)
{
    UndoStack undo;
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    HookRecorder hooks;
    hooks.install(*queue);
    queue->fileImporter = numberedTracks;
    EXPECT_FALSE(queue->addTracksFromFiles({"7"}));
    EXPECT_FALSE(queue->addTracksFromFiles({"8", "9"}));  // only the last set waits
    EXPECT_EQ(queue->count(), 0u);
    queue->restoreFromText(queue->savedText(), 0);
    queue->setTracks(queueTracks({1, 2}), 0, false, std::nullopt);
    hooks.take();
    queue->activate();
    EXPECT_EQ(numbersOf(*queue), "1,2,8,9");
    EXPECT_EQ(queue->playingIndex.load(), 2u);
    EXPECT_EQ(queue->loadIndex.load(), 2u);
    EXPECT_EQ(hooks.take(), (std::vector<std::string>{"changed(1,0)", "changed(0,0)"}));
    EXPECT_TRUE(queue->addTracksFromFiles({"5"}));
    EXPECT_EQ(numbersOf(*queue), "1,2,8,9,5");
    EXPECT_FALSE(undo.canUndo());
    hooks.take();
}

// Files handed over by another copy of the program: while nothing plays they become the
// playing tracks and start from the first of them; while something plays they only follow it.
TEST(OpenedFiles, FilesHandedOverPlayFromTheFirstOnlyWhenNothingPlays)
{
    // The playing index after the hand-over (none: unchanged), and what the queue told: a
    // change that starts playback ("changed(1,…)") only while idle.
    const struct {
        const char* name;
        bool idle;
        std::optional<std::size_t> playing;
        std::vector<std::string> hooks;
    } cases[] = {
        {"idle", true, 3, {"changed(1,0)", "changed(0,0)"}},
        {"playing", false, std::nullopt, {"changed(0,0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UndoStack undo;
        auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
        HookRecorder hooks;
        hooks.install(*queue);
        queue->fileImporter = numberedTracks;
        queue->setTracks(queueTracks({1, 2, 3}), 1, false, std::nullopt);
        queue->activate();
        const bool idle = c.idle;
        queue->isPlayerIdle = [idle] { return idle; };
        hooks.take();
        const std::size_t before = queue->playingIndex.load();
        EXPECT_TRUE(queue->addTracksFromFiles({"8", "9"}));
        EXPECT_EQ(numbersOf(*queue), "1,2,3,8,9");
        EXPECT_EQ(queue->playingIndex.load(), c.playing.value_or(before));
        EXPECT_EQ(hooks.take(), c.hooks);
    }
}

}  // namespace TestFile_controller_queue_OpenedFilesTest
