// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mpris/PlayerNotificationServer.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/mpris/SessionBusConnection.h"

#include <systemd/sd-bus.h>

#include <deque>
#include <mutex>

namespace Corvelane::Platform {

namespace {

// Broadcasts playback status and position as D-Bus signals and answers one integer property that
// clients may change. Posts are queued under a mutex and mark the connection dirty; the bus thread
// then takes the whole queue and sends it in order. A client's property write goes the other way,
// from the bus thread into the shared mode and on to the main queue. The bus thread starts last,
// once everything it uses is set up.
constexpr const char* kName = "com.corvelane.corvelane_ultra";
constexpr const char* kObjectPath = "/com/corvelane/corvelane_ultra";
constexpr const char* kInterface = "com.corvelane.corvelane_ultra";

// One signal waiting for the bus thread.
struct Pending {
    // Picks the signal and the fields that count: text and url when true, seconds when false.
    bool status = true;
    std::string text;
    std::optional<std::string> url;
    std::int64_t seconds = 0;
};

// The first negative r skips the remaining steps and the send, so a half-built message is never
// sent, and the unref at the end still releases it. A position of 83 leaves as {"posInSec": 83}, a
// 64-bit number.
void emit(sd_bus* bus, const Pending& pending)
{
    sd_bus_message* message = nullptr;
    if (sd_bus_message_new_signal(bus, &message, kObjectPath, kInterface,
                                  pending.status ? "playerStatus" : "playerPosition") < 0)
        return;
    int r = sd_bus_message_open_container(message, 'a', "{sv}");
    if (pending.status) {
        if (r >= 0)
            r = appendVariant(message, "PlayerStatus", "s", pending.text.c_str());
        if (r >= 0 && pending.url)
            r = appendVariant(message, "PlayingTrackURL", "s", pending.url->c_str());
    } else if (r >= 0) {
        const int64_t seconds = pending.seconds;
        r = appendVariant(message, "posInSec", "x", &seconds);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(message);
    if (r >= 0)
        sd_bus_send(bus, message, nullptr);
    sd_bus_message_unref(message);
}

}  // namespace

struct PlayerNotificationServer::Impl {
    std::unique_ptr<SessionBusConnection> connection;
    std::function<void(int)> modeChanged;
    std::mutex mutex;
    std::deque<Pending> pending;
    // Guarded by the mutex. Neither post() nor flush() consults it, so what gets posted is the
    // caller's choice.
    int mode = 0;

    // The bus thread reads the members above: it stops before they go.
    ~Impl() { connection.reset(); }

    void post(Pending signal)
    {
        {
            std::lock_guard lock(mutex);
            pending.push_back(std::move(signal));
        }
        // Marked after the push, so the flush that this triggers finds the signal in the queue.
        connection->markDirty();
    }

    void flush(sd_bus* bus)
    {
        std::deque<Pending> out;
        {
            std::lock_guard lock(mutex);
            // Taking the queue whole keeps the mutex free during the sends; a signal posted
            // meanwhile lands in the emptied queue and marks the connection again.
            out.swap(pending);
        }
        for (const Pending& signal : out)
            emit(bus, signal);
    }
};

namespace {

using Impl = PlayerNotificationServer::Impl;

int getMode(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    Impl& impl = *static_cast<Impl*>(userdata);
    std::lock_guard lock(impl.mutex);
    return sd_bus_message_append(reply, "i", impl.mode);
}

int setMode(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata,
            sd_bus_error* error)
{
    Impl& impl = *static_cast<Impl*>(userdata);
    std::int32_t mode = 0;
    if (sd_bus_message_read(value, "i", &mode) < 0)
        return -EINVAL;
    // A value such as 3 is refused with an error reply and leaves the stored mode as it was.
    if (mode < 0 || mode > 2)
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "notificationMode is 0, 1 or 2");
    {
        // Stored before the main queue hears of it, so a client reading the property right after
        // its write gets the new mode.
        std::lock_guard lock(impl.mutex);
        impl.mode = mode;
    }
    Dispatch::runOnMain([handler = impl.modeChanged, mode] { handler(mode); });
    return 0;
}

const sd_bus_vtable kTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_SIGNAL("playerStatus", "a{sv}", 0),
    SD_BUS_SIGNAL("playerPosition", "a{sv}", 0),
    SD_BUS_WRITABLE_PROPERTY("notificationMode", "i", getMode, setMode, 0, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

PlayerNotificationServer::PlayerNotificationServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

PlayerNotificationServer::~PlayerNotificationServer() = default;

std::unique_ptr<PlayerNotificationServer> PlayerNotificationServer::start(std::function<void(int)> modeChanged)
{
    auto impl = std::make_unique<Impl>();
    impl->modeChanged = modeChanged ? std::move(modeChanged) : [](int) {};
    impl->connection = SessionBusConnection::open();
    // The object is added before the name is requested, so whoever finds the name also finds the
    // object.
    if (!impl->connection || !impl->connection->addObject(kObjectPath, kInterface, kTable, impl.get()) ||
        !impl->connection->requestName(kName))
        return nullptr;
    Impl* raw = impl.get();
    // The raw pointer stays valid when impl moves into the server below: only the owner changes,
    // not the heap address.
    impl->connection->start([raw](sd_bus* bus) { raw->flush(bus); });
    return std::unique_ptr<PlayerNotificationServer>(new PlayerNotificationServer(std::move(impl)));
}

void PlayerNotificationServer::postStatus(const std::string& status, const std::optional<std::string>& url)
{
    m_impl->post({true, status, url, 0});
}

void PlayerNotificationServer::postPosition(std::int64_t seconds)
{
    m_impl->post({false, {}, std::nullopt, seconds});
}

void PlayerNotificationServer::setMode(int mode)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->mode = mode;
}

}  // namespace Corvelane::Platform
