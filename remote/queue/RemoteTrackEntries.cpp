// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/queue/RemoteTrackEntries.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

namespace Corvelane::Remote {

namespace {

// Turns one array element into an entry, or into nothing, which parseRemoteTrackEntries skips
// without failing the rest. The source is settled first, because it decides which identifier is
// required: an integer track_id for the library, a string streamingId for everything else.
std::optional<RemoteTrackEntry> readEntry(const rapidjson::Value& element)
{
    if (!element.IsObject()) return std::nullopt;
    RemoteTrackEntry entry;
    if (const auto service = element.FindMember("service");
        service != element.MemberEnd() && service->value.IsString()) {
        entry.service = Streaming::serviceFromWord(
            std::string_view(service->value.GetString(), service->value.GetStringLength()));
        if (!entry.service) return std::nullopt;
    }
    if (const auto source = element.FindMember("objectSource");
        source != element.MemberEnd() && source->value.IsString()) {
        const auto named = Data::objectSourceFromName(
            std::string_view(source->value.GetString(), source->value.GetStringLength()));
        // An unknown source name is judged by the service: with one it is a streaming item,
        // without one a library track. A missing name leaves the library default, whatever the
        // service.
        entry.objectSource = named ? *named
                             : entry.service ? Data::ObjectSource::streamingTemp
                                             : Data::ObjectSource::library;
    }
    if (entry.objectSource == Data::ObjectSource::library) {
        const auto id = element.FindMember("track_id");
        if (id == element.MemberEnd() || !id->value.IsInt64()) return std::nullopt;
        entry.trackId = id->value.GetInt64();
        return entry;
    }
    const auto id = element.FindMember("streamingId");
    if (id == element.MemberEnd() || !id->value.IsString()) return std::nullopt;
    // The explicit length keeps an identifier whole even if it contains a null character.
    entry.streamingId.assign(id->value.GetString(), id->value.GetStringLength());
    if (const auto title = element.FindMember("title"); title != element.MemberEnd() && title->value.IsString())
        entry.title.assign(title->value.GetString(), title->value.GetStringLength());
    return entry;
}

}  // namespace

std::vector<RemoteTrackEntry> parseRemoteTrackEntries(const std::string& json)
{
    rapidjson::Document document;
    // Iterative: a deeply nested body must not exhaust the stack.
    Platform::parseJsonText(document, json);
    std::vector<RemoteTrackEntry> entries;
    if (document.HasParseError() || !document.IsArray()) return entries;
    // Skipped elements leave no gap: [{"track_id":7}, 5, {"track_id":9}] gives two entries, 7 at
    // index 0 and 9 at index 1.
    for (const auto& element : document.GetArray())
        if (auto entry = readEntry(element)) entries.push_back(std::move(*entry));
    return entries;
}

}  // namespace Corvelane::Remote
