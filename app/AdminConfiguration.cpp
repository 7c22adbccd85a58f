#include "app/AdminConfiguration.h"

#include "foundation/log/Log.h"
#include "foundation/records/AdminLists.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace Corvelane::App {

namespace {

// A hand-written list of models and folders; a larger file is not one.
constexpr std::uintmax_t kMaxFileBytes = 1024 * 1024;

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
    Controller::allowedAudioDeviceModelIds.clear();
    Controller::syncedLibraryPaths.clear();

    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    if (std::filesystem::file_size(path, ec) > kMaxFileBytes || ec) {
        logMessage("adminconfig.json is too large, ignored", Util::LogError);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
    if (document.HasParseError() || !document.IsObject()) {
        logMessage("adminconfig.json is not a JSON object, ignored", Util::LogError);
        return;
    }
    appendTexts(document, "localAudioDevicesAllowedModelIds", Controller::allowedAudioDeviceModelIds);
    appendTexts(document, "localLibrarySynchedPathes", Controller::syncedLibraryPaths);
}

}  // namespace Corvelane::App
