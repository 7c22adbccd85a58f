// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts the audio settings compute from numbers: rate lists and rate texts, the memory
// line, the loading buffer's range and the time it holds. Pure functions, so the remote page
// and the detailed settings page show the same figures. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Settings {

// A rate in kHz as the pages write it: "%.1f" of the rate times 0.001 (single precision)
// when it is not a whole kHz, else the whole kHz ("88.2", "96").
std::string audioRateKilohertzText(std::uint32_t rate);
// The same followed by " kHz": the choices of the custom upsampling targets.
std::string audioTargetRateText(std::uint32_t rate);

// The remote page's PCM line: "PCM" and each listed rate of the 44.1 and 48 kHz families up
// to the device's highest rate (never below 192000; 0 unknown), a list of more than eight
// rates cut after six with " ..." and the highest rate.
std::string audioPcmRateSummary(const std::vector<std::uint32_t>& supported, std::uint32_t deviceMaxRate);
// "DSD" and each listed multiple after a blank.
std::string audioDsdRateSummary(const std::vector<std::uint32_t>& supported);

// One number of the detailed page's coloured rate lists: shown dimmed unless the device
// lists it. The text carries its leading blank.
struct AudioRateRun {
    std::string text;
    std::uint32_t rate = 0;
    bool listed = false;
};
// Both families side by side up to the device's highest rate, never below 192000.
std::vector<AudioRateRun> audioPcmRateRuns(const std::vector<std::uint32_t>& supported, std::uint32_t deviceMaxRate);
// The DSD multiples from 64 up to the device's largest, never below 1024.
std::vector<AudioRateRun> audioDsdRateRuns(const std::vector<std::uint32_t>& supported);

// The loading buffer's largest size in MiB: the memory but 1 GiB, and 256 when that leaves
// less than 257.
std::uint64_t audioBufferSliderMaximum(std::uint64_t memoryMebibytes);
// A size within the buffer's range, in MiB.
std::uint64_t audioBufferClamped(std::uint64_t mebibytes, std::uint64_t memoryMebibytes);

// The memory line's number: whole GiB when the size is a whole number of them, else "%.1f".
std::string audioMemorySizeText(std::uint64_t memoryBytes);

// The link an output device is attached by, from its kind (1 UPnP, 2 Chromecast) and, for a
// local device, its transport code ("USB", "PCI", "HDMI", ... else "Local").
std::string audioTransportName(int deviceKind, std::uint32_t transportType);

}  // namespace Corvelane::Settings
