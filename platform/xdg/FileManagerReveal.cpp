// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/xdg/FileManagerReveal.h"

#include "platform/process/Spawn.h"

#include <systemd/sd-bus.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace Corvelane::Platform {

// Asks the desktop's file manager over the session bus to select a file, and opens a folder with
// xdg-open when that fails. revealInFileManager passes the path to the bus as the URL built here,
// but hands the plain folder path to xdg-open. The fallback covers a bus that cannot be opened as
// well as a call that fails or times out.
std::string fileUrlOf(const std::string& path)
{
    std::string url = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += char(c);
        } else {
            // Room for "%", two hex digits and the terminating zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

bool revealInFileManager(const std::string& path)
{
    sd_bus* bus = nullptr;
    bool shown = false;
    if (sd_bus_open_user(&bus) >= 0) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        const std::string url = fileUrlOf(path);
        int r = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItems");
        char* items[] = {const_cast<char*>(url.c_str()), nullptr};
        // r keeps the first failure, so every later step is skipped and the cleanup below still
        // runs once.
        if (r >= 0) r = sd_bus_message_append_strv(call, items);
        if (r >= 0) r = sd_bus_message_append(call, "s", "");
        // The timeout is in microseconds: five seconds.
        if (r >= 0) r = sd_bus_call(bus, call, 5 * 1000 * 1000, &error, &reply);
        shown = r >= 0;
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_message_unref(call);
        sd_bus_flush_close_unref(bus);
    }
    if (shown) return true;
    const std::filesystem::path file(path);
    // "/music/a.flac" opens "/music", while "/music" itself, being a folder, is opened as it is.
    const std::string folder = std::filesystem::is_directory(file) ? path : file.parent_path().string();
    const pid_t pid = spawnProgram({"xdg-open", folder});
    if (pid < 0) return false;
    waitForProgram(pid);
    return true;
}

}  // namespace Corvelane::Platform
