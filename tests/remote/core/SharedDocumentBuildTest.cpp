// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/SharedDocumentBuild.h"

#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Remote {
namespace TestFile_remote_core_SharedDocumentBuildTest {
namespace {

// The answers given, and the replies dropped unanswered (a real slot then answers 503).
// Replies of a shared build but the last go out from worker threads: tests wait for them.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, std::string>> given;  // (request number, text)
    int dropped = 0;

    std::vector<std::pair<int, std::string>> waitForAnswers(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return given.size() >= count; });
        auto sorted = given;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
};

struct DropWatch {
    explicit DropWatch(Answers& a) : answers(&a) {}
    Answers* answers;
    bool answered = false;
    ~DropWatch()
    {
        if (answered) return;
        std::lock_guard lock(answers->mutex);
        ++answers->dropped;
    }
};

SharedDocumentBuild::Reply recordingReply(Answers& answers, int number)
{
    auto watch = std::make_shared<DropWatch>(answers);
    return [&answers, number, watch](bool success, std::string text) {
        watch->answered = true;
        std::lock_guard lock(answers.mutex);
        answers.given.emplace_back(number, (success ? "ok:" : "failed:") + text);
        answers.changed.notify_all();
    };
}

// Builds numbered from 1 whose first one waits, once it has said so, until it is released;
// `builds` counts them.
std::shared_ptr<SharedDocumentBuild> firstBuildHeld(std::atomic<int>& builds, std::promise<void>& firstStarted,
                                                    std::shared_future<void> release, int maxBuilds)
{
    return SharedDocumentBuild::create(
        [&builds, &firstStarted, release](const std::shared_ptr<void>&) -> std::optional<std::pair<bool, std::string>> {
            const int number = ++builds;
            if (number == 1) {
                firstStarted.set_value();
                release.wait();
            }
            return std::pair{true, "version " + std::to_string(number)};
        },
        maxBuilds);
}

// Requests that come while the builds are busy get the next build, never a running one,
// whose state may be older than they are; all of them share that one next build.
TEST(SharedDocumentBuild, RequestsDuringABuildShareTheNextBuild)
{
    Answers answers;
    std::promise<void> firstStarted, releaseFirst;
    auto release = releaseFirst.get_future().share();
    std::atomic<int> builds{0};
    const auto build = firstBuildHeld(builds, firstStarted, release, 1);
    std::thread leader([&] { build->requestHere(recordingReply(answers, 0)); });
    firstStarted.get_future().wait();
    for (int i = 1; i <= 3; ++i) build->requestHere(recordingReply(answers, i));  // queued: return at once
    {
        std::lock_guard lock(answers.mutex);
        EXPECT_TRUE(answers.given.empty());
    }
    releaseFirst.set_value();
    leader.join();

    EXPECT_EQ(builds, 2);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "ok:version 1"}, {1, "ok:version 2"}, {2, "ok:version 2"}, {3, "ok:version 2"}};
    EXPECT_EQ(answers.waitForAnswers(4), expected);

    // Nothing running any more: the next request builds again at once.
    build->requestHere(recordingReply(answers, 4));
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(answers.waitForAnswers(5).back(), (std::pair<int, std::string>{4, "ok:version 3"}));
    std::lock_guard lock(answers.mutex);
    EXPECT_EQ(answers.dropped, 0);
}

// Below the limit a request is built at once, beside a build that is still running.
TEST(SharedDocumentBuild, BelowTheLimitARequestDoesNotWait)
{
    Answers answers;
    std::promise<void> firstStarted, releaseFirst;
    auto release = releaseFirst.get_future().share();
    std::atomic<int> builds{0};
    const auto build = firstBuildHeld(builds, firstStarted, release, 2);
    std::thread leader([&] { build->requestHere(recordingReply(answers, 0)); });
    firstStarted.get_future().wait();
    build->requestHere(recordingReply(answers, 1));  // built here, while the first still runs
    {
        std::lock_guard lock(answers.mutex);
        ASSERT_EQ(answers.given.size(), 1u);
        EXPECT_EQ(answers.given[0], (std::pair<int, std::string>{1, "ok:version 2"}));
    }
    releaseFirst.set_value();
    leader.join();
    EXPECT_EQ(answers.given.back(), (std::pair<int, std::string>{0, "ok:version 1"}));
}

// A build is shared only by requests that named the same source; a source gone before its
// build reaches the build as null.
TEST(SharedDocumentBuild, RequestsNamingAnotherSourceGetTheirOwnBuild)
{
    Answers answers;
    std::promise<void> firstStarted, releaseFirst;
    auto release = releaseFirst.get_future().share();
    int builds = 0;
    const auto build = SharedDocumentBuild::create(
        [&](const std::shared_ptr<void>& source) -> std::optional<std::pair<bool, std::string>> {
            if (++builds == 1) {
                firstStarted.set_value();
                release.wait();
            }
            return std::pair{true, source ? *std::static_pointer_cast<std::string>(source) : std::string("none")};
        },
        1);
    const auto first = std::make_shared<std::string>("first");
    const auto second = std::make_shared<std::string>("second");
    auto gone = std::make_shared<std::string>("gone");
    std::thread leader([&] { build->requestHere(recordingReply(answers, 0), first); });
    firstStarted.get_future().wait();
    build->requestHere(recordingReply(answers, 1), second);
    build->requestHere(recordingReply(answers, 2), first);
    build->requestHere(recordingReply(answers, 3), second);
    build->requestHere(recordingReply(answers, 4), gone);
    gone.reset();
    releaseFirst.set_value();
    leader.join();

    const std::vector<std::pair<int, std::string>> expected = {
        {0, "ok:first"}, {1, "ok:second"}, {2, "ok:first"}, {3, "ok:second"}, {4, "ok:none"}};
    EXPECT_EQ(answers.waitForAnswers(5), expected);
    EXPECT_EQ(builds, 4);  // first; second (1, 3); first (2); the gone one (4)
}

// A build with nothing to give, or one that throws, leaves its replies unwritten and the
// next request is built again.
TEST(SharedDocumentBuild, FailedBuildsDropTheirRepliesAndLaterOnesStillRun)
{
    struct Case {
        const char* name;
        std::function<std::optional<std::pair<bool, std::string>>()> first;
    };
    const std::vector<Case> cases = {
        {"nothing", [] { return std::optional<std::pair<bool, std::string>>{}; }},
        {"throws", []() -> std::optional<std::pair<bool, std::string>> { throw std::runtime_error("closed"); }},
        {"refused", [] { return std::optional{std::pair{false, std::string("{\"error\":\"unavailable\"}")}}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers;
        int builds = 0;
        const auto build = SharedDocumentBuild::create([&](const std::shared_ptr<void>&) -> std::optional<std::pair<bool, std::string>> {
            if (++builds == 1) return c.first();
            return std::pair{true, std::string("page")};
        });
        build->requestHere(recordingReply(answers, 0));
        build->requestHere(recordingReply(answers, 1));
        EXPECT_EQ(builds, 2);
        std::vector<std::pair<int, std::string>> expected;
        if (std::string(c.name) == "refused") expected.emplace_back(0, "failed:{\"error\":\"unavailable\"}");
        expected.emplace_back(1, "ok:page");
        EXPECT_EQ(answers.given, expected);
        EXPECT_EQ(answers.dropped, std::string(c.name) == "refused" ? 0 : 1);
    }
}

// On the main queue each build is a task of its own: requests that come while one runs are
// built in the next task, so a stream of requests never keeps the main queue to itself, and
// a request after the last build starts one again.
TEST(SharedDocumentBuild, MainQueueBuildsRunOneATaskAndShareThemWithTheRequestsWaiting)
{
    auto& mainQueue = Dispatch::MainQueue::instance();
    mainQueue.bindToCurrentThread();
    mainQueue.runPending();
    Answers answers;
    int builds = 0;
    bool allOnMain = true;
    std::shared_ptr<SharedDocumentBuild> build;
    build = SharedDocumentBuild::create(
        [&](const std::shared_ptr<void>&) -> std::optional<std::pair<bool, std::string>> {
            const int number = ++builds;
            allOnMain = allOnMain && Dispatch::isMainThread();
            if (number == 1) {
                std::thread([&] {
                    build->requestOnMain(recordingReply(answers, 2));
                    build->requestOnMain(recordingReply(answers, 3));
                }).join();
            }
            return std::pair{true, "version " + std::to_string(number)};
        },
        1);
    build->requestOnMain(recordingReply(answers, 0));
    std::thread([&] { build->requestOnMain(recordingReply(answers, 1)); }).join();
    EXPECT_EQ(builds, 0);  // never built inline, also when asked on the main thread

    EXPECT_EQ(mainQueue.runPending(), 2u);  // one task per build
    EXPECT_EQ(builds, 2);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "ok:version 1"}, {1, "ok:version 1"}, {2, "ok:version 2"}, {3, "ok:version 2"}};
    EXPECT_EQ(answers.waitForAnswers(4), expected);
    EXPECT_TRUE(allOnMain);

    build->requestOnMain(recordingReply(answers, 4));
    EXPECT_EQ(mainQueue.runPending(), 1u);
    EXPECT_EQ(answers.waitForAnswers(5).back(), (std::pair<int, std::string>{4, "ok:version 3"}));
    std::lock_guard lock(answers.mutex);
    EXPECT_EQ(answers.dropped, 0);
}

}  // namespace
}  // namespace TestFile_remote_core_SharedDocumentBuildTest
}  // namespace Corvelane::Remote
