// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/DesktopUiFactory.h"

#include "controller/app/AppController.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "ui/kit/UiFactory.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowHost.h"
#include "ui/pages/PageView.h"
#include "ui/player/PlayerWindows.h"
#include "ui/settings/SettingsPage.h"

#include "ui/onboarding/OnboardingOverlay.h"
#include "ui/onboarding/SplashWindow.h"

#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace Corvelane::Ui {

namespace {

// Runs a task once its window has painted: on the main queue, after the frame being painted
// has gone out. Ends itself then.
class FirstPaintWatch final : public QObject {
public:
    // Being a child of the window, the watch dies with it; if no paint came before that, this
    // watch drops its task unrun.
    FirstPaintWatch(QWidget* window, std::function<void()> task) : QObject(window), m_task(std::move(task))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the paint event before the widget handles it, so the task is queued
        // rather than called here. Emptying m_task makes any paint that arrives before deleteLater
        // takes effect a no-op.
        if (event->type() == QEvent::Paint && m_task) {
            watched->removeEventFilter(this);
            Dispatch::runOnMain(std::exchange(m_task, nullptr));
            deleteLater();
        }
        // False lets the event go on to the window; true would swallow the paint.
        return false;
    }

private:
    std::function<void()> m_task;
};

// A window that a window manager keeps hidden is never painted: the task does not wait for it
// longer than this.
constexpr auto kFirstFrameLimit = std::chrono::seconds(2);

// Holds the splash, the main window and a weak link to the onboarding overlay. Most calls do
// nothing, or return null, while the object they need is missing. The callbacks it hands out
// capture this factory, so they must not be called after it is gone.
class DesktopUiFactory final : public UiFactory {
public:
    explicit DesktopUiFactory(MainWindowHost& host) : m_host(host) {}
    ~DesktopUiFactory() override { delete m_splash; }

    void showSplash() override
    {
        if (m_splash) return;
        m_splash = new SplashWindow;
        m_splash->showDrawn();
        logMessage("Splash shown", Util::LogInfo);
    }
    void setSplashProgress(double fraction, const std::string& step) override
    {
        if (m_splash) m_splash->setProgress(fraction, QString::fromStdString(step));
    }
    void extendSplash(bool extended, const std::string& title, const std::string& text) override
    {
        if (!m_splash) return;
        m_splash->setTitle(QString::fromStdString(title));
        m_splash->setInformativeText(QString::fromStdString(text));
        // Title and text are set on each call, but the extended state only when it differs from
        // the current one.
        if (extended != m_splash->extended()) m_splash->setExtended(extended);
    }
    void closeSplash() override
    {
        if (m_splash) logMessage("Splash closed", Util::LogInfo);
        delete m_splash;
        // Nulling the pointer lets a later showSplash make a new splash and keeps the destructor
        // from deleting this one twice.
        m_splash = nullptr;
    }
    Controller::PageWindow pageWindow() override
    {
        Controller::PageWindow window;
        window.makeView = [this](const Data::NavItem& item) {
            return makePageView(item, [this](QWidget* page) {
                if (!m_window) return;
                m_window->showPage(page);
                // The tour follows the page on the next turn, once the page is laid out.
                if (m_onboarding)
                    QTimer::singleShot(0, m_onboarding, [this] {
                        if (m_onboarding) m_onboarding->pageInstalled(m_host.currentViewType());
                    });
            });
        };
        window.listViews = m_listViews;
        window.buttonsChanged = [this] { stateChanged(); };
        return window;
    }
    void makeMainWindow() override
    {
        if (!m_window) m_window = std::make_unique<MainWindow>(m_host);
    }
    void makeRootView() override
    {
        // Both steps do their work once only, so showMainWindow can be called alone, after them or
        // repeatedly.
        makeMainWindow();
        m_window->buildRootView();
    }
    void showMainWindow() override
    {
        makeRootView();
        m_window->show();
        logMessage("Main window shown", Util::LogInfo);
    }
    // Over the window's central area, below the popups that area shows (the removal question).
    std::shared_ptr<Controller::OnboardingView> makeOnboardingView(OnboardingStart start) override
    {
        logMessage(start == OnboardingStart::ProductTour ? "Onboarding due: the product tour"
                                                         : "Onboarding due: the initial setup",
                   Util::LogInfo);
        if (!m_window) return nullptr;
        auto* shell = qobject_cast<QMainWindow*>(m_window->widget());
        QWidget* over = shell && shell->centralWidget() ? shell->centralWidget() : m_window->widget();
        OnboardingLinks links;
        // Passes on the function, not the controller it returns at this moment.
        links.app = m_controller;
        links.host = &m_host;
        QPointer<OnboardingOverlay> made;
        auto view = Ui::makeOnboardingView(over, start, std::move(links), &made);
        // The QPointer turns null by itself when the overlay is destroyed, which the page callback
        // relies on.
        m_onboarding = made;
        return view;
    }
    // The settings' product tour: over the start page, unless an onboarding already shows.
    void startProductTour()
    {
        auto* app = m_controller();
        if (!app || app->onboarding) return;
        app->startProductTour(makeOnboardingView(OnboardingStart::ProductTour));
    }
    void afterFirstFrame(std::function<void()> task) override
    {
        QWidget* shown = m_window ? m_window->widget() : nullptr;
        // With no window, or a hidden one, the task runs at once, inside this call.
        if (!shown || !shown->isVisible()) return task();
        // Once, whichever comes first.
        auto once = std::make_shared<std::function<void()>>(std::move(task));
        // The watch and the timer share one function through the shared pointer. If the paint
        // comes after 300 ms, that run empties it, and the timer finds nothing at 2 s. It is
        // emptied before the call, so a task that re-enters the event loop cannot start twice.
        auto run = [once] {
            if (*once) std::exchange(*once, nullptr)();
        };
        new FirstPaintWatch(shown, run);
        // The timer does not depend on the window: if that is destroyed unpainted, the task still
        // runs, so it must not assume the window exists.
        Dispatch::runOnMainAfter(kFirstFrameLimit, run);
    }
    void raiseMainWindow() override
    {
        if (m_window) m_window->raise();
    }
    void stateChanged() override
    {
        if (m_window) m_window->stateChanged();
    }

    std::shared_ptr<Controller::TransportView> transportView() override
    {
        // The pointer does not own the transport bar; holding it does not keep the bar alive once
        // the window goes.
        return m_window ? m_window->transportView() : nullptr;
    }

    void showMiniPlayer() override
    {
        auto* players = m_window ? m_window->playerWindows() : nullptr;
        if (players && !players->isShowingMiniPlayer()) players->switchToMiniPlayer();
    }

    MainWindow* window() const { return m_window.get(); }
    // The default returns null, so startProductTour can call it before a controller is set; an
    // empty std::function would throw.
    std::function<Controller::AppController*()> m_controller = [] { return nullptr; };

private:
    MainWindowHost& m_host;
    std::unique_ptr<MainWindow> m_window;
    // The one factory of the window's section lists.
    const std::shared_ptr<Controller::ListViewFactory> m_listViews =
        makeWindowListViewFactory([this](Controller::GeneralSettingsListModel& model) {
            SettingsPageDialogs dialogs;
            dialogs.startProductTour = [this] { startProductTour(); };
            // The analysis of the playing file lives on the mini player's technical page.
            dialogs.showAnalyser = [this] {
                // The window is looked up at each call because this member is initialised before
                // any window is made.
                auto* players = m_window ? m_window->playerWindows() : nullptr;
                if (!players) return;
                // The technical page is chosen first, then the mini player is shown if it is not
                // already.
                players->switchMiniPlayerToTech(true);
                if (!players->isShowingMiniPlayer()) players->switchToMiniPlayer();
            };
            return makeSettingsPage(model, std::move(dialogs));
        });
    // Owned through a raw pointer: closeSplash or the destructor deletes it.
    SplashWindow* m_splash = nullptr;
    QPointer<OnboardingOverlay> m_onboarding;
};

}  // namespace

std::unique_ptr<UiFactory> makeDesktopUiFactory(MainWindowHost& host)
{
    return std::make_unique<DesktopUiFactory>(host);
}

void setOnboardingController(UiFactory& factory, std::function<Controller::AppController*()> controller)
{
    // A factory of another type is left untouched.
    if (auto* desktop = dynamic_cast<DesktopUiFactory*>(&factory)) desktop->m_controller = std::move(controller);
}

MainWindow* mainWindowOf(UiFactory& factory)
{
    auto* desktop = dynamic_cast<DesktopUiFactory*>(&factory);
    // The factory keeps ownership; the pointer is valid only while the factory lives.
    return desktop ? desktop->window() : nullptr;
}

}  // namespace Corvelane::Ui
