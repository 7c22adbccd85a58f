// SPDX-License-Identifier: GPL-3.0-or-later
// Edits of a page's sort criteria and the genres page's library-wide sort.

#include "presenters/pages/LocalGenresBrowsePage.h"
#include "presenters/sorting/SortCriteriaEdits.h"
#include "tests/library/preferences/PreferencesTestFixture.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_sorting_SortCriteriaTest {

using namespace Corvelane::Controller;
using Criteria = std::vector<PageSortCriterion>;

TEST(SortCriteriaEdits, AddRemoveChangeAndMove)
{
    const Criteria three = {{4, true}, {7, false}, {9, true}};
    EXPECT_EQ(addCriterion({}, 12), (Criteria{{0, true}}));
    EXPECT_EQ(addCriterion(three, 12), (Criteria{{4, true}, {7, false}, {9, true}, {9, true}}));
    EXPECT_EQ(addCriterion(three, 9), (Criteria{{4, true}, {7, false}, {9, true}, {0, true}}));
    EXPECT_EQ(removeCriterion(three, 1), (Criteria{{4, true}, {9, true}}));
    EXPECT_EQ(removeCriterion({{4, true}}, 0), Criteria{});
    EXPECT_EQ(removeCriterion(three, 3), three);
    EXPECT_EQ(changeCriterion(three, 2, {1, false}), (Criteria{{4, true}, {7, false}, {1, false}}));

    struct Move {
        std::vector<std::size_t> rows;
        std::size_t drop;
        std::optional<Criteria> result;
    };
    const std::vector<Move> moves = {
        {{2}, 0, Criteria{{9, true}, {4, true}, {7, false}}},
        {{0}, 3, Criteria{{7, false}, {9, true}, {4, true}}},
        {{0, 2}, 1, Criteria{{4, true}, {9, true}, {7, false}}},
        {{0}, 99, Criteria{{7, false}, {9, true}, {4, true}}},
        {{3}, 0, std::nullopt},  // the add row is not a criterion
        {{}, 0, std::nullopt},
    };
    for (const auto& m : moves) EXPECT_EQ(moveCriteria(three, m.rows, m.drop), m.result) << m.drop;

    // A stored key the menu does not offer is dropped rather than read as an index.
    EXPECT_EQ(criteriaOfDescriptors({{10, true}, {2, false}}, albumSortKeys()), (Criteria{{0, false}}));
    EXPECT_EQ(descriptorsOfCriteria({{12, true}, {3, true}}, albumSortKeys()),
              (std::vector<Corvelane::Data::TrackSortDescriptor>{{3, true}}));
}

class GenresPage : public Corvelane::Testing::PreferencesTestFixture {};

TEST_F(GenresPage, ViewChoiceAndLibraryWideSort)
{
    auto page = std::make_shared<LocalGenresBrowsePage>(*m_preferences);
    int changes = 0, completions = 0;
    page->contentChanged = [&](bool) { ++changes; };
    page->buildSections([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(page->mode(), LocalGenresBrowsePage::tracks);
    ASSERT_EQ(page->sections.size(), 1u);
    EXPECT_EQ(page->sections[0].kind, 52);
    EXPECT_EQ(page->availableSortCriteria().size(), 33u);

    page->setVignettesViewType(0);
    EXPECT_EQ(row("GenresBrowseViewType"), "2");
    EXPECT_TRUE(page->zoomable);
    EXPECT_EQ(page->availableSortCriteria().size(), 12u);
    EXPECT_EQ(page->sortCriteria, (Criteria{{3, true}, {0, true}}));

    page->setSort(page->sortCriteria, false);
    EXPECT_FALSE(page->canRevertSort());
    page->setSort({{3, false}, {0, true}}, false);
    EXPECT_TRUE(page->canRevertSort());
    page->setSort({{3, false}, {12, true}}, true);
    EXPECT_FALSE(page->canRevertSort());
    EXPECT_EQ(m_preferences->getLibraryAlbumCollectionSortDescriptors(),
              (std::vector<Corvelane::Data::TrackSortDescriptor>{{3, false}}));

    page->setVignettesViewType(2);
    EXPECT_EQ(page->mode(), LocalGenresBrowsePage::albums);
    page->setVignettesViewType(1);
    EXPECT_EQ(row("GenresBrowseViewType"), std::nullopt);
    EXPECT_EQ(page->mode(), LocalGenresBrowsePage::tracks);
}

}  // namespace TestFile_presenters_sorting_SortCriteriaTest
