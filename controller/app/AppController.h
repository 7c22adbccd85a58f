#pragma once
// The application controller: owns the library database, the preferences store, the popup on
// screen and the long-lived services, and carries the start-up from the launch to the
// moment the services run.

#include "controller/app/UndoStack.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
struct PopupState;
}  // namespace Corvelane::Data

namespace Corvelane::Remote {
class RemoteControl;
}

namespace Corvelane::Controller {

class PopupDisplay;
struct Services;

class AppController : public std::enable_shared_from_this<AppController> {
public:
    // Ends the process with a status; the default flushes the log and exits at once, without
    // running destructors while the database thread may still be working.
    using QuitHandler = std::function<void(int status)>;

    static std::shared_ptr<AppController> create(std::unique_ptr<PopupDisplay> popupDisplay,
                                                 std::shared_ptr<Remote::RemoteControl> remoteControl);
    ~AppController();

    std::weak_ptr<AppController> weakSelf() { return weak_from_this(); }

    // A button of the popup on screen was clicked: call its handler, then close it. An index
    // that names no button of that popup is ignored. Main thread.
    void closePopup(int buttonIndex);
    // A remote client answered: the same as a click, for a button remote clients were offered
    // on the popup shown now; anything else is ignored. Main thread.
    void closePopupFromRemote(int buttonIndex);
    // The splash window's determinate progress and step text. Main thread.
    void setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step);

    // End the program at once (the start-up's Quit buttons). Main thread.
    void quit(int status);
    void setQuitHandler(QuitHandler handler) { m_quit = std::move(handler); }

    // Runs when the services are set up and the start-up is complete. Main thread.
    void setStartupFinishedHandler(std::function<void()> handler) { m_startupFinished = std::move(handler); }
    void startupFinished();

    // At termination: releases the services, then closes the library database. Main thread.
    void shutDown();

    std::shared_ptr<Data::LibraryDatabase> libraryDatabase;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<Remote::RemoteControl> remoteControl;
    std::shared_ptr<Data::PopupState> popup;
    std::unique_ptr<PopupDisplay> popupDisplay;
    // The one undo/redo history; users hold plain pointers to it, so it lives as long as the
    // controller.
    std::unique_ptr<UndoStack> undoStack = std::make_unique<UndoStack>();
    // Seconds since 1970 of the first report of a sort-key recomputation; 0 before.
    std::int64_t recomputeStartTime = 0;
    bool tookOverOlderLibrary = false;
    // Files given on the command line: added to the play queue once it is restored.
    std::vector<std::string> openedFiles;
    // The long-lived services the start-up sets up.
    std::unique_ptr<Services> services;

private:
    AppController() = default;
    void m_answer(int buttonIndex);

    QuitHandler m_quit;
    std::function<void()> m_startupFinished;
};

}  // namespace Corvelane::Controller
