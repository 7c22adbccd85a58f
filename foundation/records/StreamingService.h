// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The streaming services the program talks to, and the words that name them in
// preference keys and JSON.

#include <array>
#include <optional>
#include <string_view>

namespace Corvelane::Streaming {

// Stored values: never renumber.
enum class Service : int { Qobuz = 0, HRA = 1, TIDAL = 2 };

// Every loop over the services walks this list, so pages, preferences and remote replies
// show them in one order everywhere.
inline constexpr std::array<Service, 3> allServices{Service::Qobuz, Service::TIDAL, Service::HRA};

// "qobuz", "hrastreaming" or "tidal"; the empty word for a value outside the enumeration
// (a number read from an old file, say). Any thread.
std::string_view serviceWord(Service service);

// "Qobuz", "HRA-Streaming" or "TIDAL": the services' own names, never translated; empty
// outside the enumeration. Any thread.
std::string_view serviceDisplayName(Service service);

// The service named by exactly one of the three words (case-sensitive); nothing for any
// other text. Any thread.
std::optional<Service> serviceFromWord(std::string_view word);

// The service of a stored number, when it names one. Any thread.
std::optional<Service> serviceFromNumber(long long number);

}  // namespace Corvelane::Streaming
