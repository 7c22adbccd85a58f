// SPDX-License-Identifier: GPL-3.0-or-later
// An HRA category reply in both of its shapes: the enveloped lists of genres, moods and
// labels, and the dashboard's objects of categories and groups.

#include "fuzz/support/FuzzTarget.h"
#include "streaming/hra/HraClient.h"
#include "streaming/hra/HraJson.h"
#include "streaming/hra/HraReplies.h"

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(hra_categories)
{
    const Streaming::ReplyDocument document(data, size);
    const Data::JsonValue* root = document.object();
    std::string line;
    for (std::uint32_t kind = 0; kind < 4; ++kind) {
        Streaming::hraCategoryList(kind, false, root, line);
        Streaming::hraCategoryList(kind, true, root, line);
    }
    if (root) {
        std::vector<Streaming::SelectionItem> items;
        Streaming::hraReadCategoryObjects(*root, "title_en", 2, items);
    }
    return 0;
}
