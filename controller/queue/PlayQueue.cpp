// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/queue/PlayQueue.h"

namespace Corvelane::Controller {

std::optional<Data::Track> PlayQueue::shownTrack()
{
    if (playingIndex.load() >= count()) return std::nullopt;
    if (auto track = playingTrack()) return track;
    return trackAt(playingIndex.load());
}

}  // namespace Corvelane::Controller
