// SPDX-License-Identifier: GPL-3.0-or-later
// The transport, waveform, undo and signal-audit routes from the outside: curl against the
// server on 127.0.0.1 with a real token, over a player and an undo history that record
// what the routes ask of them.

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "remote/routes/RemotePlayer.h"
#include "remote/routes/UndoRoutes.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <stdexcept>
#include <thread>

namespace TestFile_remote_routes_PlayerRoutesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Records every command as one line; answers its state from plain fields. Commands come on
// the main thread, the waveform and the analysis on others.
class RecordingPlayer final : public Remote::RemotePlayer {
public:
    // The transport cases use 0 for stopped, 1 for playing, 2 for paused and 3 for starting. Play
    // calls pauseResume for 0 and 2, pause calls it for 1, and both leave a start under way alone.
    int state = 0;
    bool volumeControl = true;
    // Three entries make 2 the last index a jump may name; nullopt stands for a queue that cannot
    // be jumped in, where even index 0 is refused.
    std::optional<std::size_t> queueLength = std::size_t(3);
    bool loaded = false;
    bool auditStarts = false;
    std::shared_ptr<const std::vector<double>> shownWaveform;
    // While this is null the results route answers not_available; an idle object without a result
    // is not_started instead.
    std::shared_ptr<const Remote::SignalAudit> audit;

    // Leaves the list empty, so that a case compares its own calls. Calls that are not taken stay
    // in the list for the next comparison.
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }

    int playbackState() const override { return state; }
    void pauseResume() override { record("pauseResume"); }
    void stop() override { record("stop"); }
    void next() override { record("next"); }
    void previous(bool restartFirst) override { record(std::string("previous ") + (restartFirst ? "1" : "0")); }
    void seek(double seconds) override { record("seek " + number(seconds)); }
    bool hasVolumeControl() const override { return volumeControl; }
    void setVolume(double linear) override { record("volume " + number(linear)); }
    void setMute(bool mute) override { record(std::string("mute ") + (mute ? "1" : "0")); }
    void setShuffle(bool on) override { record(std::string("shuffle ") + (on ? "1" : "0")); }
    void setRepeatMode(int mode) override { record("repeat " + std::to_string(mode)); }
    std::optional<std::size_t> jumpableQueueLength() const override { return queueLength; }
    // The title follows from the position, so the test can work out the line for index 1 from T1.
    // The lookup is not recorded, and a jump shows up as one call.
    std::string queueEntryTitle(std::size_t position) override { return "T" + std::to_string(position); }
    void playQueueEntry(std::size_t position, const std::string& line) override
    {
        record("jump " + std::to_string(position) + " " + line);
    }
    std::shared_ptr<const std::vector<double>> waveform() const override { return shownWaveform; }
    bool trackLoaded() const override { return loaded; }
    bool startSignalAudit() override
    {
        record("audit");
        return auditStarts;
    }
    std::shared_ptr<const Remote::SignalAudit> signalAudit() const override { return audit; }

private:
    // A stream's default format drops trailing zeros: 12.5 gives "12.5" and 1.0 gives "1". With
    // std::to_string the latter would be "1.000000" and the expected calls would not match.
    static std::string number(double value)
    {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    // The lock covers m_calls, which commands fill and the test empties. The public fields are
    // outside it; tests set them between requests.
    void record(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(line);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// An analysis whose state is set by hand. The results route ranks the fields: a finished result is
// served even while runs is true, runs without a result is in_progress, and neither is
// not_started.
class FixedAudit final : public Remote::SignalAudit {
public:
    std::shared_ptr<const Remote::SignalAuditResult> finished;
    bool runs = false;
    double percent = 0;
    std::shared_ptr<const Remote::SignalAuditResult> result() const override { return finished; }
    bool running() const override { return runs; }
    double progress() const override { return percent; }
};

// Two sides of named actions; an action may throw.
class ListHistory final : public Remote::RemoteUndoHistory {
public:
    // The back of each deque is the top, the action that is named and run next. The sides are not
    // linked: an undo appears on the redo side when the action itself puts an entry there.
    std::deque<std::pair<std::string, std::function<void()>>> undoSide, redoSide;
    bool undo() override { return run(undoSide); }
    bool redo() override { return run(redoSide); }
    std::size_t undoCount() const override { return undoSide.size(); }
    std::size_t redoCount() const override { return redoSide.size(); }
    std::string undoName() const override { return undoSide.empty() ? "" : undoSide.back().first; }
    std::string redoName() const override { return redoSide.empty() ? "" : redoSide.back().first; }

private:
    // Copies the top action and pops it before the call, since pop_back destroys the stored
    // function and the action may push entries of its own. If it throws, its entry is already gone
    // and the exception passes on to the caller. An empty side gives false, which the routes
    // answer with 400.
    static bool run(std::deque<std::pair<std::string, std::function<void()>>>& side)
    {
        if (side.empty()) return false;
        auto action = side.back().second;
        side.pop_back();
        action();
        return true;
    }
};

class PlayerRoutesTest : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // The flags are read at each call, so a test can take the player or the history away
        // between two requests to the same server.
        host.player = [this]() -> std::shared_ptr<Remote::RemotePlayer> { return withPlayer ? player : nullptr; };
        host.undoHistory = [this]() -> std::shared_ptr<Remote::RemoteUndoHistory> {
            return withHistory ? history : nullptr;
        };
    }
    void SetUp() override
    {
        // The transport test reads log lines from standard error, so logging has to go there. The
        // check avoids a second set-up when several tests run in one process.
        if (!Util::isLoggingSetUp()) Util::setUpStandardErrorLogging();
        LoggedInFixture::SetUp();
    }

    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    std::shared_ptr<ListHistory> history = std::make_shared<ListHistory>();
    bool withPlayer = true;
    bool withHistory = true;
};

const std::string kMalformed = "RemoteServer: received malformed ";

// Sends each case through the server and compares the status, the empty reply, the calls that
// reached the player and the log. An empty call list is a real expectation: a refused or pointless
// request must not touch the player.
TEST_F(PlayerRoutesTest, TransportRoutesAnswerAndActAsTheirFieldsSay)
{
    // state and volumeControl are what the player reports before the request, calls what it must
    // have recorded afterwards, in order. logged marks a field that is missing or unreadable, not
    // every 400: index=3 is a readable number, refused for a queue of three without a log line.
    struct Case {
        const char* behaviour;
        std::string path;
        std::string body;
        int state;
        bool volumeControl;
        int status;
        std::vector<std::string> calls;
        bool logged;
    };
    // Numbers are read from the front of the text: %2012abc decodes to " 12abc" and seeks to 12.
    // Finite volumes are brought into 0 to 1, so 1.7 becomes 1 and -3 becomes 0, but infinities
    // and NaN get 400. A seek to -1 is answered 200 and dropped. index=-1 counts as a huge index
    // past the end, so unlike index=x it logs nothing.
    const std::vector<Case> cases{
        {"play while playing does nothing", "/transport/play", "", 1, true, 200, {}, false},
        {"play while paused resumes", "/transport/play", "", 2, true, 200, {"pauseResume"}, false},
        {"play while stopped starts", "/transport/play", "", 0, true, 200, {"pauseResume"}, false},
        {"play while starting lets the start go on", "/transport/play", "", 3, true, 200, {}, false},
        {"pause while playing pauses", "/transport/pause", "", 1, true, 200, {"pauseResume"}, false},
        {"pause while paused does nothing", "/transport/pause", "", 2, true, 200, {}, false},
        {"pause while starting does nothing", "/transport/pause", "", 3, true, 200, {}, false},
        {"stop", "/transport/stop", "", 1, true, 200, {"stop"}, false},
        {"next", "/transport/next", "", 1, true, 200, {"next"}, false},
        {"previous restarts first by default", "/transport/previous", "", 1, true, 200, {"previous 1"}, false},
        {"forceseek in capitals goes back at once", "/transport/previous", "forceseek=TRUE", 1, true, 200,
         {"previous 0"}, false},
        {"forceseek other than 1 or true is false", "/transport/previous", "forceseek=yes", 1, true, 200,
         {"previous 1"}, false},
        {"seek in seconds, name in any case", "/transport/seek", "Position=12.5", 1, true, 200, {"seek 12.5"}, false},
        {"seek reads the number prefix", "/transport/seek", "position=%2012abc", 1, true, 200, {"seek 12"}, false},
        {"seek before the start is ignored", "/transport/seek", "position=-1", 1, true, 200, {}, false},
        {"seek without a number", "/transport/seek", "position=abc", 1, true, 400, {}, true},
        {"seek without the field", "/transport/seek", "other=1", 1, true, 400, {}, true},
        {"seek to infinity is refused", "/transport/seek", "position=inf", 1, true, 400, {}, true},
        {"seek to not-a-number is refused", "/transport/seek", "position=nan", 1, true, 400, {}, true},
        {"seek out of range", "/transport/seek", "position=1e999", 1, true, 400, {}, true},
        {"volume", "/transport/volume", "linearvalue=0.25", 1, true, 200, {"volume 0.25"}, false},
        {"volume above full is full", "/transport/volume", "linearvalue=1.7", 1, true, 200, {"volume 1"}, false},
        {"volume below silence is silence", "/transport/volume", "linearvalue=-3", 1, true, 200, {"volume 0"}, false},
        {"volume not-a-number is refused", "/transport/volume", "linearvalue=NaN", 1, true, 400, {}, true},
        {"volume infinity is refused", "/transport/volume", "linearvalue=-infinity", 1, true, 400, {}, true},
        {"volume without a volume control", "/transport/volume", "linearvalue=0.5", 1, false, 501, {}, false},
        {"a malformed volume is 400 before the control check", "/transport/volume", "linearvalue=x", 1, false, 400,
         {}, true},
        {"mute", "/transport/mute", "mute=1", 1, true, 200, {"mute 1"}, false},
        {"unmute", "/transport/mute", "mute=false", 1, true, 200, {"mute 0"}, false},
        {"mute without a volume control", "/transport/mute", "mute=1", 1, false, 501, {}, false},
        {"mute without the field", "/transport/mute", "", 1, true, 400, {}, true},
        {"shuffle sets the given value", "/transport/shuffle", "shuffle=true", 0, true, 200, {"shuffle 1"}, false},
        {"shuffle off", "/transport/shuffle", "shuffle=0", 0, true, 200, {"shuffle 0"}, false},
        {"shuffle without the field", "/transport/shuffle", "", 0, true, 400, {}, true},
        {"repeat all", "/transport/repeat", "mode=all", 0, true, 200, {"repeat 1"}, false},
        {"repeat one", "/transport/repeat", "mode=one", 0, true, 200, {"repeat 2"}, false},
        {"repeat none", "/transport/repeat", "mode=none", 0, true, 200, {"repeat 0"}, false},
        {"repeat words are case-sensitive", "/transport/repeat", "mode=All", 0, true, 400, {}, true},
        {"repeat without the field", "/transport/repeat", "", 0, true, 400, {}, true},
        {"jump to a queue entry with its loading line", "/transport/playqueue/seek", "index=1", 1, true, 200,
         {"jump 1 " + Util::fillPlaceholders(Util::localizedString("TransportMsgLoadingTrack"), {"T1"})}, false},
        {"jump to the queue's length", "/transport/playqueue/seek", "index=3", 1, true, 400, {}, false},
        {"jump to minus one (the largest index)", "/transport/playqueue/seek", "index=-1", 1, true, 400, {}, false},
        {"jump without a number", "/transport/playqueue/seek", "index=x", 1, true, 400, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        player->state = c.state;
        player->volumeControl = c.volumeControl;
        ::testing::internal::CaptureStderr();
        // send also runs the jobs left on the main queue, so a command that was merely posted when
        // the reply came is recorded before the checks below.
        const auto reply = send("POST", c.path, c.body);
        // GoogleTest allows one capture of standard error at a time, so each round has to end its
        // own before the next begins.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, "");
        EXPECT_EQ(header(reply, "Content-Length"), "0");
        EXPECT_EQ(header(reply, "Content-Type"), "");
        EXPECT_EQ(player->take(), c.calls);
        const bool logged = log.find(kMalformed + c.path + " request") != std::string::npos;
        EXPECT_EQ(logged, c.logged) << log;
        // The prefix is sought without a route, so a malformed line that names another route fails
        // the case too.
        if (!c.logged) {
            EXPECT_EQ(log.find(kMalformed), std::string::npos) << log;
        }
    }
}

// Takes away the player, then just the queue. Each command is still answered in its own way: play
// with 200, volume and mute with 501, a jump with 400 and a signal audit with 409.
TEST_F(PlayerRoutesTest, WithoutAPlayerOrQueueTheCommandsFindNothingToDo)
{
    struct Case {
        const char* behaviour;
        bool withPlayer;
        std::optional<std::size_t> queueLength;
        std::string path;
        std::string body;
        int status;
    };
    const std::vector<Case> cases{
        {"play still answers 200", false, 0, "/transport/play", "", 200},
        {"volume has no control to set", false, 0, "/transport/volume", "linearvalue=0.5", 501},
        {"mute has no control to set", false, 0, "/transport/mute", "mute=1", 501},
        {"no queue to jump in", false, 0, "/transport/playqueue/seek", "index=0", 400},
        {"a mirroring queue is not jumped in", true, std::nullopt, "/transport/playqueue/seek", "index=0", 400},
        {"signal audit has nothing playing", false, 0, "/audioanalysis/signalaudit", "", 409},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        withPlayer = c.withPlayer;
        player->queueLength = c.queueLength;
        EXPECT_EQ(send("POST", c.path, c.body).status, c.status);
        EXPECT_EQ(player->take(), std::vector<std::string>{});
    }
    // withPlayer is still false from the last case, so this asks for the waveform of no player: an
    // empty object with 200, not an error.
    const auto waveform = send("GET", "/transport/waveform");
    EXPECT_EQ(waveform.status, 200);
    EXPECT_EQ(waveform.body, "{}");
}

// Follows a request whose answer depends on a main-queue job that is destroyed instead of run. The
// driver tells the test that the job has been posted; clearing the queue must then release the
// request with 503.
TEST_F(PlayerRoutesTest, AnsweringJobThatNeverRunsAnswers503)
{
    // The job is posted, then the main queue drops it unrun, as at quit.
    struct Wake final : Dispatch::MainQueue::Driver {
        // Set on the thread that posts the job and read in the loop below on the test's thread,
        // hence atomic.
        std::atomic<bool> woken{false};
        void wakeUp() override { woken = true; }
    } wake;
    auto& queue = Dispatch::MainQueue::instance();
    // Older jobs go before the driver is installed, so that the wake-up comes from this request's
    // job.
    queue.clear();
    queue.setDriver(&wake);
    // The request waits on its own thread, because this one must be free to drop the job before a
    // reply can come. send would not do here: it runs pending jobs, and this job has to stay
    // unrun.
    auto reply = std::async(std::launch::async, [&] {
        return runCurl({"-H", "X-App-Auth: " + token, "--data", "linearvalue=0.5", url("/transport/volume")});
    });
    while (!wake.woken) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The driver is a local object, so the queue must let go of it before the test ends.
    queue.setDriver(nullptr);
    queue.clear();
    // Waiting here before the clear would block the one thread that can release the request.
    const auto answer = reply.get();
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(player->take(), std::vector<std::string>{});
}

TEST_F(PlayerRoutesTest, WaveformIsTheOutputsNumbersCutToFourDecimals)
{
    // Decimals are cut, not rounded: -0.99999 becomes -0.9999, where rounding would give -1.0.
    // -0.00001 becomes 0.0 without its minus sign, and NaN, which JSON cannot express, becomes 0.0
    // as well.
    player->shownWaveform = std::make_shared<const std::vector<double>>(std::vector<double>{
        0.12345, -0.99999, 1.0, 0.0, -0.00001, std::numeric_limits<double>::quiet_NaN()});
    const auto reply = send("GET", "/transport/waveform");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(header(reply, "Content-Type"), "application/json");
    // totalwidth is 10000 even for six numbers, so it is not a count of the data.
    EXPECT_EQ(reply.body, "{\"totalwidth\":10000,\"data\":[0.1234,-0.9999,1.0,0.0,0.0,0.0]}");

    // A loaded track's 20000 numbers, read back by a JSON parser.
    auto full = std::make_shared<std::vector<double>>(20000);
    // Alternating signs and 997ths give fractions that run past four decimals. The smallest size
    // above zero is 1/997, about 0.001, so Python prints the cut values without an exponent and
    // the digits after the point can be counted.
    for (std::size_t i = 0; i < full->size(); ++i) (*full)[i] = (i % 2 ? -1.0 : 1.0) * (i % 997) / 997.0;
    player->shownWaveform = full;
    const auto large = send("GET", "/transport/waveform");
    // object_pairs_hook=list turns the object into a list of pairs, so the order of the keys can
    // be checked and d[1][1] is the data array.
    const auto check = runPeer({"/usr/bin/python3", "-c",
                                "import json,sys\n"
                                "d=json.loads(sys.stdin.read(),object_pairs_hook=list)\n"
                                "assert [k for k,_ in d]==['totalwidth','data'], d[:1]\n"
                                "v=d[1][1]\n"
                                "assert d[0][1]==10000 and len(v)==20000, len(v)\n"
                                "assert all(len(repr(x).split('.')[-1])<=4 for x in v)\n"
                                "print('ok')"},
                               large.body);
    EXPECT_EQ(check.output, "ok\n") << check.errors;
}

// The steps build on each other: one action goes from the undo side to the redo side and off it,
// then come a name that is too long, an action that throws and a host without a history.
TEST_F(PlayerRoutesTest, UndoRoutesNameAndRunTheTopActions)
{
    EXPECT_EQ(send("GET", "/undo/actions").body, "{}");
    EXPECT_EQ(send("POST", "/undo/undo").status, 400);
    EXPECT_EQ(send("POST", "/undo/redo").status, 400);

    int undone = 0;
    // The action puts the redo entry in place itself, as ListHistory moves nothing between its
    // sides. The redo action is empty, so after the redo both sides are empty.
    history->undoSide.push_back({"Delete Tracks", [&] {
                                     ++undone;
                                     history->redoSide.push_back({"Delete Tracks", [] {}});
                                 }});
    const auto named = send("GET", "/undo/actions");
    EXPECT_EQ(named.status, 200);
    EXPECT_EQ(header(named, "Content-Type"), "application/json");
    const std::string undoText = Util::fillPlaceholders(Util::localizedString("UndoUndoPrefix"), {"Delete Tracks"});
    const std::string redoText = Util::fillPlaceholders(Util::localizedString("UndoRedoPrefix"), {"Delete Tracks"});
    // A side without entries has its field left out, not sent as an empty string.
    EXPECT_EQ(named.body, "{\"undoActionName\":\"" + undoText + "\"}");
    EXPECT_EQ(send("POST", "/undo/undo").status, 200);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(send("GET", "/undo/actions").body, "{\"redoActionName\":\"" + redoText + "\"}");
    EXPECT_EQ(send("POST", "/undo/redo").status, 200);
    EXPECT_EQ(send("GET", "/undo/actions").body, "{}");

    // A name that does not fit is cut between characters: the value stays valid UTF-8.
    const std::size_t prefix = Util::fillPlaceholders(Util::localizedString("UndoUndoPrefix"), {""}).size();
    // Counted in bytes: the prefix and the run of a's make 510, and three two-byte characters
    // bring the text to 516. A plain cut at 511 would split the first of them, so the expected
    // length is 510.
    const std::string longName = std::string(510 - prefix, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9";
    history->undoSide.push_back({longName, [] { throw std::runtime_error("action failed"); }});
    const auto cut = send("GET", "/undo/actions");
    // decode fails on half a character and the script then ends with an error status. The length
    // printed is in bytes, not characters.
    const auto check = runPeer({"/usr/bin/python3", "-c",
                                "import json,sys\n"
                                "raw=sys.stdin.buffer.read()\n"
                                "d=json.loads(raw.decode('utf-8'))\n"
                                "print(len(d['undoActionName'].encode('utf-8')))"},
                               cut.body);
    ASSERT_EQ(check.exitStatus, 0) << check.errors << cut.body;
    EXPECT_EQ(check.output, "510\n");

    // An action that throws answers 500.
    EXPECT_EQ(send("POST", "/undo/undo").status, 500);

    withHistory = false;
    EXPECT_EQ(send("GET", "/undo/actions").body, "{}");
    EXPECT_EQ(send("POST", "/undo/undo").status, 400);
}

// Takes the analysis through its states: refused starts, a start, then results with no audit
// object, one not started, one running and one finished, and last the help text.
TEST_F(PlayerRoutesTest, SignalAuditAnswersEachStateOfTheAnalysis)
{
    const std::string json = "application/json";
    struct Case {
        const char* behaviour;
        bool loaded;
        bool starts;
        int status;
        std::string body;
    };
    // In the first case the player would agree to start, so "not playing" shows that a missing
    // track is reported ahead of the analysis.
    const std::vector<Case> starts{
        {"nothing loaded", false, true, 409, "{\"error\":\"not playing\"}"},
        {"the player starts no analysis", true, false, 409, "{\"error\":\"analysis not started\"}"},
        {"started", true, true, 204, ""},
    };
    for (const auto& c : starts) {
        SCOPED_TRACE(c.behaviour);
        player->loaded = c.loaded;
        player->auditStarts = c.starts;
        const auto reply = send("POST", "/audioanalysis/signalaudit");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(header(reply, "Content-Type"), c.body.empty() ? "" : json);
        EXPECT_EQ(header(reply, "Content-Length"), std::to_string(c.body.size()));
    }

    auto audit = std::make_shared<FixedAudit>();
    const auto results = [&] { return send("GET", "/audioanalysis/signalaudit/results"); };
    auto none = results();
    EXPECT_EQ(none.status, 409);
    EXPECT_EQ(none.body, "{\"error\":\"not_available\"}");
    EXPECT_EQ(header(none, "Content-Type"), json);

    player->audit = audit;
    EXPECT_EQ(results().body, "{\"error\":\"not_started\"}");
    audit->runs = true;
    audit->percent = 42;
    EXPECT_EQ(results().body, "{\"error\":\"in_progress\"}");

    auto finished = std::make_shared<Remote::SignalAuditResult>();
    finished->expectedQuality = "24 bits / 96 kHz";
    finished->detectedQuality = "16 bits / 44.1 kHz";
    finished->computedBitDepth = "16";
    finished->bandwidthAsExpected = false;
    finished->computedBandwidth = 22050;
    finished->fileSampleRate = 96000;
    finished->plotSampleRate = 48000;
    // The second point has an infinite level, which JSON cannot express; the reply gives -200.0 in
    // its place. 100.5 and -3.25 are exact in a float and come out unchanged.
    finished->spectrum = {{100.5f, -3.25f}, {20000.0f, -std::numeric_limits<float>::infinity()}};
    finished->bandwidthInfo = "Cut at 22 kHz";
    finished->dcIssues = -1;
    finished->channelIssues = "none";
    finished->comment = "upsampled \"CD\"";
    // runs is still true from the step before, and the finished result takes precedence over it.
    audit->finished = finished;
    const auto done = results();
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(header(done, "Content-Type"), json);
    const auto title = [](const char* key) { return Util::localizedString(key); };
    // Compared as one text, so the order of the fields and the escaped quotes in the comment are
    // checked too.
    EXPECT_EQ(done.body,
              "{\"expectedQualityTitle\":\"" + title("AudioFileHdAnalyzerExpectedQuality") +
                  "\",\"expectedQuality\":\"24 bits / 96 kHz\",\"detectedQualityTitle\":\"" +
                  title("AudioFileHdAnalyzerDetectedQuality") +
                  "\",\"detectedQuality\":\"16 bits / 44.1 kHz\",\"qualityConfirmed\":false,"
                  "\"bandwidth\":{\"asExpected\":false,\"computedBandwidth\":22050,\"fileSampleRate\":96000,"
                  "\"plotSampleRate\":48000,\"frequencyResponse\":[{\"f\":100.5,\"a\":-3.25},"
                  "{\"f\":20000.0,\"a\":-200.0}]},\"computedBitdepthTitle\":\"" +
                  title("AudioFileHdAnalyzerBitdepth") + "\",\"computedBitdepth\":\"16\",\"bandwidthInfoTitle\":\"" +
                  title("AudioFileHdAnalyzerBandwidth") + "\",\"bandwidthInfo\":\"Cut at 22 kHz\","
                  "\"channelIssuesTitle\":\"" + title("AudioFileHdAnalyzerChannelsTitle") +
                  "\",\"channelIssues\":\"none\",\"dcIssuesTitle\":\"" + title("AudioFileHdAnalyzerDcIssues") +
                  "\",\"dcIssues\":-1,\"comment\":\"upsampled \\\"CD\\\"\"}");

    const auto help = send("GET", "/audioanalysis/signalaudit/help");
    EXPECT_EQ(help.status, 200);
    EXPECT_EQ(header(help, "Content-Type"), "text/plain");
    EXPECT_EQ(help.body, Util::localizedString("InAppHelp_SignalAudit", true));
    EXPECT_FALSE(help.body.empty());
    EXPECT_NE(help.body, "InAppHelp_SignalAudit");
}

// While an analysis runs, the results route answers 409 and also sends the progress to event
// clients. The Python client listens until it has seen the message twice, once for each poll.
TEST_F(PlayerRoutesTest, EachPollOfARunningAnalysisSendsOneProgressEvent)
{
    auto audit = std::make_shared<FixedAudit>();
    audit->runs = true;
    audit->percent = 50;
    player->audit = audit;
    // The quotes carry a backslash because this text is placed inside a JSON string in the
    // client's steps, where it decodes to M{"type":"signalAudit",...}.
    const std::string progress = "M{\\\"type\\\":\\\"signalAudit\\\",\\\"computing\\\":true,\\\"percent\\\":50.0}";
    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    auto client = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents",
                        token, "[{\"until\":\"" + progress + "\",\"count\":2}]"});
    });
    // The client has to be connected before the first poll, or it could miss that event and wait
    // for a second one that does not come.
    ASSERT_TRUE(pumpUntil([&] { return control->currentServer()->connectionCount() == 1; }));
    for (int poll = 0; poll < 2; ++poll) {
        const auto reply = send("GET", "/audioanalysis/signalaudit/results");
        EXPECT_EQ(reply.status, 409);
        EXPECT_EQ(reply.body, "{\"error\":\"in_progress\"}");
    }
    // Pumps until the client has ended, so that get() below does not block this thread while the
    // client still needs it.
    pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto result = client.get();
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    const std::string line = "\"M{\\\"type\\\":\\\"signalAudit\\\",\\\"computing\\\":true,\\\"percent\\\":50.0}\"";
    std::size_t count = 0;
    for (std::size_t at = result.output.find(line); at != std::string::npos; at = result.output.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << result.output;
    EXPECT_NE(result.output.find("DONE"), std::string::npos) << result.output;
}

}  // namespace

}  // namespace TestFile_remote_routes_PlayerRoutesTest
