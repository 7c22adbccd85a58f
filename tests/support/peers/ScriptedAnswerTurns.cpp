// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/peers/ScriptedAnswerTurns.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace Corvelane::Testing {

namespace {

// Request threads read these three without a lock, so setAnswerTurns has to run before any request
// is answered.
AnswerTurns g_turns;
std::function<void(const std::string&)> g_say = [](const std::string&) {};
std::function<std::string()> g_stamp = [] { return std::string("0"); };
std::timed_mutex g_oneAtATime;
// Set while a next address's answer waits at its gate.
std::atomic<bool> g_nextHeld{false};

// The connection of the request this thread answers, and whether it came while the next
// address was held.
thread_local int t_requestFd = -1;
thread_local bool t_cameWhileHeld = false;
thread_local bool t_saidGivenUp = false;

// The asker closed its end: it gave up on the answer. Never reads the request's bytes.
bool askerGaveUp()
{
    if (t_requestFd < 0)
        return false;
    // A zero timeout makes this a look, not a wait; POLLRDHUP reports the peer's shutdown even
    // with unread bytes queued.
    pollfd watched{t_requestFd, POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

constexpr std::chrono::milliseconds kLookAgain{10};

}  // namespace

void setAnswerTurns(const AnswerTurns& turns, std::function<void(const std::string&)> say, std::function<std::string()> stamp)
{
    g_turns = turns;
    g_say = std::move(say);
    g_stamp = std::move(stamp);
}

void noteRequestRead(int fd)
{
    // All three are set afresh, as a thread may answer several requests in turn.
    t_requestFd = fd;
    t_cameWhileHeld = g_nextHeld.load();
    t_saidGivenUp = false;
}

std::unique_lock<std::timed_mutex> takeTurn(const std::string& name, const std::string& arrivedAt)
{
    // Deferred, so with oneAtATime off the caller gets a lock that owns nothing; otherwise the
    // turn lasts as long as the returned lock.
    std::unique_lock turn(g_oneAtATime, std::defer_lock);
    if (!g_turns.oneAtATime)
        return turn;
    if (g_nextHeld.load())
        g_say("waiting " + arrivedAt + " " + name);
    // Wakes every 10 ms to look at the connection. An asker that gave up is reported once, yet its
    // request still waits for its turn.
    while (!turn.try_lock_for(kLookAgain)) {
        if (!t_saidGivenUp && askerGaveUp()) {
            t_saidGivenUp = true;
            g_say("abandoned " + g_stamp() + " " + arrivedAt + " " + name);
        }
    }
    return turn;
}

void holdNextAddress(bool givesAnAddress)
{
    if (g_turns.nextGate.empty() || !givesAnAddress)
        return;
    // Set before the line is said, so a request sent in reply to "holding" is marked as having
    // come while held.
    g_nextHeld = true;
    g_say("holding SetNextAVTransportURI");
    // Ends only when the gate file exists; there is no time limit.
    while (access(g_turns.nextGate.c_str(), F_OK) != 0)
        std::this_thread::sleep_for(kLookAgain);
    g_nextHeld = false;
    g_say("released SetNextAVTransportURI");
}

void answerLateIfQueued(const std::string& name, const std::string& arrivedAt)
{
    // The exchange uses up the mark, so a request is made late at most once.
    if (!g_turns.lateQueue || !std::exchange(t_cameWhileHeld, false) || name == "SetNextAVTransportURI")
        return;
    while (!askerGaveUp())
        std::this_thread::sleep_for(kLookAgain);
    // Silent when takeTurn already reported this request as abandoned.
    if (!std::exchange(t_saidGivenUp, true))
        g_say("abandoned " + g_stamp() + " " + arrivedAt + " " + name);
}

}  // namespace Corvelane::Testing
