/*
 * Stamps a new source record's modified date with the current system time in whole Unix seconds.
 */
#include "library/tracks/TrackSourceInfo.h"

#include <chrono>

namespace Corvelane::Data {

TrackSourceInfo::TrackSourceInfo()
    : modifiedDate(std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count())
{
}

}  // namespace Corvelane::Data
