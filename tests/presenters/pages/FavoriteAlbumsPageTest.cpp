// SPDX-License-Identifier: GPL-3.0-or-later
// The favourite albums page: its one section for the library or a service, and its sort,
// stored in or compared with the library preferences, as the sqlite3 shell reads them.

#include "library/preferences/LibraryPreferences.h"
#include "presenters/pages/FavoriteAlbumsPage.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_FavoriteAlbumsPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Takes the favourite albums page through building, unsaved edits and saved sorts, with a
// temporary library file behind its preferences. The helper makes the navigation item a page is
// built from: no service means the library, a set one means that service. Building loads the
// stored sort into the page, setSort either saves or only compares, and resetSort returns to what
// is stored. The last test reads the preference rows from outside the program, so it checks the
// stored text as well as what the page reports.
Data::NavItem favouritesItem(std::optional<Streaming::Service> service)
{
    Data::NavItem item;
    item.viewType = Data::NavViewType::albumsFavorites;
    item.service = service;
    return item;
}

}  // namespace

TEST(FavoriteAlbumsPage, OneSectionOfTheLibraryOrOfTheServiceFromTheStoredSort)
{
    Testing::LibraryFile library;
    Data::LibraryPreferences preferences(*library.db);
    for (auto service : {std::optional<Streaming::Service>{}, std::optional(Streaming::Service::TIDAL)}) {
        FavoriteAlbumsPage page(favouritesItem(service), preferences);
        // An unsaved edit comes first so that the checks below show buildSections itself restoring
        // the stored sort and clearing the revert flag. Without it, a page that ignored the stored
        // sort could pass on its initial state.
        page.setSort({{2, true}}, false);
        ASSERT_TRUE(page.canRevertSort());
        int completed = 0;
        page.buildSections([&] { ++completed; });
        // The second build must replace the section, not append another: the size stays 1 although
        // the completion has run twice.
        page.buildSections([&] { ++completed; });
        ASSERT_EQ(page.sections.size(), 1u);
        const auto& section = page.sections.front();
        EXPECT_EQ(section.kind, service ? 16 : 9);
        EXPECT_EQ(section.service, service);
        EXPECT_EQ(section.integerId, -1);
        EXPECT_EQ(section.otherIntegerId, -1);
        EXPECT_TRUE(section.allowCollapsedDisplay && section.showsBreadcrumb);
        EXPECT_EQ(completed, 2);
        // A fresh library: added date, newest first, nothing to revert.
        EXPECT_EQ(page.sortCriteria, (std::vector<PageSortCriterion>{{0, false}}));
        EXPECT_FALSE(page.canRevertSort());
        EXPECT_EQ(page.availableSortCriteria().size(), 5u);
        EXPECT_EQ(page.sortKind(), PageSortKind::always);
    }
}

TEST(FavoriteAlbumsPage, EditsAreComparedWithTheStoredSort)
{
    Testing::LibraryFile library;
    Data::LibraryPreferences preferences(*library.db);
    FavoriteAlbumsPage page(favouritesItem(std::nullopt), preferences);
    struct Case {
        std::vector<PageSortCriterion> criteria;
        bool modified;
    };
    const std::vector<Case> cases = {
        {{{1, true}}, true},              // name ascending
        {{{0, false}}, false},            // added date descending again
        {{{0, true}}, true},              // the other direction
        {{{0, false}, {3, true}}, false}, // only the first criterion counts
        {{}, false},                      // nothing differs from nothing
    };
    // One page goes through all rows, so each starts from the flag the row before left. Row 2 sets
    // it with {0, true}, and row 3 must clear it again although it carries a second criterion.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        page.setSort(cases[i].criteria, false);
        EXPECT_EQ(page.canRevertSort(), cases[i].modified) << i;
        // The page keeps the whole list it was given, including criteria that the comparison
        // passes over.
        EXPECT_EQ(page.sortCriteria, cases[i].criteria) << i;
    }
}

TEST(FavoriteAlbumsPage, SavedCriterionAndDirectionAreTheRowsTheShellReads)
{
    struct Case {
        std::uint64_t criterion;
        bool ascending;
        // The service row expects the same two names as the library rows: both kinds of page share
        // one stored sort.
        std::optional<Streaming::Service> service;
        const char* rows;  // name=value of the two rows, by name
    };
    const std::vector<Case> cases = {
        {0, false, std::nullopt, ""},  // both equal their defaults: no rows
        {0, true, std::nullopt, "LocalFavoriteAlbumsSortAscending=1\n"},
        {4, false, std::nullopt, "LocalFavoriteAlbumsSortCriteria=4\n"},
        {3, true, Streaming::Service::TIDAL,
         "LocalFavoriteAlbumsSortAscending=1\nLocalFavoriteAlbumsSortCriteria=3\n"},
        // A remote client's key past the five: refused, nothing stored.
        {7, true, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // Each case gets its own file, so rows saved by one case cannot show up in the next.
        Testing::LibraryFile library;
        {
            Data::LibraryPreferences preferences(*library.db);
            FavoriteAlbumsPage page(favouritesItem(c.service), preferences);
            page.setSort({{1, true}}, true);
            // Saving name ascending and then the defaults makes the first case meaningful: values
            // that were stored a moment ago must leave no rows once they equal the defaults again.
            page.setSort({{0, false}}, true);
            page.setSort({{c.criterion, c.ascending}}, true);
            EXPECT_FALSE(page.canRevertSort());
            // This unsaved edit gives resetSort something to undo.
            page.setSort({{1, false}}, false);
            page.resetSort();
            // For {3, true} the reset must give back {3, true}. For criterion 7 it gives {0,
            // false}, the last sort that was accepted.
            const PageSortCriterion stored = c.criterion < 5 ? PageSortCriterion{c.criterion, c.ascending}
                                                             : PageSortCriterion{0, false};
            EXPECT_EQ(page.sortCriteria, std::vector<PageSortCriterion>{stored}) << c.criterion;
            EXPECT_FALSE(page.canRevertSort());
        }
        // The page and preferences end with the inner scope, before the database they were built
        // on is closed and the shell opens the file.
        library.db->close();
        // Ordering by name puts the Ascending row before the Criteria row, which fixes the order
        // of the expected text.
        EXPECT_EQ(Testing::sqliteShell(library.path, "SELECT name || '=' || value FROM preferences WHERE name LIKE "
                                                     "'LocalFavoriteAlbumsSort%' ORDER BY name;"),
                  c.rows)
            << c.criterion;
    }
}

}  // namespace TestFile_presenters_pages_FavoriteAlbumsPageTest
