// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A connection to the session bus serving objects from a thread of its own: the thread
// sleeps on the bus's descriptor until a message comes or sd-bus has a time-out to keep,
// answers calls and property reads, and emits pending signals when told that state changed.
// The objects' tables and handlers stay with their owners (the MPRIS server, the scripting
// object); this holds only what every one of them does alike.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;
struct sd_bus_vtable;

namespace Corvelane::Platform {

class PollThread;

// Bus thread: what `read` answers on the main queue, or nothing when the main queue does not
// answer within `wait`. A value that moves between published states (the playing position)
// is read so at each property read; a main thread held up by other work must not hold up every
// client of the bus (a panel reads all properties at once), which then gets the published one.
std::optional<double> readOnMainWithin(const std::function<double()>& read, std::chrono::milliseconds wait);

class SessionBusConnection {
public:
    // Null when there is no session bus.
    static std::unique_ptr<SessionBusConnection> open();
    // Stops the thread, then drops the objects and closes the connection.
    ~SessionBusConnection();
    SessionBusConnection(const SessionBusConnection&) = delete;
    SessionBusConnection& operator=(const SessionBusConnection&) = delete;

    // Before start(). False when the bus refuses.
    bool addObject(const char* path, const char* interface, const sd_bus_vtable* table, void* userdata);
    bool requestName(const std::string& name);
    // Serves from now on; `flush` runs on the bus thread after markDirty(), at most once per
    // `spacing`: changes marked meanwhile are flushed together at its end, so a flood of them
    // reaches the bus as a few signals a second, the last state always among them.
    void start(std::function<void(sd_bus*)> flush, std::chrono::milliseconds spacing = std::chrono::milliseconds(0));
    // Wakes the thread to run `flush`. Any thread.
    void markDirty();
    sd_bus* bus() const { return m_bus; }

private:
    SessionBusConnection() = default;
    sd_bus* m_bus = nullptr;
    std::vector<sd_bus_slot*> m_slots;
    std::function<void(sd_bus*)> m_flush;
    std::atomic<bool> m_dirty{false};
    // Bus thread: the monotonic time (microseconds) before which no flush runs.
    std::uint64_t m_nextFlushUs = 0;
    std::unique_ptr<PollThread> m_thread;
};

// Appends one {key: variant} entry of an "a{sv}" that is open in `message`; `type` is the
// variant's basic type ("s", "x", "o", ...). Negative on failure, as sd-bus answers.
int appendVariant(sd_bus_message* message, const char* key, const char* type, const void* value);

}  // namespace Corvelane::Platform
