// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/queue/PlayQueue.h"

namespace Corvelane::Controller {

std::optional<Data::Track> PlayQueue::shownTrack()
{
    // One reading of the index: moved past the end between two, it would fetch no entry.
    const auto index = playingIndex.load();
    if (index >= count()) return std::nullopt;
    if (auto track = playingTrack()) return track;
    return trackAt(index);
}

}  // namespace Corvelane::Controller
