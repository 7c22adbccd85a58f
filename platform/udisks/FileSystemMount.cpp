// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/udisks/FileSystemMount.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace Corvelane::Platform {

namespace {

// Mounts in two blocking calls on the system bus: ResolveDevice turns the identifier into a block
// device's object path, then Mount is called on that object. `object` links the two: it stays
// empty when the first call fails or finds nothing, and the second is then skipped. Each path that
// does not mount sets result.error.
constexpr const char* kService = "org.freedesktop.UDisks2";

std::string errorText(const sd_bus_error& error, int code)
{
    if (error.message)
        return error.message;
    // sd-bus returns negative errno values, so the sign is turned back for strerror.
    return std::strerror(-code);
}

}  // namespace

FileSystemMountResult mountFileSystem(const std::string& identifier)
{
    FileSystemMountResult result;
    // Network shares and the like are not udisks2's to mount.
    const bool devicePath = identifier.rfind("/dev/", 0) == 0;
    // "/dev/sdb1" passes as a path and "1234-ABCD" as a UUID; "server/share" and an empty string
    // are refused before the bus is opened.
    if (identifier.empty() || (!devicePath && identifier.find('/') != std::string::npos)) {
        result.error = "not a local file system";
        return result;
    }
    sd_bus* bus = nullptr;
    if (int r = sd_bus_open_system(&bus); r < 0) {
        result.error = std::string("no system bus: ") + std::strerror(-r);
        return result;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The first dictionary has one entry, the path or the UUID; the closing 0 makes the options
    // dictionary empty.
    int r = sd_bus_call_method(bus, kService, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager",
                               "ResolveDevice", &error, &reply, "a{sv}a{sv}", 1, devicePath ? "path" : "uuid", "s",
                               identifier.c_str(), 0);
    std::string object;
    if (r >= 0) {
        const char* path = nullptr;
        // The reply is an array of object paths, and only the first is used. `path` points into
        // the reply, so it is copied before the unref below.
        if (sd_bus_message_enter_container(reply, 'a', "o") >= 0 && sd_bus_message_read(reply, "o", &path) > 0 && path)
            object = path;
        if (object.empty())
            result.error = "no block device holds " + identifier;
    } else {
        result.error = errorText(error, r);
    }
    // Freeing also resets the error to its null state, so the Mount call can use it again.
    sd_bus_error_free(&error);
    reply = sd_bus_message_unref(reply);
    if (!object.empty()) {
        r = sd_bus_call_method(bus, kService, object.c_str(), "org.freedesktop.UDisks2.Filesystem", "Mount", &error,
                               &reply, "a{sv}", 1, "auth.no_user_interaction", "b", 1);
        if (r >= 0) {
            const char* where = nullptr;
            if (sd_bus_message_read(reply, "s", &where) >= 0 && where) {
                result.mounted = true;
                result.mountPoint = where;
            } else {
                result.error = "udisks2 gave no mount point";
            }
        } else {
            result.error = errorText(error, r);
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
    }
    sd_bus_flush_close_unref(bus);
    return result;
}

}  // namespace Corvelane::Platform
