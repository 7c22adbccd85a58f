#include "platform/mpris/SessionBusConnection.h"

#include <systemd/sd-bus.h>

namespace Corvelane::Platform {

std::unique_ptr<SessionBusConnection> SessionBusConnection::open()
{
    std::unique_ptr<SessionBusConnection> connection(new SessionBusConnection());
    if (sd_bus_open_user(&connection->m_bus) < 0) {
        connection->m_bus = nullptr;
        return nullptr;
    }
    return connection;
}

SessionBusConnection::~SessionBusConnection()
{
    m_quit = true;
    if (m_thread.joinable()) m_thread.join();
    for (sd_bus_slot* slot : m_slots) sd_bus_slot_unref(slot);
    if (m_bus) sd_bus_flush_close_unref(m_bus);
}

bool SessionBusConnection::addObject(const char* path, const char* interface, const sd_bus_vtable* table,
                                     void* userdata)
{
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(m_bus, &slot, path, interface, table, userdata) < 0) return false;
    m_slots.push_back(slot);
    return true;
}

bool SessionBusConnection::requestName(const std::string& name)
{
    return sd_bus_request_name(m_bus, name.c_str(), 0) >= 0;
}

void SessionBusConnection::start(std::function<void(sd_bus*)> flush)
{
    m_flush = std::move(flush);
    m_thread = std::thread([this] {
        while (!m_quit.load()) {
            while (sd_bus_process(m_bus, nullptr) > 0) {
            }
            if (m_dirty.exchange(false) && m_flush) m_flush(m_bus);
            // Short waits: a state change is noticed within this time without a wake-up pipe.
            sd_bus_wait(m_bus, 20000);
        }
    });
}

int appendVariant(sd_bus_message* message, const char* key, const char* type, const void* value)
{
    int r = sd_bus_message_open_container(message, 'e', "sv");
    if (r >= 0)
        r = sd_bus_message_append(message, "s", key);
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'v', type);
    if (r >= 0)
        r = sd_bus_message_append_basic(message, type[0], value);
    if (r >= 0)
        r = sd_bus_message_close_container(message);
    if (r >= 0)
        r = sd_bus_message_close_container(message);
    return r;
}

}  // namespace Corvelane::Platform
