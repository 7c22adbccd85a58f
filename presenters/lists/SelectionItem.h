// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a selection grid's tile is written for remote clients.

#include "foundation/records/JsonTypes.h"
#include "streaming/client/SelectionItem.h"

namespace Corvelane::Controller {

// The tiles are the streaming clients' own record.
using Streaming::SelectionItem;
using Streaming::SelectionItemType;

// "childFilter" or "finalFilter". Any thread.
const char* selectionItemTypeName(SelectionItemType type);
// The "item" object of a tile in a selection page. Any thread.
void writeSelectionItemJson(const SelectionItem& item, Data::JsonWriter& writer);

}  // namespace Corvelane::Controller
