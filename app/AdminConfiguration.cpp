// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AdminConfiguration.h"

#include "foundation/log/Log.h"
#include "foundation/records/AdminLists.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <vector>

namespace Corvelane::App {

namespace {

// A hand-written list of models and folders; a larger file is not one.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

void appendTexts(const rapidjson::Value& document, const char* name, std::vector<std::string>& list)
{
    const auto member = document.FindMember(name);
    if (member == document.MemberEnd()) return;
    if (!member->value.IsArray()) {
        logMessage(std::string("adminconfig.json: \"") + name + "\" is not a list", Util::LogError);
        return;
    }
    for (const auto& item : member->value.GetArray())
        if (item.IsString()) list.emplace_back(item.GetString(), item.GetStringLength());
}

// The file's text when it is a regular file of at most kMaxFileBytes. It sits in a folder the
// user can write, so it may be anything: a named pipe would hold the launch in its open (and a
// device in its read) for good, so it is opened without waiting and looked at before reading.
std::optional<std::string> readRegularFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= kMaxFileBytes) {
        std::string bytes(std::size_t(st.st_size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += std::size_t(n);
        }
        bytes.resize(done);
        text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

}  // namespace

void readAdministratorConfiguration(const std::string& path)
{
    // The lists carry no lock: they are filled before any reader runs, on the main thread.
    assert(Dispatch::isMainThread());
    Controller::allowedAudioDeviceModelIds.clear();
    Controller::syncedLibraryPaths.clear();

    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    const auto json = readRegularFile(path);
    if (!json) {
        logMessage("adminconfig.json is unreadable, too large or not a plain file, ignored", Util::LogError);
        return;
    }
    rapidjson::Document document;
    Platform::parseJsonText(document, *json);
    if (document.HasParseError() || !document.IsObject()) {
        logMessage("adminconfig.json is not a JSON object, ignored", Util::LogError);
        return;
    }
    appendTexts(document, "localAudioDevicesAllowedModelIds", Controller::allowedAudioDeviceModelIds);
    appendTexts(document, "localLibrarySynchedPathes", Controller::syncedLibraryPaths);
    if (const auto mini = document.FindMember("startWithMiniPlayer"); mini != document.MemberEnd())
        Controller::startWithMiniPlayer = mini->value.IsTrue();
}

}  // namespace Corvelane::App
