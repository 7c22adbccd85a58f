// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session/HostTuning.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace Corvelane::Platform {

namespace {

constexpr const char* kRtkitName = "org.freedesktop.RealtimeKit1";
constexpr const char* kRtkitPath = "/org/freedesktop/RealtimeKit1";
constexpr const char* kMinerName = "org.freedesktop.Tracker3.Miner.Files";
constexpr const char* kMinerPath = "/org/freedesktop/Tracker3/Miner/Files";
constexpr const char* kMinerInterface = "org.freedesktop.Tracker3.Miner";

// A connection of its own, closed when the call is done.
class Bus {
public:
    explicit Bus(bool system)
    {
        m_result = system ? sd_bus_open_system(&m_bus) : sd_bus_open_user(&m_bus);
    }
    ~Bus()
    {
        sd_bus_error_free(&m_error);
        if (m_bus)
            sd_bus_flush_close_unref(m_bus);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    sd_bus* get() const { return m_result >= 0 ? m_bus : nullptr; }
    sd_bus_error* error() { return &m_error; }
    // The reason of a failure `r`, sd-bus's message where it gave one.
    std::string why(int r) const
    {
        if (m_result < 0)
            return std::string("no bus: ") + std::strerror(-m_result);
        return m_error.message ? m_error.message : std::strerror(-r);
    }

private:
    sd_bus* m_bus = nullptr;
    int m_result = 0;
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

bool callWithoutReply(Bus& bus, const char* name, const char* path, const char* interface, const char* method,
                      std::string& error, const char* types, auto... args)
{
    int r = -ENOTCONN;
    if (bus.get())
        r = sd_bus_call_method(bus.get(), name, path, interface, method, bus.error(), nullptr, types, args...);
    if (r < 0)
        error = bus.why(r);
    return r >= 0;
}

}  // namespace

bool HostTuning::realtimeLimits(RealtimeKitLimits& limits, std::string& error)
{
    Bus bus(true);
    if (!bus.get()) {
        error = bus.why(0);
        return false;
    }
    int r = sd_bus_get_property_trivial(bus.get(), kRtkitName, kRtkitPath, kRtkitName, "MaxRealtimePriority",
                                        bus.error(), 'i', &limits.maxRealtimePriority);
    if (r >= 0)
        r = sd_bus_get_property_trivial(bus.get(), kRtkitName, kRtkitPath, kRtkitName, "MinNiceLevel", bus.error(), 'i',
                                        &limits.minNiceLevel);
    std::int64_t rtTime = 0;
    if (r >= 0)
        r = sd_bus_get_property_trivial(bus.get(), kRtkitName, kRtkitPath, kRtkitName, "RTTimeUSecMax", bus.error(), 'x',
                                        &rtTime);
    limits.rtTimeUSecMax = rtTime;
    if (r < 0)
        error = bus.why(r);
    return r >= 0;
}

bool HostTuning::makeThreadRealtime(std::uint64_t tid, std::uint32_t priority, std::string& error)
{
    Bus bus(true);
    return callWithoutReply(bus, kRtkitName, kRtkitPath, kRtkitName, "MakeThreadRealtime", error, "tu", tid, priority);
}

bool HostTuning::makeThreadHighPriority(std::uint64_t tid, std::int32_t nice, std::string& error)
{
    Bus bus(true);
    return callWithoutReply(bus, kRtkitName, kRtkitPath, kRtkitName, "MakeThreadHighPriority", error, "ti", tid, nice);
}

bool HostTuning::fileIndexerRunning()
{
    Bus bus(false);
    if (!bus.get())
        return false;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    // NameHasOwner, unlike a call to the miner itself, never has the bus start it.
    int r = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", bus.error(), &reply, "s", kMinerName);
    if (r >= 0)
        r = sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    return r >= 0 && owned != 0;
}

bool HostTuning::pauseFileIndexer(const std::string& app, const std::string& reason, std::int32_t& cookie,
                                  std::string& error)
{
    Bus bus(false);
    int r = -ENOTCONN;
    sd_bus_message* reply = nullptr;
    if (bus.get()) {
        // No auto-start: a miner that stopped since it was asked about stays stopped.
        sd_bus_message* call = nullptr;
        r = sd_bus_message_new_method_call(bus.get(), &call, kMinerName, kMinerPath, kMinerInterface, "Pause");
        if (r >= 0)
            r = sd_bus_message_set_auto_start(call, 0);
        if (r >= 0)
            r = sd_bus_message_append(call, "ss", app.c_str(), reason.c_str());
        if (r >= 0)
            r = sd_bus_call(bus.get(), call, 0, bus.error(), &reply);
        sd_bus_message_unref(call);
    }
    if (r >= 0)
        r = sd_bus_message_read(reply, "i", &cookie);
    sd_bus_message_unref(reply);
    if (r < 0)
        error = bus.why(r);
    return r >= 0;
}

bool HostTuning::resumeFileIndexer(std::int32_t cookie, std::string& error)
{
    Bus bus(false);
    return callWithoutReply(bus, kMinerName, kMinerPath, kMinerInterface, "Resume", error, "i", cookie);
}

}  // namespace Corvelane::Platform
