// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who hears about a loading run: the playback controller. Reports are posted to the main
// queue and reach it there; a listener that is gone by then hears nothing.

#include <cstdint>

namespace Corvelane::Audio {

class LoaderProgressListener {
public:
    virtual ~LoaderProgressListener() = default;
    // Main thread.
    virtual void onLoaderProgress(std::int64_t startFrame, std::int64_t loadedEnd, std::int64_t targetEnd, int slot,
                                  bool finished) = 0;
    // The final length of the slot's track. Main thread.
    virtual void onLoaderLength(int slot, std::int64_t totalFrames, double seconds) = 0;
};

}  // namespace Corvelane::Audio
