#include "presenters/lists/VignetteItem.h"

#include "foundation/records/JsonAccess.h"

#include <rapidjson/writer.h>

namespace Corvelane::Controller {

void writeVignetteJson(const VignetteItem& item, Data::JsonWriter& writer)
{
    using Data::writeJsonKey;
    using Data::writeJsonText;
    writer.StartObject();
    if (item.service) {
        writeJsonKey(writer, "service");
        writeJsonText(writer, Streaming::serviceWord(*item.service));
    }
    writeJsonKey(writer, "isPlaylist");
    writer.Bool(item.isPlaylist);
    writeJsonKey(writer, "album_id");
    writer.Int64(item.albumId);
    writeJsonKey(writer, "objectSource");
    writeJsonText(writer, Data::objectSourceName(item.objectSource));
    writeJsonKey(writer, "objectSourceIntId");
    writer.Int(static_cast<int>(item.objectSource));
    writeJsonKey(writer, "streamingId");
    writeJsonText(writer, item.streamingId);
    writeJsonKey(writer, "title");
    writeJsonText(writer, item.title);
    writeJsonKey(writer, "subtitle");
    writeJsonText(writer, item.subtitle);
    writeJsonKey(writer, "imageUri");
    writeJsonText(writer, item.imageUri);
    writeJsonKey(writer, "groupingKeyValue");
    writeJsonText(writer, item.groupingKeyValue);
    writeJsonKey(writer, "groupPredValue");
    writeJsonText(writer, item.groupPredValue);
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
