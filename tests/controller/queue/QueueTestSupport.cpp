// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/controller/queue/QueueTestSupport.h"

#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Testing {

using Controller::PlayQueue;

// Supplies play-queue tests with numbered tracks, scripted stream answers and a readable log of
// queue callbacks. A track's number becomes its streaming id, title and length, so numbersOf can
// read a queue's order back from the ids alone. The registry counts each stream request and
// answers it before returning, unless a script set for getTrackStreamUrl takes over the reply. The
// recorder has to be installed before the edits whose callbacks a test wants to see, and take
// drains the main queue before it hands the lines over.
Data::Track queueTrack(int number)
{
    Data::Track track = Data::Track::makeStreamingTrack(Streaming::Service::Qobuz, number);
    track.title = "T" + std::to_string(number);
    track.totalTime = 100.0 + number;
    return track;
}

std::vector<Data::Track> queueTracks(const std::vector<int>& numbers)
{
    std::vector<Data::Track> tracks;
    for (int number : numbers) tracks.push_back(queueTrack(number));
    return tracks;
}

std::string numbersOf(const Controller::LocalPlayQueue& queue)
{
    std::string text;
    for (const auto& track : *queue.tracksSnapshot()) {
        if (!text.empty()) text += ",";
        text += track->locationDevOrStreamingId;
    }
    return text;
}

bool ScriptedRegistry::getTrackStreamUrl(Streaming::Service, const Data::Track& track, LocationAnswer reply)
{
    ++requests;
    // A script owns the reply from here and may hold it back to answer later; the request counts
    // as accepted either way.
    if (answer) answer(track, std::move(reply));
    else reply(true, false, "stream:" + track.locationDevOrStreamingId, {});
    return true;
}

bool ScriptedRegistry::resolveRadioStream(const Data::Track& station, LocationAnswer reply)
{
    ++requests;
    reply(true, false, "https://radio.invalid/" + station.locationDevOrStreamingId, {});
    return true;
}

bool ScriptedRegistry::resolveEpisodeStream(const Data::Track& episode, LocationAnswer reply)
{
    ++requests;
    reply(true, false, "https://podcast.invalid/" + episode.locationDevOrStreamingId, {});
    return true;
}

void HookRecorder::install(Controller::LocalPlayQueue& queue)
{
    // npos is written as "none" instead of a huge number. The start hook copies this lambda
    // because it outlives install.
    auto index = [](std::size_t value) { return value == PlayQueue::npos ? std::string("none") : std::to_string(value); };
    // The flags print as digits, so true and false give "changed(1,0)".
    queue.queueChangedCallback = [this](bool start, bool keep) {
        events.push_back("changed(" + std::to_string(start) + "," + std::to_string(keep) + ")");
    };
    queue.startPlaybackCallback = [this, index](std::size_t track, std::size_t next, bool reload, bool nextChanged,
                                                bool user1, bool user2, const std::string&) {
        events.push_back("start(" + index(track) + "," + index(next) + "," + std::to_string(reload) + ","
                         + std::to_string(nextChanged) + "," + std::to_string(user1) + "," + std::to_string(user2)
                         + ")");
    };
    queue.advanceCallback = [this] { events.push_back("advance"); };
    queue.nextTrackChangedCallback = [this] { events.push_back("nextChanged"); };
    queue.autoplayNeededCallback = [this](std::size_t before) { events.push_back("autoplay(" + std::to_string(before) + ")"); };
}

std::vector<std::string> HookRecorder::take()
{
    // The queue posts its callbacks, so without this run their lines would still be missing.
    Dispatch::MainQueue::instance().runPending();
    std::vector<std::string> result;
    // The swap leaves events empty, so the next take returns later lines only.
    result.swap(events);
    return result;
}

}  // namespace Corvelane::Testing
