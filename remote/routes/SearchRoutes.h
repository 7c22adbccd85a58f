// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The global search of the remote client: a new text or new sources run the search on the
// client's own search view and answer with its first results page; the shared history of
// past queries; the sidebar sources a search can cover.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Remote {

class RemoteServer;

// What the routes use of the global search list model besides its list-model members. The
// model implements both interfaces. Main thread.
class RemoteSearchModel {
public:
    virtual ~RemoteSearchModel() = default;
    virtual void setSearchText(const std::string& text) = 0;
    // Sidebar entry keys, in the order given, duplicates kept.
    virtual void setActiveSources(const std::vector<std::uint32_t>& sources) = 0;
    // The one completion the next results call; an earlier one is destroyed uncalled.
    virtual void setPendingCompletion(std::function<void(bool flag)> completion) = 0;
    // Searches the text over the active sources and calls the pending completion once the
    // first results page is ready.
    virtual void reload() = 0;
};

// Registers the five search routes. Before the server starts.
void addSearchRoutes(RemoteServer& server);

// The sources of a "sources" field: its integer elements from 0 to 4294967295, in order;
// nothing when the text is not a JSON array or holds no such element. Any thread.
std::optional<std::vector<std::uint32_t>> readSearchSources(const std::string& text);

// Puts the query first in "SearchQueriesHistory": an equal entry moves to the front, else
// the oldest goes once more than 10 are stored. Main thread, as every history update, so
// no two of them interleave.
void addQueryToHistory(Data::LibraryPreferences& preferences, const std::string& query);

}  // namespace Corvelane::Remote
