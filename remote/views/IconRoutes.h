// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GET /icon/<id> and GET /iconlist: the small vector drawings the companion application
// shows for sidebar sources, playlist kinds and a few settings items. Constant data, open
// to any caller: no token, no server reference, no log line.

#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Remote {

class RemoteServer;

struct RemoteIcon {
    std::string_view id;
    // A whole SVG 1.1 document; empty for the identifiers that have no drawing.
    std::string drawing;
};

// Every icon in the order the list names them. Any thread.
const std::vector<RemoteIcon>& remoteIcons();

// Registers both routes. Before the server starts.
void addIconRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
