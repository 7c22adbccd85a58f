// SPDX-License-Identifier: GPL-3.0-or-later
// POST /playqueue/add/tracks over the player's own queue and a library file: the queue the
// three actions leave and the undo entries they record.

#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/RemotePlayQueueAdapter.h"
#include "tests/controller/queue/QueueTestSupport.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"

#include <gtest/gtest.h>

namespace TestFile_controller_queue_RemoteQueueAddTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Serves a local queue and a fresh library database to the remote host, so an add request can draw
// tracks from either. The host gets both through callbacks that read the members when called. A
// test drives the route with curl, then reads the outcome from titles, the undo stack and the
// recorded hooks.
class RemoteQueueAddTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        host.playQueue = [this] { return remotePlayQueue(queue); };
        host.libraryDatabase = [this] { return database; };
    }
    std::string titles()
    {
        std::string text;
        for (std::size_t i = 0; i < queue->count(); ++i) text += (text.empty() ? "" : " ") + queue->trackAt(i).title;
        return text;
    }

    // Declared before the database, which lives in this directory, so the directory is destroyed
    // after the fixture lets go of it.
    TempDir files;
    std::shared_ptr<Data::LibraryDatabase> database = makeNewLibrary(files.file("library.sqlite"));
    UndoStack undo;
    // Takes plain pointers to the database and the undo stack, so both are declared first.
    std::shared_ptr<LocalPlayQueue> queue =
        LocalPlayQueue::create(database.get(), &undo, std::make_shared<ScriptedRegistry>(), ShuffleSource::seeded(3));
    HookRecorder hooks;
};

}  // namespace

// The cases share one queue and build on each other: the playNext case expects the A that the
// first one appended.
TEST_F(RemoteQueueAddTest, EachActionIsOneUndoableEditOfThePlayersQueue)
{
    hooks.install(*queue);
    queue->setTracks(queueTracks({1, 2}), 0, false, std::nullopt);
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("queue-add");
    const auto a = std::to_string(insertTrack(*database, "A"));
    const auto b = std::to_string(insertTrack(*database, "B"));
    struct Case {
        const char* behaviour;
        std::string tracks;
        std::string action;
        std::string queue;
        std::string undoName;
    };
    // The second request names only a service and an id, so the title T2 in the result has to come
    // from the item already queued.
    const std::vector<Case> cases = {
        {"appended", "[{\"track_id\":" + a + "}]", "insertAction=addToEnd", "T1 T2 A", "Add to Play Queue"},
        {"after the playing track; a queued item is copied from the queue",
         R"([{"objectSource":"streamingTemp","service":"qobuz","streamingId":"2"}])", "insertAction=playNext",
         "T1 T2 T2 A", "Play Next"},
        {"replaced, starting at the first track to play",
         "[{\"track_id\":" + a + "},{\"track_id\":" + b + "}]", "insertAction=replace&firstTrackToPlay=1", "A B",
         "Set Play Queue"},
    };
    for (const auto& c : cases) {
        // Clears the lines of earlier cases, so after the loop only those of the replacement are
        // left.
        hooks.take();
        // The JSON is URL-encoded because its quotes and braces are not plain form text; curl
        // joins the two data options with "&".
        const auto reply = curl({"-H", "X-App-Auth: " + token, "--data-urlencode", "tracks=" + c.tracks, "--data",
                                 c.action, url("/playqueue/add/tracks")});
        EXPECT_EQ(reply.status, 200) << c.behaviour;
        EXPECT_EQ(titles(), c.queue) << c.behaviour;
        EXPECT_EQ(undo.undoName(), c.undoName) << c.behaviour;
    }
    // The replacement asked playback to start at the second new track.
    bool startedAtSecond = false;
    // Matches the start of the line up to the comma, so index 1 counts and index 10 would not.
    for (const auto& line : hooks.take()) startedAtSecond |= line.rfind("start(1,", 0) == 0;
    EXPECT_TRUE(startedAtSecond);
    // One undo brings back the whole replaced list, including the copied T2.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(titles(), "T1 T2 T2 A");
}

}  // namespace TestFile_controller_queue_RemoteQueueAddTest
