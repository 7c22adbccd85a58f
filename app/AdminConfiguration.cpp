#include "app/AdminConfiguration.h"

#include "foundation/log/Log.h"
#include "foundation/records/AdminLists.h"
#include "foundation/util/Files.h"
#include "platform/dispatch/Dispatch.h"

#include <rapidjson/document.h>

#include <cassert>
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

}  // namespace

void readAdministratorConfiguration(const std::string& path)
{
    // The lists carry no lock: they are filled before any reader runs, on the main thread.
    assert(Dispatch::isMainThread());
    Controller::allowedAudioDeviceModelIds.clear();
    Controller::syncedLibraryPaths.clear();

    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    const auto json = Util::readSmallFile(path, kMaxFileBytes);
    if (!json) {
        logMessage("adminconfig.json is unreadable or too large, ignored", Util::LogError);
        return;
    }
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(json->c_str(), json->size());
    if (document.HasParseError() || !document.IsObject()) {
        logMessage("adminconfig.json is not a JSON object, ignored", Util::LogError);
        return;
    }
    appendTexts(document, "localAudioDevicesAllowedModelIds", Controller::allowedAudioDeviceModelIds);
    appendTexts(document, "localLibrarySynchedPathes", Controller::syncedLibraryPaths);
}

}  // namespace Corvelane::App
