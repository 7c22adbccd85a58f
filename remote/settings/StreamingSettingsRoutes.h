// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The streaming routes under "/settings/streaming": the services' pages and their three
// settings, and the sign-in and sign-out of each service and of Last.fm.

namespace Corvelane::Remote {

class RemoteServer;

void addStreamingSettingsRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
