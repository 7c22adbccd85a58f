// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/evdev/RemoteControlInput.h"

#include "platform/process/PollThread.h"
#include "platform/udev/UdevDevices.h"
#include "platform/udev/UdevMonitor.h"

#include <linux/input.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <set>

namespace Corvelane::Platform {

RemoteKey remoteKeyFor(int keyCode)
{
    switch (keyCode) {
    case KEY_PLAYPAUSE: return RemoteKey::playPause;
    case KEY_PLAY: return RemoteKey::play;
    case KEY_PAUSE: return RemoteKey::pause;
    case KEY_STOP:
    case KEY_STOPCD: return RemoteKey::stop;
    case KEY_NEXT:
    case KEY_NEXTSONG:
    case KEY_FASTFORWARD: return RemoteKey::next;
    case KEY_PREVIOUS:
    case KEY_PREVIOUSSONG:
    case KEY_REWIND: return RemoteKey::previous;
    case KEY_VOLUMEUP: return RemoteKey::volumeUp;
    case KEY_VOLUMEDOWN: return RemoteKey::volumeDown;
    case KEY_UP: return RemoteKey::up;
    case KEY_DOWN: return RemoteKey::down;
    case KEY_LEFT: return RemoteKey::left;
    case KEY_RIGHT: return RemoteKey::right;
    case KEY_OK:
    case KEY_SELECT:
    case KEY_ENTER: return RemoteKey::select;
    default: return RemoteKey::other;
    }
}

bool readRemoteKeys(int fd, const std::function<void(const RemoteKeyEvent&)>& key)
{
    input_event events[16];
    for (;;) {
        const ssize_t got = ::read(fd, events, sizeof events);
        if (got < 0)
            return errno == EAGAIN || errno == EINTR;
        // The device hands over whole events; anything else means it is not an event device.
        if (got == 0 || got % static_cast<ssize_t>(sizeof(input_event)) != 0)
            return false;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(input_event); ++i) {
            const input_event& event = events[i];
            if (event.type != EV_KEY || event.value < 0 || event.value > 2)
                continue;
            RemoteKeyEvent change;
            change.key = remoteKeyFor(event.code);
            change.change = event.value == 0   ? RemoteKeyEvent::Change::released
                            : event.value == 1 ? RemoteKeyEvent::Change::pressed
                                               : RemoteKeyEvent::Change::held;
            key(change);
        }
    }
}

namespace {

// A remote-control receiver: an event node with keys under the remote-control core. A
// keyboard's media keys are left alone: reading them would read everything typed.
bool isReceiver(const UdevDevice& device)
{
    if (device.sysName.rfind("event", 0) != 0 || device.devNode.empty())
        return false;
    // With udev's rules run, only the devices with keys; without them the kernel's own
    // report has no such property.
    const auto input = device.properties.find("ID_INPUT");
    if (input != device.properties.end() && device.properties.count("ID_INPUT_KEY") == 0)
        return false;
    for (const auto& ancestor : device.ancestors)
        if (ancestor.subsystem == "rc")
            return true;
    return false;
}

}  // namespace

struct RemoteControlInput::Device {
    int fd = -1;
    std::unique_ptr<PollThread> reader;
    ~Device()
    {
        // The thread reads the descriptor: it ends first.
        reader.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

RemoteControlInput::RemoteControlInput(std::function<void(const RemoteKeyEvent&)> key) : m_key(std::move(key))
{
    m_monitor = std::make_unique<UdevMonitor>(
        [this](const UdevEvent& event) {
            if (event.sysName.rfind("event", 0) == 0)
                m_rescan();
        },
        "input");
    m_rescan();
}

RemoteControlInput::~RemoteControlInput()
{
    // No rescan may start while the readers go.
    m_monitor.reset();
    std::lock_guard lock(m_mutex);
    m_devices.clear();
}

std::size_t RemoteControlInput::deviceCount() const
{
    std::lock_guard lock(m_mutex);
    return m_devices.size();
}

void RemoteControlInput::m_rescan()
{
    std::set<std::string> present;
    for (const auto& device : udevDevices("input"))
        if (isReceiver(device))
            present.insert(device.devNode);
    std::lock_guard lock(m_mutex);
    for (auto it = m_devices.begin(); it != m_devices.end();)
        it = present.count(it->first) ? std::next(it) : m_devices.erase(it);
    for (const auto& node : present) {
        if (m_devices.count(node))
            continue;
        auto device = std::make_unique<Device>();
        device->fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (device->fd < 0)
            continue;
        // A device that stops answering (unplugged) is no longer polled; udev's report of its
        // removal lets it go.
        device->reader = std::make_unique<PollThread>(device->fd, PollThread::Wait{POLLIN, -1},
                                                      [fd = device->fd, key = m_key](short revents) {
                                                          const bool alive = !(revents & (POLLERR | POLLHUP | POLLNVAL)) &&
                                                                             readRemoteKeys(fd, key);
                                                          return PollThread::Wait{alive ? short(POLLIN) : short(0), -1};
                                                      });
        m_devices.emplace(node, std::move(device));
    }
}

}  // namespace Corvelane::Platform
