// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AlsaListing.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Corvelane::Audio {

namespace {

// Lists and probes the playback devices on a detached thread, so that a call that hangs in
// alsa-lib does not hold up whoever started it. The thread goes through the first names, the
// cards, their mixers, then the configured PCMs and the last names, and stores the results in a
// State it shares with the AlsaListing. found copies what is there so far, along with what is
// being waited for, and whenOver calls back at the end. A stored probe can later stand in for a
// real open through probedPcm, whose PCM answers from the kept capabilities.
class ProbedPcm final : public Platform::AlsaPcm {
public:
    explicit ProbedPcm(Platform::AlsaCapabilities capabilities) : m_capabilities(std::move(capabilities)) {}
    Platform::AlsaCapabilities probe(const std::vector<std::uint32_t>&) override { return m_capabilities; }

private:
    Platform::AlsaCapabilities m_capabilities;
};

// The listings' threads still running. A run that quits while one is inside alsa-lib waits a
// little for it at exit, so the process is not torn down under a listing about to end; one
// that does not answer is left where it is, as the process ends anyway.
struct RunningThreads {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    ~RunningThreads()
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(2), [this] { return count == 0; });
    }
};

// A function static, so its destructor, with the two-second wait, runs at process exit.
RunningThreads& runningThreads()
{
    static RunningThreads threads;
    return threads;
}

}  // namespace

// Shared by the listing's thread and the AlsaListing, so the thread can go on writing after the
// AlsaListing is gone. The mutex guards both found and whenOver.
struct AlsaListing::State {
    mutable std::mutex mutex;
    Found found;
    std::vector<std::function<void()>> whenOver;
};

AlsaListing::Asks AlsaListing::systemAsks()
{
    Asks asks;
    asks.listDevices = [] { return Platform::listPlaybackDevices(); };
    asks.listConfiguredPcms = [] { return Platform::listConfiguredPcms(); };
    asks.openPcm = [](const std::string& name) { return std::make_unique<Platform::AlsaPcm>(name); };
    asks.openMixer = [](int cardIndex) { return std::shared_ptr<Platform::AlsaMixer>(Platform::AlsaMixer::open(cardIndex)); };
    return asks;
}

std::shared_ptr<AlsaListing> AlsaListing::start(Asks asks, std::vector<std::string> first, std::vector<std::string> last,
                                                std::set<std::string> passedOver)
{
    auto state = std::make_shared<State>();
    {
        auto& threads = runningThreads();
        std::lock_guard lock(threads.mutex);
        // Counted before the thread exists, so an exit right after start still waits for it.
        ++threads.count;
    }
    std::thread([state, asks = std::move(asks), first = std::move(first), last = std::move(last),
                 passedOver = std::move(passedOver)] {
        const auto waitFor = [&state](std::string what) {
            std::lock_guard lock(state->mutex);
            state->found.waitingFor = std::move(what);
            state->found.waitingForAPcm = false;
        };
        const auto probeEach = [&](const std::vector<std::string>& names) {
            for (const auto& name : names) {
                if (passedOver.count(name)) continue;
                {
                    std::lock_guard lock(state->mutex);
                    // The first result for a name stands: a card named in first is not opened
                    // again when the cards' turn comes.
                    if (state->found.probes.count(name)) continue;
                    // Written before the open begins, so that if the open hangs, found can tell
                    // which name it hangs on.
                    state->found.waitingFor = name;
                    state->found.waitingForAPcm = true;
                }
                Probe probe;
                probe.name = name;
                try {
                    // No lock is held here, so found goes on answering during a slow open. The PCM
                    // closes at the end of the try, before its result is stored.
                    auto pcm = asks.openPcm(name);
                    probe.capabilities = AlsaListing::probe(*pcm);
                } catch (const Platform::AlsaError& e) {
                    probe.errorCode = e.code();
                    probe.error = e.what();
                } catch (const std::exception& e) {
                    probe.errorCode = -1;
                    probe.error = e.what();
                }
                std::lock_guard lock(state->mutex);
                state->found.probes.emplace(name, std::move(probe));
            }
        };
        probeEach(first);
        std::vector<Platform::AlsaPlaybackDevice> devices;
        std::vector<Platform::AlsaConfiguredPcm> pcms;
        try {
            waitFor("the cards");
            devices = asks.listDevices ? asks.listDevices() : std::vector<Platform::AlsaPlaybackDevice>{};
        } catch (const std::exception&) {
            // No cards listed: the listing goes on with the rest.
        }
        {
            std::lock_guard lock(state->mutex);
            state->found.devices = devices;
        }
        // The cards are opened before the configuration's PCMs are listed: a listing given up
        // there still has them.
        std::vector<std::string> cardNames;
        for (const auto& d : devices) cardNames.push_back(d.pcmName);
        probeEach(cardNames);
        // The mixer of each card, held by another program or not: the device layer's volume.
        for (const auto& d : devices) {
            if (!asks.openMixer || d.cardIndex < 0) continue;
            {
                std::lock_guard lock(state->mutex);
                // A card with two playback devices comes up twice here; its mixer is opened once.
                if (state->found.mixers.count(d.cardIndex)) continue;
                state->found.waitingFor = "the mixer of card " + std::to_string(d.cardIndex);
                state->found.waitingForAPcm = false;
            }
            std::shared_ptr<Platform::AlsaMixer> mixer;
            try {
                mixer = asks.openMixer(d.cardIndex);
            } catch (const std::exception&) {
            }
            std::lock_guard lock(state->mutex);
            // A failed open is kept as a null mixer, so the card's next device does not try again.
            state->found.mixers.emplace(d.cardIndex, std::move(mixer));
        }
        try {
            waitFor("the configured PCMs");
            if (asks.listConfiguredPcms) pcms = asks.listConfiguredPcms();
        } catch (const std::exception&) {
        }
        {
            std::lock_guard lock(state->mutex);
            state->found.configuredPcms = pcms;
        }
        std::vector<std::string> names;
        for (const auto& p : pcms) names.push_back(p.name);
        names.insert(names.end(), last.begin(), last.end());
        probeEach(names);
        std::vector<std::function<void()>> ended;
        {
            std::lock_guard lock(state->mutex);
            state->found.waitingFor.clear();
            state->found.waitingForAPcm = false;
            state->found.over = true;
            // Swapped out under the lock and called without it, so a callback may use found or
            // whenOver on this listing without blocking itself.
            ended.swap(state->whenOver);
        }
        for (auto& call : ended) call();
        auto& threads = runningThreads();
        std::lock_guard lock(threads.mutex);
        // Counted down after the callbacks, so the wait at exit covers them as well.
        --threads.count;
        threads.changed.notify_all();
    }).detach();
    return std::shared_ptr<AlsaListing>(new AlsaListing(std::move(state)));
}

AlsaListing::~AlsaListing() = default;

AlsaListing::Found AlsaListing::found() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->found;
}

// Checked under the same lock that sets over, so a callback is either stored before the end or
// called here. It thus runs on the listing's thread or on the caller's.
void AlsaListing::whenOver(std::function<void()> ended)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->found.over) {
            m_state->whenOver.push_back(std::move(ended));
            return;
        }
    }
    ended();
}

Platform::AlsaCapabilities AlsaListing::probe(Platform::AlsaPcm& pcm)
{
    static const std::vector<std::uint32_t> rates = {44100,  48000,  88200,  96000,  176400, 192000,
                                                     352800, 384000, 705600, 768000};
    return pcm.probe(rates);
}

// A failed probe throws its stored text and code as an AlsaError, much as a failed open does.
// Otherwise the capabilities are moved out of the caller's copy.
std::unique_ptr<Platform::AlsaPcm> AlsaListing::probedPcm(Probe probe)
{
    if (!probe.capabilities) throw Platform::AlsaError(probe.error, probe.errorCode);
    return std::make_unique<ProbedPcm>(std::move(*probe.capabilities));
}

}  // namespace Corvelane::Audio
