// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/SelectionItem.h"

#include "foundation/records/JsonAccess.h"

#include <rapidjson/writer.h>

namespace Corvelane::Controller {

// Turns a selection tile into the JSON object that remote clients read. The type word chosen here
// serves twice in the writer: as the "type" value and as a path segment of the streaming picture's
// address.
const char* selectionItemTypeName(SelectionItemType type)
{
    // Every value other than finalFilter is written as "childFilter".
    return type == SelectionItemType::finalFilter ? "finalFilter" : "childFilter";
}

void writeSelectionItemJson(const SelectionItem& item, Data::JsonWriter& writer)
{
    using Data::writeJsonKey;
    using Data::writeJsonText;
    const std::string service(Streaming::serviceWord(item.service));
    writer.StartObject();
    writeJsonKey(writer, "service");
    writeJsonText(writer, service);
    writeJsonKey(writer, "id");
    writeJsonText(writer, item.id);
    writeJsonKey(writer, "name");
    writeJsonText(writer, item.name);
    writeJsonKey(writer, "type");
    writeJsonText(writer, selectionItemTypeName(item.type));
    // Both picture keys are left out when their field is empty, and a tile with both fields set
    // carries both keys.
    if (!item.streamingImageId.empty()) {
        writeJsonKey(writer, "streamingImageUri");
        writeJsonText(writer, "strmImage://" + service + "/" + selectionItemTypeName(item.type) + "/" +
                                  item.streamingImageId);
    }
    if (!item.imageUri.empty()) {
        writeJsonKey(writer, "imageUri");
        writeJsonText(writer, item.imageUri);
    }
    writer.EndObject();
}

}  // namespace Corvelane::Controller
