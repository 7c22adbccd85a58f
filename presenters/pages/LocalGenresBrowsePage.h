#pragma once
// The genres page of the local library: an album grid or a track list of every genre,
// sorted by the library-wide sort of its current mode. Main thread.

#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/pages/StackPage.h"

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Controller {

class LocalGenresBrowsePage : public StackPage {
public:
    // 1 tracks, 2 albums.
    enum Mode : std::int32_t { tracks = 1, albums = 2 };

    explicit LocalGenresBrowsePage(const Data::LibraryPreferences& preferences);

    Data::NavViewType viewType() const override { return Data::NavViewType::localGenresBrowse; }
    // 0 album grid, 1 track list; stored in "GenresBrowseViewType". Other values are ignored.
    void setVignettesViewType(int index) override;
    PageSortKind sortKind() const override { return PageSortKind::always; }
    std::string sortTitle() const override;
    std::vector<std::string> availableSortCriteria() const override;
    void setSort(const std::vector<PageSortCriterion>& criteria, bool saveForAll) override;
    void resetSort() override;
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    void buildSections(std::function<void()> completion) override;

    std::int32_t mode() const { return m_mode; }
    // Called after the view changed, when a sort editor shows this page.
    std::function<void()> sortEditorReload;

private:
    const std::vector<std::int32_t>& m_menu() const;
    std::vector<Data::TrackSortDescriptor> m_storedDescriptors() const;
    void m_applyMode(std::int32_t mode);

    const Data::LibraryPreferences& m_preferences;
    std::int32_t m_mode = tracks;
};

}  // namespace Corvelane::Controller
