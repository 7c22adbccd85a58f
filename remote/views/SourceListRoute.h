// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GET /sourcelist: the sidebar's top-level entries (My Music left out) and the page the
// client opens first: the last page its device stacked, else the application's start page.

#include "foundation/records/NavItem.h"
#include "foundation/records/SourceListItem.h"

#include <string>
#include <vector>

namespace Corvelane::Remote {

class RemoteServer;

// Registers the route. Before the server starts.
void addSourceListRoute(RemoteServer& server);

// The reply document. Any thread.
std::string sourceListDocument(const std::vector<Data::SourceListItem>& entries, const Data::NavItem& initialItem);

// The start page when the application gives none: the favourite albums of My Music.
Data::NavItem defaultRootLocation();

}  // namespace Corvelane::Remote
