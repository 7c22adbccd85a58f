#pragma once
// The grid tile record is shared with the library's album queries, which fill it; the grid
// models only add its remote JSON form.

#include "foundation/records/JsonTypes.h"
#include "foundation/records/VignetteItem.h"

namespace Corvelane::Controller {

// The tile as a remote client reads it. Any thread.
void writeVignetteJson(const VignetteItem& item, Data::JsonWriter& writer);

}  // namespace Corvelane::Controller
