// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AlsaStartListing.h"

#include <mutex>
#include <thread>

namespace Corvelane::Audio {

namespace {

// Joined at exit, so a run that quits before the audio system starts does not leave the
// worker inside alsa-lib while the process tears down.
struct StartListingState {
    std::thread worker;
    std::optional<AlsaStartListing::Listing> listing;
    bool begun = false;
    bool taken = false;
    ~StartListingState()
    {
        if (worker.joinable()) worker.join();
    }
};

StartListingState& state()
{
    static StartListingState s;
    return s;
}

}  // namespace

void AlsaStartListing::begin()
{
    auto& s = state();
    if (std::exchange(s.begun, true)) return;
    // The worker writes `listing` alone until the join in take() (or at exit).
    s.worker = std::thread([&s] {
        try {
            Listing listing;
            listing.devices = Platform::listPlaybackDevices();
            listing.configuredPcms = Platform::listConfiguredPcms();
            s.listing = std::move(listing);
        } catch (...) {
            // The layer's first listing then asks the system itself, and meets the fault there.
        }
    });
}

std::optional<AlsaStartListing::Listing> AlsaStartListing::take()
{
    auto& s = state();
    if (!s.begun || std::exchange(s.taken, true)) return std::nullopt;
    if (s.worker.joinable()) s.worker.join();
    return std::exchange(s.listing, std::nullopt);
}

}  // namespace Corvelane::Audio
