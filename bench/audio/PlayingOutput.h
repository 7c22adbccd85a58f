// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An output engine playing a generated 20 s stereo 32-bit track into the in-process device,
// started and settled on the calling thread, for benchmarks that time what one I/O cycle
// costs. The caller keeps the preferences it plays under alive for as long as it runs.

#include "audio/output/HalIoProcOutput.h"
#include "audio/output/OutputClient.h"
#include "audio/output/TestAudioHardware.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/output/GeneratedLoader.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace Corvelane::Bench {

struct PlayingOutput {
    std::shared_ptr<Audio::TestAudioHardware> hardware;
    std::uint32_t deviceId = 0;
    std::shared_ptr<Audio::OutputClient> client;
    std::shared_ptr<Audio::HalIoProcOutput> output;
    std::int64_t frames = 0;
};

// Plays at `rate` with the device's buffer set to `cycleFrames`.
inline PlayingOutput startPlayingOutput(std::uint32_t rate, std::uint32_t cycleFrames)
{
    using namespace Audio;
    AudioDeviceDescription d;
    d.name = d.uid = d.modelUid = "bench";
    d.preferredStereo = {1, 2};
    d.sampleRates = {rate};
    d.maxBufferFrames = 1 << 16;
    OutputStreamInfo stream;
    stream.startingChannel = 1;
    stream.channelCount = 2;
    stream.virtualFormats = {StreamFormat::makePcm(rate, 2, 32, 32, false, StreamFormat::nonMixable)};
    stream.physicalFormats = stream.virtualFormats;
    d.streams = {stream};

    PlayingOutput p;
    p.hardware = std::make_shared<TestAudioHardware>();
    p.deviceId = p.hardware->addDevice(d);
    p.hardware->device(p.deviceId).record = false;
    p.client = std::make_shared<OutputClient>();
    p.frames = static_cast<std::int64_t>(rate) * 20;
    const std::int64_t frames = p.frames;
    p.output = std::make_shared<HalIoProcOutput>(
        p.client,
        [frames, rate](const OutputTrackItem&, std::uint32_t channels, const AudioDeviceDescription& device) {
            return std::make_shared<Testing::GeneratedLoader>(1, frames, rate, 32, false, device, channels);
        },
        p.hardware, [](const std::string&) { return std::nullopt; });
    p.output->setSleepForTesting([](std::chrono::milliseconds) {});
    p.output->refreshDeviceList();
    p.output->openDevice("", "", [](bool, const std::string&) {});
    p.output->acquireDevice([](int) {});
    p.output->loadFile(OutputTrackItem("bench"), 0, true);
    p.output->playSlot(0, [](bool) {});
    p.output->start();
    while (Dispatch::MainQueue::instance().runPending() > 0) {
    }
    p.hardware->setBufferFrames(p.deviceId, cycleFrames);
    return p;
}

}  // namespace Corvelane::Bench
