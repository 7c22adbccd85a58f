// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scripted renderer's order of answers: one action at a time (--one-at-a-time), the next
// address held until the test lets it go (--next-gate), and the questions that waited behind
// that held answer answered only once their askers gave up on them (--late-queue). A request
// is known by its connection, which the library reads on the thread that then answers it.

#include <functional>
#include <mutex>
#include <string>

namespace Corvelane::Testing {

struct AnswerTurns {
    bool oneAtATime = false;
    // The file whose existence lets a held next address be answered; empty: none held.
    std::string nextGate;
    bool lateQueue = false;
};

// Set once before the library runs. `say` writes one line of the renderer's output, `stamp`
// gives the monotonic clock's milliseconds as the renderer's lines do.
void setAnswerTurns(const AnswerTurns& turns, std::function<void(const std::string&)> say, std::function<std::string()> stamp);

// The library read the first bytes of a request from `fd` on this thread.
void noteRequestRead(int fd);

// Waits for the action's turn when the renderer answers one at a time (the lock it returns is
// held until the answer went), saying "waiting <ms> <name>" (the time its connection came)
// where a held answer is ahead of it, and "abandoned <ms> <came ms> <name>" as its asker gives
// up meanwhile.
std::unique_lock<std::timed_mutex> takeTurn(const std::string& name, const std::string& arrivedAt);

// A next address that gives one is held until the gate's file exists: "holding
// SetNextAVTransportURI", then "released SetNextAVTransportURI".
void holdNextAddress(bool givesAnAddress);

// A question that came while the next address was held waits, with --late-queue, until its
// asker gave up on it (said "abandoned" as above).
void answerLateIfQueued(const std::string& name, const std::string& arrivedAt);

}  // namespace Corvelane::Testing
