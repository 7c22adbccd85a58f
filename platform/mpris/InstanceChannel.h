// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a second copy of the program hands its work to the copy already running: the first
// copy serves a small object on the session bus (name "org.corvelane.Forge.Instance", object
// "/org/corvelane/Forge/Instance"); a second copy calls "OpenFiles" on it with the files of its
// command line as byte arrays, for a name need not be UTF-8 (none: the window is only raised)
// and ends. On Linux the desktop starts a new
// process for every "Open With", so without this the files would be lost.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Platform {

class SessionBusConnection;

class InstanceChannel {
public:
    // Runs on the main queue for each call; `files` may be empty (raise the window only).
    using OpenFiles = std::function<void(std::vector<std::string> files)>;

    // Null without a session bus or when another copy holds the name.
    static std::unique_ptr<InstanceChannel> start(OpenFiles openFiles);
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    struct Impl;

private:
    explicit InstanceChannel(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Hands `files` (absolute paths) to the running copy and waits for its answer. False when no
// copy answers on this session bus (none runs, or there is no session bus).
bool forwardToRunningCopy(const std::vector<std::string>& files);

}  // namespace Corvelane::Platform
