// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the play-queue tests: streaming tracks known by number, a registry whose
// clients answer as scripted, and a recorder of the hooks a queue posts.

#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/StreamLocationResolver.h"

#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// A playable Qobuz item whose streaming id is `number`, titled "T<number>".
Data::Track queueTrack(int number);
std::vector<Data::Track> queueTracks(const std::vector<int>& numbers);
// The numbers of the queue's tracks in stored order, joined with ",".
std::string numbersOf(const Controller::LocalPlayQueue& queue);

// Answers every stream request with the item's "stream:<id>" address, unless `answer` is set.
class ScriptedRegistry : public Controller::StreamLocationResolver {
public:
    std::function<void(const Data::Track&, LocationAnswer)> answer;
    std::optional<int> tidalLevel;
    int requests = 0;

    bool getTrackStreamUrl(Streaming::Service, const Data::Track& track, LocationAnswer reply) override;
    bool resolveRadioStream(const Data::Track& station, LocationAnswer reply) override;
    bool resolveEpisodeStream(const Data::Track& episode, LocationAnswer reply) override;
    std::optional<int> tidalQualityLevel() const override { return tidalLevel; }
};

// Every hook of a queue as one line each, in the order they ran.
struct HookRecorder {
    std::vector<std::string> events;
    void install(Controller::LocalPlayQueue& queue);
    // Runs what the queue posted, then hands the lines over and forgets them.
    std::vector<std::string> take();
};

}  // namespace Corvelane::Testing
