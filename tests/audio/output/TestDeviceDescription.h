// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test device description, for the engine tests and the benchmarks that play into the test
// hardware.

#include "audio/output/AudioDeviceDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Audio::Testing {

// A device description offering `formats` (container bits, valid bits, float) at every rate.
struct FormatSpec {
    std::uint16_t container;
    std::uint16_t valid;
    bool isFloat;
};

inline AudioDeviceDescription makeDeviceDescription(const std::vector<FormatSpec>& formats,
                                                    const std::vector<std::uint32_t>& rates, bool nonMixable = true,
                                                    const std::string& uid = "test:0")
{
    AudioDeviceDescription d;
    d.name = "Test DAC";
    d.manufacturer = "Test";
    d.modelName = "Test DAC";
    d.uid = uid;
    d.modelUid = uid;
    d.channelCount = 2;
    d.preferredStereo = {1, 2};
    d.sampleRates = rates;
    d.minBufferFrames = 64;
    d.maxBufferFrames = 4096;
    OutputStreamInfo stream;
    stream.streamId = 1;
    stream.startingChannel = 1;
    stream.channelCount = 2;
    for (const auto& spec : formats)
        for (auto rate : rates)
            stream.virtualFormats.push_back(StreamFormat::makePcm(rate, 2, spec.container, spec.valid, spec.isFloat,
                                                                  nonMixable && !spec.isFloat ? std::uint32_t{StreamFormat::nonMixable} : 0u));
    stream.physicalFormats = stream.virtualFormats;
    d.streams.push_back(stream);
    return d;
}

}  // namespace Corvelane::Audio::Testing
