// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/registry/StreamingServicesStatus.h"

#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Streaming {

std::string streamingServicesStatusJson(StreamingServiceRegistry& registry)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const Service service : allServices) {
        const auto client = registry.client(service);
        if (!client) continue;
        const std::string_view word = serviceWord(service);
        const std::string_view name = serviceDisplayName(service);
        writer.Key(word.data(), static_cast<rapidjson::SizeType>(word.size()));
        writer.StartObject();
        writer.Key("displayName");
        writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writer.Key("loggedIn");
        writer.Bool(registry.hasCredentials(service) && client->isLoggedIn());
        writer.Key("playlistImageRatio");
        writer.Double(client->playlistImageAspectRatio());
        const std::string dark = client->logoPngBase64(true);
        const std::string light = client->logoPngBase64(false);
        writer.Key("iconDark");
        writer.String(dark.data(), static_cast<rapidjson::SizeType>(dark.size()));
        writer.Key("iconLight");
        writer.String(light.data(), static_cast<rapidjson::SizeType>(light.size()));
        writer.EndObject();
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace Corvelane::Streaming
