// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player's status and position broadcasts on the session bus, for other programs of the
// session that follow what plays: name, object and interface "com.corvelane.corvelane_ultra"
// (the object path "/com/corvelane/corvelane_ultra"), signals "playerStatus" and
// "playerPosition", each one "a{sv}". Which of them are sent is the writable property
// "notificationMode": 0 none, 1 status, 2 status and position. Signals leave in the order
// they were posted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Platform {

class PlayerNotificationServer {
public:
    // `modeChanged` runs on the main queue after a client set the property (to 0, 1 or 2).
    // Null without a session bus or when the name is taken.
    static std::unique_ptr<PlayerNotificationServer> start(std::function<void(int mode)> modeChanged);
    ~PlayerNotificationServer();
    PlayerNotificationServer(const PlayerNotificationServer&) = delete;
    PlayerNotificationServer& operator=(const PlayerNotificationServer&) = delete;

    // {"PlayerStatus": status} and, when given, {"PlayingTrackURL": url}. Any thread.
    void postStatus(const std::string& status, const std::optional<std::string>& url);
    // {"posInSec": seconds}. Any thread.
    void postPosition(std::int64_t seconds);
    // What the property answers; the owner keeps it in step with its own copy. Any thread.
    void setMode(int mode);

    struct Impl;

private:
    explicit PlayerNotificationServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
