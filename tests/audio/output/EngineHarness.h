// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An output engine on the in-process test device, fed by generated loaders, with a client
// that records what the engine tells the controller.

#include "audio/output/DirectModeOutput.h"
#include "audio/output/HalIoProcOutput.h"
#include "audio/output/OutputClient.h"
#include "audio/output/TestAudioHardware.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/output/GeneratedLoader.h"
#include "tests/audio/output/TestDeviceDescription.h"
#include "tests/audio/output/TestPreferences.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Corvelane::Audio::Testing {

// Plays generated or real tracks through an output engine on a simulated device and keeps what the
// engine reports, so a test can compare both afterwards. The harness builds the device, the
// recording client and the engine in its constructor, and the engine asks the harness for a loader
// at each track load. A test then calls startWith once, advances the device with cycles and reads
// the client's lists or the recorded bytes. Notices that travel through the main queue arrive only
// when it is pumped, which startWith and cycles do before they return.
class RecordingClient final : public OutputClient {
public:
    std::vector<int> finishedSlots;
    std::vector<std::int64_t> positions;
    std::vector<std::string> alerts;
    std::vector<int> stops;
    std::vector<std::uint32_t> playingRates;
    std::vector<bool> running;
    std::vector<bool> starved;
    int reloads = 0;
    int trackChanges = 0;
    bool pending = false;

    void handleTrackChange(const std::shared_ptr<SlotLoader>&) override { ++trackChanges; }
    void onSlotFinished(int slot) override { finishedSlots.push_back(slot); }
    void refreshPlayingInfo(std::int64_t frame) override { positions.push_back(frame); }
    void showAlert(const std::string& title, const std::string& text) override { alerts.push_back(title + ": " + text); }
    void stop(int reason) override { stops.push_back(reason); }
    void reloadCurrentTrack() override { ++reloads; }
    void setEngineRunning(bool on) override
    {
        running.push_back(on);
        // The notice is already in `running` here, so the callback can read the whole sequence
        // including this one.
        if (onRunning)
            onRunning(on);
    }
    // Called at each running notice, as it is told (to look at the device then).
    std::function<void(bool)> onRunning;
    void onOutputStarved(bool on) override { starved.push_back(on); }
    void setPlayingFormat(std::uint32_t rate, std::uint32_t, std::uint32_t, bool, std::uint64_t, std::uint32_t) override
    {
        playingRates.push_back(rate);
    }
    bool startPending() const override { return pending; }
    // Answers success at once without loading anything into the slot.
    void preloadIntoSlot(int, std::function<void(bool)> done) override { done(true); }
};

class EngineHarness {
public:
    // With `direct` the output is Direct Mode's leaf.
    explicit EngineHarness(AudioDeviceDescription description, std::map<std::string, double> prefs = {},
                           bool direct = false)
        : m_prefs(withDefaults(std::move(prefs)))
    {
        hardware = std::make_shared<TestAudioHardware>();
        deviceId = hardware->addDevice(std::move(description));
        client = std::make_shared<RecordingClient>();
        // The engine keeps this lambda for its lifetime, and it looks at m_factory on each call.
        // That is why useLoaderFactory works after construction, for the loads that follow it. It
        // captures the harness itself, so the engine must not load once the harness is gone.
        SlotLoaderFactory factory = [this](const OutputTrackItem& item, std::uint32_t channels,
                                           const AudioDeviceDescription& device) {
            return m_factory ? m_factory(item, channels, device) : makeLoader(item, channels, device);
        };
        DeviceSettingsLookup noSettings = [](const std::string&) { return std::nullopt; };
        if (direct)
            output = std::make_shared<DirectModeOutput>(client, factory, hardware, noSettings);
        else
            output = std::make_shared<HalIoProcOutput>(client, factory, hardware, noSettings);
        output->setSleepForTesting([](std::chrono::milliseconds) {});
        output->refreshDeviceList();
    }
    ~EngineHarness()
    {
        // Shut down here, not by member destruction: m_factory and m_prefs are declared last and
        // so are destroyed before the output.
        output->shutdown(true);
        // The queue is shared by the whole process; tasks left in it could run in a later test and
        // reach this harness.
        Dispatch::MainQueue::instance().clear();
    }

    // Opens, takes and starts the device with the track of `location` in slot 0.
    void startWith(const std::string& location)
    {
        // A failed ASSERT leaves only this function, so the calling test carries on. The callbacks
        // write to locals that are checked on the next line, so the answers must come before each
        // call returns.
        bool opened = false;
        output->openDevice("", "", [&](bool ok, const std::string&) { opened = ok; });
        ASSERT_TRUE(opened);
        int status = -1;
        output->acquireDevice([&](int s) { status = s; });
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(output->loadFile(OutputTrackItem(location), 0, true));
        output->playSlot(0, [](bool) {});
        ASSERT_TRUE(output->start());
        pump();
    }
    // Loads through `factory` instead of the generated tracks.
    void useLoaderFactory(SlotLoaderFactory factory) { m_factory = std::move(factory); }
    void pump()
    {
        // A task may queue further tasks, so it repeats until a pass runs none.
        while (Dispatch::MainQueue::instance().runPending() > 0) {
        }
    }
    void cycles(std::size_t count)
    {
        hardware->runCycles(deviceId, count);
        pump();
    }
    std::vector<std::uint8_t> recorded(std::uint32_t rate = 0) const { return hardware->recorded(deviceId, rate); }

    // "gen:<track>:<frames>:<rate>:<valid bits>[:float][:manual]"
    std::shared_ptr<SlotLoader> makeLoader(const OutputTrackItem& item, std::uint32_t channels,
                                           const AudioDeviceDescription& device)
    {
        std::vector<std::string> parts;
        std::string part;
        // The added colon closes the last field: "gen:1:4410:44100:16:float" gives six parts, with
        // the options starting at index 5.
        for (char c : item.location + ":") {
            if (c == ':') {
                parts.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        if (parts.size() < 5 || parts[0] != "gen")
            return nullptr;
        bool isFloat = false, manual = false;
        for (std::size_t i = 5; i < parts.size(); ++i) {
            isFloat = isFloat || parts[i] == "float";
            manual = manual || parts[i] == "manual";
        }
        auto loader = std::make_shared<GeneratedLoader>(
            static_cast<std::uint32_t>(std::stoul(parts[1])), std::stoll(parts[2]),
            static_cast<std::uint32_t>(std::stoul(parts[3])), static_cast<std::uint16_t>(std::stoul(parts[4])), isFloat,
            device, channels);
        loader->manual = manual;
        // Loading the same track number again replaces the entry, so the map holds the latest
        // loader.
        loaders[std::stoul(parts[1])] = loader;
        return loader;
    }

    std::shared_ptr<TestAudioHardware> hardware;
    std::shared_ptr<RecordingClient> client;
    std::shared_ptr<HalIoProcOutput> output;
    std::uint32_t deviceId = 0;
    std::map<std::uint32_t, std::shared_ptr<GeneratedLoader>> loaders;

private:
    static std::map<std::string, double> withDefaults(std::map<std::string, double> prefs)
    {
        // emplace leaves an existing key alone, so a test passing HogMode 0 keeps it and still
        // gets the other two defaults.
        prefs.emplace("HogMode", 1);
        prefs.emplace("IntegerMode", 1);
        prefs.emplace("MaxAudioBufferSize", 128);
        return prefs;
    }
    PreferencesScope m_prefs;
    SlotLoaderFactory m_factory;
};

// Runs cycles until `frames` frames and the end notice have come, then a few more.
inline void playThroughEnd(EngineHarness& h, std::size_t frames)
{
    // With 4410 frames and a 512-frame buffer this is 8 + 3 = 11 cycles: nine cover the track and
    // two run past it.
    const std::size_t cycles = frames / h.hardware->bufferFrames(h.deviceId) + 3;
    for (std::size_t i = 0; i < cycles; ++i)
        h.cycles(1);
    // The list is never emptied, so an earlier finish ends this wait at once. A timeout is not
    // reported here; the caller has to check finishedSlots.
    Dispatch::MainQueue::instance().runUntil([&] { return !h.client->finishedSlots.empty(); }, std::chrono::seconds(10));
}

}  // namespace Corvelane::Audio::Testing
