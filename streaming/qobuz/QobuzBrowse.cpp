// The service's own entries in the sidebar.

#include "streaming/qobuz/QobuzClient.h"

#include "foundation/strings/LocalizedString.h"

namespace Corvelane::Streaming {

std::vector<Data::SourceListItem> QobuzClient::homeSources()
{
    struct Entry {
        const char* key;
        Data::NavViewType view;
        std::int64_t page;  // the browse page's id; -1: the page has none
    };
    static const Entry entries[] = {
        {"QobuzFeatured", Data::NavViewType::streamingBrowse, 0},
        {"QobuzPlaylists", Data::NavViewType::streamingBrowse, 1},
        {"QobuzTaste", Data::NavViewType::streamingBrowse, 2},
        {"QobuzFavorites", Data::NavViewType::streamingFavorites, -1},
        {"QobuzPurchased", Data::NavViewType::streamingPurchased, -1},
    };
    std::vector<Data::SourceListItem> sources;
    for (const auto& entry : entries) {
        Data::SourceListItem item;
        item.displayName = Util::localizedString(entry.key);
        item.type = Data::SourceListKind::myMusic;
        item.service = Service::Qobuz;
        item.navItem.name = item.displayName;
        item.navItem.viewType = entry.view;
        item.navItem.service = Service::Qobuz;
        item.navItem.integerId = entry.page;
        sources.push_back(std::move(item));
    }
    return sources;
}

}  // namespace Corvelane::Streaming
