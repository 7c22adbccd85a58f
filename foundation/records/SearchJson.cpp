// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/SearchJson.h"

#include "foundation/records/JsonAccess.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <stdexcept>

namespace Corvelane::Data {

// Converts search queries to JSON and back, and writes search hits and device models as JSON
// objects. The writing functions append one complete object to the caller's writer, so the object
// can sit inside a larger document; searchQueryText gives them a buffer of its own instead.
// Reading goes through two steps: searchQueryFromText parses the text and checks its root, then
// searchQueryFromJson takes the fields out and throws when the query is unusable. No state is kept
// between calls.
void searchQueryToJson(const SearchQuery& query, JsonWriter& writer)
{
    writer.StartObject();
    writeJsonKey(writer, "query");
    writeJsonText(writer, query.query);
    writeJsonKey(writer, "activeSources");
    writer.StartArray();
    for (const auto key : query.activeSources)
        writer.Int(key);
    writer.EndArray();
    writer.EndObject();
}

std::string searchQueryText(const SearchQuery& query)
{
    // The writer refers to this buffer, so the buffer is declared first and is destroyed last.
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    searchQueryToJson(query, writer);
    return buffer.GetString();
}

std::optional<SearchQuery> searchQueryFromText(const std::string& text)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    // A root that is an array, a number or null parses well but has no members, so it is turned
    // away before searchQueryFromJson looks any up.
    if (document.HasParseError() || !document.IsObject()) return std::nullopt;
    // The exception for a bad "query" ends here; the caller gets the same empty result as for text
    // that does not parse.
    try {
        return searchQueryFromJson(document);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

SearchQuery searchQueryFromJson(const JsonValue& object)
{
    const auto text = jsonString(jsonMember(object, "query"));
    if (!text)
        throw std::runtime_error("JSON error");
    SearchQuery query;
    query.query = std::string(*text);
    const JsonValue* sources = jsonMember(object, "activeSources");
    // sources is dereferenced only inside the loop, so a count of 0 is what keeps a null pointer
    // from being read.
    const std::size_t count = jsonArraySize(sources);
    // The array's order and its duplicates are kept. A stored 4294967295 is accepted and becomes
    // the key -1.
    for (std::size_t i = 0; i < count; ++i) {
        // Keys above the signed range wrap as they always have: the stored form is unsigned.
        if (const auto key = jsonUint32(&jsonArrayElement(*sources, i)))
            query.activeSources.push_back(static_cast<SourceListItemKey>(*key));
    }
    return query;
}

// Keys left out carry meaning: a reader has to take a missing "artistIsComposer" as false and a
// missing image or streaming key as unset. The other keys are written even when their values are
// empty, 0 or false.
void searchResultToJson(const SearchResultItem& result, JsonWriter& writer)
{
    writer.StartObject();
    writeJsonKey(writer, "type");
    writeJsonText(writer, searchResultTypeName(result.type));
    writeJsonKey(writer, "objectSource");
    writeJsonText(writer, objectSourceName(result.objectSource));
    if (result.artistIsComposer) {
        writeJsonKey(writer, "artistIsComposer");
        writer.Bool(true);
    }
    writeJsonKey(writer, "hitScore");
    // JSON has no NaN or infinity, and RapidJSON would leave the key without a value.
    writer.Double(std::isfinite(result.hitScore) ? result.hitScore : 0.0);
    writeJsonKey(writer, "title");
    writeJsonText(writer, result.title);
    writeJsonKey(writer, "subtitle");
    writeJsonText(writer, result.subtitle);
    // Presence is tested, not the value, so an image id of 0 is still written.
    if (result.imageId) {
        writeJsonKey(writer, "imageId");
        writer.Int64(*result.imageId);
    }
    if (!result.imageUrl.empty()) {
        writeJsonKey(writer, "imageUrl");
        writeJsonText(writer, result.imageUrl);
    }
    writeJsonKey(writer, "id");
    writer.Int64(result.localId);
    if (!result.streamingId.empty()) {
        writeJsonKey(writer, "streamingId");
        writeJsonText(writer, result.streamingId);
    }
    // The service travels as its word, not its number: HRA is written as "hrastreaming", not as 1.
    if (result.streamingService) {
        writeJsonKey(writer, "streamingService");
        writeJsonText(writer, Streaming::serviceWord(*result.streamingService));
    }
    writeJsonKey(writer, "isMqa");
    writer.Bool(result.isMqa);
    writeJsonKey(writer, "isHires");
    writer.Bool(result.isHires);
    writer.EndObject();
}

// Unlike searchResultToJson, this writes each key every time, an empty image address included.
void deviceModelEntryToJson(const DeviceModelEntry& entry, JsonWriter& writer)
{
    writer.StartObject();
    writeJsonKey(writer, "name");
    writeJsonText(writer, entry.name);
    writeJsonKey(writer, "imageUrl");
    writeJsonText(writer, entry.imageUrl);
    writeJsonKey(writer, "hasRecommendedSettings");
    writer.Bool(entry.hasRecommendedSettings);
    writer.EndObject();
}

}  // namespace Corvelane::Data
