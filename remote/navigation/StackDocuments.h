// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON documents a remote client reads about the page it has open: the stack document
// (the page's item, its sidebar tabs, the header and its views), the header alone, and the
// sort options. Main thread: they read the page.

#include "foundation/records/JsonTypes.h"
#include "foundation/records/NavItem.h"
#include "foundation/records/SourceListItem.h"
#include "foundation/records/StackContentKind.h"
#include "remote/navigation/RemoteStackPage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Remote {

// A view route's reply: (success, JSON text); called at most once.
using JsonReplyCallback = std::function<void(bool success, const std::string& json)>;

// The page a client has open.
struct RemotePageEntry {
    std::int64_t id = 0;
    bool isComplete = false;
    std::shared_ptr<RemoteStackPage> page;  // never null in a stored entry
    // The reply waiting for the page to complete; does nothing when none waits.
    std::function<void(const RemotePageEntry&)> onComplete = [](const RemotePageEntry&) {};
};

// The name of a content kind (0 to 54); empty outside.
std::string_view stackContentKindName(int kind);

// One header object where the writer stands. The entry's page must not be null.
void writeStackHeaderJson(const RemotePageEntry& entry, Data::JsonWriter& writer);
std::string stackHeaderJson(const RemotePageEntry& entry);

// One sort-options object where the writer stands.
void writeSortOptionsJson(const RemoteStackPage& page, Data::JsonWriter& writer);
std::string sortOptionsJson(const RemoteStackPage& page);

// The tabs above a page: the other pages of the sidebar group that holds it. Nothing when
// the page has none (playlist pages never have); genre pages are left out unless `genres`
// is set, which may leave the list empty.
std::optional<std::vector<Data::NavItem>> navigationTabs(const Data::NavItem& requested,
                                                         const std::vector<Data::SourceListItem>& sidebar,
                                                         bool genres);

// The stack document of the entry's page, opened for `requested`. The entry's page must not
// be null.
std::string stackDocumentJson(const Data::NavItem& requested, const std::optional<std::vector<Data::NavItem>>& tabs,
                              const RemotePageEntry& entry);

}  // namespace Corvelane::Remote
