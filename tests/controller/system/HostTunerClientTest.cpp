// SPDX-License-Identifier: GPL-3.0-or-later
// The system tuning while music plays: the state rules against a stand-in for the services,
// the playback controller's delayed restore on the dispatcher's clock, and the real calls to
// rtkit and the file indexer's miner on private buses (python3-dbusmock stand-ins).

#include "controller/system/HostTunerClient.h"
#include "controller/playback/PlaybackController.h"
#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/session/HostTuning.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/support/ForkedWriter.h"
#include "tests/support/HostTunerStandIns.h"
#include "tests/support/PrivateLoginManager.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace Corvelane::System {
namespace TestFile_controller_system_HostTunerClientTest {
namespace {

using Calls = std::vector<std::string>;

// Answers as rtkit (bounds 20 and -15) and a running miner would, and notes every call.
class StandInServices final : public Platform::HostTuning {
public:
    bool realtimeLimits(Platform::RealtimeKitLimits& limits, std::string& error) override
    {
        if (rtkitSilent) {
            error = "no answer";
            return false;
        }
        limits = {20, -15, 200000};
        return true;
    }
    bool makeThreadRealtime(std::uint64_t tid, std::uint32_t priority, std::string& error) override
    {
        note("realtime " + std::to_string(tid) + " " + std::to_string(priority));
        error = "refused";
        return !refuseRealtime;
    }
    bool makeThreadHighPriority(std::uint64_t tid, std::int32_t nice, std::string&) override
    {
        note("nice " + std::to_string(tid) + " " + std::to_string(nice));
        return true;
    }
    bool fileIndexerRunning() override { return indexerRunning; }
    bool pauseFileIndexer(const std::string&, const std::string&, std::int32_t& cookie, std::string&) override
    {
        note("pause");
        cookie = 7;
        return true;
    }
    bool resumeFileIndexer(std::int32_t cookie, std::string& error) override
    {
        if (!awaitAnswer()) {
            error = "no answer";
            return false;
        }
        note("resume " + std::to_string(cookie));
        return true;
    }
    Calls take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
    // The calls once `count` have been made.
    Calls takeOnceMade(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return calls.size() >= count; });
        return std::exchange(calls, {});
    }

    // With `silent`, the miner's resume waits until `answer` (a bus whose peer hangs); a call
    // nobody answers gives up after a few seconds, as a bus's own time-out would.
    void waitUntilAsked()
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return asked; });
    }
    void answer()
    {
        std::lock_guard lock(mutex);
        answered = true;
        changed.notify_all();
    }
    bool gaveUp() const
    {
        std::lock_guard lock(mutex);
        return unanswered;
    }

    bool indexerRunning = true;
    bool refuseRealtime = false;
    bool rtkitSilent = false;
    std::atomic<bool> silent{false};

private:
    void note(const std::string& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
        changed.notify_all();
    }
    bool awaitAnswer()
    {
        if (!silent)
            return true;
        std::unique_lock lock(mutex);
        asked = true;
        changed.notify_all();
        if (changed.wait_for(lock, std::chrono::seconds(5), [&] { return answered; }))
            return true;
        unanswered = true;
        return false;
    }
    mutable std::mutex mutex;
    std::condition_variable changed;
    Calls calls;
    bool asked = false;
    bool answered = false;
    bool unanswered = false;
};

struct Preferences {
    std::int64_t level = 2;
    std::int64_t spotlight = 1;
    std::int64_t timeMachine = 0;
};

void choose(const Preferences& p)
{
    Util::UserDefaults::setInteger("HostTuneCUltraPriorityLevel", p.level);
    Util::UserDefaults::setInteger("HostTuneSpotlight", p.spotlight);
    Util::UserDefaults::setInteger("HostTuneTimeMachine", p.timeMachine);
}

HostTunerClient::ThreadSource outputThread(std::uint64_t tid)
{
    return [tid] { return std::vector<Platform::RefusedRealtimeThread>{{tid, 70}}; };
}

bool applyAndWait(HostTunerClient& client)
{
    bool answered = false;
    bool applied = false;
    client.applyAsync([&](bool result) { answered = true, applied = result; });
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answered; }, std::chrono::seconds(20)));
    return applied;
}

// The restore as the program asks for it, waited for: it runs on the client's worker.
void restoreAndWait(HostTunerClient& client, bool force)
{
    client.restoreAsync(force);
    EXPECT_TRUE(client.finishPending(std::chrono::minutes(1)));
}

enum class Step { apply, restore, forcedRestore };

struct RuleCase {
    const char* behaviour;
    Preferences preferences;
    bool indexerRunning;
    bool refuseRealtime;
    std::vector<std::pair<Step, Calls>> steps;
    bool spotlightSwitchedOffAtEnd;
    bool rtkitSilent = false;
    // What each apply reports: whether any of the tuning is in force to be undone.
    bool applied = true;
};

void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.behaviour;
}

class HostTunerRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(HostTunerRules, CallsTheServicesAsTheStateRulesSay)
{
    const auto& c = GetParam();
    Testing::TempHome home;
    Util::registerUserDefaults();
    choose(c.preferences);
    auto services = std::make_shared<StandInServices>();
    services->indexerRunning = c.indexerRunning;
    services->refuseRealtime = c.refuseRealtime;
    services->rtkitSilent = c.rtkitSilent;
    HostTunerClient client(services, outputThread(42));
    for (const auto& [step, expected] : c.steps) {
        if (step == Step::apply)
            EXPECT_EQ(applyAndWait(client), c.applied);
        else
            restoreAndWait(client, step == Step::forcedRestore);
        EXPECT_EQ(services->take(), expected) << "step " << static_cast<int>(step);
    }
    EXPECT_EQ(client.flags().spotlightSwitchedOff, c.spotlightSwitchedOffAtEnd);
    EXPECT_FALSE(client.flags().timeMachineSwitchedOff);
    EXPECT_FALSE(client.flags().usbmuxdSwitchedOff);
}

INSTANTIATE_TEST_SUITE_P(
    StateRules, HostTunerRules,
    ::testing::Values(
        RuleCase{"level 2 raises the output thread within rtkit's bound, the restore lowers it and resumes",
                 {2, 1, 0}, true, false,
                 {{Step::apply, {"pause", "realtime 42 20"}}, {Step::restore, {"resume 7", "nice 42 0"}}}, false},
        RuleCase{"level 0 makes no priority call, the restore still sets normal priority",
                 {0, 1, 0}, true, false,
                 {{Step::apply, {"pause"}}, {Step::restore, {"resume 7", "nice 42 0"}}}, false},
        RuleCase{"any other level is no priority step either", {5, 0, 0}, true, false, {{Step::apply, {}}}, false},
        RuleCase{"rtkit refusing real time gives the highest nice level it allows",
                 {2, 0, 0}, true, true, {{Step::apply, {"realtime 42 20", "nice 42 -15"}}}, false},
        RuleCase{"a miner that does not run is neither paused nor resumed, forced or not",
                 {0, 1, 0}, false, false,
                 {{Step::apply, {}}, {Step::restore, {"nice 42 0"}}, {Step::forcedRestore, {"nice 42 0"}}}, false},
        RuleCase{"an indexer not chosen is left alone", {0, 0, 0}, true, false, {{Step::apply, {}}}, false},
        RuleCase{"restoring twice resumes once: the cookie is spent",
                 {0, 1, 0}, true, false,
                 {{Step::apply, {"pause"}}, {Step::restore, {"resume 7", "nice 42 0"}}, {Step::restore, {"nice 42 0"}}},
                 false},
        RuleCase{"applying twice pauses once and keeps the pause recorded",
                 {0, 1, 0}, true, false, {{Step::apply, {"pause"}}, {Step::apply, {}}}, true},
        RuleCase{"the backup switch chosen has no counterpart: nothing is called",
                 {0, 0, 1}, true, false, {{Step::apply, {}}}, false},
        RuleCase{"rtkit not answering with nothing else chosen leaves nothing applied",
                 {2, 0, 0}, true, false, {{Step::apply, {}}}, false, true, false},
        RuleCase{"rtkit not answering while the miner pauses is applied, so the restore resumes it",
                 {2, 1, 0}, true, false,
                 {{Step::apply, {"pause"}}, {Step::restore, {"resume 7", "nice 42 0"}}}, false, true, true}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return "Case" + std::to_string(info.index); });

// The playback controller keeps the tuning through a quick restart and undoes it a minute
// after the last stop, on the dispatcher's clock; the settings' restore-all and a quit undo
// it at once.
// A player with the tuning on (level 2 and the indexer) over the stand-in services, noting
// each tuning state it tells. The device is never run, so the track plays on however short it
// is; each start loads it whole, and a longer one only costs its generation.
struct TunedPlayer {
    Testing::TempHome home;
    std::shared_ptr<StandInServices> services = std::make_shared<StandInServices>();
    std::vector<int> states;
    std::unique_ptr<Controller::EngineTesting::Player> player;

    TunedPlayer()
    {
        Util::registerUserDefaults();
        Util::UserDefaults::setInteger("UseHostTune", 1);
        choose({2, 1, 0});
        player = std::make_unique<Controller::EngineTesting::Player>(
            std::vector<Controller::EngineTesting::ScriptedQueue::Item>{{Controller::EngineTesting::gen(1, 44100 * 5), 5.0}});
        player->controller->hostTunerClient = std::make_unique<HostTunerClient>(services, outputThread(42));
        player->controller->optimisationStateChanged = [this](int state) { states.push_back(state); };
    }
    ~TunedPlayer() { Util::UserDefaults::setInteger("UseHostTune", 0); }
};

TEST(HostTunerPlayback, ARestartWithinAMinuteKeepsTheTuningAndTheLastStopUndoesItAMinuteLater)
{
    TunedPlayer tuned;
    auto& p = *tuned.player;
    auto& services = tuned.services;
    auto& states = tuned.states;

    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    EXPECT_TRUE(p.controller->optimisationApplied);
    EXPECT_EQ(services->take(), (Calls{"pause", "realtime 42 20"}));

    auto& queue = Dispatch::MainQueue::instance();
    auto now = Dispatch::Clock::now();
    queue.setClockForTesting([&] { return now; });
    p.controller->stop();
    p.pump();
    EXPECT_EQ(states.back(), 2) << "stopping";
    now += std::chrono::seconds(59);
    queue.runPending();
    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    now += std::chrono::seconds(2);
    queue.runPending();
    EXPECT_TRUE(p.controller->optimisationApplied) << "the restore of the first stop is void";
    EXPECT_EQ(services->take(), Calls{}) << "neither applied again nor restored";
    EXPECT_EQ(states.back(), 1);

    p.controller->stop();
    p.pump();
    now += std::chrono::seconds(59);
    queue.runPending();
    EXPECT_EQ(services->take(), Calls{});
    now += std::chrono::seconds(1);
    queue.runPending();
    EXPECT_FALSE(p.controller->optimisationApplied);
    EXPECT_EQ(services->takeOnceMade(2), (Calls{"resume 7", "nice 42 0"}));
    EXPECT_EQ(states.back(), 0);

    queue.setClockForTesting(nullptr);
    p.start();
    EXPECT_EQ(services->take(), (Calls{"pause", "realtime 42 20"})) << "a later start applies again";
    p.controller->restoreAllOptimisation();
    EXPECT_EQ(services->takeOnceMade(2), (Calls{"resume 7", "nice 42 0"})) << "the settings' restore-all";
    EXPECT_FALSE(p.controller->optimisationApplied);
    EXPECT_EQ(states.back(), 0);
    p.controller->stop();
    p.pump();
    p.start();
    EXPECT_EQ(services->take(), (Calls{"pause", "realtime 42 20"}));
    p.controller->shutdown();
    // The quit waits for the restore only so long: the calls are awaited, not the quit's bound.
    EXPECT_EQ(services->takeOnceMade(2), (Calls{"resume 7", "nice 42 0"})) << "the quit undoes it";
}

// A service that does not answer holds up neither the restore a minute after the stop nor
// the settings' restore-all: the main thread goes on while the call waits on a worker, and
// the restore is made once the service answers.
TEST(HostTunerPlayback, ARestoreAwaitsAServiceThatDoesNotAnswerOffTheMainThread)
{
    struct Case {
        const char* behaviour;
        bool afterStop;
    };
    for (const Case& c : {Case{"the restore a minute after the stop", true}, Case{"the settings' restore-all", false}}) {
        SCOPED_TRACE(c.behaviour);
        TunedPlayer tuned;
        auto& p = *tuned.player;
        auto& services = tuned.services;
        p.start();
        ASSERT_TRUE(p.controller->optimisationApplied);
        EXPECT_EQ(services->take(), (Calls{"pause", "realtime 42 20"}));

        services->silent = true;
        auto& queue = Dispatch::MainQueue::instance();
        if (c.afterStop) {
            auto now = Dispatch::Clock::now();
            queue.setClockForTesting([&] { return now; });
            p.controller->stop();
            p.pump();
            now += std::chrono::seconds(60);
            queue.runPending();
            queue.setClockForTesting(nullptr);
        } else {
            p.controller->restoreAllOptimisation();
        }
        services->waitUntilAsked();
        services->answer();
        EXPECT_FALSE(services->gaveUp()) << "the main thread waited for the call";
        EXPECT_EQ(services->takeOnceMade(2), (Calls{"resume 7", "nice 42 0"}));
        EXPECT_FALSE(p.controller->optimisationApplied);
        EXPECT_EQ(tuned.states.back(), 0);
    }
}

// --- the real services on private buses -------------------------------------------------

constexpr const char* kLogDir = "CVL_HOST_TUNER_LOGS";

std::string logDir()
{
    const char* dir = std::getenv(kLogDir);
    return dir ? dir : "";
}

Calls loggedCalls(const std::string& file)
{
    return Testing::hostTunerCalls(logDir() + "/" + file);
}

// The pauses the miner holds, as gdbus prints its answer.
std::string minerPauses()
{
    std::string answer;
    Testing::runCommand("gdbus call --session -d org.freedesktop.Tracker3.Miner.Files -o /org/freedesktop/Tracker3/Miner/Files "
                        "-m org.freedesktop.Tracker3.Miner.GetPauseDetails",
                        &answer);
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

// Runs `filter` again with rtkit and the miner standing in; `rtkitParameters` as JSON.
void runWithStandIns(const std::string& filter, const std::string& rtkitParameters)
{
    ASSERT_TRUE(Testing::privateLoginManagerAvailable());
    Testing::TempDir logs;
    setenv(kLogDir, logs.path().string().c_str(), 1);
    std::string output;
    const int status = Testing::runUnderPrivateBuses(filter, Testing::hostTunerStandIns(logs.path().string(), rtkitParameters),
        &output);
    unsetenv(kLogDir);
    EXPECT_EQ(status, 0) << output;
}

TEST(HostTunerServices, RtkitRaisesTheOutputThreadAndTheMinerPausesUntilTheRestore)
{
    if (!Testing::insidePrivateLoginManager()) {
        runWithStandIns("HostTunerServices.RtkitRaises*", "{}");
        return;
    }
    Testing::TempHome home;
    Util::registerUserDefaults();
    choose({2, 1, 0});
    const auto tid = static_cast<std::uint64_t>(gettid());
    HostTunerClient client({}, outputThread(tid));
    ASSERT_TRUE(applyAndWait(client));
    EXPECT_TRUE(client.flags().spotlightEnabled) << "the miner's name has an owner";
    EXPECT_EQ(loggedCalls("rtkit.log"), (Calls{"MakeThreadRealtime " + std::to_string(tid) + " 20"}));
    EXPECT_EQ(loggedCalls("miner.log"), (Calls{"PauseForProcess \"Corvelane Forge\" \"Playing audio\""}));
    struct rlimit budget {};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &budget), 0);
    EXPECT_LE(budget.rlim_max, 200000u) << "rtkit asks for a bounded real-time budget first";

    restoreAndWait(client, false);
    EXPECT_EQ(loggedCalls("rtkit.log"), (Calls{"MakeThreadRealtime " + std::to_string(tid) + " 20",
                                               "MakeThreadHighPriority " + std::to_string(tid) + " 0"}));
    EXPECT_EQ(loggedCalls("miner.log"), (Calls{"PauseForProcess \"Corvelane Forge\" \"Playing audio\"", "Resume 7"}));
    EXPECT_EQ(minerPauses(), "(@as [], @as [])");
}

TEST(HostTunerServices, RtkitRefusingRealTimeGivesTheThreadItsHighestNiceLevel)
{
    if (!Testing::insidePrivateLoginManager()) {
        runWithStandIns("HostTunerServices.RtkitRefusing*", "{\"refuse-realtime\": true, \"MinNiceLevel\": -11}");
        return;
    }
    Testing::TempHome home;
    Util::registerUserDefaults();
    choose({1, 0, 0});
    const auto tid = std::to_string(gettid());
    HostTunerClient client({}, outputThread(static_cast<std::uint64_t>(gettid())));
    ASSERT_TRUE(applyAndWait(client));
    EXPECT_EQ(loggedCalls("rtkit.log"), (Calls{"MakeThreadRealtime " + tid + " 20", "MakeThreadHighPriority " + tid + " -11"}));
    EXPECT_EQ(loggedCalls("miner.log"), Calls{}) << "the indexer was not chosen";
}

// A program killed while the indexer is paused for its playback leaves the indexer running:
// the pause ends when the program leaves the bus, and the next run can pause it again (the
// miner refuses a second pause of the same application and reason while one is held).
TEST(HostTunerServices, AProgramKilledWhileHoldingThePauseLeavesTheIndexerRunning)
{
    if (!Testing::insidePrivateLoginManager()) {
        runWithStandIns("HostTunerServices.AProgramKilled*", "{}");
        return;
    }
    auto holder = Testing::forkWriter([](int report) {
        Platform::HostTuning tuning;
        std::int32_t cookie = 0;
        std::string error;
        const char held = tuning.pauseFileIndexer("Corvelane Forge", "Playing audio", cookie, error) ? 'y' : 'n';
        if (write(report, &held, 1) == 1)
            pause();
        _exit(1);
    });
    ASSERT_GT(holder.pid, 0);
    char held = 0;
    ASSERT_EQ(read(holder.reports, &held, 1), 1);
    ASSERT_EQ(held, 'y');
    EXPECT_EQ(minerPauses(), "(['Corvelane Forge'], ['Playing audio'])") << "held while the program runs";

    Testing::killWriter(holder);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(Testing::FileHolds(logDir() + "/miner.log", "Released 7"),
                                                         std::chrono::seconds(60)))
        << "the miner saw the killed program leave";
    EXPECT_EQ(minerPauses(), "(@as [], @as [])");

    Platform::HostTuning next;
    std::int32_t cookie = 0;
    std::string error;
    EXPECT_TRUE(next.pauseFileIndexer("Corvelane Forge", "Playing audio", cookie, error)) << error;
    EXPECT_TRUE(next.resumeFileIndexer(cookie, error)) << error;
    EXPECT_EQ(minerPauses(), "(@as [], @as [])");
}

// Where the miner does not run, it is neither asked nor started: the bus would start it for
// a call to its name.
TEST(HostTunerServices, AMinerThatDoesNotRunIsNotStarted)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    choose({0, 1, 0});
    if (!Testing::insidePrivateLoginManager()) {
        ASSERT_TRUE(Testing::privateLoginManagerAvailable());
        std::string output;
        EXPECT_EQ(Testing::runUnderPrivateBuses("HostTunerServices.AMinerThatDoesNot*", {}, &output), 0) << output;
        return;
    }
    HostTunerClient client({}, [] { return std::vector<Platform::RefusedRealtimeThread>{}; });
    ASSERT_TRUE(applyAndWait(client));
    EXPECT_FALSE(client.flags().spotlightEnabled);
    EXPECT_FALSE(client.flags().spotlightSwitchedOff);
}

}  // namespace
}  // namespace TestFile_controller_system_HostTunerClientTest
}  // namespace Corvelane::System
