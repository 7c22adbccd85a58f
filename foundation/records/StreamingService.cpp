// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/StreamingService.h"

namespace Corvelane::Streaming {

namespace {
// Converts streaming services between their enumeration values, stored numbers and words, using
// the value as an array index. Both arrays must therefore follow the numbering of Service, with
// HRA before TIDAL, and not the display order of allServices.
constexpr std::array<std::string_view, 3> kWords{"qobuz", "hrastreaming", "tidal"};
}

std::string_view serviceWord(Service service)
{
    // An enumeration with an int base can hold any int, so the value is checked before it is used
    // as an index.
    const auto index = static_cast<int>(service);
    if (index < 0 || index >= static_cast<int>(kWords.size()))
        return {};
    return kWords[static_cast<std::size_t>(index)];
}

std::string_view serviceDisplayName(Service service)
{
    static constexpr std::array<std::string_view, 3> kNames{"Qobuz", "HRA-Streaming", "TIDAL"};
    const auto index = static_cast<int>(service);
    if (index < 0 || index >= static_cast<int>(kNames.size()))
        return {};
    return kNames[static_cast<std::size_t>(index)];
}

std::optional<Service> serviceFromWord(std::string_view word)
{
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        if (kWords[i] == word)
            return static_cast<Service>(i);
    }
    return std::nullopt;
}

std::optional<Service> serviceFromNumber(long long number)
{
    // The range is checked at full width, before narrowing; 4294967296 cut down to 32 bits would
    // be 0 and pass for Qobuz.
    if (number < 0 || number >= static_cast<long long>(kWords.size()))
        return std::nullopt;
    return static_cast<Service>(number);
}

}  // namespace Corvelane::Streaming
