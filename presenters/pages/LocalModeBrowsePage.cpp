// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/LocalModeBrowsePage.h"

#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/sorting/SortCriteriaEdits.h"

namespace Corvelane::Controller {

// The preferences are kept by reference and must outlive the page.
LocalModeBrowsePage::LocalModeBrowsePage(const Data::LibraryPreferences& preferences, Kind kind)
    : m_preferences(preferences), m_kind(std::move(kind))
{
    viewChoiceOffered = true;
}

// Zooming belongs to index 0 and track editing to index 1; any other index turns both off.
void LocalModeBrowsePage::m_applyViewFlags(int index)
{
    vignettesViewType = index;
    zoomable = index == 0;
    trackEditing = index == 1;
}

// Anything but 2 reads as tracks, so an unknown stored value such as 0 or 7 still gives a usable
// page. View index and mode run in opposite order: albums are mode 2 but index 0, tracks are mode
// 1 and index 1.
void LocalModeBrowsePage::m_applyMode(std::int32_t mode)
{
    m_mode = mode == albums ? albums : tracks;
    m_applyViewFlags(m_mode == albums ? 0 : 1);
}

// The names shown and both conversions between criteria and descriptors use this one menu, so they
// agree as long as the mode does not change between them.
const std::vector<std::int32_t>& LocalModeBrowsePage::m_menu() const
{
    return m_mode == albums ? albumSortKeys() : trackSortKeys();
}

std::vector<Data::TrackSortDescriptor> LocalModeBrowsePage::m_storedDescriptors() const
{
    return m_mode == albums ? m_preferences.getLibraryAlbumCollectionSortDescriptors()
                            : m_preferences.getLibraryTrackListSortDescriptors();
}

void LocalModeBrowsePage::setVignettesViewType(int index)
{
    if (index == 0 || index == 1) {
        m_preferences.setValue(m_kind.modePreference, index == 1 ? "1" : "2");
        m_applyMode(index == 1 ? tracks : albums);
    } else if (m_kind.flagsFollowAnyViewType) {
        // Neither the mode nor its preference changes here, so the sort read again below is that
        // of the same mode.
        m_applyViewFlags(index);
    } else {
        return;
    }
    // A new mode brings another menu and another stored sort; the old criteria would be read
    // against the wrong menu.
    resetSort();
    if (sortEditorReload) sortEditorReload();
}

std::string LocalModeBrowsePage::sortTitle() const
{
    return Util::localizedString(m_mode == albums ? "SettingsSortLocalAlbumsTitle" : "SettingsSortLocalTracksTitle");
}

std::vector<std::string> LocalModeBrowsePage::availableSortCriteria() const
{
    std::vector<std::string> names;
    for (auto key : m_menu()) names.push_back(Data::TrackSortDescriptor::keyDisplayName(key));
    return names;
}

void LocalModeBrowsePage::setSort(const std::vector<PageSortCriterion>& criteria, bool saveForAll)
{
    // The caller may pass the page's own sortCriteria, as a reference to it; copying it onto
    // itself is skipped.
    if (&criteria != &sortCriteria) sortCriteria = criteria;
    m_canRevertSort = false;
    const auto descriptors = descriptorsOfCriteria(sortCriteria, m_menu());
    if (saveForAll) {
        if (m_mode == albums)
            m_preferences.setLibraryAlbumCollectionSortDescriptors(descriptors);
        else
            m_preferences.setLibraryTrackListSortDescriptors(descriptors);
    } else {
        // The comparison is made on descriptors, the form the preferences keep, not on menu
        // positions.
        m_canRevertSort = descriptors != m_storedDescriptors();
    }
}

void LocalModeBrowsePage::resetSort()
{
    sortCriteria = criteriaOfDescriptors(m_storedDescriptors(), m_menu());
}

void LocalModeBrowsePage::buildSections(std::function<void()> completion)
{
    // The mode comes first, because resetSort picks the menu and the stored sort by it.
    // contentChanged runs before the sort is read, completion after, so only completion can count
    // on the new criteria.
    m_applyMode((m_preferences.*m_kind.storedMode)());
    sections = {m_kind.section};
    contentChanged(true);
    resetSort();
    completion();
}

}  // namespace Corvelane::Controller
