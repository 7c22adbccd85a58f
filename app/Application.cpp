#include "app/Application.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace Corvelane::App {

namespace {

// SIGINT and SIGTERM are blocked in every thread and read by one watcher thread, which
// turns them into a quit request on the main queue.
void watchQuitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        sigwait(&set, &signal);
        logMessage(signal == SIGINT ? "Quit on SIGINT" : "Quit on SIGTERM", Util::LogInfo);
        requestQuit();
    }).detach();
}

void launch()
{
    Util::setUpLogging();
}

void shutDown()
{
    logMessage("Application terminating", Util::LogInfo);
    Util::shutdownLogging();
}

}  // namespace

void requestQuit()
{
    Dispatch::runOnMain([] { Dispatch::MainQueue::instance().quit(); });
}

int runApplication(int argc, char** argv)
{
    // Before anything reads a setting.
    Util::registerUserDefaults();
    watchQuitSignals();
    auto& mainQueue = Dispatch::MainQueue::instance();
    mainQueue.bindToCurrentThread();
    Dispatch::runOnMain(launch);
    mainQueue.run();
    shutDown();
    return 0;
}

}  // namespace Corvelane::App
