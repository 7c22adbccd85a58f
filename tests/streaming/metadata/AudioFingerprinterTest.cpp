// SPDX-License-Identifier: GPL-3.0-or-later
// The background identification over a real library file, against a loopback HTTPS server
// standing in for the metadata service.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/log/Log.h"
#include "foundation/volumes/Bookmark.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "streaming/metadata/AudioFingerprinter.h"
#include "streaming/net/HttpClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

namespace TestFile_streaming_metadata_AudioFingerprinterTest {

using namespace Corvelane;
using namespace Corvelane::Online;
using namespace Corvelane::Testing;

namespace {

using Report = std::tuple<std::uint64_t, std::uint64_t, std::string>;

const std::string FoundRecording =
    R"([{"title": "Song", "albumMbid": "rel-1", "albumTitle": "Album", "totalTime": 1, "trackNumber": 2}])";

class AudioFingerprinterTest : public ::testing::Test {
protected:
    AudioFingerprinterTest()
        : server([this](const LoopbackRequest& request) { return answer(request); }, certificate.tls())
    {
    }

    // A library track of an existing file; its insertion is published before the service
    // exists, unless the service is asked to see it.
    std::int64_t addTrack(const std::string& name, const std::string& mbid, bool wav = false)
    {
        const std::string file = f.dir.file(name + (wav ? ".wav" : ".txt"));
        if (wav)
            EXPECT_TRUE(makeSoxTone(file, 44100, 2, 8.0, "-b 16"));
        else
            EXPECT_EQ(runCommand("echo " + name + " > " + shellQuote(file)), 0);
        Data::Track track(f.db.get());
        track.title = name;
        track.setSortTitle(name);
        track.locationBookmark = Util::bookmarkForPath(file);
        track.locationDevOrStreamingId = "DEV";
        track.locationRelPath = file;
        track.mbid = mbid;
        EXPECT_TRUE(track.saveSync());
        files.push_back(file);
        return *track.track_id;
    }

    void makeService(const std::string& address, std::chrono::milliseconds timeout = IdentificationLookup::DefaultTimeout)
    {
        Dispatch::MainQueue::instance().runPending();
        service = AudioFingerprinter::create(*f.db, preferences, IdentificationLookup(client, address, "", timeout));
        service->setProgressCallback([this](std::uint64_t done, std::uint64_t total, const std::string& file) {
            reports.emplace_back(done, total, file);
        });
        reports.clear();
    }

    // Starts a run and pumps the main queue until its end step has run.
    void runToTheEnd(bool resume)
    {
        bool finished = false;
        service->setFinishedCallback([&] { finished = true; });
        service->start(resume);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return finished; }, std::chrono::minutes(2)));
    }

    LoopbackReply answer(const LoopbackRequest& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(request.method == "GET" ? request.target.substr(request.target.rfind('/') + 1) : request.body);
        // A copy runs, so a hook may clear itself while it runs.
        if (const auto hook = onRequest)
            hook(request);
        if (request.target.find("refused") != std::string::npos)
            return LoopbackReply::make(503, "busy");
        return LoopbackReply::make(200, reply, "application/json");
    }

    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    std::string shell(const std::string& sql)
    {
        service.reset();
        f.db->close();
        return sqliteShell(f.path, sql);
    }

    LibraryFile f;
    Data::LibraryPreferences preferences{*f.db};
    TrustedCertificate certificate;
    std::mutex mutex;
    std::vector<std::string> seen;
    std::string reply = "[]";
    std::function<void(const LoopbackRequest&)> onRequest;
    LoopbackHttpServer server;
    std::shared_ptr<Net::HttpClient> client = std::make_shared<Net::HttpClient>(true);
    std::shared_ptr<AudioFingerprinter> service;
    std::vector<Report> reports;
    std::vector<std::string> files;
};

}  // namespace

// A refused lookup is tried again after the next fresh track, at most four times in all; the
// refused track keeps its data unmarked, so a later run takes it again.
TEST_F(AudioFingerprinterTest, RefusedLookupsAreRetriedBetweenFreshTracks)
{
    const std::int64_t a = addTrack("a", "rec-a");
    const std::int64_t b = addTrack("b", "refused-b");
    const std::int64_t c = addTrack("c", "rec-c");
    makeService(server.url(""));
    runToTheEnd(false);
    EXPECT_EQ(requests(), (std::vector<std::string>{"rec-a", "refused-b", "rec-c", "refused-b", "refused-b", "refused-b"}));
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !service->running(); }, std::chrono::minutes(1)));
    // Progress: the start, each track looked up (the refused one each time), the end.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), Report(0, 3, ""));
    EXPECT_EQ(reports[1], Report(0, 3, files[0]));
    EXPECT_EQ(reports.back(), Report(0, 0, ""));
    EXPECT_EQ(shell("SELECT track_id, mbdata_loaded FROM tracks ORDER BY track_id;"
                    "SELECT COUNT(*) FROM preferences WHERE name = 'fingerprintingPostSyncNotCompleted';"),
              std::to_string(a) + "|1\n" + std::to_string(b) + "|0\n" + std::to_string(c) + "|1\n0\n");
}

// A service that cannot be reached, or does not answer in time, settles nothing: the tracks
// stay to be identified by a later run, not marked as looked up without a match.
TEST_F(AudioFingerprinterTest, NoAnswerLeavesTheTracksForALaterRun)
{
    std::string closedAddress;
    {
        LoopbackHttpServer gone([](const LoopbackRequest&) { return LoopbackReply::make(200, "[]"); }, certificate.tls());
        closedAddress = gone.url("");
    }
    LoopbackHttpServer stalled(
        [](const LoopbackRequest&) {
            LoopbackReply reply = LoopbackReply::make(200, FoundRecording, "application/json");
            reply.stallAfter = 2;
            return reply;
        },
        certificate.tls());
    addTrack("a", "rec-a");
    for (const std::string& address : {closedAddress, stalled.url("")}) {
        makeService(address, std::chrono::milliseconds(200));
        runToTheEnd(true);
        EXPECT_EQ(AudioFingerprinter::countTracksToFingerprint(*f.db), 1) << address;
    }
    EXPECT_EQ(stalled.requests().size(), 4u);
    EXPECT_EQ(shell("SELECT mbdata_loaded FROM tracks;"), "0\n");
}

// A track inserted while the service listens is fingerprinted, looked up, completed from the
// match and, when allowed, its file gets the recording id.
TEST_F(AudioFingerprinterTest, AnInsertedTrackIsFingerprintedAndIdentified)
{
    preferences.setValue("StoreFingerprintedMbid", "1");
    reply = R"({"results": [{"recordings": [{"id": "rec-found", "duration": 8, "title": "tone",
        "releases": [{"id": "rel-9", "title": "Tones"}]}]}]})";
    makeService(server.url(""));
    bool finished = false;
    service->setFinishedCallback([&] { finished = true; });
    const std::string flac = f.dir.file("tone.flac");
    ASSERT_TRUE(makeSoxTone(f.dir.file("tone.wav"), 44100, 2, 8.0, "-b 16"));
    ASSERT_EQ(runCommand("flac -s -f " + shellQuote(f.dir.file("tone.wav")) + " -o " + shellQuote(flac) + " 2>/dev/null"),
              0);
    Data::Track track(f.db.get());
    track.title = "tone";
    track.setSortTitle("tone");
    track.locationBookmark = Util::bookmarkForPath(flac);
    ASSERT_TRUE(track.saveSync());
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return finished; }, std::chrono::minutes(2)));
    const std::vector<std::string> sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    std::string expected;
    runCommand("fpcalc -length 0 -plain " + shellQuote(flac) + " 2>/dev/null", &expected);
    while (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    EXPECT_EQ(sent[0], "duration=8&fingerprint=" + expected);
    std::string tag;
    runCommand("metaflac --show-tag=MUSICBRAINZ_TRACKID " + shellQuote(flac), &tag);
    EXPECT_EQ(tag, "MUSICBRAINZ_TRACKID=rec-found\n");
    EXPECT_EQ(shell("SELECT t.mbid, t.mbdata_loaded, a.mbid, a.title FROM tracks t JOIN albums a USING (album_id);"),
              "rec-found|1|rel-9|Tones\n");
}

// A stop leaves the track at hand as it was and the run marked as pending; the next launch's
// resume takes up every track not done.
TEST_F(AudioFingerprinterTest, AStoppedRunIsResumed)
{
    reply = FoundRecording;
    preferences.setValue("MetadataCompletionUponSync", "1");
    addTrack("a", "rec-a");
    addTrack("b", "rec-b");
    makeService(server.url(""));
    onRequest = [this](const LoopbackRequest&) {
        service->stop();
        onRequest = nullptr;
    };
    runToTheEnd(false);
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ(preferences.getValue("fingerprintingPostSyncNotCompleted"), "1");
    EXPECT_EQ(AudioFingerprinter::countTracksToFingerprint(*f.db), 2);
    runToTheEnd(true);
    EXPECT_EQ(requests().size(), 3u);
    EXPECT_EQ(AudioFingerprinter::countTracksToFingerprint(*f.db), 0);
    EXPECT_EQ(shell("SELECT mbid, mbdata_loaded, track_number FROM tracks ORDER BY track_id;"
                    "SELECT COUNT(*) FROM preferences WHERE name = 'fingerprintingPostSyncNotCompleted';"),
              "rec-a|1|2\nrec-b|1|2\n0\n");
}

TEST_F(AudioFingerprinterTest, WithoutAServiceAddressNothingIsQueued)
{
    addTrack("a", "rec-a");
    makeService("");
    Util::setUpStandardErrorLogging();
    testing::internal::CaptureStderr();
    service->start(false);
    service->start(true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(service->running());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("no metadata service address"), std::string::npos) << log;
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(preferences.getValue("fingerprintingPostSyncNotCompleted"), "0");
}

// The quit's shut-down interrupts the run at hand, says when the worker has ended, and lets no
// later change set reach the service.
TEST_F(AudioFingerprinterTest, AShutDownEndsTheRunAndHearsNoLaterTrack)
{
    reply = FoundRecording;
    addTrack("a", "rec-a");
    addTrack("b", "rec-b");
    makeService(server.url(""));
    std::atomic<int> stopped{0};
    std::promise<void> asked;
    std::shared_future<void> askedFuture = asked.get_future().share();
    onRequest = [&, askedFuture](const LoopbackRequest&) {
        const std::shared_future<void> held = askedFuture;
        onRequest = nullptr;
        // The lookup is held until the shut-down is under way.
        Dispatch::runOnMain([&] {
            service->shutDown([&] { ++stopped; });
            asked.set_value();
        });
        held.wait();
    };
    service->start(false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return stopped.load() == 1; }, std::chrono::minutes(2)));
    EXPECT_FALSE(service->running());
    EXPECT_EQ(requests().size(), 1u);

    addTrack("c", "rec-c");
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(service->running());
    EXPECT_EQ(requests().size(), 1u);
    // Shut down again while idle: at once.
    service->shutDown([&] { ++stopped; });
    EXPECT_EQ(stopped.load(), 2);
    EXPECT_EQ(shell("SELECT mbdata_loaded FROM tracks ORDER BY track_id;"
                    "SELECT value FROM preferences WHERE name = 'fingerprintingPostSyncNotCompleted';"),
              "0\n0\n0\n1\n");
}

}  // namespace TestFile_streaming_metadata_AudioFingerprinterTest
