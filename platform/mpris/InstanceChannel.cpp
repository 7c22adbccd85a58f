// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mpris/InstanceChannel.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/mpris/SessionBusConnection.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <utility>

namespace Corvelane::Platform {

namespace {

constexpr const char* kBusName = "org.corvelane.Forge.Instance";
constexpr const char* kObjectPath = "/org/corvelane/Forge/Instance";
constexpr const char* kInterface = "org.corvelane.Forge.Instance";
// A command line longer than this is not a desktop's "Open With".
constexpr std::size_t kMaxFiles = 10000;

}  // namespace

struct InstanceChannel::Impl {
    OpenFiles openFiles;
    std::unique_ptr<SessionBusConnection> connection;
};

namespace {

// Only a process of this user may hand files over: a session bus normally serves one user
// only, but one opened to others must not let them feed paths into this library.
bool senderIsThisUser(sd_bus_message* message)
{
    sd_bus_creds* creds = nullptr;
    if (sd_bus_query_sender_creds(message, SD_BUS_CREDS_EUID, &creds) < 0) return false;
    uid_t uid = 0;
    const bool same = sd_bus_creds_get_euid(creds, &uid) >= 0 && uid == ::geteuid();
    sd_bus_creds_unref(creds);
    return same;
}

int openFilesMethod(sd_bus_message* message, void* userdata, sd_bus_error* error)
{
    auto* impl = static_cast<InstanceChannel::Impl*>(userdata);
    if (!senderIsThisUser(message))
        return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Only the same user may open files here");
    std::vector<std::string> files;
    // Names go as bytes: a file name need not be UTF-8, and a bus string must be.
    int r = sd_bus_message_enter_container(message, 'a', "ay");
    if (r < 0) return r;
    while ((r = sd_bus_message_at_end(message, 0)) == 0) {
        const void* bytes = nullptr;
        std::size_t size = 0;
        r = sd_bus_message_read_array(message, 'y', &bytes, &size);
        if (r < 0) return r;
        if (files.size() >= kMaxFiles)
            return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, "Too many files");
        std::string path(static_cast<const char*>(bytes), size);
        // Relative paths would resolve against this copy's folder, not the caller's; a zero
        // byte ends every name the file system knows.
        if (!path.empty() && path[0] == '/' && path.find('\0') == std::string::npos) files.push_back(std::move(path));
    }
    if (r < 0) return r;
    sd_bus_message_exit_container(message);
    Dispatch::runOnMain([open = impl->openFiles, files = std::move(files)]() mutable { open(std::move(files)); });
    return sd_bus_reply_method_return(message, "");
}

const sd_bus_vtable kTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenFiles", "aay", "", openFilesMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

InstanceChannel::InstanceChannel(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

InstanceChannel::~InstanceChannel() = default;

std::unique_ptr<InstanceChannel> InstanceChannel::start(OpenFiles openFiles)
{
    auto impl = std::make_unique<Impl>();
    impl->openFiles = std::move(openFiles);
    impl->connection = SessionBusConnection::open();
    if (!impl->connection || !impl->connection->addObject(kObjectPath, kInterface, kTable, impl.get()) ||
        !impl->connection->requestName(kBusName))
        return nullptr;
    impl->connection->start({});
    return std::unique_ptr<InstanceChannel>(new InstanceChannel(std::move(impl)));
}

bool forwardToRunningCopy(const std::vector<std::string>& files)
{
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_message_new_method_call(bus, &call, kBusName, kObjectPath, kInterface, "OpenFiles");
    if (r >= 0) r = sd_bus_message_open_container(call, 'a', "ay");
    for (const auto& file : files) {
        if (r < 0) break;
        r = sd_bus_message_append_array(call, 'y', file.data(), file.size());
    }
    if (r >= 0) r = sd_bus_message_close_container(call);
    // No auto-start: a copy that is not running must not be started by the bus.
    if (r >= 0) r = sd_bus_message_set_auto_start(call, 0);
    if (r >= 0) r = sd_bus_call(bus, call, 10 * 1000 * 1000, &error, &reply);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return r >= 0;
}

}  // namespace Corvelane::Platform
