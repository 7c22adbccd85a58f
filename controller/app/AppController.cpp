// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/AppController.h"

#include "controller/app/PopupDisplay.h"
#include "controller/app/Services.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "controller/lists/Pasteboard.h"
#include "controller/playback/PlaybackController.h"
#include "controller/startup/PopupState.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RemoteControl.h"

#include <cstdlib>
#include <unistd.h>

namespace Corvelane::Controller {

std::shared_ptr<AppController> AppController::create(std::unique_ptr<PopupDisplay> popupDisplay,
                                                     std::shared_ptr<Remote::RemoteControl> remoteControl)
{
    std::shared_ptr<AppController> controller(new AppController, &AppController::m_release);
    controller->popupDisplay = std::move(popupDisplay);
    controller->remoteControl = std::move(remoteControl);
    controller->pasteboard = std::make_shared<MemoryPasteboard>();
    return controller;
}

void AppController::m_release(AppController* controller)
{
    if (controller->libraryDatabase && !controller->m_shutdownChain) {
        // A new owner of the same object: its weak self works again, and the chain holds it
        // until the library is closed, then lets go for good.
        std::shared_ptr<AppController> revived(controller, &AppController::m_release);
        revived->saveState(nullptr);
        return;
    }
    delete controller;
}

AppController::~AppController()
{
    // The pages close first: an open settings page lets go of the settings presenters, which
    // are members declared after the history and would be gone by then.
    navigation.reset();
}

PlayableSources AppController::playableSources() const
{
    PlayableSources sources;
    if (!services) return sources;
    if (services->folderSync) sources.locations = services->folderSync->availableDeviceIds();
    if (services->streamingRegistry) sources.services = services->streamingRegistry->loggedInServices();
    return sources;
}

void AppController::shutDown()
{
    // Owned by the answer too: one that comes after the wait has given up finds it still there.
    auto done = std::make_shared<bool>(false);
    saveState([done](bool) { *done = true; });
    if (!*done) Dispatch::MainQueue::instance().runUntil([done] { return *done; }, std::chrono::minutes(2));
}

void AppController::closePopup(int buttonIndex)
{
    auto current = popup;
    if (!current || buttonIndex < 0 || static_cast<std::size_t>(buttonIndex) >= current->buttons.size()) return;
    m_answer(buttonIndex);
}

void AppController::closePopupFromRemote(int buttonIndex)
{
    auto current = popup;
    if (!current || current->localOnly || current->showsProgress || buttonIndex < 0 ||
        static_cast<std::size_t>(buttonIndex) >= current->remoteButtonCount())
        return;
    m_answer(buttonIndex);
}

void AppController::m_answer(int buttonIndex)
{
    // Keep the record alive through its handler, which may show the next popup.
    auto current = popup;
    auto handler = current->onButton;
    if (!handler || !*handler) return;
    (*handler)(buttonIndex);
    // A handler that showed another popup has already closed this one.
    if (popup == current) Data::closeProgressPopup(*this);
}

void AppController::setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step)
{
    if (popupDisplay) popupDisplay->setSplashProgress(total, current, step);
}

void AppController::quit(int status)
{
    if (m_quit) {
        m_quit(status);
        return;
    }
    logMessage("Quit at start-up, status " + std::to_string(status), Util::LogInfo);
    Util::shutdownLogging();
    std::_Exit(status);
}

}  // namespace Corvelane::Controller
