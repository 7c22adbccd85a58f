// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The renderer output on the scripted stack, with one renderer found and selected, whose
// control and event addresses lead nowhere (the stack answers for it).

#include "renderers/upnp/UpnpRendererDevice.h"
#include "audio/output/TrackSlot.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "tests/renderers/upnp/FakeUpnpStack.h"

#include <memory>

namespace Corvelane::Testing {

inline Audio::AudioDeviceDescription scriptedRendererEntry()
{
    Audio::AudioDeviceDescription entry;
    entry.uid = "uuid:r";
    return entry;
}

inline std::shared_ptr<Renderers::UpnpRendererDevice> makeScriptedUpnpDevice(std::shared_ptr<Audio::OutputClient> client,
                                                                              std::shared_ptr<FakeUpnpStack> stack,
                                                                              Audio::AudioDeviceDescription entry = scriptedRendererEntry())
{
    auto device = std::make_shared<Renderers::UpnpRendererDevice>(std::move(client), nullptr, std::move(stack));
    device->startControlPoint();
    device->setDevices({std::move(entry)}, 0);
    device->avTransport->controlUrl = "http://127.0.0.2:1/avt";
    device->avTransport->eventSubUrl = "http://127.0.0.2:1/evt";
    device->formatMime = "audio/wav";
    return device;
}

// Both slots hold 1000 loaded frames of 16-bit stereo at 44.1 kHz, slot 0 to be played.
inline void fillScriptedSlots(Renderers::UpnpRendererDevice& device)
{
    for (int slot : {0, 1}) {
        Audio::TrackSlot& s = device.slotAt(slot);
        s.allocateBuffer(8192);
        s.blockAlign = 4;
        s.sampleRate = 44100;
        s.bitsPerSample = 16;
        s.framesExpected.store(1000);
        s.framesLoaded.store(1000);
        s.state.store(Audio::SlotEndOfTrack);
        s.loader = std::make_shared<Renderers::Testing::FormatOnlyLoader>(Audio::StreamFormat::makePcm(44100, 2, 16, 16, false, 0));
    }
    device.playingSlot = 0;
}

}  // namespace Corvelane::Testing
