// SPDX-License-Identifier: GPL-3.0-or-later
// The folders page: its mode read from "FoldersBrowseViewType" when it loads, the view switch
// that stores the mode and picks the album or the track criteria, and the library-wide sort
// it stores or only compares.

#include "presenters/pages/LocalGenresBrowsePage.h"

#include "library/preferences/LibraryPreferences.h"
#include "tests/library/preferences/PreferencesTestFixture.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_LocalFoldersBrowsePageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

// Tests the folders page on a preferences fixture, through a helper that builds a page and loads
// it. The stored mode is read at load and decides the view number, the zoom and track editing
// flags, the sort title and which table of criteria is offered. The view switch then changes that
// mode and stores it, while setSort writes to the library-wide sort belonging to the current mode.
// Tests that need a given mode therefore store it before they load the page.
class LocalFoldersBrowsePageTest : public Testing::PreferencesTestFixture {
protected:
    std::shared_ptr<LocalFoldersBrowsePage> loaded()
    {
        auto page = std::make_shared<LocalFoldersBrowsePage>(*m_preferences);
        page->contentChanged = [](bool) {};
        page->buildSections([] {});
        return page;
    }
};

TEST_F(LocalFoldersBrowsePageTest, TheStoredModeGivesTheFlagsSectionAndCriteria)
{
    struct Case {
        std::optional<std::string> stored;
        std::int32_t mode;
        // Not the same number as the stored one: stored "2" is albums and view 0, while stored "1"
        // is tracks and view 1.
        int view;
        std::size_t criteria;
        const char* title;
    };
    // The row with nothing stored has to run first, since the preferences keep the values of later
    // rows. A missing value and an unreadable one differ: no row gives tracks, but "x" gives
    // albums.
    const std::vector<Case> cases = {
        // The built-in default is the track list.
        {std::nullopt, LocalFoldersBrowsePage::tracks, 1, 33, "SettingsSortLocalTracksTitle"},
        {"2", LocalFoldersBrowsePage::albums, 0, 12, "SettingsSortLocalAlbumsTitle"},
        {"1", LocalFoldersBrowsePage::tracks, 1, 33, "SettingsSortLocalTracksTitle"},
        {"x", LocalFoldersBrowsePage::albums, 0, 12, "SettingsSortLocalAlbumsTitle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        if (c.stored) m_preferences->setValue("FoldersBrowseViewType", *c.stored);
        const auto page = loaded();
        EXPECT_EQ(page->viewType(), Data::NavViewType::localFoldersBrowse);
        EXPECT_EQ(page->mode(), c.mode);
        EXPECT_EQ(page->vignettesViewType, c.view);
        EXPECT_EQ(page->zoomable, c.view == 0);
        EXPECT_EQ(page->trackEditing, c.view == 1);
        EXPECT_TRUE(page->viewChoiceOffered);
        EXPECT_EQ(page->availableSortCriteria().size(), c.criteria);
        EXPECT_EQ(page->sortTitle(), Util::localizedString(c.title));
        ASSERT_EQ(page->sections.size(), 1u);
        EXPECT_EQ(page->sections[0].kind, 49);
        EXPECT_EQ(page->sections[0].integerId, -1);
        EXPECT_TRUE(page->sections[0].allowCollapsedDisplay);
        EXPECT_TRUE(page->sections[0].showsBreadcrumb);
    }
}

TEST_F(LocalFoldersBrowsePageTest, TheViewSwitchStoresTheModeAndAnyOtherValueOnlySetsTheFlags)
{
    const auto page = loaded();
    int reloads = 0;
    page->sortEditorReload = [&] { ++reloads; };
    // The page already shows view 1 by default, yet the switch still writes "1" explicitly.
    page->setVignettesViewType(1);
    EXPECT_EQ(m_preferences->getValue("FoldersBrowseViewType"), "1");
    EXPECT_EQ(page->availableSortCriteria().size(), 33u);
    EXPECT_TRUE(page->trackEditing);
    page->setVignettesViewType(0);
    EXPECT_EQ(m_preferences->getValue("FoldersBrowseViewType"), "2");
    EXPECT_EQ(page->availableSortCriteria().size(), 12u);
    EXPECT_TRUE(page->zoomable);
    EXPECT_FALSE(page->trackEditing);

    // The value 5 is kept as the view number but matches neither view, so both flags go off, while
    // the mode and the stored "2" stay as they were. The sort editor is still told to reload,
    // which makes three reloads for three calls.
    page->setVignettesViewType(5);
    EXPECT_EQ(m_preferences->getValue("FoldersBrowseViewType"), "2");
    EXPECT_EQ(page->mode(), LocalFoldersBrowsePage::albums);
    EXPECT_EQ(page->vignettesViewType, 5);
    EXPECT_FALSE(page->zoomable);
    EXPECT_FALSE(page->trackEditing);
    EXPECT_EQ(reloads, 3);

    // The genres page keeps its rule: any other value changes nothing.
    LocalGenresBrowsePage genres(*m_preferences);
    genres.setVignettesViewType(5);
    EXPECT_EQ(genres.vignettesViewType, 1);
    EXPECT_EQ(row("GenresBrowseViewType"), std::nullopt);
}

TEST_F(LocalFoldersBrowsePageTest, SortIsStoredForItsModeOrOnlyCompared)
{
    // Stored before loading so that the page starts in album mode and setSort uses the album
    // table.
    m_preferences->setValue("FoldersBrowseViewType", "2");
    const auto page = loaded();
    const auto tracksBefore = m_preferences->getLibraryTrackListSortDescriptors();
    // Album table positions 3 (album artist, key 3) and 7 (year, key 16); 40 lies outside.
    const std::vector<PageSortCriterion> chosen{{3, true}, {40, true}, {7, false}};
    page->setSort(chosen, true);
    // The page's positions are stored as sort keys: position 7 becomes key 16. Position 40 is
    // dropped without stopping the one after it from being stored.
    EXPECT_EQ(m_preferences->getLibraryAlbumCollectionSortDescriptors(),
              (std::vector<Data::TrackSortDescriptor>{{3, true}, {16, false}}));
    // Saving in album mode must leave the track list's sort alone.
    EXPECT_EQ(m_preferences->getLibraryTrackListSortDescriptors(), tracksBefore);
    page->resetSort();
    // The reset maps keys back to positions, 16 to 7, and the dropped 40 does not return.
    EXPECT_EQ(page->sortCriteria, (std::vector<PageSortCriterion>{{3, true}, {7, false}}));

    page->setSort({{3, true}, {7, false}}, false);
    EXPECT_FALSE(page->canRevertSort());
    // Only the direction of the second criterion differs here, so the comparison covers the whole
    // list, not just its first entry as on the favourite albums page.
    page->setSort({{3, true}, {7, true}}, false);
    EXPECT_TRUE(page->canRevertSort());
    EXPECT_EQ(m_preferences->getLibraryAlbumCollectionSortDescriptors(),
              (std::vector<Data::TrackSortDescriptor>{{3, true}, {16, false}}));
}

}  // namespace TestFile_presenters_pages_LocalFoldersBrowsePageTest
