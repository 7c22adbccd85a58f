#include "presenters/lists/VignetteItem.h"

#include "foundation/records/JsonAccess.h"

#include <rapidjson/writer.h>

namespace Corvelane::Controller {

void VignetteItem::writeJson(Data::JsonWriter& writer) const
{
    using Data::writeJsonKey;
    using Data::writeJsonText;
    writer.StartObject();
    if (service) {
        writeJsonKey(writer, "service");
        writeJsonText(writer, Streaming::serviceWord(*service));
    }
    writeJsonKey(writer, "isPlaylist");
    writer.Bool(isPlaylist);
    writeJsonKey(writer, "album_id");
    writer.Int64(localId);
    writeJsonKey(writer, "objectSource");
    writeJsonText(writer, Data::objectSourceName(objectSource));
    writeJsonKey(writer, "objectSourceIntId");
    writer.Int(static_cast<int>(objectSource));
    writeJsonKey(writer, "streamingId");
    writeJsonText(writer, streamingId);
    writeJsonKey(writer, "title");
    writeJsonText(writer, title);
    writeJsonKey(writer, "subtitle");
    writeJsonText(writer, subtitle);
    writeJsonKey(writer, "imageUri");
    writeJsonText(writer, imageUri);
    writeJsonKey(writer, "groupingKeyValue");
    writeJsonText(writer, groupingKeyValue);
    writeJsonKey(writer, "groupPredValue");
    writeJsonText(writer, groupPredValue);
    writeJsonKey(writer, "canFavorite");
    writer.Bool(canFavorite);
    writeJsonKey(writer, "favorite");
    writer.Bool(favorite);
    writeJsonKey(writer, "mqa");
    writer.Int(mqa);
    writeJsonKey(writer, "isHiRes");
    writer.Bool(isHiRes);
    writeJsonKey(writer, "isPlayable");
    writer.Bool(isPlayable);
    writer.EndObject();
}

}  // namespace Corvelane::Controller
