// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/LocalTrashPage.h"

#include "foundation/strings/LocalizedString.h"

namespace Corvelane::Controller {

namespace {

constexpr Data::StackContentKind kTrashedTracksContent = 39;

}  // namespace

LocalTrashPage::LocalTrashPage()
{
    // Set at construction, so the presenter's listMode answers 1 even before the page has loaded.
    vignettesViewType = 1;
}

void LocalTrashPage::buildSections(std::function<void()> completion)
{
    // The titles are in place before contentChanged, whose listener may redraw the header at once.
    // That callback has to be set before the page loads, while completion may be empty.
    breadcrumbActionTitle = Util::localizedString("LocalTrashRestoreButton");
    breadcrumbAction2Title = Util::localizedString("LocalTrashDeleteButton");
    auto section = Data::pageSection(kTrashedTracksContent);
    section.showsBreadcrumb = true;
    sections = {std::move(section)};
    contentChanged(true);
    if (completion) completion();
}

}  // namespace Corvelane::Controller
