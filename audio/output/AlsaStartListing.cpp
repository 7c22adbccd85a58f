// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AlsaStartListing.h"

#include <algorithm>
#include <thread>

namespace Corvelane::Audio {

namespace {

class ProbedPcm final : public Platform::AlsaPcm {
public:
    explicit ProbedPcm(Platform::AlsaCapabilities capabilities) : m_capabilities(std::move(capabilities)) {}
    Platform::AlsaCapabilities probe(const std::vector<std::uint32_t>&) override { return m_capabilities; }

private:
    Platform::AlsaCapabilities m_capabilities;
};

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
            std::vector<std::string> names = {"default"};
            for (const auto& d : listing.devices) names.push_back(d.pcmName);
            for (const auto& p : listing.configuredPcms) names.push_back(p.name);
            for (const auto& name : names) {
                if (std::any_of(listing.probes.begin(), listing.probes.end(),
                                [&name](const Probe& p) { return p.name == name; }))
                    continue;
                Probe probe;
                probe.name = name;
                try {
                    Platform::AlsaPcm pcm(name);
                    probe.capabilities = AlsaStartListing::probe(pcm);
                } catch (const Platform::AlsaError& e) {
                    probe.errorCode = e.code();
                    probe.error = e.what();
                }
                listing.probes.push_back(std::move(probe));
            }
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

Platform::AlsaCapabilities AlsaStartListing::probe(Platform::AlsaPcm& pcm)
{
    static const std::vector<std::uint32_t> rates = {44100,  48000,  88200,  96000,  176400, 192000,
                                                     352800, 384000, 705600, 768000};
    return pcm.probe(rates);
}

std::unique_ptr<Platform::AlsaPcm> AlsaStartListing::probedPcm(Probe probe)
{
    if (!probe.capabilities) throw Platform::AlsaError(probe.error, probe.errorCode);
    return std::make_unique<ProbedPcm>(std::move(*probe.capabilities));
}

}  // namespace Corvelane::Audio
