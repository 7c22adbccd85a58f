// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/StackPageFactory.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/artists/Artist.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/preferences/PreferenceText.h"
#include "platform/dispatch/Dispatch.h"
#include "controller/app/Services.h"
#include "streaming/metadata/IdentificationLookup.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "streaming/tidal/TidalClient.h"
#include "presenters/pages/AlbumDetailsPage.h"
#include "presenters/pages/ArtistDetailsPage.h"
#include "presenters/pages/FavoriteAlbumsPage.h"
#include "presenters/pages/FavoriteArtistsPage.h"
#include "presenters/pages/FavoriteRadiosPage.h"
#include "presenters/pages/LocalArtistsPage.h"
#include "presenters/pages/LocalGenresBrowsePage.h"
#include "presenters/pages/LocalTrashPage.h"
#include "presenters/pages/PlaylistDetailsPage.h"
#include "presenters/pages/RadiosBrowsePage.h"
#include "presenters/pages/SmallBrowsePages.h"
#include "presenters/pages/StreamingBrowsePage.h"
#include "presenters/pages/StreamingGenresSelectionPage.h"
#include "presenters/pages/StreamingPurchasedPage.h"
#include "presenters/pages/TracksFavoritesPage.h"

#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace Corvelane::Controller {

namespace {

using Data::NavViewType;

// A page that reads the library preferences keeps them alive as long as it lives.
class OwningGenresBrowsePage final : public LocalGenresBrowsePage {
public:
    explicit OwningGenresBrowsePage(std::shared_ptr<Data::LibraryPreferences> preferences)
        : LocalGenresBrowsePage(*preferences), m_preferences(std::move(preferences))
    {
    }

private:
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

class OwningFoldersBrowsePage final : public LocalFoldersBrowsePage {
public:
    explicit OwningFoldersBrowsePage(std::shared_ptr<Data::LibraryPreferences> preferences)
        : LocalFoldersBrowsePage(*preferences), m_preferences(std::move(preferences))
    {
    }

private:
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

class OwningFavoriteAlbumsPage final : public FavoriteAlbumsPage {
public:
    OwningFavoriteAlbumsPage(const Data::NavItem& item, std::shared_ptr<Data::LibraryPreferences> preferences)
        : FavoriteAlbumsPage(item, *preferences), m_preferences(std::move(preferences))
    {
    }

private:
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

class OwningFavoriteArtistsPage final : public FavoriteArtistsPage {
public:
    OwningFavoriteArtistsPage(const Data::NavItem& item, std::shared_ptr<Data::LibraryPreferences> preferences)
        : FavoriteArtistsPage(item, *preferences), m_preferences(std::move(preferences))
    {
    }

private:
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

// The page of a kind whose own class is not built yet: the base members its kind sets, the
// playlist it shows, and the sections of the lists that exist for it (none for the others).
class KindPage final : public StackPage {
public:
    KindPage(NavViewType kind, PageHeaderType header) : m_kind(kind), m_header(header) {}

    NavViewType viewType() const override { return m_kind; }
    PageHeaderType headerType() const override { return m_header; }
    std::optional<PlaylistRef> playlistRef() const override { return reference; }
    // Replaces the sections: a second load gives the same set, never a doubled one.
    void buildSections(std::function<void()> completion) override
    {
        sections = content;
        contentChanged(true);
        if (completion) completion();
    }

    std::vector<Data::StackSection> content;
    std::optional<PlaylistRef> reference;

private:
    NavViewType m_kind;
    PageHeaderType m_header;
};

// One booklet (a PDF file): the zoom is the document's scale, kept in "PdfViewScaleFactor".
class BookletPage final : public StackPage {
public:
    explicit BookletPage(std::string path) : filePath(std::move(path)) {}

    NavViewType viewType() const override { return NavViewType::pdfViewer; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    double cellSize() const override
    {
        if (!appController || !appController->preferences) return 1.0;
        try {
            return Data::PreferenceText::readDouble(appController->preferences->getValue("PdfViewScaleFactor"))
                .value_or(1.0);
        } catch (const std::exception&) {
            return 1.0;
        }
    }
    void setCellSize(double scale) override
    {
        if (appController && appController->preferences)
            appController->preferences->setValue("PdfViewScaleFactor", Data::PreferenceText::fixed(scale, 2));
    }
    void buildSections(std::function<void()> completion) override;

    std::string filePath;
};

// The one section of a single-section page; `feedsInfoLine`: its list writes the info line.
Data::StackSection contentSection(Data::StackContentKind kind, bool feedsInfoLine = true)
{
    Data::StackSection section;
    section.kind = kind;
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = feedsInfoLine;
    return section;
}


// The whole text as an unsigned decimal number; throws otherwise.
std::uint64_t wholeUnsigned(const std::string& text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) throw std::invalid_argument("Not an unsigned number");
    return value;
}

Streaming::Service serviceOr(const Data::NavItem& item, Streaming::Service fallback)
{
    return item.service.value_or(fallback);
}

void BookletPage::buildSections(std::function<void()> completion)
{
    auto section = contentSection(1, false);
    section.stringId = filePath;
    sections = {section};
    contentChanged(true);
    if (completion) completion();
}

std::shared_ptr<KindPage> kindPage(NavViewType kind, PageHeaderType header = PageHeaderType::none)
{
    return std::make_shared<KindPage>(kind, header);
}

// A page of one section of `content` listing what the item's text finds.
std::shared_ptr<KindPage> queryPage(NavViewType kind, Data::StackContentKind content, const Data::NavItem& item)
{
    auto page = kindPage(kind);
    auto section = contentSection(content, false);
    section.stringId = item.stringId;
    page->content = {section};
    return page;
}

PlaylistRef libraryPlaylistRef(std::int64_t id, bool itunes)
{
    PlaylistRef reference;
    reference.localId = id;
    reference.isItunes = itunes;
    return reference;
}

// The ids of the library's albums and tracks playlists, for the library they were looked up in.
// The rows are the library's own and stay: a click on Albums or Tracks builds its page without
// waiting for the database thread to look its row up again. Main thread.
struct LibraryViewIds {
    std::weak_ptr<Data::LibraryDatabase> database;
    std::map<int, std::int64_t> ids;
    // The look-ups ahead are queued.
    bool asked = false;
};

LibraryViewIds& libraryViewIds()
{
    static LibraryViewIds kept;
    return kept;
}

constexpr int kLibraryViewKinds[] = {1, 2};

LibraryViewIds& libraryViewIdsOf(AppController& app)
{
    auto& kept = libraryViewIds();
    if (kept.database.lock() != app.libraryDatabase) kept = LibraryViewIds{app.libraryDatabase, {}, false};
    return kept;
}

// The first page built over a library (the window's first) has both views' rows looked up on
// the database thread, so that the first click on either finds its id; a view never opened
// before is made at its first click.
void lookUpLibraryViewsAhead(AppController* app)
{
    if (!app || !app->libraryDatabase) return;
    auto& kept = libraryViewIdsOf(*app);
    if (kept.asked) return;
    kept.asked = true;
    const std::weak_ptr<Data::LibraryDatabase> weak = app->libraryDatabase;
    for (const int kind : kLibraryViewKinds) {
        if (kept.ids.count(kind)) continue;
        try {
            app->libraryDatabase->runAsync([weak, kind] {
                const auto database = weak.lock();
                if (!database) return;
                // Looked up only: a row made now would be a change of the playlists that every
                // page and panel follows, in the middle of the start.
                const auto found = Data::Playlist::localLibrary(*database, kind, false).playlistId;
                if (!found) return;
                Dispatch::runOnMain([weak, kind, found] {
                    const auto database = weak.lock();
                    auto& now = libraryViewIds();
                    if (database && now.database.lock() == database) now.ids.emplace(kind, *found);
                });
            });
        } catch (const std::exception&) {
            // A closed library: each page looks its row up itself.
        }
    }
}

// The library's albums (2) or tracks (1) playlist, created when missing.
std::shared_ptr<StackPage> libraryViewPage(AppController* app, int itemKind)
{
    if (!app || !app->libraryDatabase) return nullptr;
    auto& kept = libraryViewIdsOf(*app);
    std::optional<std::int64_t> id;
    if (const auto found = kept.ids.find(itemKind); found != kept.ids.end()) id = found->second;
    if (!id) {
        id = Data::Playlist::localLibrary(*app->libraryDatabase, itemKind).playlistId;
        if (!id) return nullptr;
        kept.ids[itemKind] = *id;
    }
    auto page = std::make_shared<PlaylistDetailsPage>(libraryPlaylistRef(*id, false), itemKind);
    page->isLibraryView = true;
    return page;
}

std::shared_ptr<StackPage> albumPage(AppController* app, const Data::NavItem& item)
{
    using Data::ObjectSource;
    const auto source = Data::objectSourceFromName(item.otherStringId);
    if (!source) return nullptr;
    switch (*source) {
    case ObjectSource::library:
    case ObjectSource::fileTemp: {
        if (!app || !app->libraryDatabase) return nullptr;
        // Throws for an album the library no longer has: no page. The header's facts come in
        // the same database task as the album row, as current as the row the page shows.
        auto* database = app->libraryDatabase.get();
        auto [album, facts] = database->runSync([database, id = item.integerId] {
            Data::Album loaded(database, id);
            auto read = AlbumDetailsPage::readLibraryHeaderFacts(loaded);
            return std::pair(std::move(loaded), std::move(read));
        });
        auto page = std::make_shared<AlbumDetailsPage>(std::move(album), item.stringId, *source);
        page->prefetchedHeaderFacts = std::move(facts);
        return page;
    }
    case ObjectSource::streamingTemp:
        if (!item.service) return nullptr;
        return std::make_shared<AlbumDetailsPage>(*item.service, item.stringId);
    case ObjectSource::radio:
    case ObjectSource::podcast: return std::make_shared<AlbumDetailsPage>(*source, wholeUnsigned(item.stringId));
    default: return nullptr;
    }
}

std::shared_ptr<StackPage> artistPage(AppController* app, const Data::NavItem& item)
{
    std::shared_ptr<ArtistDetailsPage> page;
    if (item.service) {
        page = std::make_shared<ArtistDetailsPage>(*item.service, item.integerId);
    } else {
        if (!app || !app->libraryDatabase) return nullptr;
        // Throws for an artist the library no longer has: no page.
        page = std::make_shared<ArtistDetailsPage>(app->libraryDatabase.get(), item.integerId, item.option);
    }
    // Where the biography is read: the one metadata service setting the identification of
    // tracks uses too; the service is asked only once it is set.
    page->onlineAddresses.metadataService = Util::UserDefaults::getString(Online::kOnlineMetadataServiceSetting);
    if (app && app->preferences) {
        const auto wikidata = app->preferences->getValue("WikidataAddress");
        if (!wikidata.empty()) page->onlineAddresses.wikidata = wikidata;
    }
    return page;
}

std::optional<PlaylistRef> playlistReferenceOf(const Data::NavItem& item, bool topLevelAllowed)
{
    if (item.service) return makeStreamingPlaylistRef(*item.service, item.stringId);
    if (topLevelAllowed && !item.otherStringId.empty()) return std::nullopt;
    return libraryPlaylistRef(item.integerId, item.option);
}

// The top level of the playlists, or one folder of them.
std::shared_ptr<StackPage> playlistsBrowsePage(const Data::NavItem& item)
{
    auto page = kindPage(NavViewType::playlistsBrowse);
    page->reference = playlistReferenceOf(item, true);
    page->zoomable = true;
    page->headerImageAspectFill = false;
    auto section = contentSection(23);
    if (const auto& folder = page->reference) {
        section.integerId = folder->localId;
        if (folder->isStreaming) section.service = folder->service;
        section.stringId = folder->streamingId;
        section.option = folder->isItunes;
        page->breadcrumbActionTitle = Util::localizedString("PlaylistShowAllContentsButton");
    } else {
        section.otherStringId = "root";
    }
    page->content = {section};
    return page;
}

std::shared_ptr<StackPage> radioDirectoryPage(const Data::NavItem& item)
{
    std::shared_ptr<StackPage> page;
    if (item.viewType == NavViewType::radiosBrowse)
        page = std::make_shared<RadiosBrowsePage>(item);
    else if (item.viewType == NavViewType::radiosSelection)
        page = std::make_shared<RadiosSelectionPage>(item);
    else
        page = kindPage(item.viewType);
    page->zoomable = true;
    page->vignettesViewType = 0;
    return page;
}

// The mix details from the registry's TIDAL client, asked for at each load.
TidalMyMixPage::DetailsRequest tidalMixDetails(AppController* app)
{
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (app && app->services) registry = app->services->streamingRegistry;
    return [registry](const std::string& mixId, TidalMyMixPage::DetailsReply reply) {
        const auto alive = registry.lock();
        const auto client = std::dynamic_pointer_cast<Streaming::TidalClient>(alive ? alive->tidalClient() : nullptr);
        if (!client) return false;
        client->getMyMixDetails(mixId, [reply](bool ok, const std::string& title, std::vector<Data::Artist> artists,
                                               const std::string& picture) {
            reply(ok, title, std::move(artists), picture);
        });
        return true;
    };
}

std::shared_ptr<StackPage> buildPage(AppController* app, const Data::NavItem& item)
{
    using Streaming::Service;
    const auto kind = item.viewType;
    switch (kind) {
    case NavViewType::empty: return std::make_shared<EmptyPage>(item);
    case NavViewType::dynamicsBatchAnalyzer: {
        auto page = kindPage(kind);
        page->content = {contentSection(4, false)};
        return page;
    }
    case NavViewType::searchArtists: {
        auto page = queryPage(kind, 32, item);
        page->content.front().option = item.option;
        return page;
    }
    // The albums (in one grid), playlists and tracks found for the page's text, empty text
    // included.
    case NavViewType::searchAlbums: return queryPage(kind, 13, item);
    case NavViewType::searchPlaylists: return queryPage(kind, 22, item);
    case NavViewType::searchTracks: return queryPage(kind, 36, item);
    case NavViewType::settings: {
        // The settings list opens on the tab the item names (the list checks the number).
        auto page = kindPage(kind);
        auto section = contentSection(2, false);
        section.integerId = item.integerId;
        page->content = {section};
        return page;
    }
    // One section: the results of the page's query over its sources.
    case NavViewType::globalSearch: return queryPage(kind, 8, item);
    case NavViewType::searchRadios: return std::make_shared<SearchRadiosPage>(item);
    case NavViewType::pdfViewer: {
        auto page = std::make_shared<BookletPage>(item.stringId);
        page->zoomable = true;
        page->zoomMaximum = 4.0;
        page->zoomMinimum = 0.1;
        return page;
    }
    case NavViewType::albumsList: return libraryViewPage(app, 2);
    case NavViewType::tracksList: return libraryViewPage(app, 1);
    case NavViewType::albumsFavorites: {
        if (!app || !app->preferences) return nullptr;
        return std::make_shared<OwningFavoriteAlbumsPage>(item, app->preferences);
    }
    case NavViewType::albumDetails: return albumPage(app, item);
    case NavViewType::artistsList: return std::make_shared<LocalArtistsPage>(app ? app->preferences : nullptr);
    case NavViewType::artistsFavorites: {
        if (!app || !app->preferences) return nullptr;
        auto page = std::make_shared<OwningFavoriteArtistsPage>(item, app->preferences);
        page->zoomable = true;
        page->vignettesViewType = 0;
        return page;
    }
    case NavViewType::artistDetails: return artistPage(app, item);
    case NavViewType::tracksFavorites: return std::make_shared<TracksFavoritesPage>(item.service);
    case NavViewType::tracksPlayQueue:
    case NavViewType::tracksHistory: {
        auto page = kindPage(kind);
        page->vignettesViewType = 1;
        page->trackEditing = true;
        page->content = {contentSection(kind == NavViewType::tracksPlayQueue ? 41 : 42)};
        if (kind == NavViewType::tracksPlayQueue)
            page->breadcrumbActionTitle = Util::localizedString("PlayQueueClearButton");
        return page;
    }
    case NavViewType::playlistsBrowse: return playlistsBrowsePage(item);
    case NavViewType::playlistDetails: {
        const auto reference = playlistReferenceOf(item, false);
        if (!reference) return nullptr;
        return std::make_shared<PlaylistDetailsPage>(*reference, std::nullopt);
    }
    case NavViewType::tidalMyMix: {
        if (!item.service) return nullptr;
        auto page = std::make_shared<TidalMyMixPage>(*item.service, item.stringId, tidalMixDetails(app));
        page->vignettesViewType = 1;
        page->trackEditing = true;
        page->headerObjectSource = Data::ObjectSource::streamingTemp;
        page->headerService = item.service;
        return page;
    }
    case NavViewType::streamingBrowseSelection: {
        auto page = kindPage(kind);
        page->zoomable = true;
        auto section = contentSection(5);
        section.service = serviceOr(item, Service::Qobuz);
        page->content = {section};
        return page;
    }
    case NavViewType::streamingFavorites: {
        // Albums, tracks and artists stacked in that order, each reporting its own part of the
        // breadcrumb's info line.
        auto page = kindPage(kind);
        page->zoomable = true;
        page->vignettesViewType = 0;
        const std::pair<Data::StackContentKind, const char*> parts[] = {
            {16, "SourceListAlbums"}, {44, "SourceListTracks"}, {33, "SourceListArtists"}};
        std::int64_t index = 0;
        for (const auto& [content, title] : parts) {
            auto section = contentSection(content);
            section.title = Util::localizedString(title);
            section.service = serviceOr(item, Service::Qobuz);
            section.breadcrumbIndex = index++;
            section.breadcrumbAtIndex = true;
            page->content.push_back(section);
        }
        return page;
    }
    case NavViewType::streamingPurchased: {
        const Service service = serviceOr(item, Service::Qobuz);
        std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
        if (app && app->services) registry = app->services->streamingRegistry;
        return std::make_shared<StreamingPurchasedPage>(service, [registry, service]() -> std::shared_ptr<Streaming::StreamingServiceClient> {
            auto alive = registry.lock();
            return alive ? alive->client(service) : nullptr;
        });
    }
    case NavViewType::streamingGenre: {
        auto page = std::make_shared<StreamingGenrePage>(item);
        page->zoomable = true;
        return page;
    }
    case NavViewType::streamingGenresSelection: return std::make_shared<StreamingGenresSelectionPage>(item);
    case NavViewType::streamingBrowse: {
        std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
        if (app && app->services) registry = app->services->streamingRegistry;
        return std::make_shared<StreamingBrowsePage>(item, registryBrowseCatalog(registry));
    }
    case NavViewType::radiosBrowse:
    case NavViewType::radiosSelection: return radioDirectoryPage(item);
    case NavViewType::radiosFavorites: return std::make_shared<FavoriteRadiosPage>(app ? app->preferences : nullptr);
    case NavViewType::localTrash: return std::make_shared<LocalTrashPage>();
    case NavViewType::localFoldersBrowse:
        if (!app || !app->preferences) return nullptr;
        return std::make_shared<OwningFoldersBrowsePage>(app->preferences);
    case NavViewType::localGenresBrowse: {
        if (!app || !app->preferences) return nullptr;
        auto page = std::make_shared<OwningGenresBrowsePage>(app->preferences);
        page->viewChoiceOffered = true;
        return page;
    }
    }
    return nullptr;
}

}  // namespace

void forgetLibraryViewPlaylists()
{
    libraryViewIds() = LibraryViewIds{};
}

bool readsLibraryWhenMade(const Data::NavItem& item)
{
    if (item.viewType != Data::NavViewType::albumDetails) return false;
    const auto source = Data::objectSourceFromName(item.otherStringId);
    return source == Data::ObjectSource::library || source == Data::ObjectSource::fileTemp;
}

std::shared_ptr<StackPage> buildStackPage(AppController* appController, const Data::NavItem& item, ListModelMode mode)
{
    try {
        lookUpLibraryViewsAhead(appController);
        auto page = buildPage(appController, item);
        if (!page) return nullptr;
        page->appController = appController;
        page->consumer = static_cast<int>(mode);
        page->shownItem = item;
        if (appController && appController->navigation) {
            const auto& history = *appController->navigation;
            page->breadcrumb = buildBreadcrumb(history.history(), history.position(), history.currentItem());
        } else {
            page->breadcrumb = buildBreadcrumb({}, 0, item);
        }
        return page;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace Corvelane::Controller
