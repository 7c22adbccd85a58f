#include "app/ReadyState.h"

#include "app/Composition.h"
#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/playback/CallbackChain.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/TransportBarBridge.h"
#include "controller/playback/TransportView.h"
#include "foundation/defaults/UserDefaults.h"
#include "ui/main/DesktopUiFactory.h"
#include "ui/main/MainWindow.h"

#include <utility>

namespace Corvelane::App {

namespace {

// The transport bar's calls reach the window's transport row, found again at each call (the
// factory of a test has none).
class WindowTransportView final : public Controller::TransportView {
public:
    WindowTransportView(std::function<void()> changed, std::function<Ui::MainWindow*()> window)
        : m_changed(std::move(changed)), m_window(std::move(window))
    {
    }
    void showPlayState(int, int) override { m_changed(); }
    void setTransportEnabled(int) override { m_changed(); }
    void setSliderMaximum(double frames) override
    {
        if (auto* w = m_window()) w->setSliderMaximum(frames);
    }
    void setSliderValue(double frames) override
    {
        if (auto* w = m_window()) w->setSliderValue(frames);
    }
    void setPositionText(const std::string& text) override
    {
        if (auto* w = m_window()) w->setPositionText(text);
    }
    void setDurationText(const std::string& text) override
    {
        if (auto* w = m_window()) w->setDurationText(text);
    }

private:
    std::function<void()> m_changed;
    std::function<Ui::MainWindow*()> m_window;
};

// The playing track's length and place, handed to the transport view again.
void showPlayingTrack(Controller::PlaybackController& player)
{
    const int state = player.playbackState();
    if (!player.transportBar || (state != 1 && state != 2)) return;
    auto& bar = *player.transportBar;
    const double duration = player.playingDuration > 0 ? player.playingDuration : 0.0;
    bar.setDuration(static_cast<std::uint64_t>(duration * bar.viewState.frameRate), duration);
    bar.setPosition(player.playedFrames());
}

}  // namespace

std::optional<Ui::OnboardingStart> onboardingAtReady(std::int64_t showOnboarding, std::int64_t remaining,
                                                      bool tookOverOlderLibrary)
{
    const std::int64_t passes = showOnboarding == 0 ? 0 : remaining;
    if (passes < 1) return std::nullopt;
    return passes == 1 || tookOverOlderLibrary ? Ui::OnboardingStart::ProductTour : Ui::OnboardingStart::InitialSetup;
}

void openOnboardingOrDebugNotice(Controller::AppController& controller, Ui::UiFactory& factory)
{
    using Util::UserDefaults;
    const auto start = onboardingAtReady(UserDefaults::getInteger("ShowOnboarding"),
                                         UserDefaults::getInteger("RemainingOnboardings"),
                                         controller.tookOverOlderLibrary);
    if (!start) {
        controller.startDebugLog(UserDefaults::getInteger("EnableDebugLogs") != 0);
        return;
    }
    controller.openOnboardingIfRemaining(factory.makeOnboardingView(*start));
}

void showLaunchWindows(Ui::UiFactory& factory)
{
    factory.showSplash();
    factory.makeMainWindow();
}

void enterReadyState(Controller::AppController& controller, Ui::UiFactory& factory,
                     std::function<void()> stateChanged)
{
    showStartLocation(controller);
    factory.closeSplash();
    factory.makeRootView();
    if (controller.services && controller.services->playbackController &&
        controller.services->playbackController->transportBar) {
        auto& player = *controller.services->playbackController;
        // The volume slider follows a change made elsewhere (the desktop's controls, a remote).
        Controller::chainCallback(player.volumeChangedCallback, [stateChanged] { stateChanged(); });
        auto& bar = *player.transportBar;
        bar.setView(std::make_shared<WindowTransportView>(std::move(stateChanged),
                                                          [&factory] { return Ui::mainWindowOf(factory); }));
        // A track may start before the window exists, and the track's change is told while it is
        // still starting: the row's slider takes the length and the place once it plays.
        showPlayingTrack(player);
        Controller::chainCallback(player.playStateCallback, [weak = std::weak_ptr(controller.services->playbackController)](int) {
            if (const auto p = weak.lock()) showPlayingTrack(*p);
        });
    }
    factory.showMainWindow();
    factory.stateChanged();
    openOnboardingOrDebugNotice(controller, factory);
}

}  // namespace Corvelane::App
