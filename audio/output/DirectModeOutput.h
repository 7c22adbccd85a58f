// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Direct Mode: the local output written by our own real-time thread straight into the
// device's mmap ring, a block at a time just ahead of the play head, instead of through the
// device layer's output thread. Device choice, exclusive access, switches and volume are the
// usual local output's.

#include "audio/output/HalIoProcOutput.h"

#include <string>

namespace Corvelane::Audio {

class DirectModeOutput final : public HalIoProcOutput {
public:
    DirectModeOutput(std::weak_ptr<OutputClient> client, SlotLoaderFactory factory,
                     std::shared_ptr<AudioHardware> hardware, DeviceSettingsLookup settings);
    ~DirectModeOutput() override;

    int outputKind() const override { return 1; }
    bool isDirectMode() const override { return true; }
    std::string engineDescription() const override;

    // Whether Direct Mode can drive the PCM `pcmName`: a kernel "hw:" device that takes mmap
    // access. Cached for the process per name; a PCM that does not open is not cached.
    // Main thread.
    static bool probeDevice(const std::string& pcmName);
    // What a listing of the devices found of `pcmName` (whether it is a kernel device that
    // takes mmap access; false for one whose open did not come back): probeDevice then
    // answers that and opens nothing. Main thread.
    static void rememberProbe(const std::string& pcmName, bool usable);
    // The alert shown when the device never starts in Direct Mode.
    static const char* startErrorText();
};

}  // namespace Corvelane::Audio
