// SPDX-License-Identifier: GPL-3.0-or-later
// Pairing by address: no other address ends or holds back the owner's pairing, an address
// guessing codes is refused for longer each time and the owner is told, and a code past its
// life never pairs however late the main thread is.

#include "tests/remote/core/RemoteFixture.h"

#include "remote/core/RemoteSecrets.h"

#include <atomic>
#include <thread>

namespace TestFile_remote_core_RemotePairingTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// The pairing limits as the program has them, measured by a clock the test moves.
class PairingTest : public RemoteFixture {
protected:
    void configure(Remote::RemoteServerOptions& options) override
    {
        options.initiateInterval = std::chrono::seconds(2);
        options.pairingRefusal = std::chrono::seconds(120);
        options.longestPairingRefusal = std::chrono::seconds(600);
        options.clock = [this] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(offset.load()); };
    }
    void advance(std::chrono::milliseconds by) { offset += by.count(); }

    std::string initiate(const std::string& uuid, const std::string& name, const std::string& from)
    {
        return std::to_string(post("/remote/pairing", "command=initiate&uuid=" + uuid + "&name=" + name, "", from).status);
    }
    CurlReply request(const std::string& uuid, int code, const std::string& from)
    {
        return post("/remote/pairing", "command=request&uuid=" + uuid + "&userkey=" + std::to_string(code), "", from);
    }
    std::string alertOnScreen()
    {
        std::lock_guard lock(mutex);
        return control->pendingPairingCode() != 0 ? alertText : std::string();
    }
    std::size_t toldCount()
    {
        const auto all = recorded();
        return std::count_if(all.begin(), all.end(), [](const std::string& what) { return what.rfind("told ", 0) == 0; });
    }

    std::atomic<long long> offset{0};
};

// Sends "initiate" from each address as often as the server takes it, until stopped.
class Initiating {
public:
    Initiating(std::string url, std::vector<std::string> from)
        : m_thread([this, url = std::move(url), from = std::move(from)] {
              for (int i = 0; !m_stop; ++i) {
                  const auto& address = from[static_cast<std::size_t>(i) % from.size()];
                  const auto reply = runCurl({"--data", "command=initiate&uuid=stranger-" + address + "&name=Stranger",
                                              "--interface", address, url});
                  if (reply.status == 204) ++m_accepted;
              }
              m_done = true;
          })
    {
    }
    ~Initiating()
    {
        m_stop = true;
        m_thread.join();
    }
    // Sends no more; done() once the last request was answered (the main queue answers it).
    void stop() { m_stop = true; }
    bool done() const { return m_done.load(); }
    int accepted() const { return m_accepted.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

}  // namespace

TEST_F(PairingTest, TheOwnerPairsEveryTimeWhileOtherAddressesInitiateWheneverTheyMay)
{
    control->setStartupPhase(3);
    const std::vector<std::vector<std::string>> strangers = {
        {"127.0.0.2"},
        {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"},
    };
    for (const auto& from : strangers) {
        SCOPED_TRACE(std::to_string(from.size()) + " other addresses");
        Initiating others(url("/remote/pairing"), from);
        ASSERT_TRUE(pumpUntil([&] { return others.accepted() > 0; }));
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // Each round the others may all initiate again before the owner does.
            advance(std::chrono::seconds(3));
            const int before = others.accepted();
            pumpUntil([&] { return others.accepted() > before; });
            ASSERT_EQ(initiate("owner-phone", "Owner", "127.0.0.1"), "204");
            // The owner dismisses the alerts of devices not theirs until their own comes.
            ASSERT_TRUE(pumpUntil([&] {
                const std::string shown = alertOnScreen();
                if (shown.find("Owner") != std::string::npos) return true;
                if (!shown.empty()) {
                    std::function<void()> cancel;
                    {
                        std::lock_guard lock(mutex);
                        cancel = alertCancel;
                    }
                    if (cancel) cancel();
                }
                return false;
            }));
            const auto paired = request("owner-phone", control->pendingPairingCode(), "127.0.0.1");
            EXPECT_EQ(paired.body.rfind("{\"result\":true,\"key\":\"", 0), 0u) << paired.body;
        }
        others.stop();
        ASSERT_TRUE(pumpUntil([&] { return others.done(); }));
    }
}

TEST_F(PairingTest, AnAddressGuessingCodesIsRefusedLongerEachTimeTheOwnerIsToldAndOthersPairOn)
{
    control->setStartupPhase(3);
    const std::string guesser = "127.0.0.2";
    // Each refusal twice the last, up to the longest.
    const std::vector<int> waits = {120, 240, 480, 600, 600};
    for (std::size_t round = 0; round < waits.size(); ++round) {
        SCOPED_TRACE("refusal " + std::to_string(round + 1));
        // Another address's alert is on screen while the guesser guesses.
        const std::string other = "127.0.0." + std::to_string(10 + round);
        ASSERT_EQ(initiate("other-" + other, "Other", other), "204");
        ASSERT_EQ(initiate("guesser", "Guesser", guesser), "204");
        ASSERT_TRUE(pumpUntil([&] { return alertOnScreen().find("Other") != std::string::npos; }));
        const int code = control->pendingPairingCode();
        for (int attempt = 0; attempt < 5; ++attempt)
            EXPECT_EQ(request("guesser", (code + 1 + attempt) % 1000000, guesser).body, "{\"result\":false}");
        // Refused now, whatever it sends, the right code of the screen included.
        const std::string wait = "Retry-After: " + std::to_string(waits[round]) + "\r\n";
        for (const auto& reply : {request("guesser", code, guesser), request("other-" + other, code, guesser),
                                  post("/remote/pairing", "command=initiate&uuid=guesser&name=Guesser", "", guesser)}) {
            EXPECT_EQ(reply.status, 429);
            EXPECT_NE(reply.headers.find(wait), std::string::npos) << reply.headers;
        }
        // The owner is told, once per refusal, naming the device and its address.
        ASSERT_TRUE(pumpUntil([&] { return toldCount() == round + 1; }));
        const auto all = recorded();
        const auto told = *std::find_if(all.rbegin(), all.rend(), [](const std::string& what) { return what.rfind("told ", 0) == 0; });
        EXPECT_NE(told.find("\"Guesser\" at 127.0.0.2"), std::string::npos) << told;
        EXPECT_NE(told.find(std::to_string((waits[round] + 59) / 60) + " minutes"), std::string::npos) << told;
        // The other address pairs with the code on its screen all along.
        const auto paired = request("other-" + other, code, other);
        EXPECT_EQ(paired.body.rfind("{\"result\":true", 0), 0u) << paired.body;
        // Still refused a second before the end, heard again at it.
        advance(std::chrono::seconds(waits[round] - 1));
        const auto early = request("guesser", 1, guesser);
        EXPECT_EQ(early.status, 429);
        EXPECT_NE(early.headers.find("Retry-After: 1\r\n"), std::string::npos) << early.headers;
        advance(std::chrono::seconds(1));
        EXPECT_EQ(toldCount(), round + 1);
    }
}

TEST_F(PairingTest, ACodePastItsLifeNeverPairsHoweverLateTheMainThreadIs)
{
    control->setStartupPhase(3);
    const auto life = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::minutes(3));
    struct Case {
        std::chrono::milliseconds late;
        bool pairs;
    };
    const std::vector<Case> cases = {
        {life - std::chrono::milliseconds(50), true},
        {life, false},
        {life + std::chrono::milliseconds(1), false},
        {life + std::chrono::hours(5), false},
    };
    int source = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.late.count()) + " ms after the code came on screen");
        const std::string from = "127.0.0." + std::to_string(source++);
        ASSERT_EQ(initiate("late-" + from, "Late", from), "204");
        ASSERT_TRUE(pumpUntil([&] { return alertOnScreen().find("Late") != std::string::npos; }));
        const int code = control->pendingPairingCode();
        advance(c.late);
        // The main thread is held here: the pairing's end, queued there, cannot run.
        const auto reply = runCurl({"--data", "command=request&uuid=late-" + from + "&userkey=" + std::to_string(code),
                                    "--interface", from, url("/remote/pairing")});
        EXPECT_EQ(reply.body.rfind(c.pairs ? "{\"result\":true" : "{\"result\":false}", 0), 0u) << reply.body;
        // Paired or expired, the pairing has ended.
        EXPECT_FALSE(control->pairingPending());
        Dispatch::MainQueue::instance().runPending();
    }
}

}  // namespace TestFile_remote_core_RemotePairingTest
