// SPDX-License-Identifier: GPL-3.0-or-later
// The favourite artists page: its one section, for the library or a service, and the sort it
// stores in the library preferences or only compares with them.

#include "library/preferences/LibraryPreferences.h"
#include "presenters/pages/FavoriteArtistsPage.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_FavoriteArtistsPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

// Checks the favourite artists page built from a navigation item and the library preferences,
// first its section and then its sort. Building twice must leave one section, with a kind that
// depends on whether a service is set. The sort test sends saved and unsaved edits through one
// page in a fixed order, since each result depends on what was stored and flagged before it.
TEST(FavoriteArtistsPage, OneSectionOfTheLibraryOrOfTheService)
{
    Testing::LibraryFile library;
    Data::LibraryPreferences preferences(*library.db);
    for (auto service : {std::optional<Streaming::Service>{}, std::optional(Streaming::Service::TIDAL)}) {
        Data::NavItem item;
        item.viewType = Data::NavViewType::artistsFavorites;
        item.service = service;
        FavoriteArtistsPage page(item, preferences);
        int completed = 0;
        page.buildSections([&] { ++completed; });
        page.buildSections([&] { ++completed; });
        EXPECT_EQ(page.viewType(), Data::NavViewType::artistsFavorites);
        ASSERT_EQ(page.sections.size(), 1u);
        const auto& section = page.sections.front();
        EXPECT_EQ(section.kind, service ? 33 : 31);
        EXPECT_EQ(section.service, service);
        EXPECT_EQ(section.integerId, -1);
        EXPECT_EQ(section.otherIntegerId, -1);
        EXPECT_TRUE(section.allowCollapsedDisplay && section.showsBreadcrumb);
        EXPECT_EQ(completed, 2);
        EXPECT_EQ(page.sortCriteria, (std::vector<PageSortCriterion>{{0, false}}));
        EXPECT_EQ(page.availableSortCriteria().size(), 2u);
    }
}

TEST(FavoriteArtistsPage, TheSortIsStoredOrComparedWithTheStoredOne)
{
    Testing::LibraryFile library;
    Data::LibraryPreferences preferences(*library.db);
    // This page never builds its sections: setSort compares with the preferences without needing a
    // load first.
    FavoriteArtistsPage page(Data::NavItem{}, preferences);
    struct Case {
        std::vector<PageSortCriterion> criteria;
        bool save;
        bool modified;
    };
    // The order of the rows matters. The empty list follows a row that left the flag true, so true
    // here shows that it was kept and not worked out anew. The last two rows use the same criteria
    // as the first, but now they match the stored sort.
    const std::vector<Case> cases = {
        {{{1, true}}, false, true},   // another criterion than the stored 0
        {{{0, false}}, false, false}, // the stored one
        {{{0, true}}, false, true},   // the other direction
        {{}, false, true},            // nothing: the flag keeps its value
        {{{1, true}}, true, false},   // stored now
        {{{1, true}}, false, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        page.setSort(cases[i].criteria, cases[i].save);
        EXPECT_EQ(page.canRevertSort(), cases[i].modified) << i;
        EXPECT_EQ(page.sortCriteria, cases[i].criteria) << i;
    }
    // The last row was not saved, so these values come from the row before it. A true direction is
    // stored as the text "1".
    EXPECT_EQ(preferences.getValue("LocalFavoriteArtistsSortCriteria"), "1");
    EXPECT_EQ(preferences.getValue("LocalFavoriteArtistsSortAscending"), "1");
    // The unsaved edit equals the sort a fresh library gives, so getting {1, true} back shows that
    // resetSort reads the stored sort and does not fall back to the default.
    page.setSort({{0, false}}, false);
    page.resetSort();
    EXPECT_EQ(page.sortCriteria, (std::vector<PageSortCriterion>{{1, true}}));
    EXPECT_FALSE(page.canRevertSort());
}

}  // namespace TestFile_presenters_pages_FavoriteArtistsPageTest
