#include "presenters/navigation/PageNavigationHost.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "foundation/defaults/UserDefaults.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesQueries.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/pages/StackPageFactory.h"

#include <stdexcept>

namespace Corvelane::Controller {

namespace {

// One content page as navigation sees it. Without a window the page has no section lists,
// no scroll position and no view to let go; the placeholder page (kind `empty`, a message
// and nothing else) has no page object at all.
class PagePresenter final : public ContentStackPresenter {
public:
    PagePresenter(Data::NavViewType kind, std::shared_ptr<StackPage> page) : m_kind(kind), m_page(std::move(page)) {}

    Data::NavViewType pageKind() const override { return m_kind; }
    std::optional<std::int64_t> expandedSection() const override { return m_expanded; }
    bool expansionWasAutomatic() const override { return false; }
    std::optional<std::int64_t> firstVisibleRow(std::int64_t section) const override
    {
        if (section != m_expanded) return std::nullopt;
        return m_firstVisibleItem;
    }
    void restoreExpandedSection(std::int64_t section, std::int64_t firstVisibleItem) override
    {
        m_expanded = section;
        m_firstVisibleItem = firstVisibleItem;
    }
    void clearStacks(bool) override
    {
        if (m_page) m_page->buildSections([] {});
    }
    void unbindView() override {}
    bool firstSectionHasList() const override { return false; }
    std::optional<Streaming::Service> firstSectionService() const override { return std::nullopt; }
    void reloadSectionLists() override {}
    GlobalSearchList* globalSearchList() override { return nullptr; }
    std::optional<int> listMode() const override
    {
        if (!m_page) return std::nullopt;
        return m_page->vignettesViewType;
    }
    void setListMode(int mode) override
    {
        if (m_page) m_page->setVignettesViewType(mode);
    }
    void switchFolderSections(int) override {}

private:
    Data::NavViewType m_kind;
    std::shared_ptr<StackPage> m_page;
    std::optional<std::int64_t> m_expanded;
    std::int64_t m_firstVisibleItem = 0;
};

bool opensFromTheHeader(Data::NavViewType kind)
{
    using K = Data::NavViewType;
    return kind == K::settings || kind == K::tracksPlayQueue || kind == K::tracksHistory || kind == K::globalSearch;
}

class PageNavigationHost final : public NavigationHost {
public:
    explicit PageNavigationHost(std::weak_ptr<AppController> controller) : m_controller(std::move(controller)) {}

    std::shared_ptr<ContentStackPresenter> makeStackPresenter(const Data::NavItem& item) override
    {
        if (item.viewType == Data::NavViewType::empty) return std::make_shared<PagePresenter>(item.viewType, nullptr);
        const auto controller = m_controller.lock();
        auto page = buildStackPage(controller.get(), item, ListModelMode::App);
        // The pages the window's header opens are places in the history before their content
        // exists: the header's toggles and back and forward work on them.
        if (!page && opensFromTheHeader(item.viewType)) return std::make_shared<PagePresenter>(item.viewType, nullptr);
        if (!page) throw std::runtime_error("Wrong navitem");
        return std::make_shared<PagePresenter>(item.viewType, std::move(page));
    }
    void installPageView(const std::shared_ptr<ContentStackPresenter>&) override {}
    void deselectPlaylist() override {}
    void reloadFiltersEditor() override {}
    void syncSidebarSelection(const Data::NavItem&) override {}
    void updateHeaderButtons(Data::NavViewType) override {}
    void updateNavigationButtons(bool, bool) override {}
    // No streaming client is built: every service is signed out.
    ServiceState serviceState(Streaming::Service) override { return {}; }
    bool anyServiceLoggedIn() override { return false; }
    bool onboardingPending() override
    {
        return Util::UserDefaults::getInteger("ShowOnboarding") != 0 &&
               Util::UserDefaults::getInteger("RemainingOnboardings") > 0;
    }
    std::int64_t favoriteAlbumTrackCount() override
    {
        const auto controller = m_controller.lock();
        if (!controller || !controller->libraryDatabase) return 0;
        auto& database = *controller->libraryDatabase;
        return database.runSync([&database] { return Data::FavoritesQueries::favoriteAlbumTrackTotals(database).first; });
    }
    int sourceListStartupView() override
    {
        const auto controller = m_controller.lock();
        return controller && controller->preferences ? controller->preferences->getSourceListStartupView() : 0;
    }
    std::optional<std::vector<Data::SourceListItemKey>> activeSearchSources() override
    {
        const auto controller = m_controller.lock();
        if (!controller || !controller->services || !controller->services->sourceList) return std::nullopt;
        const auto& sources = controller->services->sourceList->activeSearchSources;
        return std::vector<Data::SourceListItemKey>(sources.begin(), sources.end());
    }

private:
    std::weak_ptr<AppController> m_controller;
};

}  // namespace

std::shared_ptr<NavigationHost> makePageNavigationHost(std::weak_ptr<AppController> controller)
{
    return std::make_shared<PageNavigationHost>(std::move(controller));
}

}  // namespace Corvelane::Controller
