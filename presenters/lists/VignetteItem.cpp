// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/VignetteItem.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/util/Strings.h"

#include <rapidjson/writer.h>

namespace Corvelane::Controller {

// Addresses "a" and "b" end as "...?urls=a,b". An empty list leaves the bare prefix, which
// writeVignetteJson avoids by testing the list first.
std::string composedImageAddress(const std::vector<std::string>& urls)
{
    std::string address = "composed-http://playlistimage?urls=";
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (i > 0) address += ',';
        address += Util::percentEncode(urls[i]);
    }
    return address;
}

// Writes one complete JSON object and nothing around it, so a caller can put tiles one after
// another into an array, as the page writer of the grid model does.
void writeVignetteJson(const VignetteItem& item, Data::JsonWriter& writer)
{
    using Data::writeJsonKey;
    using Data::writeJsonText;
    writer.StartObject();
    writeJsonKey(writer, "objectSource");
    writeJsonText(writer, Data::objectSourceName(item.objectSource));
    writeJsonKey(writer, "objectSourceIntId");
    writer.Int(static_cast<int>(item.objectSource));
    // A tile is named by its service and id, by its id alone (radios, podcasts) or by its
    // library row.
    const bool station =
        item.objectSource == Data::ObjectSource::radio || item.objectSource == Data::ObjectSource::podcast;
    // The service is tested before the source, so a radio or podcast that has a service is written
    // with both service and id.
    if (item.service) {
        writeJsonKey(writer, "service");
        writeJsonText(writer, Streaming::serviceWord(*item.service));
        writeJsonKey(writer, "streamingId");
        writeJsonText(writer, item.streamingId);
    } else if (station) {
        writeJsonKey(writer, "streamingId");
        writeJsonText(writer, item.streamingId);
    } else {
        writeJsonKey(writer, "album_id");
        writer.Int64(item.albumId);
    }
    if (item.isPlaylist) {
        writeJsonKey(writer, "isPlaylist");
        writer.Bool(true);
    }
    writeJsonKey(writer, "title");
    writeJsonText(writer, item.title);
    writeJsonKey(writer, "subtitle");
    writeJsonText(writer, item.subtitle);
    if (!item.imageUri.empty()) {
        writeJsonKey(writer, "imageUri");
        writeJsonText(writer, item.imageUri);
    } else if (item.imageId) {
        writeJsonKey(writer, "imageUri");
        writeJsonText(writer, "localdb://image/" + std::to_string(*item.imageId));
    } else if (!item.imageUrls.empty()) {
        writeJsonKey(writer, "imageUri");
        writeJsonText(writer, composedImageAddress(item.imageUrls));
    }
    if (!item.groupingKeyValue.empty()) {
        writeJsonKey(writer, "groupingKeyValue");
        writeJsonText(writer, item.groupingKeyValue);
    }
    if (!item.groupPredValue.empty()) {
        writeJsonKey(writer, "groupPredValue");
        writeJsonText(writer, item.groupPredValue);
    }
    // From here on the fields are written whatever their value, so a reader finds false or 0
    // rather than a missing key.
    writeJsonKey(writer, "canFavorite");
    writer.Bool(item.canFavorite);
    writeJsonKey(writer, "favorite");
    writer.Bool(item.favorite);
    writeJsonKey(writer, "mqa");
    writer.Int(item.mqa);
    writeJsonKey(writer, "isHiRes");
    writer.Bool(item.hiRes);
    writeJsonKey(writer, "isPlayable");
    writer.Bool(item.playable);
    writer.EndObject();
}

}  // namespace Corvelane::Controller
