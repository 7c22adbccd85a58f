// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parts every family's remote page shares: the head before the items and the tail
// after them.

#include "foundation/records/JsonTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Corvelane::Controller {

class ListModel;

// "viewId" (when the model has one), "objectType", "offset", "limit", "totalItems", and the
// key "items" with its array opened.
void writePageHead(Data::JsonWriter& writer, const ListModel& model, const char* objectType, std::size_t offset,
                   std::size_t limit, std::size_t totalItems);
// The head of a selection or artists page: "viewId" (when the model has one), "objectType",
// "totalItems", "offset", "limit" and "imageAspectRatio".
void writeTileGridPageHead(Data::JsonWriter& writer, const ListModel& model, const char* objectType,
                           std::size_t totalItems, std::size_t offset, std::size_t limit);
// Closes the items, then "imageAspectRatio", "initialFirstVisibleItemIndex", "indexLetters"
// (when there are some), "playingItemIndex" (when known), "totalTracks" (grids of albums) and
// "totalDuration"; closes the page.
void writePageTail(Data::JsonWriter& writer, const ListModel& model, std::size_t savedFirstVisible,
                   double totalDuration, std::optional<std::int64_t> totalTracks = std::nullopt);

}  // namespace Corvelane::Controller
