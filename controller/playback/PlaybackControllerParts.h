// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the playback controller share: the hops of an answer to the main thread and
// the machine kept awake while playing.
#pragma once

#include "controller/playback/PlaybackController.h"
#include "controller/queue/PlayQueue.h"

#include <functional>
#include <memory>

namespace Corvelane::Controller {

// Runs `job` on the main thread.
void onMain(std::function<void()> job);
// A queue's answer, brought to the main thread for the controller while it lives.
TrackSourceCallback sourceHop(std::weak_ptr<PlaybackController> weak,
                              std::function<void(PlaybackController&, Data::TrackSourceInfo&, bool)> then);
// Asks the login manager, from a worker, not to let the machine sleep.
void keepMachineAwake(Platform::SleepInhibitor* inhibitor);

}  // namespace Corvelane::Controller
