#include "presenters/pages/StackPageFactory.h"

#include "controller/app/AppController.h"
#include "presenters/pages/FavoriteArtistsPage.h"
#include "presenters/pages/LocalGenresBrowsePage.h"
#include "presenters/pages/RadiosBrowsePage.h"

namespace Corvelane::Controller {

namespace {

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

class OwningFavoriteArtistsPage final : public FavoriteArtistsPage {
public:
    OwningFavoriteArtistsPage(const Data::NavItem& item, std::shared_ptr<Data::LibraryPreferences> preferences)
        : FavoriteArtistsPage(item, *preferences), m_preferences(std::move(preferences))
    {
    }

private:
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

}  // namespace

std::shared_ptr<StackPage> buildStackPage(AppController* appController, const Data::NavItem& item, ListModelMode)
{
    try {
        switch (item.viewType) {
        case Data::NavViewType::localGenresBrowse:
            if (!appController || !appController->preferences) return nullptr;
            return std::make_shared<OwningGenresBrowsePage>(appController->preferences);
        case Data::NavViewType::artistsFavorites:
            if (!appController || !appController->preferences) return nullptr;
            return std::make_shared<OwningFavoriteArtistsPage>(item, appController->preferences);
        case Data::NavViewType::radiosBrowse:
            return std::make_shared<RadiosBrowsePage>(item);
        default:
            return nullptr;
        }
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace Corvelane::Controller
