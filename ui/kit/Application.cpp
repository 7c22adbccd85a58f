// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/Application.h"

#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/EditTarget.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/KeyboardItems.h"
#include "ui/kit/ModalKeyboard.h"

#include "platform/dispatch/Dispatch.h"

#include <QApplication>
#include <QEvent>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Corvelane::Ui {

namespace {

Application* g_current = nullptr;

}  // namespace

// Named rather than anonymous: Application::Impl holds one, and a class of the named
// namespace may not hold a member whose type only one translation unit can name.
namespace ApplicationParts {

// Runs the main queue inside the toolkit's event loop: a task queued from any thread posts
// one event (several wake-ups before it is handled post only one), and the next timer of
// the main queue is a single-shot timer, so nothing wakes the loop while there is no work.
class MainQueueDriver final : public QObject, public Dispatch::MainQueue::Driver {
public:
    MainQueueDriver()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { pump(); });
        Dispatch::MainQueue::instance().setDriver(this);
        wakeUp();
    }
    ~MainQueueDriver() override { Dispatch::MainQueue::instance().setDriver(nullptr); }

    void wakeUp() override
    {
        if (!m_posted.exchange(true)) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        m_posted = false;
        pump();
        return true;
    }

private:
    void pump()
    {
        auto& queue = Dispatch::MainQueue::instance();
        queue.runPending();
        Dispatch::TimePoint due;
        if (queue.nextDueTime(due)) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - queue.now()).count();
            m_timer.start(int(std::clamp<long long>(wait, 0, 24LL * 3600 * 1000)));
        } else {
            m_timer.stop();
        }
    }

    QTimer m_timer;
    std::atomic<bool> m_posted{false};
};

}  // namespace ApplicationParts

using ApplicationParts::MainQueueDriver;

struct Application::Impl {
    ApplicationDelegate& delegate;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<MainQueueDriver> driver;
};

Application::Application(int& argc, char** argv, ApplicationDelegate& delegate)
    : m_impl(new Impl{delegate, nullptr, nullptr})
{
    m_impl->app = std::make_unique<QApplication>(argc, argv);
    installAccessibleInterfaces();
    keepKeyboardOnModalWindows();
    keepCurrentItemsWithTheKeyboard();
    installKeyboardMenus();
    installLateAltGuard();
    EditTarget::followFocus();
    QGuiApplication::setDesktopFileName("corvelane-forge");
    // Every window, the splash first, carries the pictogram as its icon.
    QGuiApplication::setWindowIcon(artworkMarkIcon("drawCorvelanePicto"));
    // Closing the main window asks the delegate like every other quit; it is not a quit by itself.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The desktop's logout: refuse the immediate end and run the same deferred quit.
    QObject::connect(m_impl->app.get(), &QGuiApplication::commitDataRequest, m_impl->app.get(),
                     [this](QSessionManager& manager) {
                         if (manager.allowsInteraction()) manager.release();
                         requestTerminate();
                     });
    Dispatch::MainQueue::instance().bindToCurrentThread();
    m_impl->driver = std::make_unique<MainQueueDriver>();
    g_current = this;
}

Application::~Application()
{
    g_current = nullptr;
    m_impl->driver.reset();
    m_impl->app.reset();
}

int Application::run()
{
    m_impl->delegate.willFinishLaunching();
    Dispatch::runOnMain([this] { m_impl->delegate.didFinishLaunching(); });
    return QApplication::exec();
}

void Application::requestTerminate()
{
    m_impl->delegate.shouldTerminate();
}

void Application::terminate()
{
    QCoreApplication::exit(0);
}

Application* Application::current()
{
    return g_current;
}

std::shared_ptr<void> driveMainQueueFromEventLoop()
{
    return std::make_shared<MainQueueDriver>();
}

}  // namespace Corvelane::Ui
