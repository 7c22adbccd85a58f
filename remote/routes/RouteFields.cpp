// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/RouteFields.h"

#include "foundation/util/Strings.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace Corvelane::Remote {

// Turns raw form text into typed values, and carries a library job from a route through the main
// thread to a worker. The readers keep no state and leave the HTTP answer to the route that calls
// them. withLibrary holds the remote control weakly and checks at both hops that it still exists.
std::optional<std::int64_t> readSignedField(const std::string& text)
{
    return Util::leadingInteger(text);
}

bool readFlagField(const std::optional<std::string>& value)
{
    if (!value) return false;
    std::string lower = *value;
    // The cast matters: tolower is undefined for a negative value, which a char of a non-ASCII
    // byte can be.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "1" || lower == "true";
}

ServiceField readServiceField(const std::optional<std::string>& value)
{
    ServiceField field;
    field.present = value && !value->empty();
    if (field.present) field.service = Streaming::serviceFromWord(*value);
    return field;
}

std::optional<std::vector<std::string>> readStringArrayField(const std::string& text)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsArray()) return std::nullopt;
    std::vector<std::string> strings;
    for (const auto& element : document.GetArray()) {
        // One element of another type refuses the whole list: ["a",1] gives nothing, while []
        // gives an empty list.
        if (!element.IsString()) return std::nullopt;
        strings.emplace_back(element.GetString(), element.GetStringLength());
    }
    return strings;
}

void withLibrary(RemoteServer& server, LibraryJob job)
{
    Dispatch::runOnMain([owner = server.owner().weakSelf(), job = std::move(job)]() mutable {
        const auto self = owner.lock();
        if (!self) return;
        const auto& host = self->host();
        auto database = host.libraryDatabase ? host.libraryDatabase() : nullptr;
        auto preferences = host.preferences ? host.preferences() : nullptr;
        // Database reads block: never on the main thread.
        Dispatch::runAsync([owner, job = std::move(job), database = std::move(database),
                            preferences = std::move(preferences)] {
            // Locked again because the control may have gone while the task waited; the lock then
            // keeps it alive until the job returns.
            if (const auto self = owner.lock()) job(*self, database, preferences);
        });
    });
}

}  // namespace Corvelane::Remote
