// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session/UserActivity.h"

#include <gio/gio.h>

#include <cstdlib>

namespace Corvelane::Platform {

void declareUserActivity()
{
    // Without an address GLib would try to start a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return;
    }
    g_dbus_connection_call(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "SimulateUserActivity", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr, nullptr);
    g_dbus_connection_flush(bus, nullptr, nullptr, nullptr);
    g_object_unref(bus);
}

}  // namespace Corvelane::Platform
