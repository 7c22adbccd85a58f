// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object of the desktop interface: the toolkit's event loop, which also runs
// the program's main queue, and one should-terminate that every quit source goes through:
// the Quit action, closing the main window, SIGTERM (through the program's signal watcher)
// and the desktop's logout. The delegate decides: it saves the state and then calls
// terminate(), or refuses.

#include <functional>
#include <memory>

namespace Corvelane::Ui {

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Before the event loop runs; windows may be made here.
    virtual void willFinishLaunching() {}
    // From the first turn of the event loop.
    virtual void didFinishLaunching() {}
    // A quit was asked for; the delegate ends the loop later with Application::terminate().
    virtual void shouldTerminate() = 0;
};

class Application {
public:
    // Makes the toolkit's application on the calling thread, which is the main queue's thread.
    Application(int& argc, char** argv, ApplicationDelegate& delegate);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the event loop (and the main queue) until terminate(); the loop's status.
    int run();
    // Every quit source lands here. Main thread.
    void requestTerminate();
    // Ends the event loop. Main thread.
    void terminate();

    // The application object of this process, while one exists.
    static Application* current();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Drives the main queue from the toolkit's event loop of a QApplication made elsewhere
// (widget tests). Returns an object that stops driving when destroyed.
std::shared_ptr<void> driveMainQueueFromEventLoop();

}  // namespace Corvelane::Ui
