// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings routes of the remote: GET /settings (the five pages), GET and POST
// /settings/parameter/<id> and POST /settings/action/<id>. The connection's thread checks
// the request and never waits; what reads or changes a presenter runs on the main queue,
// where the presenters live, and that job writes the reply.

#include "remote/settings/SettingsRoutesTable.h"

#include <stdexcept>

namespace Corvelane::Remote {

class RemoteServer;

// Thrown by a presenter for an action it has nothing to run for: the client is told 404,
// never that the action ran.
class SettingsActionUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the settings routes need of one settings presenter. Main thread.
class SettingsPresenter {
public:
    virtual ~SettingsPresenter() = default;
    // The value the presenter holds for one of its settings (an effect slot: the filter
    // index, negative for none). Throws when it cannot be read, for example while the audio
    // system is not started.
    virtual SettingValue settingValue(SettingId id) = 0;
    // Stores and applies a change; throws when the change fails.
    virtual void applySetting(const SettingChange& change) = 0;
    // Runs one of the presenter's actions; it starts its work and returns. Throws
    // SettingsActionUnavailable for an action it has nothing to run for.
    virtual void runAction(SettingsActionId action) = 0;
    // My Account: whether a debug log is being recorded, and starting or stopping it (the
    // application's debug log, the flag and the page refresh).
    virtual bool debugLogRunning() const { return false; }
    virtual void setDebugLogRunning(bool) {}
};

// Registers the three routes. Before the server starts.
void addSettingsRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
