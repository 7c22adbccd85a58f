// SPDX-License-Identifier: GPL-3.0-or-later
// The service's own entries in the sidebar, its browse tree (fixed sections, the playlist
// tags in the user's language) and its genres.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzRecords.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"

namespace Corvelane::Streaming {

// Builds the sidebar rows, the section and genre tiles, and the browse tree made from those tiles.
// Fixed sections come from static tables and are handed over at once, while playlist tags and
// genres each need one request, sent through qobuzSend and read by a JSON function that returns
// nothing when the reply's list is missing. getBrowseCategories chains getHomeSections three
// times, one inside the other's callback, so its nodes gather in a fixed order in one shared
// vector. Titles are mostly translation keys resolved at each call; tag and genre names come from
// the service.
std::vector<Data::SourceListItem> QobuzClient::homeSources()
{
    struct Entry {
        const char* key;
        Data::NavViewType view;
        std::int64_t page;  // the browse page's id; -1: the page has none
    };
    // Row order is the order of the returned list. The rows hold translation keys, not titles, so
    // the static table stays independent of the language in use.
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

namespace {

using Data::JsonValue;
using Data::jsonMember;

// The longest all-genres title a tile shows, in bytes.
constexpr std::size_t kAllGenresTitleBytes = 99;

// Every tile here, be it section, tag or genre, is a finalFilter; they differ in id, name and
// content kinds alone. An empty id marks the all-genres tile.
SelectionItem qobuzSectionTile(std::string id, std::string name, std::int32_t contentKinds)
{
    SelectionItem item;
    item.id = std::move(id);
    item.service = Service::Qobuz;
    item.type = SelectionItemType::finalFilter;
    item.name = std::move(name);
    item.contentKinds = contentKinds;
    return item;
}

// The editorial sections of the new-releases (0) and taste (2) categories.
std::vector<SelectionItem> qobuzFixedSections(std::int32_t category)
{
    struct Section {
        const char* id;
        const char* titleKey;
        std::int32_t contentKinds;
    };
    static const Section newReleases[] = {
        {"new-releases-full", "QobuzNewGrandSelection", ContentAlbums},
        {"dynamic_trackslists", "QobuzNewForYou", ContentPlaylists},
        {"recent-releases", "QobuzNewStillTrending", ContentAlbums},
        {"press-awards", "QobuzNewPressAwards", ContentAlbums},
        {"most-streamed", "QobuzNewTopAlbums", ContentAlbums},
    };
    static const Section taste[] = {
        {"qobuzissims", "QobuzRecoQobuzissims", ContentAlbums},
        {"ideal-discography", "QobuzRecoIdeal", ContentAlbums},
    };
    std::vector<SelectionItem> items;
    const auto add = [&](const auto& table) {
        for (const auto& section : table)
            items.push_back(qobuzSectionTile(section.id, Util::localizedString(section.titleKey), section.contentKinds));
    };
    if (category == QobuzBrowseRequest::NewReleases) add(newReleases);
    if (category == QobuzBrowseRequest::Taste) add(taste);
    return items;
}

// A group node of the browse tree with one child per item, each asking for its key.
BrowseCategory qobuzBrowseGroup(const char* titleKey, std::int32_t kind, const std::vector<SelectionItem>& items)
{
    BrowseCategory group;
    group.kind = BrowseCategoryKind::Group;
    group.title = Util::localizedString(titleKey);
    for (const auto& item : items) {
        BrowseCategory child;
        child.kind = BrowseCategoryKind::Group;
        child.title = item.name;
        // Each child owns a separate request. The pair of kind and key identifies what to open: a
        // tag tile with id "jazz" gives kind PlaylistTag and key "jazz".
        auto request = std::make_shared<QobuzBrowseRequest>();
        request->kind = kind;
        request->key = item.id;
        child.request = std::move(request);
        group.children.push_back(std::move(child));
    }
    return group;
}

}  // namespace

// Returns nothing only when "tags" is missing or not an array; an empty array is a valid, empty
// result. An unusable tag is skipped on its own and does not fail the list.
std::optional<std::vector<SelectionItem>> qobuzPlaylistTagsFromJson(const JsonValue& root,
                                                                    const std::string& languageCode)
{
    const JsonValue* tags = jsonMember(root, "tags");
    if (!Data::jsonIsArray(tags)) return std::nullopt;
    std::vector<SelectionItem> items;
    for (std::size_t i = 0; i < Data::jsonArraySize(tags); ++i) {
        const JsonValue& tag = Data::jsonArrayElement(*tags, i);
        if (!Data::jsonIsObject(&tag)) continue;
        const auto slug = Data::jsonString(jsonMember(tag, "slug"));
        const auto names = Data::jsonString(jsonMember(tag, "name_json"));
        if (!slug || !names) continue;
        // The names are a JSON object of their own, read as strictly as a reply.
        const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(names->data()), names->size());
        const JsonValue* byLanguage = document.object();
        if (!byLanguage) continue;
        // There is no fallback language: with names {"fr":"Calme"} and languageCode "en" the tag
        // is left out.
        const auto name = Data::jsonString(jsonMember(*byLanguage, languageCode));
        if (!name) continue;
        // Slug and name are copied into strings of their own, as the parsed names document lives
        // only for this iteration.
        items.push_back(qobuzSectionTile(std::string(*slug), std::string(*name), ContentPlaylists));
    }
    return items;
}

std::optional<std::vector<SelectionItem>> qobuzGenresFromJson(const JsonValue& root, std::int32_t contentKinds)
{
    const JsonValue* genres = jsonMember(root, "genres");
    if (!Data::jsonIsObject(genres)) return std::nullopt;
    const JsonValue* list = jsonMember(*genres, "items");
    if (!Data::jsonIsArray(list)) return std::nullopt;
    std::vector<SelectionItem> items;
    // Goes in first so that it stays at the front. Its name has to wait until the loop has shown
    // how many genres are usable.
    items.push_back(qobuzSectionTile(std::string(), std::string(), contentKinds));
    for (std::size_t i = 0; i < Data::jsonArraySize(list); ++i) {
        const JsonValue& genre = Data::jsonArrayElement(*list, i);
        if (!Data::jsonIsObject(&genre)) continue;
        const auto id = Data::jsonInt64(jsonMember(genre, "id"));
        const auto name = Data::jsonString(jsonMember(genre, "name"));
        if (!id || !name) continue;
        items.push_back(qobuzSectionTile(std::to_string(*id), std::string(*name), contentKinds));
    }
    // The translation is a format; its placeholder is filled, never handed to printf.
    const std::string count = std::to_string(items.size() - 1);
    items.front().name = Util::utf8Prefix(
        Util::fillPlaceholders(Util::localizedString("FilterCriteriaAllGenres"), {count}), kAllGenresTitleBytes);
    return items;
}

// Fixed categories call back before this returns, and an unknown one reports failure the same way.
// Tags normally arrive later, from the request's completion, and the callback is never called if
// the client is gone by then.
void QobuzClient::getHomeSections(std::int32_t category, SelectionCallback callback)
{
    if (category == QobuzBrowseRequest::NewReleases || category == QobuzBrowseRequest::Taste) {
        callback(true, qobuzFixedSections(category));
        return;
    }
    if (category != QobuzBrowseRequest::PlaylistTag) {
        callback(false, {});
        return;
    }
    // Called only for its exception: it throws std::bad_weak_ptr while the client is being
    // destroyed, before any request is set up.
    qobuzSelf(weakSelf);
    using Items = std::vector<SelectionItem>;
    // The result is itself an optional, so that deliver can tell a failed call (nothing) from a
    // reply with no tags (an empty list).
    QobuzSingleCall<std::optional<Items>> call;
    call.address = m_endpoints.apiBase + "/playlist/getTags";
    call.texts = {"Qobuz getPlaylistsFeaturedTags error: ", "Qobuz getPlaylistsFeaturedTags error no json"};
    call.errorStatusFails = true;
    // Copied now because the reader runs later, in the completion, and must not reach back into
    // the session.
    const std::string language = session().languageCode;
    call.read = [language](const JsonValue& root) -> std::optional<std::optional<Items>> {
        auto items = qobuzPlaylistTagsFromJson(root, language);
        // Needed although the types would convert without it: returning an empty `items` directly
        // would give a filled outer optional, which qobuzReadReply takes as a success, and the "no
        // json" line would not be logged.
        if (!items) return std::nullopt;
        return items;
    };
    call.failure = std::nullopt;
    call.deliver = [callback = std::move(callback)](std::optional<Items> items) {
        const bool ok = items.has_value();
        callback(ok, ok ? std::move(*items) : Items{});
    };
    qobuzSend(*this, std::move(call));
}

void QobuzClient::getBrowseCategories(BrowseCategoriesCallback callback)
{
    using Items = std::vector<SelectionItem>;
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    // Shared by all the nested callbacks, which may run after this method has returned.
    auto nodes = std::make_shared<std::vector<BrowseCategory>>();
    const auto add = [nodes](const char* titleKey, std::int32_t kind, bool ok, const Items& items) {
        // Failed or empty sections leave no node, so the tree has five nodes with tags and four
        // without.
        if (ok && !items.empty()) nodes->push_back(qobuzBrowseGroup(titleKey, kind, items));
    };
    getHomeSections(QobuzBrowseRequest::NewReleases, [weak, nodes, add, callback](bool ok, Items sections) {
        // The strong reference keeps the client alive through the nested call, whose qobuzSelf
        // would otherwise be able to throw. If the client is gone, the chain stops without calling
        // back.
        const auto self = weak.lock();
        if (!self) return;
        add("QobuzNewReleases", QobuzBrowseRequest::NewReleases, ok, sections);
        self->getHomeSections(QobuzBrowseRequest::PlaylistTag, [weak, nodes, add, callback](bool tagsOk, Items tags) {
            const auto client = weak.lock();
            if (!client) return;
            // Tags that cannot be had only leave their node out.
            add("QobuzPlaylists", QobuzBrowseRequest::PlaylistTag, tagsOk, tags);
            client->getHomeSections(QobuzBrowseRequest::Taste, [weak, nodes, add, callback](bool tasteOk, Items taste) {
                if (!weak.lock()) return;
                add("QobuzTaste", QobuzBrowseRequest::Taste, tasteOk, taste);
                // Favorites and purchases need no request and carry no children, so they are
                // always present, at the end.
                BrowseCategory favorites;
                favorites.kind = BrowseCategoryKind::Favorites;
                favorites.title = Util::localizedString("QobuzFavorites");
                favorites.contentKinds = ContentTracks | ContentAlbums | ContentArtists;
                BrowseCategory purchases;
                purchases.kind = BrowseCategoryKind::Purchases;
                purchases.title = Util::localizedString("QobuzPurchased");
                purchases.contentKinds = ContentTracks | ContentAlbums;
                nodes->push_back(std::move(favorites));
                nodes->push_back(std::move(purchases));
                // Always reports success, since a failed step only costs its own node. Nothing
                // uses the nodes afterwards, so they can be moved out.
                callback(true, std::move(*nodes));
            });
        });
    });
}

void QobuzClient::getGenres(const std::optional<std::string>& parentId, std::int32_t contentKinds,
                            SelectionCallback callback)
{
    using Items = std::vector<SelectionItem>;
    QobuzSingleCall<std::optional<Items>> call;
    call.address = m_endpoints.apiBase + "/genre/list";
    // Without a parent the address carries no query at all.
    if (parentId) call.address += "?parent_id=" + queryValue(*parentId);
    call.texts = {"Qobuz getGenres error: ", "Qobuz getGenres error no json"};
    call.errorStatusFails = true;
    // contentKinds is not sent to the service; it is only stamped on each resulting tile.
    call.read = [contentKinds](const JsonValue& root) -> std::optional<std::optional<Items>> {
        auto items = qobuzGenresFromJson(root, contentKinds);
        // As with the tags, an unusable reply must leave the outer optional empty to be logged as
        // such.
        if (!items) return std::nullopt;
        return items;
    };
    call.failure = std::nullopt;
    call.deliver = [callback = std::move(callback)](std::optional<Items> items) {
        // A success holds at least the all-genres tile, so an empty list comes only with false.
        const bool ok = items.has_value();
        callback(ok, ok ? std::move(*items) : Items{});
    };
    qobuzSend(*this, std::move(call));
}

}  // namespace Corvelane::Streaming
