// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/DirectModeOutput.h"

#include "audio/output/AlsaAudioHardware.h"
#include "platform/alsa/AlsaPcm.h"

#include <map>

namespace Corvelane::Audio {

// Runs the usual local output with an ALSA hardware layer switched to direct I/O from construction
// to destruction; for another kind of layer the cast gives null and nothing is switched. The base
// class does the playing, and probeDevice answers beforehand whether a PCM qualifies, from a table
// that rememberProbe can fill.
DirectModeOutput::DirectModeOutput(std::weak_ptr<OutputClient> client, SlotLoaderFactory factory,
                                   std::shared_ptr<AudioHardware> hardware, DeviceSettingsLookup settings)
    : HalIoProcOutput(std::move(client), std::move(factory), hardware, std::move(settings))
{
    if (auto* alsa = dynamic_cast<AlsaAudioHardware*>(hardware.get()))
        alsa->setDirectIo(true);
}

DirectModeOutput::~DirectModeOutput()
{
    if (auto* alsa = dynamic_cast<AlsaAudioHardware*>(&hardware()))
        alsa->setDirectIo(false);
}

std::string DirectModeOutput::engineDescription() const
{
    std::string text = "Direct Mode (mmap ring, own real-time thread)\n" + HalIoProcOutput::engineDescription();
    return text;
}

namespace {

// The table lives for the whole process and has no lock, which is why both of its users are bound
// to the main thread.
std::map<std::string, bool>& knownProbes()
{
    static std::map<std::string, bool> known;
    return known;
}

}  // namespace

void DirectModeOutput::rememberProbe(const std::string& pcmName, bool usable)
{
    // Overwrites an earlier answer, so the latest listing wins over an older probe.
    knownProbes()[pcmName] = usable;
}

bool DirectModeOutput::probeDevice(const std::string& pcmName)
{
    auto& known = knownProbes();
    if (auto it = known.find(pcmName); it != known.end())
        return it->second;
    try {
        Platform::AlsaPcm pcm(pcmName);
        // Both conditions must hold: a plugin PCM that offers mmap access is still refused.
        const auto caps = pcm.probe({});
        const bool usable = caps.isHardware && caps.mmapAccess;
        known[pcmName] = usable;
        return usable;
    } catch (const Platform::AlsaError&) {
        return false;
    }
}

const char* DirectModeOutput::startErrorText()
{
    return "Audio device does not support Direct Mode.\nUnselect Direct Mode in User Preferences to be able to "
           "play with this device.";
}

}  // namespace Corvelane::Audio
