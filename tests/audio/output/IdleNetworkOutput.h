// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An output that plays nothing: the engine's pure operations answered the way an unreachable
// network output answers them, for tests that need an output only for what it reports.

#include "audio/output/AudioOutput.h"

#include <functional>

namespace Corvelane::Audio::Testing {

class IdleNetworkOutput : public AudioOutput {
public:
    IdleNetworkOutput() : AudioOutput({}, nullptr) {}
    int outputKind() const override { return 2; }
    bool isLocalOutput() const override { return false; }
    void playSlot(int, const std::function<void(bool)>& done) override { done(false); }
    bool supportsSlotSplice() const override { return false; }
    bool start() override { return false; }
    bool stop() override { return true; }
    bool setPaused(bool) override { return false; }
    bool isPaused() const override { return false; }
};

}  // namespace Corvelane::Audio::Testing
