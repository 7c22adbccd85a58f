// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's ALSA listing (the cards' playback devices and the PCMs the configuration
// defines, each opened once for what it can play), and the probe every listing makes, made once on a worker thread at the
// program's start, while the splash and the library come up: reading the configuration and
// opening every PCM (a sound server's plugin that finds no server, a card) take tens of
// milliseconds the window would otherwise wait for. The device layer's first listing takes it
// over, waiting for the worker if it is still busy, so alsa-lib is never used by two threads
// at once; every later listing asks the system anew.

#include "platform/alsa/AlsaPcm.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Audio {

class AlsaStartListing {
public:
    // One PCM opened and probed at the device layer's rates: what it can play, or the error
    // its open or probe met.
    struct Probe {
        std::string name;
        std::optional<Platform::AlsaCapabilities> capabilities;
        int errorCode = 0;
        std::string error;
    };
    struct Listing {
        std::vector<Platform::AlsaPlaybackDevice> devices;
        std::vector<Platform::AlsaConfiguredPcm> configuredPcms;
        // The shared "default" PCM, every card's and every configured one, in that order.
        std::vector<Probe> probes;
    };
    // Starts the listing on its worker; once a process (later calls do nothing). Main thread,
    // before anything else of the program uses alsa-lib.
    static void begin();
    // The listing begun, once its worker is done; none when none was begun or it was already
    // taken (or failed). Main thread.
    static std::optional<Listing> take();
    // A PCM that answers the probe with what the worker found, or throws the error it met
    // (Platform::AlsaError); it only answers the probe, and is closed already.
    static std::unique_ptr<Platform::AlsaPcm> probedPcm(Probe probe);
    // What `pcm` can play, asked at the rates the device layer plays at: the one probe of
    // every listing, the start's and the device layer's own. Throws Platform::AlsaError. The
    // thread that uses alsa-lib.
    static Platform::AlsaCapabilities probe(Platform::AlsaPcm& pcm);
};

}  // namespace Corvelane::Audio
