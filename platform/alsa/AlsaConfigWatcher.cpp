// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/alsa/AlsaConfigWatcher.h"

#include "platform/process/PollThread.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

namespace Corvelane::Platform {

namespace {

// Turns ALSA's configuration paths into inotify watches on their folders and reports changed files
// to a callback. alsaConfigurationPaths reads the environment at each call, an unset variable
// counting as an empty one. The constructor splits each path into folder and name, files the name
// under the folder's watch descriptor and then starts one PollThread. That thread looks each event
// up in the same table, which is filled before the thread starts and not changed afterwards, so it
// needs no lock.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What a save, a rename over, a removal or a new file looks like; a plain open or read does
// not count, and a file written bit by bit is told once it is closed.
constexpr std::uint32_t kWatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;

}  // namespace

std::vector<std::string> alsaConfigurationPaths()
{
    std::vector<std::string> paths;
    std::string topDir = environment("ALSA_CONFIG_DIR");
    if (topDir.empty()) topDir = "/usr/share/alsa";
    // alsa-lib takes the list apart at colons and blanks.
    const std::string list = environment("ALSA_CONFIG_PATH");
    std::size_t start = 0;
    // Empty pieces are dropped: "/a.conf: /b.conf" is cut at the colon and again at the blank
    // after it, and yields two paths, not three.
    while (start < list.size()) {
        const std::size_t end = list.find_first_of(": ", start);
        const std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!item.empty()) paths.push_back(item);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (paths.empty()) paths.push_back(topDir + "/alsa.conf");
    // What the system's alsa.conf goes on to load.
    paths.push_back(topDir + "/alsa.conf.d/");
    paths.push_back("/etc/alsa/conf.d/");
    paths.push_back("/etc/asound.conf");
    const std::string home = environment("HOME");
    std::string config = environment("XDG_CONFIG_HOME");
    // `config` stays empty when neither variable is set, and no user file is listed then, rather
    // than one in the root folder.
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (!home.empty()) paths.push_back(home + "/.asoundrc");
    if (!config.empty()) paths.push_back(config + "/alsa/asoundrc");
    return paths;
}

struct AlsaConfigWatcher::Watches {
    int fd = -1;
    // Watch descriptor -> the folder and the names in it that count (empty: every name).
    struct Folder {
        std::string path;
        std::set<std::string> names;
        bool everyName = false;
    };
    std::map<int, Folder> folders;
    ~Watches()
    {
        if (fd >= 0) ::close(fd);
    }
};

AlsaConfigWatcher::AlsaConfigWatcher(std::function<void(const std::string& path)> changed,
                                     const std::vector<std::string>& paths)
    : m_watches(std::make_shared<Watches>())
{
    m_watches->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watches->fd < 0) return;
    for (const auto& path : paths) {
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const int wd = ::inotify_add_watch(m_watches->fd, folder.c_str(), kWatchedEvents | IN_ONLYDIR);
        if (wd < 0) continue;
        // inotify hands out the same descriptor again for a folder already watched, so the names
        // of one folder gather in one entry: "/etc/asound.conf" adds "asound.conf" under "/etc",
        // while "/etc/alsa/conf.d/" leaves no name after its slash and takes every file there.
        auto& watched = m_watches->folders[wd];
        watched.path = folder;
        if (name.empty())
            watched.everyName = true;
        else
            watched.names.insert(name);
    }
    if (m_watches->folders.empty()) return;
    m_thread = std::make_unique<PollThread>(
        m_watches->fd, POLLIN, [watches = m_watches, changed = std::move(changed)](short revents) {
            if (!(revents & POLLIN)) return -1;
            alignas(inotify_event) char buffer[4096];
            // Reads until the queue is empty; the non-blocking descriptor then makes read fail
            // instead of holding the thread here.
            for (;;) {
                const ssize_t count = ::read(watches->fd, buffer, sizeof buffer);
                if (count <= 0) break;
                for (ssize_t at = 0; at < count;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    // Steps on before the tests below, whose `continue` would otherwise meet the
                    // same event again. `len` includes the padding after the name, so the name is
                    // read up to its terminator instead.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    const auto folder = watches->folders.find(event->wd);
                    // Events about the folder itself carry no name, and a queue overflow comes
                    // with descriptor -1.
                    if (folder == watches->folders.end() || event->len == 0) continue;
                    const std::string name = event->name;
                    if (folder->second.everyName || folder->second.names.count(name))
                        changed(folder->second.path + (folder->second.path == "/" ? "" : "/") + name);
                }
            }
            return -1;
        });
}

AlsaConfigWatcher::~AlsaConfigWatcher()
{
    // The thread reads the descriptor: it ends before the watches go.
    m_thread.reset();
}

bool AlsaConfigWatcher::watching() const { return m_thread && m_thread->running(); }

}  // namespace Corvelane::Platform
