// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One listing of the system's sound devices, made on a thread of its own: the shared PCM
// opened first for what it can play, then the cards' playback devices and the PCMs the ALSA
// configuration defines, each opened once likewise. A call into alsa-lib may not come back for
// a long time (a sound server's plugin whose server took the connection and never answers, a
// card's driver that hangs): the main thread never waits for one. It reads what the listing
// has found so far, and hears when the listing is over.

#include "platform/alsa/AlsaMixer.h"
#include "platform/alsa/AlsaPcm.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Audio {

class AlsaListing {
public:
    // One PCM opened and probed at the device layer's rates: what it can play, or the error its
    // open or probe met.
    struct Probe {
        std::string name;
        std::optional<Platform::AlsaCapabilities> capabilities;
        int errorCode = 0;
        std::string error;
    };
    // What the listing asks of the system; each is called on the listing's thread.
    struct Asks {
        std::function<std::vector<Platform::AlsaPlaybackDevice>()> listDevices;
        // None when empty.
        std::function<std::vector<Platform::AlsaConfiguredPcm>()> listConfiguredPcms;
        // Opens a playback PCM by name; throws Platform::AlsaError.
        std::function<std::unique_ptr<Platform::AlsaPcm>(const std::string& name)> openPcm;
        // Opens a card's mixer; null for a card without a playback volume (none when empty).
        std::function<std::shared_ptr<Platform::AlsaMixer>(int cardIndex)> openMixer;
    };
    static Asks systemAsks();
    // What the listing has found so far.
    struct Found {
        // None until the system has answered.
        std::optional<std::vector<Platform::AlsaPlaybackDevice>> devices;
        std::optional<std::vector<Platform::AlsaConfiguredPcm>> configuredPcms;
        std::map<std::string, Probe> probes;
        // The cards' mixers, by card (null: no playback volume).
        std::map<int, std::shared_ptr<Platform::AlsaMixer>> mixers;
        // What the listing waits for now: a PCM's name, "the cards", "the mixer of card N" or
        // "the configured PCMs"; empty once it is over.
        std::string waitingFor;
        // Whether that is a PCM's open: a PCM may be named as any of the others.
        bool waitingForAPcm = false;
        bool over = false;
    };

    // Starts a listing on a thread of its own: opens `first` in order, lists the cards and opens
    // each card's device and its mixer, lists the configured PCMs and opens each, then `last`. A name
    // in `passedOver` is not opened (it did not answer before). Any thread.
    static std::shared_ptr<AlsaListing> start(Asks asks, std::vector<std::string> first, std::vector<std::string> last,
                                              std::set<std::string> passedOver = {});
    ~AlsaListing();

    Found found() const;
    // `ended` is called once, when the listing is over: on its thread, or at once on the
    // calling thread when it is over already. Any thread.
    void whenOver(std::function<void()> ended);

    // What `pcm` can play, asked at the rates the device layer plays at: the one probe of every
    // listing. Throws Platform::AlsaError. The thread that uses the PCM.
    static Platform::AlsaCapabilities probe(Platform::AlsaPcm& pcm);
    // A PCM that answers the probe with what the listing found, or throws the error it met
    // (Platform::AlsaError); it only answers the probe, and is closed already.
    static std::unique_ptr<Platform::AlsaPcm> probedPcm(Probe probe);

    struct State;

private:
    explicit AlsaListing(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

}  // namespace Corvelane::Audio
