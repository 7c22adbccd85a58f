// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's ALSA listing (the cards' playback devices and the PCMs the configuration
// defines) made once on a worker thread at the program's start, while the splash and the
// library come up: reading the configuration and asking every card take tens of milliseconds
// the window would otherwise wait for. The device layer's first listing takes it over, waiting
// for the worker if it is still busy, so alsa-lib is never used by two threads at once; every
// later listing asks the system anew.

#include "platform/alsa/AlsaPcm.h"

#include <optional>
#include <vector>

namespace Corvelane::Audio {

class AlsaStartListing {
public:
    struct Listing {
        std::vector<Platform::AlsaPlaybackDevice> devices;
        std::vector<Platform::AlsaConfiguredPcm> configuredPcms;
    };
    // Starts the listing on its worker; once a process (later calls do nothing). Main thread,
    // before anything else of the program uses alsa-lib.
    static void begin();
    // The listing begun, once its worker is done; none when none was begun or it was already
    // taken (or failed). Main thread.
    static std::optional<Listing> take();
};

}  // namespace Corvelane::Audio
