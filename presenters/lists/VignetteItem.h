// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grid tile record is shared with the library's album queries, which fill it; the grid
// models only add its remote JSON form.

#include "foundation/records/JsonTypes.h"
#include "foundation/records/VignetteItem.h"

#include <string>
#include <vector>

namespace Corvelane::Controller {

// "composed-http://playlistimage?urls=" and the addresses, each percent-encoded, joined by
// ",": the one picture a remote client composes from several covers. Any thread.
std::string composedImageAddress(const std::vector<std::string>& urls);

// The tile as a remote client reads it: source, identity (service and id, an id alone for
// radios and podcasts, else the album row), then the texts, the picture address (own
// address, library picture, composed covers, in that order, or none) and the flags; empty
// group texts and a false "isPlaylist" are left out. Any thread.
void writeVignetteJson(const VignetteItem& item, Data::JsonWriter& writer);

}  // namespace Corvelane::Controller
