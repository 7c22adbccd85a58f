// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/radio/DirectoryReading.h"

#include "streaming/client/ReplyJson.h"

#include <rapidjson/document.h>

#include <charconv>
#include <cstdlib>

namespace Corvelane::Streaming {

namespace {

// Reads the directory's JSON replies into plain values and tiles. readDirectoryPage takes a whole
// reply: it parses it, reads the list size through parseCollectionPaging, then filters the entries
// by the kind and key in their ids and fills a tile from each one kept. The smaller functions work
// on a single JSON value or text, hold no state and can be called in any order. Text returned as a
// view lasts only as long as the document behind it, so whatever goes into a tile is copied.
std::uint64_t unsignedMember(const Data::JsonValue& object, std::string_view key)
{
    const Data::JsonValue* value = Data::jsonMember(object, key);
    // IsUint64 is also false for a number written with a fraction, so 20.0 reads as 0.
    return value && value->IsUint64() ? value->GetUint64() : 0;
}

}  // namespace

DirectoryPaging parseCollectionPaging(const Data::JsonValue& content)
{
    DirectoryPaging paging;
    const Data::JsonValue* collection = Data::jsonMember(content, "collection");
    // The three values are still 0 here, so a reply without the record looks like an empty list.
    if (!Data::jsonIsObject(collection)) return paging;
    paging.size = unsignedMember(*collection, "size");
    paging.offset = unsignedMember(*collection, "offset");
    paging.limit = unsignedMember(*collection, "limit");
    return paging;
}

std::string directoryPageUrl(const std::string& url, std::uint64_t offset)
{
    // Whole-number division decides the page: offsets 0 to 19 leave the url alone, 20 gives p=2,
    // and both 40 and 45 give p=3.
    if (offset < kDirectoryPageSize) return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "p=" +
           std::to_string(offset / kDirectoryPageSize + 1);
}

// The view points into the parsed document and must not be kept after it is gone.
std::optional<std::string_view> directoryIdKind(const Data::JsonValue* id)
{
    if (Data::jsonArraySize(id) != 3) return std::nullopt;
    return Data::jsonString(&Data::jsonArrayElement(*id, 1));
}

std::optional<std::string> directoryIdKey(const Data::JsonValue* id)
{
    // Guards the read of element 2 below, which needs an array that long.
    if (Data::jsonArraySize(id) != 3) return std::nullopt;
    const Data::JsonValue& key = Data::jsonArrayElement(*id, 2);
    // 64-bit keys compare exactly: the parser keeps them as integers, never as doubles.
    if (key.IsUint64()) return std::to_string(key.GetUint64());
    if (const auto text = Data::jsonString(&key)) return std::string(*text);
    return std::nullopt;
}

std::optional<std::uint64_t> directoryNumericKey(std::string_view key)
{
    if (key.empty()) return std::nullopt;
    // Turns away signs, spaces and letters before the conversion, so only the range is left to
    // fail.
    for (const char c : key)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    // Catches overflow: 18446744073709551615 is accepted, and one more gives nothing.
    if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return value;
}

std::string chooseDirectoryPicture(const Data::JsonValue& record)
{
    const Data::JsonValue* images = Data::jsonMember(record, "images");
    std::string chosen;
    // Also the cut-off, as a distance must be strictly smaller: a width of 10599 can be chosen,
    // 10600 cannot.
    std::int64_t best = 10000;
    for (std::size_t i = 0; i < Data::jsonArraySize(images); ++i) {
        const Data::JsonValue& image = Data::jsonArrayElement(*images, i);
        const auto url = Data::jsonString(Data::jsonMember(image, "url"));
        const auto width = Data::jsonInt32(Data::jsonMember(image, "width"));
        if (!url || !width) continue;
        // Widened before the subtraction, because 600 less a very negative 32-bit width would
        // overflow 32 bits.
        const std::int64_t distance = std::llabs(600 - static_cast<std::int64_t>(*width));
        // Strictly less keeps the earlier of two equals: of widths 300 and 900, both 300 away, the
        // first listed wins.
        if (distance < best) {
            best = distance;
            chosen.assign(*url);
        }
    }
    return chosen;
}

bool directoryIsFavorite(const Data::JsonValue& record)
{
    const Data::JsonValue* actions = Data::jsonMember(record, "actions");
    for (std::size_t i = 0; i < Data::jsonArraySize(actions); ++i) {
        const Data::JsonValue* id = Data::jsonMember(Data::jsonArrayElement(*actions, i), "id");
        // An action with another id shape is skipped, and the search goes on with the next.
        if (Data::jsonArraySize(id) != 3) continue;
        if (Data::jsonString(&Data::jsonArrayElement(*id, 2)) == std::optional<std::string_view>("favorite.remove"))
            return true;
    }
    return false;
}

std::optional<DirectoryPage> readDirectoryPage(const char* data, std::size_t length, bool podcasts)
{
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(data), length);
    const Data::JsonValue* root = document.object();
    const Data::JsonValue* content = root ? Data::jsonMember(*root, "content") : nullptr;
    if (!Data::jsonIsObject(content)) return std::nullopt;
    DirectoryPage page;
    page.count = parseCollectionPaging(*content).size;
    const Data::JsonValue* entries = Data::jsonMember(*content, "entries");
    if (!Data::jsonIsArray(entries)) {
        // Without entries the announced size is discarded, so the caller gets an empty list and
        // not a failure.
        page.count = 0;
        return page;
    }
    const std::string_view wanted = podcasts ? "feed" : "radio";
    // An entry of another kind is not part of this list: the count drops with it, never
    // below 0 (an unsigned count that wraps would page for ever).
    const auto drop = [&page] {
        if (page.count > 0) --page.count;
    };
    const std::size_t total = Data::jsonArraySize(entries);
    page.tiles.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        const Data::JsonValue& entry = Data::jsonArrayElement(*entries, i);
        const Data::JsonValue* id = Data::jsonMember(entry, "id");
        // No id array means no tile, though the count stays as it was.
        if (!Data::jsonIsArray(id)) continue;
        const auto kind = directoryIdKind(id);
        if (!kind || *kind != wanted) {
            drop();
            continue;
        }
        // Not const, because the text is moved into the tile below.
        auto key = directoryIdKey(id);
        if (!key) {
            drop();
            continue;
        }
        const auto title = Data::jsonString(Data::jsonMember(entry, "title"));
        if (!title) continue;
        Controller::VignetteItem tile;
        tile.objectSource = podcasts ? Data::ObjectSource::podcast : Data::ObjectSource::radio;
        tile.streamingId = std::move(*key);
        tile.title.assign(*title);
        // The slogan is optional; without one the subtitle is left as the tile was created.
        if (const auto slogan = Data::jsonString(Data::jsonMember(entry, "slogan"))) tile.subtitle.assign(*slogan);
        tile.imageUri = chooseDirectoryPicture(entry);
        tile.favorite = directoryIsFavorite(entry);
        tile.canFavorite = true;
        tile.playable = true;
        tile.hiRes = false;
        tile.mqa = 0;
        tile.isPlaylist = false;
        tile.albumId = 0;
        page.tiles.push_back(std::move(tile));
    }
    return page;
}

}  // namespace Corvelane::Streaming
