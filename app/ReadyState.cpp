#include "app/ReadyState.h"

#include "controller/app/AppController.h"
#include "foundation/defaults/UserDefaults.h"

namespace Corvelane::App {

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

}  // namespace Corvelane::App
