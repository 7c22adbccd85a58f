#include "presenters/pages/LocalGenresBrowsePage.h"

#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/sorting/SortCriteriaEdits.h"

namespace Corvelane::Controller {

namespace {

constexpr int kLocalGenresBrowseContent = 52;

}  // namespace

LocalGenresBrowsePage::LocalGenresBrowsePage(const Data::LibraryPreferences& preferences) : m_preferences(preferences)
{
    viewChoiceOffered = true;
    m_applyMode(tracks);
}

void LocalGenresBrowsePage::m_applyMode(std::int32_t mode)
{
    m_mode = mode == albums ? albums : tracks;
    vignettesViewType = m_mode == albums ? 0 : 1;
    zoomable = m_mode == albums;
    trackEditing = m_mode != albums;
}

const std::vector<std::int32_t>& LocalGenresBrowsePage::m_menu() const
{
    return m_mode == albums ? albumSortKeys() : trackSortKeys();
}

std::vector<Data::TrackSortDescriptor> LocalGenresBrowsePage::m_storedDescriptors() const
{
    return m_mode == albums ? m_preferences.getLibraryAlbumCollectionSortDescriptors()
                            : m_preferences.getLibraryTrackListSortDescriptors();
}

void LocalGenresBrowsePage::setVignettesViewType(int index)
{
    if (index != 0 && index != 1) return;
    m_preferences.setValue("GenresBrowseViewType", index == 1 ? "1" : "2");
    m_applyMode(index == 1 ? tracks : albums);
    resetSort();
    if (sortEditorReload) sortEditorReload();
}

std::string LocalGenresBrowsePage::sortTitle() const
{
    return Util::localizedString(m_mode == albums ? "SettingsSortLocalAlbumsTitle" : "SettingsSortLocalTracksTitle");
}

std::vector<std::string> LocalGenresBrowsePage::availableSortCriteria() const
{
    std::vector<std::string> names;
    for (auto key : m_menu()) names.push_back(Data::TrackSortDescriptor::keyDisplayName(key));
    return names;
}

void LocalGenresBrowsePage::setSort(const std::vector<PageSortCriterion>& criteria, bool saveForAll)
{
    if (&criteria != &sortCriteria) sortCriteria = criteria;
    m_canRevertSort = false;
    const auto descriptors = descriptorsOfCriteria(sortCriteria, m_menu());
    if (saveForAll) {
        if (m_mode == albums)
            m_preferences.setLibraryAlbumCollectionSortDescriptors(descriptors);
        else
            m_preferences.setLibraryTrackListSortDescriptors(descriptors);
    } else {
        m_canRevertSort = descriptors != m_storedDescriptors();
    }
}

void LocalGenresBrowsePage::resetSort()
{
    sortCriteria = criteriaOfDescriptors(m_storedDescriptors(), m_menu());
}

void LocalGenresBrowsePage::buildSections(std::function<void()> completion)
{
    m_applyMode(m_preferences.getGenresBrowseViewType());
    Data::StackSection section;
    section.kind = kLocalGenresBrowseContent;
    sections = {section};
    contentChanged(true);
    resetSort();
    completion();
}

}  // namespace Corvelane::Controller
