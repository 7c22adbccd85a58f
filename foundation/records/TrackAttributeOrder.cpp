// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/TrackAttributeOrder.h"

namespace Corvelane::Data {

// Keeps the starting order of the track attributes as a constant, apart from the shared list that
// may be sorted in place.
const std::vector<std::uint32_t>& initialTrackAttributeOrder()
{
    static const std::vector<std::uint32_t> order{
        3, 6, 4, 5, 7, 2, 0, 1, 30, 29, 8, 9, 10, 11, 12, 13, 14, 15, 16,
        17, 18, 31, 19, 20, 21, 22, 32, 33, 35, 36, 23, 24, 25, 26, 27, 28, 34};
    return order;
}

// This is a copy, so sorting it leaves the starting order intact for a reset.
std::vector<std::uint32_t> trackAttributeOrder = initialTrackAttributeOrder();

}  // namespace Corvelane::Data
