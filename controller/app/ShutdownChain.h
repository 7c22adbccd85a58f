// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The quit: what must survive the run is stored, the services stop one after another (each
// step waits for the previous service to say it has stopped), and last the library database
// closes and the log shuts down. The chain holds the controller until it ends, so steps that
// come back from other threads always find it.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class AppController;

class ShutdownChain : public std::enable_shared_from_this<ShutdownChain> {
public:
    // Begins the chain for a controller whose library is open; the completions get false when
    // the play queue could not be saved. Main thread.
    static std::shared_ptr<ShutdownChain> start(std::shared_ptr<AppController> controller,
                                                std::function<void(bool)> completion);
    // A saveState asked for while the chain runs: completed with the chain. Main thread.
    void addCompletion(std::function<void(bool)> completion);
    // A quit signal came: a question about unsaved edits the chain waits on holds it no more.
    // Main thread.
    void signalled();

private:
    ShutdownChain(std::shared_ptr<AppController> controller, std::function<void(bool)> completion);
    // Each step runs on the main queue; the next is reached through `m_next` or directly.
    void m_stopPlayback();
    void m_releasePresenters();
    // A quit by signal asks nothing: edits the panel holds unsaved are said in the log.
    void m_dropUnsavedEdits();
    void m_afterMetadataPanel();
    void m_stopSynchronisations();
    void m_synchronisationsStopped();
    void m_stopFingerprinter();
    void m_stopAnalysis();
    void m_shutDownPlayback();
    void m_closeLibrary();
    // A continuation that may be called from any thread and more than once: the first call
    // posts `step` to the main queue, later ones do nothing.
    std::function<void()> m_next(void (ShutdownChain::*step)());

    std::shared_ptr<AppController> m_controller;
    std::vector<std::function<void(bool)>> m_completions;
    // While the metadata panel's question is open: the step after it.
    std::function<void()> m_afterQuestion;
    // False once the play queue could not be saved: the completions learn it.
    bool m_stateSaved = true;
    // A folder pass still ran when the quit stopped waiting for it (any thread, read on the
    // main thread after).
    std::atomic<bool> m_libraryOutlivesQuit{false};
};

}  // namespace Corvelane::Controller
