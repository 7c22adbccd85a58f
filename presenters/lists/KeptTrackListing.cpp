// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/KeptTrackListing.h"

namespace Corvelane::Controller {

KeptListings<KeptTrackListingKey, KeptTrackListing>& keptTrackListings()
{
    static KeptListings<KeptTrackListingKey, KeptTrackListing> kept(2);
    return kept;
}

}  // namespace Corvelane::Controller
