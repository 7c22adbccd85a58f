#include "ui/main/DesktopUiFactory.h"

#include "foundation/log/Log.h"
#include "ui/kit/UiFactory.h"
#include "ui/main/MainWindow.h"
#include "ui/pages/PageView.h"
#include "ui/player/PlayerWindows.h"
#include "ui/settings/SettingsPage.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace Corvelane::Ui {

namespace {

class DesktopUiFactory final : public UiFactory {
public:
    explicit DesktopUiFactory(MainWindowHost& host) : m_host(host) {}
    ~DesktopUiFactory() override { delete m_splash; }

    void showSplash() override
    {
        if (m_splash) return;
        m_splash = new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
        m_splash->setObjectName(QStringLiteral("splash"));
        auto* column = new QVBoxLayout(m_splash);
        auto* title = new QLabel(QStringLiteral("Corvelane Forge"), m_splash);
        QFont f = title->font();
        f.setPointSizeF(f.pointSizeF() * 2);
        title->setFont(f);
        title->setAlignment(Qt::AlignCenter);
        m_step = new QLabel(m_splash);
        m_progress = new QProgressBar(m_splash);
        m_progress->setRange(0, 1000);
        m_progress->setTextVisible(false);
        column->addWidget(title);
        column->addWidget(m_step);
        column->addWidget(m_progress);
        m_splash->resize(420, 180);
        m_splash->show();
        logMessage("Splash shown", Util::LogInfo);
    }
    void setSplashProgress(double fraction, const std::string& step) override
    {
        if (!m_splash) return;
        // A negative fraction: a step of unknown length, the bar runs without a value.
        if (fraction < 0) {
            m_progress->setRange(0, 0);
        } else {
            m_progress->setRange(0, 1000);
            m_progress->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
        }
        m_step->setText(QString::fromStdString(step));
    }
    void closeSplash() override
    {
        if (m_splash) logMessage("Splash closed", Util::LogInfo);
        delete m_splash;
        m_splash = nullptr;
    }
    Controller::PageWindow pageWindow() override
    {
        Controller::PageWindow window;
        window.makeView = [this](const Data::NavItem& item) {
            return makePageView(item, [this](QWidget* page) {
                if (m_window) m_window->showPage(page);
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
        makeMainWindow();
        m_window->buildRootView();
    }
    void showMainWindow() override
    {
        makeRootView();
        m_window->show();
        logMessage("Main window shown", Util::LogInfo);
    }
    // The overlay comes with the onboarding pages: an overlay without them would cover the
    // window with nothing to leave it by.
    std::shared_ptr<Controller::OnboardingView> makeOnboardingView(OnboardingStart start) override
    {
        logMessage(start == OnboardingStart::ProductTour ? "Onboarding due: the product tour"
                                                         : "Onboarding due: the initial setup",
                   Util::LogInfo);
        return nullptr;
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
        return m_window ? m_window->transportView() : nullptr;
    }

    void showMiniPlayer() override
    {
        auto* players = m_window ? m_window->playerWindows() : nullptr;
        if (players && !players->isShowingMiniPlayer()) players->switchToMiniPlayer();
    }

    MainWindow* window() const { return m_window.get(); }

private:
    MainWindowHost& m_host;
    std::unique_ptr<MainWindow> m_window;
    // The one factory of the window's section lists.
    const std::shared_ptr<Controller::ListViewFactory> m_listViews =
        makeWindowListViewFactory([this](Controller::GeneralSettingsListModel& model) {
            SettingsPageDialogs dialogs;
            // The analysis of the playing file lives on the mini player's technical page.
            dialogs.showAnalyser = [this] {
                auto* players = m_window ? m_window->playerWindows() : nullptr;
                if (!players) return;
                players->switchMiniPlayerToTech(true);
                if (!players->isShowingMiniPlayer()) players->switchToMiniPlayer();
            };
            return makeSettingsPage(model, std::move(dialogs));
        });
    QWidget* m_splash = nullptr;
    QLabel* m_step = nullptr;
    QProgressBar* m_progress = nullptr;
};

}  // namespace

std::unique_ptr<UiFactory> makeDesktopUiFactory(MainWindowHost& host)
{
    return std::make_unique<DesktopUiFactory>(host);
}

MainWindow* mainWindowOf(UiFactory& factory)
{
    auto* desktop = dynamic_cast<DesktopUiFactory*>(&factory);
    return desktop ? desktop->window() : nullptr;
}

}  // namespace Corvelane::Ui
