// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program says about itself: its version, its configuration file, and the audio
// format line of the transport bar.

#include <cstdint>
#include <string>

namespace Corvelane::Util {

// The short version, a blank and the build number in parentheses ("1.0.0 (1)"). Any thread.
std::string appVersionText();

// The start-up configuration file "corvelane-forge.ini" in the application support folder;
// the administrator file "adminconfig.json" lives beside it. Any thread.
std::string iniFilePath();

// The transport bar's format line: "24/96kHz Stereo", "16/44.1kHz Mono", "DSD64 5.1 ch.";
// the no-device text when any of the three numbers is 0. Any thread.
std::string audioFormatText(std::uint32_t bitsPerSample, std::uint32_t sampleRate, std::uint32_t channels,
                            bool hasLowFrequencyChannel);

}  // namespace Corvelane::Util
