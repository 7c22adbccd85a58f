/*
 * Turns an object source into its fixed name by using the enum's integer value as a table index;
 * values outside the table give an empty string.
 */
#include "library/tracks/TrackTypes.h"

#include <array>

namespace Corvelane::Data {

std::string objectSourceName(ObjectSource source)
{
    static constexpr std::array<const char*, 5> kNames{"library", "streamingTemp", "fileTemp", "radio", "podcast"};
    const auto index = static_cast<int32_t>(source);
    if (index < 0 || index >= static_cast<int32_t>(kNames.size()))
        return {};
    return kNames[static_cast<size_t>(index)];
}

}  // namespace Corvelane::Data
