// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON object by which the remote describes a playlist.

#include "library/playlists/Playlist.h"

#include "library/predicates/Predicate.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>
#include <string>

namespace Corvelane::Data {

namespace {

void writeText(JsonWriter& writer, const char* key, std::string_view text)
{
    writer.Key(key);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// The item-kind words of a page layout. A combination (a layout set from the remote as
// "track|album") is written as its words joined the way they were read; a value naming no
// kind at all as its number, so the writer never fails.
void writeViewType(JsonWriter& writer, std::int32_t viewType)
{
    static constexpr const char* kWords[] = {"track", "album", "artist", "playlist"};
    std::string words;
    for (int bit = 0; bit < 4; ++bit) {
        if (!(viewType & (1 << bit))) continue;
        if (!words.empty()) words += '|';
        words += kWords[bit];
    }
    writer.Key("viewType");
    if (words.empty() || (viewType & ~0xF) != 0)
        writer.Int(viewType);
    else
        writer.String(words.c_str(), static_cast<rapidjson::SizeType>(words.size()));
}

}  // namespace

void Playlist::toJson(JsonWriter& writer) const
{
    writer.StartObject();
    if (service) {
        writeText(writer, "service", Streaming::serviceWord(*service));
        writeText(writer, "streamingId", streamingId);
        writeText(writer, "title", title);
        writeText(writer, "type", playlistTypeName(type));
        writeViewType(writer, viewType);
        writer.Key("viewScrollPosition");
        writer.Int(viewScrollPosition);
        const std::vector<std::string> urls = imageUrls(400);
        if (!urls.empty()) {
            writer.Key("imageUrls");
            writer.StartArray();
            for (const auto& url : urls) writer.String(url.c_str(), static_cast<rapidjson::SizeType>(url.size()));
            writer.EndArray();
        }
        writer.EndObject();
        return;
    }
    if (playlistId) {
        writer.Key("playlist_id");
        writer.Int64(*playlistId);
    }
    writeText(writer, "title", title);
    writeText(writer, "type", playlistTypeName(type));
    if (!description.empty()) writeText(writer, "description", description);
    if (imageId) {
        writer.Key("image_id");
        writer.Int64(*imageId);
    }
    writeViewType(writer, viewType);
    writer.Key("viewScrollPosition");
    writer.Int(viewScrollPosition);
    if (predicateText) {
        // Loading keeps only texts that read as a rule; a text set by hand that does not is
        // left out rather than written as broken JSON.
        try {
            const Predicate rules = Predicate::fromJsonText(*predicateText);
            writer.Key("predicate");
            Predicate::toJson(rules, writer);
        } catch (const std::runtime_error&) {
        }
    }
    if (!filterBrowser.empty()) {
        writer.Key("filterBrowser");
        writer.StartArray();
        for (const auto& criterion : filterBrowser) criterion.toJson(writer);
        writer.EndArray();
    }
    writer.Key("isFilterBrowserExpanded");
    writer.Bool(isFilterBrowserExpanded);
    if (parentId) {
        writer.Key("parentId");
        writer.Int64(*parentId);
    }
    writer.EndObject();
}

}  // namespace Corvelane::Data
