// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player over the real output engine on the in-process test device, fed by generated
// tracks, with a scripted queue that answers from worker threads as the real one does.

#include "controller/playback/PlaybackController.h"
#include "controller/queue/PlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "remote/events/EventJson.h"
#include "tests/audio/output/EngineHarness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

namespace Corvelane::Controller::EngineTesting {

using Audio::Testing::GeneratedLoader;

// A queue of generated items: "gen:<id>:<frames>:<rate>:<bits>" plays, anything else is
// refused by the engine. Sources are answered from a worker thread.
class ScriptedQueue final : public PlayQueue {
public:
    struct Item {
        std::string location;
        double seconds;
        // The service gives only a preview of it (its source is marked a sample).
        bool sample = false;
    };
    explicit ScriptedQueue(std::vector<Item> items) : PlayQueue(nullptr), items(std::move(items)) {}
    ~ScriptedQueue() override
    {
        for (auto& worker : m_workers)
            worker.join();
    }

    bool setShuffleMode(bool on) override { return shuffle = on, true; }
    bool setRepeatMode(int mode) override { return repeatMode = mode, true; }
    void rewindLoadIndex() override { loadIndex = playingIndex.load(); }
    std::size_t count() const override { return items.size(); }
    Data::Track trackAt(std::size_t index) override
    {
        Data::Track track;
        track.title = "Track " + std::to_string(index);
        track.totalTime = index < items.size() ? items[index].seconds : 0.0;
        return track;
    }
    std::optional<std::size_t> nextIndex(std::size_t index) override
    {
        if (index + 1 < items.size())
            return index + 1;
        if (repeatMode == 1 && !items.empty())
            return 0;
        return std::nullopt;
    }
    std::optional<std::size_t> previousIndex(std::size_t index) override
    {
        return index > 0 ? std::optional<std::size_t>(index - 1) : std::nullopt;
    }
    void fetchNextTrackSource(TrackSourceCallback done) override
    {
        ++fetches;
        const auto next = nextIndex(loadIndex);
        if (next)
            loadIndex = *next;
        if (holdNextSources) {
            m_held.emplace_back(next, std::move(done));
            return;
        }
        m_answer(next, std::move(done));
    }
    // The successors' sources asked while `holdNextSources` is set, and the chosen tracks'
    // while `holdCurrentSources` is, wait as a busy library's answers do, until released (in
    // the order asked).
    std::size_t heldCount() const { return m_held.size(); }
    void releaseHeld()
    {
        holdNextSources = false;
        holdCurrentSources = false;
        for (auto& [index, done] : std::exchange(m_held, {}))
            m_answer(index, std::move(done));
    }
    void fetchCurrentTrackSource(TrackSourceCallback done) override
    {
        if (holdCurrentSources) {
            m_held.emplace_back(loadIndex < items.size() ? std::optional<std::size_t>(loadIndex.load()) : std::nullopt,
                                std::move(done));
            return;
        }
        m_answer(loadIndex < items.size() ? std::optional<std::size_t>(loadIndex.load()) : std::nullopt, std::move(done));
    }
    void fetchTrackSource(std::size_t index, TrackSourceCallback done) override
    {
        m_answer(index < items.size() ? std::optional<std::size_t>(index) : std::nullopt, std::move(done));
    }

    // With `answersPlayingTrack` the queue names the track at the playing index, as the
    // library's queue does; else it names none.
    std::optional<Data::Track> playingTrack() const override
    {
        if (!answersPlayingTrack || playingIndex.load() >= items.size())
            return std::nullopt;
        Data::Track track;
        track.title = "Track " + std::to_string(playingIndex.load());
        track.totalTime = items[playingIndex.load()].seconds;
        return track;
    }

    std::vector<Item> items;
    int fetches = 0;
    bool answersPlayingTrack = false;
    bool holdNextSources = false;
    bool holdCurrentSources = false;

private:
    std::vector<std::pair<std::optional<std::size_t>, TrackSourceCallback>> m_held;
    void m_answer(std::optional<std::size_t> index, TrackSourceCallback done)
    {
        Data::TrackSourceInfo source;
        bool ok = index.has_value();
        if (ok) {
            source.location = items[*index].location;
            source.sample = items[*index].sample;
        }
        m_workers.emplace_back([done = std::move(done), source, ok]() mutable { done(source, ok); });
    }
    std::vector<std::thread> m_workers;
};

inline std::string gen(std::uint32_t id, std::int64_t frames, std::uint32_t rate = 44100)
{
    return "gen:" + std::to_string(id) + ":" + std::to_string(frames) + ":" + std::to_string(rate) + ":24";
}

struct Player {
    // With `softwareVolume` the engine scales samples itself (the volume tests); without it
    // the device gets the tracks' own bytes.
    explicit Player(std::vector<ScriptedQueue::Item> items, bool withDevice = true, bool softwareVolume = false)
        : Player(std::make_shared<ScriptedQueue>(std::move(items)), withDevice, softwareVolume)
    {
    }
    // Over any queue; its sources' locations end in such a name, or in one with "-" for ":"
    // (a file so named: its file address encodes colons and slashes).
    Player(std::shared_ptr<PlayQueue> anyQueue, bool withDevice, bool softwareVolume)
        : prefs({{"HogMode", 1}, {"IntegerMode", 1}, {"MaxAudioBufferSize", 128},
                 {"VolumeControlType", softwareVolume ? 2 : 0}})
    {
        hardware = std::make_shared<Audio::TestAudioHardware>();
        if (withDevice)
            deviceId = hardware->addDevice(Audio::Testing::makeDeviceDescription({{32, 24, false}}, {44100, 96000}));
        queue = std::dynamic_pointer_cast<ScriptedQueue>(anyQueue);
        controller = PlaybackController::create({}, anyQueue, [this](std::weak_ptr<Audio::OutputClient> client) {
            auto output = std::make_shared<Audio::HalIoProcOutput>(
                std::move(client),
                [this](const Audio::OutputTrackItem& item, std::uint32_t channels,
                       const Audio::AudioDeviceDescription& device) -> std::shared_ptr<Audio::SlotLoader> {
                    unsigned id = 0, rate = 0, bits = 0;
                    long long frames = 0;
                    const auto at = item.location.rfind("gen");
                    const std::string name = at == std::string::npos ? item.location : item.location.substr(at);
                    if (std::sscanf(name.c_str(), "gen%*[:-]%u%*[:-]%lld%*[:-]%u%*[:-]%u", &id, &frames, &rate, &bits) != 4)
                        return nullptr;
                    auto loader = std::make_shared<GeneratedLoader>(id, frames, rate, static_cast<std::uint16_t>(bits),
                                                                    false, device, channels);
                    // "...:fail<frame>" after the four numbers: reading fails at that frame.
                    if (const auto fail = name.find("fail"); fail != std::string::npos)
                        loader->failAt = std::stoll(name.substr(fail + 4));
                    // "...:manual": nothing is decoded until the test delivers it.
                    loader->manual = name.find("manual") != std::string::npos;
                    loaders[id] = loader;
                    return loader;
                },
                hardware, [](const std::string&) { return std::nullopt; });
            output->setSleepForTesting([](std::chrono::milliseconds) {});
            return output;
        });
        controller->playStateCallback = [this](int state) { published.push_back(state); };
        // The start restores the stored software volume: unset, it is the registered full level.
        Util::registerUserDefaults();
        controller->startAudioSystem();
        pump();
    }
    ~Player()
    {
        controller->shutdown();
        controller.reset();
        Dispatch::MainQueue::instance().clear();
    }
    // Runs main-queue jobs until a few short waits bring no more (answers come from workers).
    void pump()
    {
        for (int idle = 0; idle < 3;) {
            if (Dispatch::MainQueue::instance().runPending() > 0) {
                idle = 0;
                continue;
            }
            ++idle;
            Dispatch::MainQueue::instance().runUntil([] { return false; }, std::chrono::milliseconds(1));
        }
    }
    // Waits (without a time limit that a test asserts on) until `done` holds.
    bool waitFor(const std::function<bool()>& done)
    {
        return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(20));
    }
    void cycles(std::size_t count)
    {
        for (std::size_t i = 0; i < count && deviceId; ++i) {
            hardware->runCycles(deviceId, 1);
            pump();
        }
    }
    // Starts and waits until the device plays.
    void start()
    {
        controller->play();
        ASSERT_TRUE(waitFor([&] { return controller->playbackState() == 1 || controller->playbackState() == 0; }));
    }
    // Runs the device until the player stopped by itself.
    void playToEnd(std::size_t maxCycles = 400)
    {
        for (std::size_t i = 0; i < maxCycles && controller->playbackState() != 0; ++i)
            cycles(1);
    }
    std::vector<std::uint8_t> track(std::uint32_t id, std::int64_t frames) const { return loaders.at(id)->bytes(0, frames); }

    // A frame of a generated track, as the device sounded it.
    struct Sounded {
        std::uint32_t track = 0;
        std::int64_t frame = -1;
        bool operator==(const Sounded&) const = default;
    };
    // The last frame of any generated track the device sounded (the silence of a pause or a
    // stop after it passed over), found by its bytes; empty when it sounded none. The device
    // runs the tracks' own format (no software volume).
    std::optional<Sounded> lastSounded()
    {
        const auto got = hardware->recorded(deviceId);
        const std::size_t block = hardware->device(deviceId).format.blockAlign;
        if (block < sizeof(std::uint64_t))
            return std::nullopt;
        const auto key = [](const std::uint8_t* at) {
            std::uint64_t value = 0;
            std::memcpy(&value, at, sizeof value);
            return value;
        };
        for (std::size_t end = got.size() / block; end > 0; --end) {
            const std::uint8_t* frame = got.data() + (end - 1) * block;
            // Generated samples never have an all-zero byte: silence and the untouched fill do.
            if (std::find(frame, frame + block, std::uint8_t(0)) != frame + block)
                continue;
            for (const auto& [id, loader] : loaders) {
                auto& index = m_soundIndex[id];
                if (index.empty()) {
                    const std::int64_t frames = loader->totalFrames();
                    const auto bytes = loader->bytes(0, frames);
                    index.reserve(static_cast<std::size_t>(frames));
                    for (std::int64_t f = 0; f < frames; ++f)
                        index.emplace_back(key(bytes.data() + static_cast<std::size_t>(f) * block), f);
                    std::sort(index.begin(), index.end());
                }
                const auto k = key(frame);
                const auto at =
                    std::lower_bound(index.begin(), index.end(), std::pair<std::uint64_t, std::int64_t>{k, 0});
                if (at != index.end() && at->first == k)
                    return Sounded{id, at->second};
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<Audio::TestAudioHardware> hardware;
    std::uint32_t deviceId = 0;
    // Null when the player runs over another kind of queue.
    std::shared_ptr<ScriptedQueue> queue;
    std::shared_ptr<PlaybackController> controller;
    std::map<std::uint32_t, std::shared_ptr<GeneratedLoader>> loaders;
    std::vector<int> published;
    Audio::Testing::PreferencesScope prefs;

private:
    std::map<std::uint32_t, std::vector<std::pair<std::uint64_t, std::int64_t>>> m_soundIndex;
};

// `text` as a JSON string, as the event client reads its steps and prints what it received.
inline std::string quoted(const std::string& text)
{
    return Remote::EventJson().string(text).take();
}

}  // namespace Corvelane::Controller::EngineTesting
