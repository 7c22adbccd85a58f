#include "controller/app/TerminalPopupDisplay.h"

#include "controller/app/AppController.h"
#include "controller/startup/PopupState.h"
#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace TestFile_controller_app_TerminalPopupDisplayTest {

using namespace Corvelane;

namespace {

class TerminalPopupDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::resetApplicationSupportFolderForTesting();
        Util::setUpLogging();
        ASSERT_TRUE(Util::isLoggingSetUp());
    }
    void TearDown() override
    {
        controller.reset();
        Dispatch::MainQueue::instance().runPending();
        Util::shutdownLogging();
        Util::resetApplicationSupportFolderForTesting();
    }
    std::string log() { return Testing::readFile(Util::applicationSupportFolder() + "/corvelane_forge.log"); }

    Testing::TempHome home;
    std::ostringstream terminal;
    // No terminal to read answers from: what a player started as a service has.
    std::shared_ptr<Controller::AppController> controller = Controller::AppController::create(
        std::make_unique<Controller::TerminalPopupDisplay>(false, 0, &terminal), nullptr);
    std::vector<int> answers;
};

}  // namespace

// A pairing code is typed on the phone from what this computer shows: the terminal shows
// it, the log (a file others may be sent) never holds it; and without a terminal the popup
// waits for its owner instead of taking "Cancel" at once.
TEST_F(TerminalPopupDisplayTest, ACodeIsShownNeverLoggedAndWaitsWithoutATerminal)
{
    Data::showCodePopup(*controller, "Pair a device", "Type this code on \"Phone\"", "48 31 07", {"Cancel"},
                        [this](int index) { answers.push_back(index); });
    Dispatch::MainQueue::instance().runPending();
    EXPECT_NE(terminal.str().find("48 31 07"), std::string::npos) << terminal.str();
    EXPECT_NE(log().find("Popup: Pair a device"), std::string::npos) << log();
    EXPECT_EQ(log().find("48 31 07"), std::string::npos) << log();
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(controller->popup);
    EXPECT_EQ(controller->popup->text.find("48 31 07"), std::string::npos);

    // Its owner ends it (the code was used, or its time is up); nobody answered for the user.
    Data::closeProgressPopup(*controller);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(controller->popup);
    EXPECT_TRUE(answers.empty());

    // Any other popup still takes its first button where nobody can answer.
    Data::showHtmlPopup(*controller, true, "Library moved", "The library at /srv/x is gone", false, {"Quit", "Find"},
                        false, [this](int index) { answers.push_back(index); });
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(answers, std::vector<int>{0});
    // Its text is the user's to read, not the log's.
    EXPECT_NE(log().find("Popup: Library moved"), std::string::npos) << log();
    EXPECT_EQ(log().find("/srv/x"), std::string::npos) << log();
}

}  // namespace TestFile_controller_app_TerminalPopupDisplayTest
