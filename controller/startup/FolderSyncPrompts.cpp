// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/FolderSyncPrompts.h"

#include "controller/app/AppController.h"
#include "controller/startup/PopupState.h"
#include "foundation/strings/LocalizedString.h"
#include "library/sync/LocalLibraryMediaSync.h"

namespace Corvelane::Controller {

void installFolderSyncPrompts(AppController& controller, Data::LocalLibraryMediaSync& sync)
{
    std::weak_ptr<AppController> weak = controller.weakSelf();
    sync.confirmDiskChange = [weak](const std::string& folderPath, std::function<void(bool)> answer) {
        auto strong = weak.lock();
        if (!strong)
            return;  // the dropped answer tells the sync object that nobody answered
        const std::string title = Util::localizedString("SyncDiskChangedAlert");
        const std::string text = Util::fillPlaceholders(Util::localizedString("SyncDiskChangedInfo"), {folderPath});
        const std::vector<std::string> buttons{Util::localizedString("SyncDiskChangedCancel"),
                                               Util::localizedString("SyncDiskChangedConfirm")};
        // Local only: the disks in question are this machine's.
        Data::showHtmlPopup(*strong, true, title, text, false, buttons, false,
                            [answer = std::move(answer)](int index) { answer(index == 1); });
    };
}

}  // namespace Corvelane::Controller
