// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The appearance, account, update and diagnostics settings routes: the appearance and
// account pages, the sidebar order, the credits, the debug information, the log file and
// the software update. The presenters behind them are looked up each time a route runs.

#include "foundation/records/SourceListItem.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Remote {

class RemoteServer;

// One sidebar section of an order; orders built from section names carry no display name.
struct SourceListSectionEntry {
    Data::SourceListKind kind = Data::SourceListKind::playQueue;
    std::string name;
};

// What the routes need of the appearance (general settings) presenter.
class AppearanceSettings {
public:
    virtual ~AppearanceSettings() = default;
    // The appearance page document. A worker thread.
    virtual std::string pageJson() = 0;
    // The sidebar's sections in their current order. Any thread.
    virtual std::vector<Data::SourceListKind> sourceListKinds() = 0;
    // Stores the order, reorders the sidebar and sends the sidebar and settings reload
    // events. Main thread.
    virtual void setSourceListOrder(const std::vector<SourceListSectionEntry>& sections) = 0;
};

// The schedule of the software updater: automatic checks, their interval in seconds, and
// whether a found update is downloaded by itself.
struct AppUpdaterSettings {
    bool automaticChecks = true;
    double checkInterval = 86400;
    bool automaticDownloads = false;
};

// The application's software updater. A check that could not complete answers
// `requestSucceeded` false, never "no update".
class AppUpdater {
public:
    using Check = std::function<void(bool requestSucceeded, bool updateAvailable, const std::string& version,
                                     const std::string& releaseNotes)>;
    virtual ~AppUpdater() = default;
    // The schedule, kept by the updater. Main thread.
    virtual AppUpdaterSettings settings() const { return m_settings; }
    virtual void setSettings(const AppUpdaterSettings& settings) { m_settings = settings; }
    // The update found so far, (version, release-notes address). Main thread.
    virtual std::optional<std::pair<std::string, std::string>> foundUpdate() = 0;
    // Looks an update up and calls `done` once, on any thread. Main thread.
    virtual void retrieveAvailableUpdate(Check done) = 0;
    // Installs the found update and restarts the program. Main thread.
    virtual void performSilentUpdateAndRestart() = 0;
    // Whether it looks updates up at all; one that does not has nothing to say of a check.
    virtual bool checksForUpdates() const { return true; }

private:
    AppUpdaterSettings m_settings;
};

// What the routes need of the My Account presenter, which holds the program's one updater.
class MyAccountSettings {
public:
    virtual ~MyAccountSettings() = default;
    // The My Account page document. A worker thread.
    virtual std::string pageJson() = 0;
    // The multi-line debug information report. A worker thread.
    virtual std::string debugInfoText() = 0;
    // A check through the updater: an update it already holds is answered at once. `done` is
    // called once, on any thread, unless the presenter goes first. Any thread.
    virtual void checkForUpdate(AppUpdater::Check done) = 0;
    // Installs the update the updater holds: `done(true)` first, then the install and the
    // restart; `done(false)` and nothing else without one. Not called once the presenter is
    // gone. Any thread.
    virtual void installAvailableUpdate(std::function<void(bool started)> done) = 0;
    // Where updates come from when the updater looks none up (the system's package manager, the
    // source checkout), said in place of a check's answer; empty when the updater checks. Any
    // thread.
    virtual std::string updateSourceText() { return {}; }
};

// The updater while the program has no update service (it is updated by the package manager
// or from its sources, never by itself): it keeps the schedule, looks nothing up (a check asked
// of it anyway finds nothing), and there is never anything to install.
class NullAppUpdater final : public AppUpdater {
public:
    std::optional<std::pair<std::string, std::string>> foundUpdate() override { return std::nullopt; }
    void retrieveAvailableUpdate(Check done) override { done(true, false, {}, {}); }
    void performSilentUpdateAndRestart() override {}
    bool checksForUpdates() const override { return false; }
};

// A section name, compared exactly ("radios" is a section, "Radios" and "radios " are
// not). Any thread.
std::optional<Data::SourceListKind> parseSourceListKind(std::string_view name);

// The new order from its names, or nothing (the route's 409) unless the names are the
// current sections, each exactly once, in some order. Any thread.
std::optional<std::vector<SourceListSectionEntry>> sourceListOrder(const std::vector<std::string>& names,
                                                                   const std::vector<Data::SourceListKind>& current);

// The update-status document: "updateAvailable", then "newVersion" and "changelogUrl" when
// there is one, then "popupText". Any thread.
// `popupText` replaces the found-or-not sentence when given.
std::string updateStatusJson(bool updateAvailable, const std::string& version, const std::string& releaseNotes,
                             const std::string& popupText = {});

// The credits document {"title","text"} with the text of the file at `path` (empty when it
// is missing or unreadable). Any thread.
std::string creditsJson(const std::string& path);

// The log file's bytes as they are now, read up to its end whatever size it had when it was
// opened; nothing when it cannot be opened or read. Any thread.
std::optional<std::string> readLogFile(const std::string& path);

// Before the server starts.
void addDiagnosticsRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
