#include "controller/startup/FolderSyncPrompts.h"

#include "controller/app/AppController.h"
#include "controller/startup/PopupState.h"
#include "foundation/strings/LocalizedString.h"
#include "library/sync/BackgroundActivity.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "remote/core/RemoteControl.h"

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
    if (auto monitor = sync.backgroundMonitor) {
        monitor->scanningPrefix = Util::localizedString("BgMonSyncScanningPrefix");
        monitor->synchingPrefix = Util::localizedString("BgMonSyncSynchingPrefix");
        monitor->progressSink = [weak](const std::string& text, std::optional<double> fraction) {
            if (auto strong = weak.lock(); strong && strong->remoteControl)
                strong->remoteControl->sendBackgroundTaskProgress(text, fraction);
        };
    }
}

}  // namespace Corvelane::Controller
