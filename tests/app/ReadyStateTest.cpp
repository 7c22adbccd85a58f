// SPDX-License-Identifier: GPL-3.0-or-later
// The ready state's onboarding step: which start the onboarding gets for each count of
// passes, and that the window factory is asked for it (or, with none left, that the debug-log
// notice is given instead).

#include "app/ReadyState.h"

#include "app/Composition.h"

#include "controller/app/AppController.h"
#include "controller/app/OnboardingPresenter.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "foundation/defaults/UserDefaults.h"
#include "library/preferences/LibraryPreferences.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include "foundation/records/AdminLists.h"

#include <gtest/gtest.h>

namespace TestFile_app_ReadyStateTest {

using namespace Corvelane;
using Ui::OnboardingStart;

TEST(ReadyState, TheOnboardingOpensWithTheSetupThenTheTourAlone)
{
    struct Case {
        const char* what;
        std::int64_t show, remaining;
        bool tookOver;
        std::optional<OnboardingStart> start;
    };
    const Case cases[] = {
        {"first launch", 1, 2, false, OnboardingStart::InitialSetup},
        {"more passes than two", 1, 5, false, OnboardingStart::InitialSetup},
        {"the last pass", 1, 1, false, OnboardingStart::ProductTour},
        {"an older library taken over at this start", 1, 2, true, OnboardingStart::ProductTour},
        {"none left", 1, 0, false, std::nullopt},
        {"switched off, whatever remains", 0, 2, false, std::nullopt},
        {"a negative count", 1, -3, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(App::onboardingAtReady(c.show, c.remaining, c.tookOver), c.start) << c.what;
}

TEST(ReadyState, TheFactoryIsAskedForTheOnboardingAndItsEndCountsThePass)
{
    Testing::TempHome home;
    Util::UserDefaults::setInteger("ShowOnboarding", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 2);
    auto controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    Ui::RecordingUiFactory factory;
    App::openOnboardingOrDebugNotice(*controller, factory);
    EXPECT_EQ(factory.calls, std::vector<std::string>{"onboarding setup"});
    ASSERT_TRUE(controller->onboarding);
    controller->onboarding->finish(false);
    EXPECT_FALSE(controller->onboarding);
    EXPECT_EQ(Util::UserDefaults::getInteger("RemainingOnboardings"), 1);

    // The next start: the tour alone, and after it no pass is left.
    App::openOnboardingOrDebugNotice(*controller, factory);
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"onboarding setup", "onboarding tour"}));
    ASSERT_TRUE(controller->onboarding);
    controller->onboarding->finish(false);
    EXPECT_EQ(Util::UserDefaults::getInteger("RemainingOnboardings"), 0);

    // None left: no onboarding; debug logs stay as they were set.
    Util::UserDefaults::setInteger("EnableDebugLogs", 0);
    App::openOnboardingOrDebugNotice(*controller, factory);
    EXPECT_EQ(factory.calls.size(), 2u);
    EXPECT_FALSE(controller->onboarding);
    EXPECT_EQ(Util::UserDefaults::getInteger("EnableDebugLogs"), 0);
}

// The launch and the ready state ask the window factory in this order: the splash first, the
// main window's shell, and only once the start-up finished the splash closed, the root view
// built, the window shown and the onboarding on top; the start page comes last, so that its
// read of the library, queued on the database thread, is behind every read the window makes
// while it is built (a large library's albums kept the window from showing until all of them
// were read). The check of the library file waits for the first frame.
TEST(ReadyState, TheSplashComesFirstAndTheWindowIsShownOnceReady)
{
    Testing::TempHome home;
    Util::UserDefaults::setInteger("ShowOnboarding", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 2);
    auto controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    // A library, without which the start page is not made.
    Testing::LibraryFile library;
    controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
    controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    Ui::RecordingUiFactory factory;
    Controller::PageWindow pages;
    pages.makeView = [&factory](const Data::NavItem&) -> std::shared_ptr<Controller::MainStackView> {
        factory.calls.push_back("start page");
        return nullptr;
    };
    App::composeController(*controller, pages);
    App::showLaunchWindows(factory);
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"splash", "main window"}));

    App::enterReadyState(*controller, factory);
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"splash", "main window", "splash closed", "root view",
                                                       "main window shown", "onboarding setup", "start page",
                                                       "first frame"}));
    EXPECT_GE(factory.stateChanges, 1);
    controller->libraryDatabase.reset();
}

// The administrator's start choice: the mini player replaces the main window once it is shown.
TEST(ReadyState, TheStartChoiceOpensTheMiniPlayer)
{
    for (const bool mini : {false, true}) {
        Testing::TempHome home;
        Util::UserDefaults::setInteger("RemainingOnboardings", 0);
        auto controller =
            Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
        App::composeController(*controller);
        Ui::RecordingUiFactory factory;
        Controller::startWithMiniPlayer = mini;
        App::enterReadyState(*controller, factory);
        Controller::startWithMiniPlayer = false;
        std::vector<std::string> expected{"splash closed", "root view", "main window shown"};
        if (mini) expected.push_back("mini player");
        EXPECT_EQ(factory.calls, expected) << mini;
    }
}

}  // namespace TestFile_app_ReadyStateTest
