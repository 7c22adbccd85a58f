// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ISO 8601 times of playlists and manifests: dates with a time of day and an optional
// zone ("2024-03-01T12:00:05.5Z", "+01:00" offsets applied) and durations ("PT1H2M3.5S",
// "P1DT2H"). Read by small scanners, never by patterns over outside text.

#include <string>

namespace Corvelane::Audio {

// Seconds since 1970 (UTC) of a date and time of day; a time without a zone counts as UTC.
// Hours and minutes are required, seconds (with a fraction) optional. False when the text is
// not of that form or a field is out of range. Any thread.
bool parseIsoDateTime(const std::string& text, double& seconds);

// Seconds of a duration of days, hours, minutes and seconds, each optionally fractional.
// False for years or months (whose length varies), negative durations and anything not of
// the form. Any thread.
bool parseIsoDuration(const std::string& text, double& seconds);

}  // namespace Corvelane::Audio
