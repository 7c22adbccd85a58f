// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON form of navigation items and sidebar entries: stored in the preferences
// (navigation history, remote clients' last pages, sidebar shortcuts) and exchanged with
// remote clients.

#include "foundation/records/JsonTypes.h"
#include "foundation/records/NavItem.h"
#include "foundation/records/SourceListItem.h"

#include <cstdint>
#include <string>

namespace Corvelane::Data {

// Writes one navigation item object where the writer stands. Any thread.
void navItemToJson(const NavItem& item, JsonWriter& writer);

// Reads a navigation item; throws std::runtime_error("JSON issue") when a required member
// is missing or of the wrong type (also when `object` is not an object). Any thread.
NavItem navItemFromJson(const JsonValue& object);

// Writes one sidebar entry object with its navigation item and without its children.
// Any thread.
void sourceListItemToJson(const SourceListItem& item, JsonWriter& writer);

// Reads a sidebar entry with its children; throws std::runtime_error("JSON error") when a
// required member is missing or of the wrong type, and lets the navigation item's
// "JSON issue" pass. Any thread.
SourceListItem sourceListItemFromJson(const JsonValue& object);

// The name the remote app's icon set uses for the entry's picture; empty for none.
std::string sourceListRemoteIcon(const SourceListItem& item);

// The display text of a special sidebar root, by its key (kind × 1000 + sub-id): the
// localised root names, the streaming services' own names, empty for any other key.
// Any thread.
std::string sourceListSpecialItemName(uint32_t key);

}  // namespace Corvelane::Data
