// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AlsaStartListing.h"

#include <utility>

namespace Corvelane::Audio {

namespace {

// Starts the ALSA listing at most once a process and hands it to a single taker through a
// function-local static, so begin() has to run before take() can return anything.
struct StartListingState {
    std::shared_ptr<AlsaListing> listing;
    bool begun = false;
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
    s.listing = AlsaListing::start(AlsaListing::systemAsks(), {"default"}, {});
}

std::shared_ptr<AlsaListing> AlsaStartListing::take()
{
    return std::exchange(state().listing, nullptr);
}

}  // namespace Corvelane::Audio
