// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session/HostTuning.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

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
    // Takes over a connection kept open since an earlier call.
    explicit Bus(sd_bus* kept) : m_bus(kept) {}
    ~Bus()
    {
        sd_bus_error_free(&m_error);
        if (m_bus)
            sd_bus_flush_close_unref(m_bus);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    sd_bus* get() const { return m_result >= 0 ? m_bus : nullptr; }
    // Keeps the connection open past this object: the caller closes it through another Bus.
    sd_bus* release() { return std::exchange(m_bus, nullptr); }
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

// A pause lasts as long as the connection that asked for it: the miner watches that
// connection's name and drops its pauses when it leaves the bus, as it does when the process
// ends however it ends.
struct HostTuning::HeldPauses {
    std::mutex mutex;
    std::map<std::int32_t, sd_bus*> buses;

    ~HeldPauses()
    {
        for (const auto& [cookie, bus] : buses)
            sd_bus_flush_close_unref(bus);
    }
    // The connection of the pause `cookie`, taken out of the record; none when not held here.
    std::optional<Bus> take(std::int32_t cookie)
    {
        std::lock_guard lock(mutex);
        const auto found = buses.find(cookie);
        if (found == buses.end())
            return std::nullopt;
        sd_bus* bus = found->second;
        buses.erase(found);
        return std::optional<Bus>(std::in_place, bus);
    }
};

HostTuning::HostTuning() : m_held(std::make_unique<HeldPauses>()) {}

HostTuning::~HostTuning() = default;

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
        // No auto-start: a miner that stopped since it was asked about stays stopped. A plain
        // Pause would outlive us: a program killed while holding it would leave the indexer
        // paused until the miner restarts, and refused as a duplicate at our next pause.
        sd_bus_message* call = nullptr;
        r = sd_bus_message_new_method_call(bus.get(), &call, kMinerName, kMinerPath, kMinerInterface,
                                           "PauseForProcess");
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
    if (r < 0) {
        error = bus.why(r);
        return false;
    }
    std::lock_guard lock(m_held->mutex);
    // A miner started again counts its cookies afresh: a connection of its predecessor's
    // pause holds nothing any more.
    if (const auto earlier = m_held->buses.find(cookie); earlier != m_held->buses.end())
        sd_bus_flush_close_unref(earlier->second);
    m_held->buses[cookie] = bus.release();
    return true;
}

bool HostTuning::resumeFileIndexer(std::int32_t cookie, std::string& error)
{
    auto held = m_held->take(cookie);
    if (!held) {
        Bus bus(false);
        return callWithoutReply(bus, kMinerName, kMinerPath, kMinerInterface, "Resume", error, "i", cookie);
    }
    // The pause ends with the connection closed below, whether or not the miner answers the
    // Resume first; asking still ends it at once rather than when the miner sees us leave.
    std::string unanswered;
    callWithoutReply(*held, kMinerName, kMinerPath, kMinerInterface, "Resume", unanswered, "i", cookie);
    return true;
}

}  // namespace Corvelane::Platform
