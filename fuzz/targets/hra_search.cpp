// SPDX-License-Identifier: GPL-3.0-or-later
// An HRA quick-search reply's "data" object read for its album entries.

#include "foundation/records/JsonAccess.h"
#include "fuzz/support/FuzzTarget.h"
#include "streaming/hra/HraJson.h"
#include "streaming/hra/HraReplies.h"

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(hra_search)
{
    const Streaming::ReplyDocument document(data, size);
    const Data::JsonValue* root = document.object();
    if (!root) return 0;
    const Data::JsonValue* found = Data::jsonMember(*root, "data");
    if (Data::jsonIsObject(found)) Streaming::hraSearchResults(*found, 3);
    Streaming::hraSearchResults(*root, 1000);
    return 0;
}
