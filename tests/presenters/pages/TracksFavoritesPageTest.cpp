// SPDX-License-Identifier: GPL-3.0-or-later
// The favourite tracks page: its one section, the sort it reads from the two preferences
// (absent, numbers, letters) and what each sort request stores or only compares.

#include "presenters/pages/TracksFavoritesPage.h"

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/pages/StackPageFactory.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_TracksFavoritesPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

class TracksFavoritesPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
        // The empty deleter makes this a borrowed pointer: the fixture's library member owns the
        // database, and resetting the controller's pointer must not delete it a second time.
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        // The preferences are built on a reference to the database, so the library has to outlive
        // them.
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    }
    void TearDown() override
    {
        // The controller lets go of the database pointer and is then destroyed itself, while the
        // library member is still alive.
        controller->libraryDatabase.reset();
        controller.reset();
    }
    // Goes through the page factory like the application, with a service for a streaming page or
    // none for the library's page. Each call builds a new page, so nothing of an earlier page's
    // sort can leak in.
    std::shared_ptr<StackPage> page(std::optional<Streaming::Service> service = std::nullopt)
    {
        Data::NavItem item;
        item.viewType = Data::NavViewType::tracksFavorites;
        item.service = service;
        return buildStackPage(controller.get(), item, ListModelMode::App);
    }
    // The raw preference texts as a pair of criterion and direction, so that a test sees what was
    // written and not how the page reads it.
    std::pair<std::string, std::string> stored() const
    {
        return {controller->preferences->getValue("LocalFavoriteTracksSortCriteria"),
                controller->preferences->getValue("LocalFavoriteTracksSortAscending")};
    }

    // Declared before the controller and so destroyed after it.
    Testing::LibraryFile library;
    std::shared_ptr<AppController> controller;
};

}  // namespace

TEST_F(TracksFavoritesPageTest, StoredSortIsReadOnEveryLoad)
{
    struct Case {
        std::optional<std::pair<std::string, std::string>> stored;
        PageSortCriterion expected;
    };
    // The order matters, because the cases share one set of preferences: the first needs both
    // values absent and so must come before any case that stores something. In the third case
    // letters read as criterion 0 but as ascending; in the last, criterion 9 falls back to 0 and
    // keeps the stored direction.
    const std::vector<Case> cases = {
        {std::nullopt, {0, false}},            // added date, newest first
        {std::pair{"3", "1"}, {3, true}},
        {std::pair{"abc", "xyz"}, {0, true}},  // not numbers
        {std::pair{"9", "0"}, {0, false}},     // an index the page does not offer
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        if (cases[n].stored) {
            controller->preferences->setValue("LocalFavoriteTracksSortCriteria", cases[n].stored->first);
            controller->preferences->setValue("LocalFavoriteTracksSortAscending", cases[n].stored->second);
        }
        const auto favorites = page();
        // Built twice with an empty completion: the sort must be read the same way again and the
        // section replaced.
        favorites->buildSections({});
        favorites->buildSections({});
        ASSERT_EQ(favorites->sections.size(), 1u);
        EXPECT_EQ(favorites->sections[0].kind, 37);
        EXPECT_EQ(favorites->sortCriteria, (std::vector<PageSortCriterion>{cases[n].expected}));
        EXPECT_FALSE(favorites->canRevertSort());
    }
}

TEST_F(TracksFavoritesPageTest, SortRequestsStoreOrCompare)
{
    controller->preferences->setValue("LocalFavoriteTracksSortCriteria", "3");
    controller->preferences->setValue("LocalFavoriteTracksSortAscending", "1");
    const auto favorites = page();
    favorites->buildSections({});
    EXPECT_EQ(favorites->sortKind(), PageSortKind::always);
    EXPECT_TRUE(favorites->isSingleCriterionOnly());
    EXPECT_EQ(favorites->availableSortCriteria().size(), 5u);

    // The second argument says whether to store. Without it the page takes {2, true}, differs from
    // the stored {3, true} and can revert, while both preferences stay as they were.
    favorites->setSort({{2, true}}, false);
    EXPECT_TRUE(favorites->canRevertSort());
    EXPECT_EQ(stored(), (std::pair<std::string, std::string>{"3", "1"}));
    // The stored criterion again clears the change, whatever follows it.
    favorites->setSort({{3, true}, {1, false}}, false);
    EXPECT_FALSE(favorites->canRevertSort());
    // The same criterion with the other direction counts as a change too.
    favorites->setSort({{3, false}}, false);
    EXPECT_TRUE(favorites->canRevertSort());
    // An empty sort keeps the change flag.
    favorites->setSort({}, false);
    EXPECT_TRUE(favorites->sortCriteria.empty());
    EXPECT_TRUE(favorites->canRevertSort());
    // A criterion the page does not offer is ignored.
    favorites->setSort({{7, true}}, true);
    // Still "3" and "1" although storing was asked for: a request that is ignored must not reach
    // the preferences.
    EXPECT_EQ(stored(), (std::pair<std::string, std::string>{"3", "1"}));
    EXPECT_TRUE(favorites->sortCriteria.empty());

    // Saving stores it for the library and the services alike.
    favorites->setSort({{4, false}}, true);
    // The sort just saved is now the one compared against, so nothing is left to revert.
    EXPECT_FALSE(favorites->canRevertSort());
    EXPECT_EQ(stored(), (std::pair<std::string, std::string>{"4", "0"}));
    // A new page for a service reads {4, false} from the preferences the library's page wrote,
    // while its section has a kind of its own and names the service.
    const auto tidal = page(Streaming::Service::TIDAL);
    tidal->buildSections({});
    ASSERT_EQ(tidal->sections.size(), 1u);
    EXPECT_EQ(tidal->sections[0].kind, 44);
    EXPECT_EQ(tidal->sections[0].service, Streaming::Service::TIDAL);
    EXPECT_EQ(tidal->sortCriteria, (std::vector<PageSortCriterion>{{4, false}}));
}

}  // namespace TestFile_presenters_pages_TracksFavoritesPageTest
