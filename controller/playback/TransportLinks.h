// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The links of the playing track's album, composer and artists, as every transport view
// shows them: each one opens its page when it has something to open. A library track reads
// its album and people from the library when it does not hold them yet (blocking on the
// database thread); any thread but that one.

#include "foundation/records/LinkItem.h"
#include "library/tracks/Track.h"

#include <vector>

namespace Corvelane::Controller {

// One album link when the track has an album (linked by its library id or, for a service's
// album, by the service's id), else none.
std::vector<Data::LinkItem> albumLinks(Data::Track& track);
// One composer link when the track has a composer, else none.
std::vector<Data::LinkItem> composerLinks(Data::Track& track);
// One link per artist, in the track's order.
std::vector<Data::LinkItem> artistLinks(Data::Track& track);

}  // namespace Corvelane::Controller
