// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watches the files the ALSA configuration is read from. A PCM a user defines there comes and
// goes with an edit of a file, which no hot-plug report tells: without a watch, the device list
// would know of it only when something happened to list the devices again.
//
// The folders holding the files are watched, not the files themselves: an editor or a tool
// that saves by writing a new file and renaming it over the old one leaves a watch on the old
// file with nothing to report.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Platform {

class PollThread;

// The files and folders alsa-lib reads its configuration from for this process: the files of
// ALSA_CONFIG_PATH (or the system's alsa.conf under ALSA_CONFIG_DIR), the system's and the
// user's own files, and the folders of snippets the system's configuration loads whole. A path
// that ends in '/' stands for every file in that folder.
std::vector<std::string> alsaConfigurationPaths();

class AlsaConfigWatcher {
public:
    // `changed` runs on the watcher's thread with the path of a file that was written,
    // replaced, created or removed. A path whose folder does not exist is not watched.
    explicit AlsaConfigWatcher(std::function<void(const std::string& path)> changed,
                               const std::vector<std::string>& paths = alsaConfigurationPaths());
    ~AlsaConfigWatcher();
    AlsaConfigWatcher(const AlsaConfigWatcher&) = delete;
    AlsaConfigWatcher& operator=(const AlsaConfigWatcher&) = delete;
    // Whether at least one folder is watched.
    bool watching() const;

private:
    struct Watches;
    std::shared_ptr<Watches> m_watches;
    std::unique_ptr<PollThread> m_thread;
};

}  // namespace Corvelane::Platform
