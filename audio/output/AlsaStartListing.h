// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's ALSA listing begun at the program's start, while the splash and the library come
// up: reading the configuration and opening every PCM (a sound server's plugin that finds no
// server, a card) take tens of milliseconds, and a plugin whose server never answers takes for
// ever. The device layer's first listing takes it over as it stands, and hears from it when it
// is over; nothing waits for it.

#include "audio/output/AlsaListing.h"

#include <memory>

namespace Corvelane::Audio {

class AlsaStartListing {
public:
    // Starts the listing of the shared "default" PCM, the cards and the configured PCMs; once a
    // process (later calls do nothing). Main thread.
    static void begin();
    // The listing begun, over or not; none when none was begun or it was already taken. Main
    // thread.
    static std::shared_ptr<AlsaListing> take();
};

}  // namespace Corvelane::Audio
