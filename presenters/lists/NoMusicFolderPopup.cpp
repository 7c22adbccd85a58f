// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/NoMusicFolderPopup.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/records/NavItem.h"

namespace Corvelane::Controller {

// Asks through the application's popup whether a music folder should be added, then moves the
// navigation history according to the answer. The function returns without waiting: the move
// happens in the popup's callback, which needs only the controller pointer.
void showNoMusicFolderPopup(AppController& app)
{
    AppController* controller = &app;
    // The controller outlives every page and its popups.
    app.showPopup(Util::localizedString("FoldersBrowseNoFolderTitle"), Util::localizedString("FoldersBrowseNoFolderText"),
                  {Util::localizedString("FoldersBrowseNoFolderButton"), Util::localizedString("CancelButton")},
                  [controller](int button) {
                      if (!controller->navigation) return;
                      // Buttons count from 0 in the order listed above, so Cancel arrives as 1 and
                      // takes this branch.
                      if (button != 0) return controller->navigation->navigateBack(1);
                      Data::NavItem settings;
                      settings.viewType = Data::NavViewType::settings;
                      settings.integerId = 1;
                      controller->navigation->navigateTo(settings, false);
                  });
}

}  // namespace Corvelane::Controller
