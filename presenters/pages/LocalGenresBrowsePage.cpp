// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/LocalGenresBrowsePage.h"

#include "library/preferences/LibraryPreferences.h"

namespace Corvelane::Controller {

namespace {

// The member pointer is how the base class reads the stored mode when the page loads. The closing
// false makes setVignettesViewType ignore any index other than 0 and 1.
LocalModeBrowsePage::Kind localGenresBrowseKind()
{
    Data::StackSection section;
    section.kind = 52;
    return {Data::NavViewType::localGenresBrowse, "GenresBrowseViewType",
            &Data::LibraryPreferences::getGenresBrowseViewType, section, false};
}

// The closing true lets an index other than 0 and 1 through to the header flags, with the mode
// left as it was.
LocalModeBrowsePage::Kind localFoldersBrowseKind()
{
    // The folders list replaces the whole breadcrumb info line with its own.
    Data::StackSection section;
    section.kind = 49;
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    section.showsBreadcrumb = true;
    return {Data::NavViewType::localFoldersBrowse, "FoldersBrowseViewType",
            &Data::LibraryPreferences::getFoldersBrowseViewType, section, true};
}

}  // namespace

LocalGenresBrowsePage::LocalGenresBrowsePage(const Data::LibraryPreferences& preferences)
    : LocalModeBrowsePage(preferences, localGenresBrowseKind())
{
    // The mode already starts as tracks; what this call adds is the matching header flags, view
    // type 1 and track editing, before the page loads.
    m_applyMode(tracks);
}

// The flags are left to buildSections here, though mode() already answers tracks.
LocalFoldersBrowsePage::LocalFoldersBrowsePage(const Data::LibraryPreferences& preferences)
    : LocalModeBrowsePage(preferences, localFoldersBrowseKind())
{
}

}  // namespace Corvelane::Controller
