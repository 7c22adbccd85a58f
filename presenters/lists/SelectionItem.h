#pragma once
// One tile of a selection grid: a browse category or genre of a streaming service, a country,
// language or genre of the radio directory. A plain value.

#include "foundation/records/JsonTypes.h"
#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <string>

namespace Corvelane::Controller {

enum class SelectionItemType : std::int32_t {
    // The tile opens a further selection.
    childFilter = 0,
    // The tile opens a final list.
    finalFilter = 1,
};

struct SelectionItem {
    // The choice at its source; becomes the navigation item's stringId.
    std::string id;
    Streaming::Service service = Streaming::Service::Qobuz;
    SelectionItemType type = SelectionItemType::childFilter;
    std::string name;
    // "localasset://" + an asset name, or an image address.
    std::string imageUri;
    std::string streamingImageId;
    std::int32_t integerId = 0;
};

// "childFilter" or "finalFilter". Any thread.
const char* selectionItemTypeName(SelectionItemType type);
// The "item" object of a tile in a selection page. Any thread.
void writeSelectionItemJson(const SelectionItem& item, Data::JsonWriter& writer);

}  // namespace Corvelane::Controller
