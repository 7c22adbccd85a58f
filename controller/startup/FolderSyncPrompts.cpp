// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/FolderSyncPrompts.h"

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/startup/PopupState.h"
#include "foundation/strings/LocalizedString.h"
#include "library/sync/LocalLibraryMediaSync.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace Corvelane::Controller {

namespace {

// A notice names this many folders at most; the rest are counted.
constexpr std::size_t kUnreadFoldersNamed = 8;

// What happened to a folder that could not be read, and what the listener can do about it.
std::string unreadReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return Util::localizedString("SyncFolderUnreadDenied");
    case EIO:
        return Util::localizedString("SyncFolderUnreadIo");
    case ENOTDIR:
        return Util::localizedString("SyncFolderUnreadNotFolder");
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return Util::localizedString("SyncFolderUnreadGone");
    default:
        return Util::fillPlaceholders(Util::localizedString("SyncFolderUnreadOther"), {std::strerror(error)});
    }
}

}  // namespace

std::string unreadFoldersText(const std::vector<Data::UnreadFolder>& folders)
{
    std::string lines;
    const std::size_t named = std::min(folders.size(), kUnreadFoldersNamed);
    for (std::size_t i = 0; i < named; ++i)
        lines += Util::fillPlaceholders(Util::localizedString("SyncFolderUnreadLine"),
                                        {folders[i].path, unreadReason(folders[i].error)})
            + "\n";
    if (folders.size() > named)
        lines += Util::fillPlaceholders(Util::localizedString("SyncFolderUnreadMore"),
                                        {std::to_string(folders.size() - named)})
            + "\n";
    return Util::fillPlaceholders(Util::localizedString("SyncFolderUnreadInfo"), {lines});
}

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
    // Each folder and failure is told once a session: a folder that stays unreadable is read
    // again at every change below it, and would otherwise bring the notice back each time.
    auto told = std::make_shared<std::set<std::pair<std::string, int>>>();
    sync.onFoldersUnread = [weak, told](const std::vector<Data::UnreadFolder>& folders) {
        auto strong = weak.lock();
        if (!strong)
            return;
        std::vector<Data::UnreadFolder> fresh;
        for (const auto& folder : folders)
            if (told->insert({folder.path, folder.error}).second)
                fresh.push_back(folder);
        if (fresh.empty())
            return;
        // As a question of the window's own: it waits behind one already open rather than
        // taking its place, and closes no progress shown.
        const std::string text = unreadFoldersText(fresh);
        strong->showFilledPopup(
            ModalPopupType::alert,
            [&text](ModalPopupPresenter& popup) {
                popup.title = Util::localizedString("SyncFolderUnreadAlert");
                popup.message = text;
                popup.buttons = {Util::localizedString("OkButton")};
            },
            [](int, const std::string&) {});
    };
}

}  // namespace Corvelane::Controller
