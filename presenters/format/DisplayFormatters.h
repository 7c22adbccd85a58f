// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts tables and labels show for durations, track numbers, sample rates, channel
// counts and bit rates. Display only: nothing is read back. Any thread.

#include <cstdint>
#include <string>

namespace Corvelane::Format {

// Whole minutes and seconds, "62:05" ("-00:05" below zero); minutes are not folded into
// hours, and the locale plays no part.
std::string durationText(std::int64_t seconds);
// "" for 0, else the number as written, without the locale.
std::string trackNumberText(std::int32_t number);
// "DSD64" from 2,822,400 Hz up (the rate over 44,100), else kHz: whole ("48kHz") or with one
// decimal ("44.1kHz") in the locale's decimal separator.
std::string sampleRateText(double hertz, const std::string& localeId);
// "Mono", "Stereo" (in the interface language), else "6 ch.".
std::string channelsText(std::int64_t channels);
// The translated "%lli kbps" with the number put in: the translation is never a format
// given to printf, so a wrong placeholder in it cannot do harm.
std::string bitrateText(std::int64_t kilobits);

}  // namespace Corvelane::Format
