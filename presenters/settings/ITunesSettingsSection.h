// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The iTunes/Music part of the local library settings: when the library was last
// synchronised with the exported iTunes/Music library and how many of its items were left
// out, the two actions (synchronise, remove what was imported), and the synchronisation's
// background lines and alert. The local library presenter holds one and writes its part of
// the page through it; the settings window, the onboarding and the remote settings actions
// start the jobs through it. Main thread.

#include "remote/settings/SettingsRoutes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::ITunes {
class ITunesLibrarySync;
}

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Settings {

class LocalLibrarySettingsPresenter;
class SettingsPageWriter;

class ITunesSettingsSection : public std::enable_shared_from_this<ITunesSettingsSection> {
public:
    struct Links {
        std::shared_ptr<ITunes::ITunesLibrarySync> sync;
        std::shared_ptr<Data::LibraryPreferences> preferences;
        // Its background list shows the lines, and it reloads the page.
        std::weak_ptr<LocalLibrarySettingsPresenter> library;
        // The alert of a library that cannot be read; none: nothing is shown.
        std::weak_ptr<Controller::AppController> appController;
    };

    // Installs the synchronisation's state, activity and alert callbacks and reads the
    // preferences.
    static std::shared_ptr<ITunesSettingsSection> create(Links links);
    // Puts do-nothing callbacks back in the synchronisation object.
    ~ITunesSettingsSection();

    // Starts a pass unless a pass or the removal runs.
    void syncItunes();
    // Starts the removal of every track that came from iTunes unless a job runs: a removal
    // beside a running pass would write the same rows.
    void removeItunesTracks();
    // The remote actions "syncItunes" and "removeItunes"; false for any other, which it
    // leaves alone.
    bool runAction(Remote::SettingsActionId action);

    // Reads "LibraryLastiTunesSynchronization" and "iTunesSyncTracksIgnored" again.
    void refresh();

    // What the section says: the last synchronisation's line (or "never"), the line of the
    // items left out, and whether what was imported can be removed. Any thread.
    struct Lines {
        std::string lastSync;
        std::string ignored;
        bool synchronised = false;
    };
    Lines lines() const;

    // The section's items of the local library page: its title, the last synchronisation
    // (with the ignored count) or "never", and its actions. Any thread: the page is built
    // by a worker while the main thread may refresh.
    void writePage(SettingsPageWriter& page) const;

private:
    explicit ITunesSettingsSection(Links links) : m_links(std::move(links)) {}
    void m_install();
    void m_stateChanged();
    void m_showCannotOpen();

    Links m_links;
    mutable std::mutex m_mutex;  // guards the three below
    bool m_hasLastSync = false;
    std::int64_t m_lastSyncTime = 0;
    std::string m_ignoredText;
};

// The local library's presenter as the remote settings routes see it, with the two iTunes
// actions answered by `section` and everything else by `other`; without `other`, the other
// values and actions are refused (the route answers 400). Main thread.
std::shared_ptr<Remote::SettingsPresenter> withITunesActions(std::shared_ptr<ITunesSettingsSection> section,
                                                             std::shared_ptr<Remote::SettingsPresenter> other);

}  // namespace Corvelane::Settings
