#include "library/tags/TrackFileInfo.h"

namespace Corvelane::Tags {

TrackFileInfo::TrackFileInfo(std::string filePath) : path(std::move(filePath)) {}

std::pair<std::string, std::optional<std::string>> TrackFileInfo::displayTitle() const
{
    if (title)
        return *title;
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // ".", ".." and names whose only dot leads (".hidden") stay whole.
    if (name != "." && name != ".." && dot != std::string::npos && dot != 0)
        name.erase(dot);
    return {name, std::nullopt};
}

bool isMqaEncoderTag(const TrackFileInfo& info)
{
    return info.encoder.find(".MQ") != std::string::npos || info.encoder.find("MQAEncode") != std::string::npos;
}

}  // namespace Corvelane::Tags
