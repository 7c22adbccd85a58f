// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page of the local library shown either as an album grid or as a track list, by a mode
// kept in a preference, and sorted by the library-wide sort of its current mode (the genres
// and the folders pages). Main thread.

#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/pages/StackPage.h"

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Controller {

class LocalModeBrowsePage : public StackPage {
public:
    // 1 tracks, 2 albums.
    enum Mode : std::int32_t { tracks = 1, albums = 2 };

    // What tells one such page from another.
    struct Kind {
        Data::NavViewType viewType;
        // Where the mode is kept ("1" tracks, "2" albums), and how the stored value reads.
        const char* modePreference;
        std::int32_t (Data::LibraryPreferences::*storedMode)() const;
        // The page's one section.
        Data::StackSection section;
        // A view type other than 0 or 1 still sets the header flags (never the mode).
        bool flagsFollowAnyViewType;
    };

    LocalModeBrowsePage(const Data::LibraryPreferences& preferences, Kind kind);

    Data::NavViewType viewType() const override { return m_kind.viewType; }
    // 0 album grid, 1 track list; stored in the page's mode preference.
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

protected:
    void m_applyMode(std::int32_t mode);

private:
    const std::vector<std::int32_t>& m_menu() const;
    std::vector<Data::TrackSortDescriptor> m_storedDescriptors() const;
    void m_applyViewFlags(int index);

    const Data::LibraryPreferences& m_preferences;
    Kind m_kind;
    std::int32_t m_mode = tracks;
};

}  // namespace Corvelane::Controller
