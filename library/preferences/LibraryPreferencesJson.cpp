// SPDX-License-Identifier: GPL-3.0-or-later
// Preferences kept as JSON documents. Getters never fail: a missing or malformed document,
// or an element of the wrong kind, is answered by each getter's own rule.

#include "library/preferences/LibraryPreferences.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/records/NavItemJson.h"
#include "library/playlists/ItemKinds.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>

namespace Corvelane::Data {

namespace {

// The parsed document; not an array when the text does not parse (the empty text included).
rapidjson::Document parse(const std::string& text)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    // Callers only test IsArray, so an unreadable text and a well-formed document of another kind,
    // such as {}, take the same path in each of them.
    if (document.HasParseError()) document.SetNull();
    return document;
}

// Runs the body against a writer over a fresh buffer and returns what it wrote. Nothing checks
// that the document is complete, so the body has to write exactly one root value and close every
// array and object it opens.
template <class WriteBody>
std::string writeDocument(WriteBody&& body)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    body(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Range-checks before narrowing, so that a number too large is refused instead of wrapping:
// 2147483648 gives no value, where a bare cast would give -2147483648.
std::optional<std::int32_t> int32Of(const JsonValue& value)
{
    const auto number = jsonInt64(&value);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() || *number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

// Reads one entry of the search history. Type, source, score, title and subtitle are required, and
// an entry lacking one of them gives nothing; the other members are optional and do not cost the
// entry its place.
std::optional<SearchResultItem> searchResultOf(const JsonValue& element)
{
    if (!element.IsObject()) return std::nullopt;
    const auto type = jsonString(jsonMember(element, "type"));
    const auto source = jsonString(jsonMember(element, "objectSource"));
    const JsonValue* score = jsonMember(element, "hitScore");
    const auto title = jsonString(jsonMember(element, "title"));
    const auto subtitle = jsonString(jsonMember(element, "subtitle"));
    // The score may be written as a whole number or a fraction: IsNumber accepts 1 as well as
    // 0.75, and GetDouble converts both.
    if (!type || !source || !score || !score->IsNumber() || !title || !subtitle) return std::nullopt;

    SearchResultItem item;
    // The type and source texts must be present but need not be known: an unknown type becomes 0
    // and an unknown source becomes the library, so the entry is kept.
    item.type = static_cast<SearchResultType>(itemKindsFromText(*type).value_or(0));
    item.objectSource = objectSourceFromName(*source).value_or(ObjectSource::library);
    item.hitScore = score->GetDouble();
    item.title = std::string(*title);
    item.subtitle = std::string(*subtitle);
    item.artistIsComposer = jsonBool(jsonMember(element, "artistIsComposer")).value_or(false);
    item.imageId = jsonInt64(jsonMember(element, "imageId"));
    if (const auto url = jsonString(jsonMember(element, "imageUrl"))) item.imageUrl = std::string(*url);
    // Only a non-negative whole number is taken: with -5, 1.5 or a text here, localId is not
    // assigned and the rest of the entry still counts.
    if (const JsonValue* id = jsonMember(element, "id"); id && id->IsUint64())
        item.localId = static_cast<std::int64_t>(id->GetUint64());
    if (const auto streamingId = jsonString(jsonMember(element, "streamingId"))) item.streamingId = std::string(*streamingId);
    // This one spelling is matched before serviceFromWord is asked; every other word is left to
    // that function.
    if (const auto word = jsonString(jsonMember(element, "streamingService")))
        item.streamingService = *word == "hraStreaming" ? Streaming::Service::HRA : Streaming::serviceFromWord(*word);
    item.isMqa = jsonBool(jsonMember(element, "isMqa")).value_or(false);
    item.isHires = jsonBool(jsonMember(element, "isHires")).value_or(false);
    return item;
}

}  // namespace

// A text that is not an array gives an empty list, for streaming too. An exception while reading
// is answered differently: streaming gets a fixed order, the others keep the descriptors read
// before it, since the list is declared outside the try.
std::vector<TrackSortDescriptor> LibraryPreferences::m_sortDescriptors(const std::string& name, bool streaming) const
{
    std::vector<TrackSortDescriptor> descriptors;
    try {
        const rapidjson::Document document = parse(getValue(name));
        if (!document.IsArray()) return descriptors;
        for (const auto& element : document.GetArray()) descriptors.push_back(TrackSortDescriptor::fromJson(element));
        return descriptors;
    } catch (...) {
        // Replaces the whole list, including descriptors already read, so a streaming caller never
        // gets the first part of a stored order.
        if (streaming) return {{1, true}, {2, true}, {12, true}};
        return descriptors;
    }
}

// An empty list is written as [], which is not the empty text: setValue removes the row for it
// only if [] is the key's default.
void LibraryPreferences::m_setSortDescriptors(const std::string& name,
                                              const std::vector<TrackSortDescriptor>& value) const
{
    setValue(name, writeDocument([&](JsonWriter& writer) {
                 writer.StartArray();
                 for (const auto& descriptor : value) descriptor.toJson(writer);
                 writer.EndArray();
             }));
}

// Keeps the order and any duplicates and passes over elements that are not texts: ["a", 3, "b"]
// gives a and b. After an exception the texts gathered so far are returned.
std::vector<std::string> LibraryPreferences::m_texts(const std::string& name) const
{
    std::vector<std::string> texts;
    try {
        const rapidjson::Document document = parse(getValue(name));
        if (!document.IsArray()) return texts;
        for (const auto& element : document.GetArray())
            if (const auto text = jsonString(&element)) texts.emplace_back(*text);
    } catch (...) {
    }
    return texts;
}

// Writes the array m_texts reads back. As with the sort descriptors, an empty list becomes [] and
// not a removal by empty text.
void LibraryPreferences::m_setTexts(const std::string& name, const std::vector<std::string>& value) const
{
    setValue(name, writeDocument([&](JsonWriter& writer) {
                 writer.StartArray();
                 for (const auto& text : value) writeJsonText(writer, text);
                 writer.EndArray();
             }));
}

std::vector<TrackSortDescriptor> LibraryPreferences::getLibraryTrackListSortDescriptors() const
{
    return m_sortDescriptors("LibraryTrackListSortDescriptors", false);
}
std::vector<TrackSortDescriptor> LibraryPreferences::getLibraryAlbumCollectionSortDescriptors() const
{
    return m_sortDescriptors("LibraryAlbumCollectionSortDescriptors", false);
}
// The only caller that passes true, and so the only one with a fixed order to fall back on.
std::vector<TrackSortDescriptor> LibraryPreferences::getStreamingTrackListSortDescriptors() const
{
    return m_sortDescriptors("StreamingTrackListSortDescriptors", true);
}
void LibraryPreferences::setLibraryTrackListSortDescriptors(const std::vector<TrackSortDescriptor>& value) const
{
    m_setSortDescriptors("LibraryTrackListSortDescriptors", value);
}
void LibraryPreferences::setLibraryAlbumCollectionSortDescriptors(const std::vector<TrackSortDescriptor>& value) const
{
    m_setSortDescriptors("LibraryAlbumCollectionSortDescriptors", value);
}
void LibraryPreferences::setStreamingTrackListSortDescriptors(const std::vector<TrackSortDescriptor>& value) const
{
    m_setSortDescriptors("StreamingTrackListSortDescriptors", value);
}

// Unknown names are dropped and repeated ones stay. The built-in order stands in whenever no known
// name is left, so a stored [] cannot mean an empty source list: it gives the five kinds below.
std::vector<SourceListKind> LibraryPreferences::getSourceListSorted() const
{
    std::vector<SourceListKind> kinds;
    try {
        for (const auto& name : m_texts("SourceListSorted"))
            if (const auto kind = sourceListKindFromName(name)) kinds.push_back(*kind);
    } catch (...) {
        // Drops a partly read order so that the check below answers with the full built-in one.
        kinds.clear();
    }
    if (kinds.empty())
        return {SourceListKind::myMusic, SourceListKind::radios, SourceListKind::podcasts, SourceListKind::streaming,
                SourceListKind::localLibrary};
    return kinds;
}

// Elements that int32Of refuses are skipped: [1, "x", 3] gives 1 and 3. Unlike m_texts, an
// exception discards what was already read.
std::vector<std::int32_t> LibraryPreferences::getLocalArtistsKindToShow() const
{
    std::vector<std::int32_t> kinds;
    try {
        const rapidjson::Document document = parse(getValue("LocalArtistsKindToShow"));
        if (!document.IsArray()) return kinds;
        for (const auto& element : document.GetArray())
            if (const auto kind = int32Of(element)) kinds.push_back(*kind);
        return kinds;
    } catch (...) {
        return {};
    }
}

void LibraryPreferences::setLibraryAlbumCollectionCollapsedGroups(const std::vector<std::string>& value) const
{
    m_setTexts("LibraryAlbumCollectionCollapsedGroups", value);
}
void LibraryPreferences::setStreamingQobuzSelectedGenres(const std::vector<std::string>& value) const
{
    m_setTexts("StreamingQobuzSelectedGenres", value);
}
std::vector<std::string> LibraryPreferences::getLibraryAlbumCollectionCollapsedGroups() const
{
    return m_texts("LibraryAlbumCollectionCollapsedGroups");
}
std::vector<std::string> LibraryPreferences::getStreamingQobuzSelectedGenres() const
{
    return m_texts("StreamingQobuzSelectedGenres");
}
std::vector<std::string> LibraryPreferences::getSearchQueriesHistory() const
{
    return m_texts("SearchQueriesHistory");
}

// Each entry stands alone: one that searchResultOf refuses is left out, and those around it keep
// their order.
std::vector<SearchResultItem> LibraryPreferences::getSearchResultsHistory() const
{
    std::vector<SearchResultItem> items;
    try {
        const rapidjson::Document document = parse(getValue("SearchResultsHistory"));
        if (!document.IsArray()) return items;
        for (const auto& element : document.GetArray())
            if (auto item = searchResultOf(element)) items.push_back(std::move(*item));
    } catch (...) {
    }
    return items;
}

// Writes one object per row, in the order given. A streaming row and a local row share no key, so
// the keys present tell a reader which of the two it has.
void LibraryPreferences::setLibrarySavedSourceListExpandedRows(const std::vector<Controller::PlaylistRef>& value) const
{
    setValue("LibrarySavedSourceListExpandedRows", writeDocument([&](JsonWriter& writer) {
                 writer.StartArray();
                 for (const auto& row : value) {
                     writer.StartObject();
                     if (row.isStreaming) {
                         writeJsonKey(writer, "StreamingService");
                         // The service is stored as its enum number, not its word, so renumbering
                         // Streaming::Service would change the meaning of rows already in a
                         // library file.
                         writer.Int(static_cast<int>(row.service));
                         writeJsonKey(writer, "StreamingId");
                         writeJsonText(writer, row.streamingId);
                     } else {
                         writeJsonKey(writer, "Id");
                         writer.Int64(row.localId);
                         writeJsonKey(writer, "IsItunes");
                         writer.Bool(row.isItunes);
                     }
                     writer.EndObject();
                 }
                 writer.EndArray();
             }));
}

void LibraryPreferences::setLibrarySavedRemoteLastNavItem(const std::map<std::string, NavItem>& value) const
{
    // No items means no row: the empty text has setValue remove it, where the writer below would
    // have stored {}.
    if (value.empty()) {
        setValue("LibrarySavedRemoteLastNavItem", "");
        return;
    }
    setValue("LibrarySavedRemoteLastNavItem", writeDocument([&](JsonWriter& writer) {
                 writer.StartObject();
                 // A std::map is walked in key order, so equal maps give their clients in the same
                 // order however they were filled.
                 for (const auto& [client, item] : value) {
                     writeJsonKey(writer, client);
                     // Has to write exactly one value, because the key just written is waiting for
                     // it.
                     navItemToJson(item, writer);
                 }
                 writer.EndObject();
             }));
}

}  // namespace Corvelane::Data
