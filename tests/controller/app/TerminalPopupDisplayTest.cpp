// SPDX-License-Identifier: GPL-3.0-or-later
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

// Without a terminal a popup takes its first button on the next turn of the main queue; a
// popup shown before that turn (a pairing code coming right after a sign-in error) must not
// take that answer: the pairing would be cancelled under the user. Also for a popup shown
// from the first one's own answer, and for one that its owner closed and replaced.
TEST_F(TerminalPopupDisplayTest, AFirstButtonTakenWithoutATerminalAnswersOnlyThePopupItWasFor)
{
    struct Case {
        const char* name;
        bool closedFirst;
    };
    for (const Case& c : {Case{"replaced while its answer waits", false},
                          Case{"closed by its owner, then another shown", true}}) {
        answers.clear();
        std::vector<int> errorAnswers;
        Data::showHtmlPopup(*controller, true, "Sign-in failed", "The service refused", false, {"Cancel"}, false,
                            [&](int index) { errorAnswers.push_back(index); });
        if (c.closedFirst) Data::closeProgressPopup(*controller);
        Data::showCodePopup(*controller, "Pair a device", "Type this code on \"Phone\"", "48 31 07", {"Cancel"},
                            [this](int index) { answers.push_back(index); });
        Dispatch::MainQueue::instance().runPending();
        EXPECT_TRUE(answers.empty()) << c.name;
        EXPECT_TRUE(errorAnswers.empty()) << c.name;
        ASSERT_TRUE(controller->popup) << c.name;
        EXPECT_EQ(controller->popup->title, "Pair a device") << c.name;
        Data::closeProgressPopup(*controller);
        Dispatch::MainQueue::instance().runPending();
    }

    // A popup that nobody replaced still takes its first button; one its answer shows
    // takes its own answer, not the first one's again.
    std::vector<std::string> order;
    Data::showHtmlPopup(*controller, true, "First", "a", false, {"OK"}, false, [&](int index) {
        order.push_back("first " + std::to_string(index));
        Data::showHtmlPopup(*controller, true, "Second", "b", false, {"Go", "Stop"}, false,
                            [&](int second) { order.push_back("second " + std::to_string(second)); });
    });
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"first 0", "second 0"}));
    EXPECT_FALSE(controller->popup);
}

// The terminal is also where the log's lines from other threads go (debug logs on stderr): a
// popup written in pieces could have a log line land between them, splitting the pairing code
// the user reads and a companion's session looks for. Each popup is one write.
TEST_F(TerminalPopupDisplayTest, APopupReachesTheTerminalInOneWrite)
{
    // Keeps each piece the stream hands over, as a write(2) to an unbuffered stderr would be.
    struct Writes : std::streambuf {
        std::vector<std::string> pieces;
        std::streamsize xsputn(const char* s, std::streamsize n) override
        {
            pieces.emplace_back(s, std::size_t(n));
            return n;
        }
        int_type overflow(int_type c) override
        {
            if (c != traits_type::eof()) pieces.emplace_back(1, traits_type::to_char_type(c));
            return c;
        }
    } writes;
    std::ostream out(&writes);
    Controller::TerminalPopupDisplay display(false, 0, &out);
    const auto wholeIn = [&](const std::string& text) {
        for (const auto& piece : writes.pieces)
            if (piece.find(text) != std::string::npos) return true;
        return false;
    };

    display.showCodeAlert("Pair a device", "Type this code on \"Phone\"", "48 31 07", {"Cancel"}, [](int) {});
    EXPECT_TRUE(wholeIn("\n== Pair a device ==\nType this code on \"Phone\"\n\n    48 31 07\n\n[1] Cancel\n(no terminal: "))
        << ::testing::PrintToString(writes.pieces);
    display.closeModal();

    writes.pieces.clear();
    display.showModal("Library moved", "The library is gone", {"Quit", "Find"}, [](int) {});
    EXPECT_TRUE(wholeIn("\n== Library moved ==\nThe library is gone\n[1] Quit  [2] Find\n(no terminal: answering Quit)\n"))
        << ::testing::PrintToString(writes.pieces);
    Dispatch::MainQueue::instance().runPending();
}

}  // namespace TestFile_controller_app_TerminalPopupDisplayTest
