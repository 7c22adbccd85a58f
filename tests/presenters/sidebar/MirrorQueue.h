// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The queue of the external player's mirror, for the sidebar tests: it takes no tracks.

#include "controller/queue/PlayQueue.h"

namespace Corvelane::Testing {

class MirrorQueue final : public Controller::PlayQueue {
public:
    MirrorQueue() : PlayQueue(nullptr) {}
    bool isITunesQueue() const override { return true; }
    bool setShuffleMode(bool) override { return false; }
    bool setRepeatMode(int) override { return false; }
    std::size_t count() const override { return 0; }
    Data::Track trackAt(std::size_t) override { return Data::Track(); }
    void fetchNextTrackSource(Controller::TrackSourceCallback) override {}
    void fetchCurrentTrackSource(Controller::TrackSourceCallback) override {}
    void fetchTrackSource(std::size_t, Controller::TrackSourceCallback) override {}
};

}  // namespace Corvelane::Testing
