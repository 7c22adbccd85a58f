// SPDX-License-Identifier: GPL-3.0-or-later
// What HRA offers the browsing pages and the sidebar, and the library refresh. An account
// without a streaming subscription is offered only its purchases.

#include "streaming/hra/HraClient.h"

#include "foundation/strings/LocalizedString.h"

#include <utility>

namespace Corvelane::Streaming {

namespace {

std::shared_ptr<BrowseRequest> categoryQuery(std::uint32_t kind)
{
    auto query = std::make_shared<HraBrowseRequest>();
    query->kind = kind;
    return query;
}

BrowseCategory category(const char* key, BrowseCategoryKind kind, std::shared_ptr<BrowseRequest> query,
                        std::optional<std::uint32_t> contentKinds)
{
    BrowseCategory entry;
    entry.kind = kind;
    entry.title = Util::localizedString(key);
    entry.request = std::move(query);
    entry.contentKinds = contentKinds;
    return entry;
}

}  // namespace

void HraClient::getBrowseCategories(BrowseCategoriesCallback callback)
{
    std::vector<BrowseCategory> categories;
    if (subscribed()) {
        categories.push_back(category("HraSourceExplore", BrowseCategoryKind::Group, categoryQuery(4), std::nullopt));
        categories.push_back(category("HraSourceLabels", BrowseCategoryKind::Group, categoryQuery(3), std::nullopt));
        categories.push_back(category("HraSourcePlaylists", BrowseCategoryKind::Group, categoryQuery(1), std::nullopt));
        categories.push_back(category("HraSourceGenres", BrowseCategoryKind::Group, categoryQuery(0), std::nullopt));
        categories.push_back(category("HraSourceMyMusic", BrowseCategoryKind::Favorites, nullptr, 3));
    }
    categories.push_back(category("HraSourcePurchased", BrowseCategoryKind::Purchases, nullptr, 2));
    callback(true, std::move(categories));
}

std::vector<Data::SourceListItem> HraClient::homeSources()
{
    std::vector<Data::SourceListItem> sources;
    // One record made entry after entry: the integer id is set only for the browse pages and
    // stays as the last one had it for the two others.
    Data::SourceListItem entry;
    entry.type = Data::SourceListKind::myMusic;
    entry.action = [] {};
    entry.navItem.service = Service::HRA;
    const auto add = [&](const char* key, Data::NavViewType view, std::optional<std::int64_t> id) {
        entry.displayName = Util::localizedString(key);
        entry.navItem.viewType = view;
        if (id) entry.navItem.integerId = *id;
        sources.push_back(entry);
    };
    if (subscribed()) {
        add("HraSourceExplore", Data::NavViewType::streamingBrowse, 4);
        add("HraSourceLabels", Data::NavViewType::streamingBrowse, 3);
        add("HraSourceGenres", Data::NavViewType::streamingBrowse, 0);
        add("HraSourceGenresPlaylists", Data::NavViewType::streamingBrowse, 2);
        add("HraSourcePlaylists", Data::NavViewType::streamingBrowse, 1);
        add("HraSourceMyMusic", Data::NavViewType::streamingFavorites, std::nullopt);
    }
    add("HraSourcePurchased", Data::NavViewType::streamingPurchased, std::nullopt);
    return sources;
}

void HraClient::refreshUserLibrary(ResultCallback favoritesDone, ResultCallback playlistsDone)
{
    const auto self = weakSelf.lock();
    if (!self) throw std::bad_weak_ptr();
    if (subscribed())
        refreshFavoriteAlbumsIndex([favoritesDone = std::move(favoritesDone)](bool ok) { favoritesDone(ok); });
    else
        favoritesDone(true);
    std::weak_ptr<StreamingServiceClient> weak = self;
    getUserPlaylistsCached([weak, playlistsDone = std::move(playlistsDone)](bool ok) {
        const auto client = weak.lock();
        if (!client) return;
        // Tried counts as cached: the panel shows the (possibly empty) list either way.
        if (!ok) client->replaceCachedUserPlaylists({});
        playlistsDone(ok);
    });
}

}  // namespace Corvelane::Streaming
