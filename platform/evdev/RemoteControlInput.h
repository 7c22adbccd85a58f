// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys of an infrared remote control: the kernel shows a receiver as an input device whose
// parent is in the remote-control ("rc") subsystem, its buttons as key events on the device's
// /dev/input node. Reads every such device while it lives, and those plugged in later.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Corvelane::Platform {

class PollThread;
class UdevMonitor;

// What a remote's button stands for; `other` for the buttons the player has no use for.
enum class RemoteKey { playPause, play, pause, stop, next, previous, volumeUp, volumeDown, up, down, left, right, select, other };

// One button's change: pressed, held (the kernel's repeat while it stays down) or released.
struct RemoteKeyEvent {
    RemoteKey key = RemoteKey::other;
    enum class Change { released, pressed, held } change = Change::released;
};

// The button a kernel key code names.
RemoteKey remoteKeyFor(int keyCode);

// Reads the input events waiting on `fd` and passes on each key's change; answers false once
// the device is gone or cannot be read (a short or failed read other than "nothing waiting").
bool readRemoteKeys(int fd, const std::function<void(const RemoteKeyEvent&)>& key);

class RemoteControlInput {
public:
    // `key` runs on a reader thread. Without udev, or without a receiver, nothing is read.
    explicit RemoteControlInput(std::function<void(const RemoteKeyEvent&)> key);
    ~RemoteControlInput();
    RemoteControlInput(const RemoteControlInput&) = delete;
    RemoteControlInput& operator=(const RemoteControlInput&) = delete;
    // The receivers being read now. Any thread.
    std::size_t deviceCount() const;

private:
    struct Device;
    // Opens the receivers not yet read and lets go of those gone. Any thread.
    void m_rescan();

    std::function<void(const RemoteKeyEvent&)> m_key;
    mutable std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<Device>> m_devices;  // by device node
    std::unique_ptr<UdevMonitor> m_monitor;
};

}  // namespace Corvelane::Platform
