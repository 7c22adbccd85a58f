// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue search (albums only) and the category lists of the browse grids.

#include "streaming/hra/HraCallFrame.h"
#include "streaming/hra/HraClient.h"
#include "streaming/hra/HraRecords.h"
#include "streaming/hra/HraReplies.h"

#include "foundation/util/Strings.h"

#include <algorithm>
#include <utility>

namespace Corvelane::Streaming {

// Needs a session: without one the callback gets the failure before this method returns, and no
// request is sent. The two unnamed parameters have no effect on the search.
void HraClient::searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit,
                              std::optional<std::int32_t>, bool, SearchCallback callback)
{
    // Asked for without the language because "&lang=" is added below, after the search text;
    // passing true would send it twice.
    auto body = sessionBody(false);
    if (!body) {
        callback(false, {});
        return;
    }
    *body += "&search=" + Util::percentEncode(text) + "&lang=" + language() + "&offset=" + std::to_string(offset) +
             "&limit=" + std::to_string(limit);
    std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
    post("/vault/search/quickSearch", std::move(*body),
         [weak, limit, callback = std::move(callback)](bool ok, std::int32_t status, const Data::JsonValue* root) {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA searchCatalog error: " + std::to_string(status));
                 callback(false, {});
                 return;
             }
             // Empty until the whole reply has been read. A null root, a refused status and an
             // exception in the guard all leave it so, and the one test after the guard turns each
             // of them into the failure callback.
             std::optional<SearchResults> results;
             hraGuard(client->logger(), "searchCatalog", status, [&] {
                 if (!root) {
                     client->logLine("HRA searchCatalog json error");
                     return;
                 }
                 const Data::JsonValue* data = Data::jsonMember(*root, "data");
                 if (!hraStatusBeginsWithOk(*root) || !Data::jsonIsObject(data)) {
                     client->logLine("HRA searchCatalog error: " + hraText(*root, "message"));
                     return;
                 }
                 // The requested limit is handed on to the reader together with the "data" object.
                 results = hraSearchResults(*data, limit);
             });
             if (!results) {
                 callback(false, {});
                 return;
             }
             callback(true, std::move(*results));
         });
}

// Kinds 0 to 3 take one request and are read by hraCategoryList. Kind 4 takes two, the dashboard
// categories and then the playlist categories, and joins them into one list. A larger kind fails
// at once without a request.
void HraClient::getDashboardCategories(std::uint32_t kind, bool playlistGenres, CategoriesCallback callback)
{
    if (kind > 4) {
        callback(false, {});
        return;
    }
    // Kind 2 is the genre list for playlists, so the flag is forced to agree with the path. Kind 0
    // with the flag set asks for the same path, and the flag also goes to hraCategoryList, which
    // reads the reply.
    if (kind == 2) playlistGenres = true;
    const char* path = kind == 0 ? (playlistGenres ? "/vault/getEditorPlaylistsGenres/" : "/vault/categories/ListAllGenre/")
                       : kind == 1 ? "/vault/getEditorPlaylistsMoods/"
                       : kind == 2 ? "/vault/getEditorPlaylistsGenres/"
                       : kind == 3 ? "/vault/labels/ListAllLabels/"
                                   : "/vault/DashboardCategories";
    // The category lists are catalogue pages: they go out with whatever session there is.
    const std::string body = "userData=" + session().userData;
    std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
    // The lambda is mutable so that the kind 4 branch can move the callback on into its second
    // request. The body is captured because that request sends the same one.
    post(path, body,
         [weak, kind, playlistGenres, body, callback = std::move(callback)](bool ok, std::int32_t status,
                                                                            const Data::JsonValue* root) mutable {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA getCategories error: " + std::to_string(status));
                 callback(false, {});
                 return;
             }
             // Built from the language at the time of the reply, for example "title_de" or
             // "title_en". The second request of kind 4 reuses this key, so both halves of its
             // list are read with the same one.
             const std::string titleKey = "title_" + client->language();
             if (kind == 4) {
                 if (!root) {
                     client->logLine("HRA getAlbumsFeatured error no json");
                     callback(false, {});
                     return;
                 }
                 std::vector<SelectionItem> dashboard;
                 // hraReadCategoryObjects takes a reference, hence the null test above. An
                 // exception here ends the call before the second request is sent.
                 if (!hraGuard(client->logger(), "getCategories", status,
                               [&] { hraReadCategoryObjects(*root, titleKey, ContentAlbums, dashboard); })) {
                     callback(false, {});
                     return;
                 }
                 // Sent only once the first reply has been read, so the dashboard entries come
                 // first in the joined list. If this request fails, the whole call fails and the
                 // entries already read are dropped.
                 client->post("/vault/PlaylistCategories/", body,
                              [weak, titleKey, dashboard = std::move(dashboard), callback = std::move(callback)](
                                  bool second, std::int32_t secondStatus, const Data::JsonValue* playlists) {
                                  const auto owner = weak.lock();
                                  if (!owner) return;
                                  if (!second) {
                                      owner->logLine("HRA getCategories error: " + std::to_string(secondStatus));
                                      callback(false, {});
                                      return;
                                  }
                                  if (!playlists) {
                                      owner->logLine("HRA getAlbumsFeatured error no json");
                                      callback(false, {});
                                      return;
                                  }
                                  // A copy, because this lambda is not mutable and its captured
                                  // vector is therefore const.
                                  auto items = dashboard;
                                  const bool read = hraGuard(owner->logger(), "getCategories", secondStatus, [&] {
                                      hraReadCategoryObjects(*playlists, titleKey, ContentPlaylists, items);
                                  });
                                  // Drops the dashboard entries and any playlists read before the
                                  // exception, so a failure never comes with a partial list.
                                  if (!read) items.clear();
                                  callback(read, std::move(items));
                              });
                 // The callback has been moved into the second request, so the code below must not
                 // run for kind 4.
                 return;
             }
             // Stays empty if hraCategoryList throws. The root is passed on even when null; the
             // text for the log comes back through `line` and is written after the guard.
             std::optional<std::vector<SelectionItem>> items;
             std::string line;
             hraGuard(client->logger(), "getCategories", status,
                      [&] { items = hraCategoryList(kind, playlistGenres, root, line); });
             if (!line.empty()) client->logLine(line);
             if (!items) {
                 callback(false, {});
                 return;
             }
             callback(true, std::move(*items));
         });
}

}  // namespace Corvelane::Streaming
