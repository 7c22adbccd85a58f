// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/startup/PopupState.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

namespace TestFile_controller_startup_PopupTest {

using namespace Corvelane;
using Corvelane::Remote::PopupType;

namespace {

using RecordingDisplay = Testing::RecordingPopupDisplay;

// Wires a controller to a display and a remote control that both record what reaches them. The
// tests show popups through the Data functions, answer them through the controller or the
// display's recorded click, then compare what each side saw. A popup therefore has to be checked
// on two paths: the local display, and the event list a remote client would get.
struct Fixture {
    // The controller takes ownership through the unique_ptr below; this raw pointer is a view for
    // the tests and holds only while the controller lives. It and the remote must stay declared
    // above the controller, whose initializer uses them.
    RecordingDisplay* display = new RecordingDisplay;
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<Controller::AppController> controller =
        Controller::AppController::create(std::unique_ptr<Controller::PopupDisplay>(display), remote);
};

}  // namespace

TEST(Popup, RemoteFormByTextLengthAndKind)
{
    struct Case {
        const char* name;
        std::string text;
        bool progress;
        PopupType type;
        bool html;
    };
    // 2000 + 1 + 2000 + 1 + 4 + 995 = 5001 bytes, one past the longest text that stays plain. The
    // line breaks and the characters <, > and & are there to show the conversion to HTML.
    const std::string longText = std::string(2000, 'a') + "\n" + std::string(2000, 'b') + "\n<x>&" + std::string(995, 'c');
    ASSERT_EQ(longText.size(), 5001u);
    const std::vector<Case> cases = {
        {"exactly 5000 bytes stay plain", std::string(5000, 'a'), false, PopupType::Alert, false},
        {"5001 bytes become escaped HTML", longText, false, PopupType::HtmlAlert, true},
        {"progress never becomes HTML", std::string(6000, 'p'), true, PopupType::ProgressOperation, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        Data::showHtmlPopup(*f.controller, false, "T", c.text, c.progress, {}, false, [](int) {});
        const auto events = f.remote->events();
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].type, c.type) << c.name;
        // The text travels in one form: an HTML event leaves its plain text empty, the other kinds
        // carry the text unchanged.
        if (c.html) {
            EXPECT_TRUE(events[0].text.empty()) << c.name;
            const std::string& html = events[0].html;
            EXPECT_EQ(html.rfind("<html><body>", 0), 0u);
            // 14 is the length of the closing tags, so this checks that nothing follows them.
            EXPECT_EQ(html.substr(html.size() - 14), "</body></html>");
            // The text's own markup is escaped while the <br> put in for each newline is not, so
            // escaping must not run over the inserted tags.
            EXPECT_NE(html.find(std::string(2000, 'a') + "<br>" + std::string(2000, 'b') + "<br>&lt;x&gt;&amp;"),
                      std::string::npos);
        } else {
            EXPECT_EQ(events[0].text, c.text) << c.name;
        }
    }
}

TEST(Popup, LastButtonLocalOnlyAndRemoteAnswers)
{
    Fixture f;
    std::vector<int> answers;
    // The last argument before the handler keeps the final button from remote clients: of Quit and
    // Create, the remote is sent Quit alone. Index 1 is thus a real button locally but a refused
    // answer from the remote.
    Data::showHtmlPopup(*f.controller, false, "Missing", "text", false, {"Quit", "Create"}, true,
                        [&](int i) { answers.push_back(i); });
    ASSERT_EQ(f.remote->events().back().buttons, std::vector<std::string>{"Quit"});
    // A remote client may only name a button it was offered.
    f.controller->closePopupFromRemote(1);
    f.controller->closePopupFromRemote(-1);
    f.controller->closePopupFromRemote(7);
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(f.controller->popup);
    // The one index the remote was offered: the handler runs, the popup is cleared and the remote
    // is told of the close.
    f.controller->closePopupFromRemote(0);
    EXPECT_EQ(answers, std::vector<int>{0});
    EXPECT_FALSE(f.controller->popup);
    EXPECT_EQ(f.remote->events().back().kind, "close");

    // A single local-only-last button is still sent.
    Data::showHtmlPopup(*f.controller, false, "One", "text", false, {"Quit"}, true, [](int) {});
    EXPECT_EQ(f.remote->events().back().buttons, std::vector<std::string>{"Quit"});
}

TEST(Popup, ReplacingDropsTheOldHandlerAndLocalOnlyStaysLocal)
{
    Fixture f;
    int oldCalls = 0;
    Data::showHtmlPopup(*f.controller, false, "First", "a", false, {"OK"}, false, [&](int) { ++oldCalls; });
    // Copied before the second popup is shown, to stand for a click that was already on its way.
    auto firstClick = f.display->click;
    Data::showHtmlPopup(*f.controller, true, "Second", "b", false, {"OK", "Cancel"}, false, [](int) {});
    firstClick(0);  // a stale click lands on the popup shown now, as a click would
    EXPECT_EQ(oldCalls, 0);
    const auto events = f.remote->events();
    ASSERT_EQ(events.size(), 2u);  // first shown, first closed; nothing of the local-only one
    EXPECT_EQ(events[0].kind, "show");
    EXPECT_EQ(events[1].kind, "close");

    // Progress on a local-only popup stays local; closing with nothing shown does nothing.
    Data::showHtmlPopup(*f.controller, true, "Busy", "c", true, {}, false, [](int) {});
    Data::reportPopupProgress(*f.controller, 10, 3, "3 s");
    Data::closeProgressPopup(*f.controller);
    Data::closeProgressPopup(*f.controller);
    EXPECT_EQ(f.remote->events().size(), 2u);
    EXPECT_EQ(f.display->calls.back(), "closeSplash");
    // The second close finds no popup and must not reach the display again.
    EXPECT_EQ(std::count(f.display->calls.begin(), f.display->calls.end(), "closeSplash"), 1);
}

TEST(Popup, ProgressReportReachesSplashAndRemote)
{
    Fixture f;
    Data::reportPopupProgress(*f.controller, 1, 0, "");  // no popup: nothing
    EXPECT_TRUE(f.remote->events().empty());
    Data::showHtmlPopup(*f.controller, false, "Upgrade", "text", true, {}, false, [](int) {});
    // The total comes before the current step: 3, 1 is displayed as 1/3.
    Data::reportPopupProgress(*f.controller, 3, 1, "step");
    EXPECT_EQ(f.display->calls.back(), "progress:1/3:step");
    EXPECT_EQ(f.remote->events().back().kind, "progress");
    EXPECT_EQ(f.controller->popup->progressCurrent, 1);
    // A progress display has no buttons: no answer from anywhere closes it.
    f.controller->closePopupFromRemote(0);
    // The same index by the local path, which must be refused as well.
    f.controller->closePopup(0);
    EXPECT_TRUE(f.controller->popup);
}

TEST(Popup, RemoteAnswerToALocalOnlyPopupIsIgnored)
{
    Fixture f;
    std::vector<int> answers;
    Data::showHtmlPopup(*f.controller, true, "Local", "only here", false, {"Quit", "Create"}, false,
                        [&](int index) { answers.push_back(index); });
    f.controller->closePopupFromRemote(0);
    f.controller->closePopupFromRemote(1);
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(f.controller->popup) << "still waiting for a local answer";
    f.display->click(1);
    EXPECT_EQ(answers, std::vector<int>{1});
    // Neither the showing nor the local answer leaves a trace at the remote.
    EXPECT_TRUE(f.remote->events().empty());
}

namespace {

// The terminal display reading from a pipe the test types into.
struct TypedTerminal {
    TypedTerminal()
    {
        EXPECT_EQ(::pipe(fds), 0);
        display = new Controller::TerminalPopupDisplay(true, fds[0], &output);
        controller = Controller::AppController::create(std::unique_ptr<Controller::PopupDisplay>(display), nullptr);
    }
    // Closing the write end gives the reader its end of input. The condition below is never true,
    // so the queue runs for the full 50 ms and handles what the reader still posts while the
    // members exist.
    ~TypedTerminal()
    {
        ::close(fds[1]);
        // The reader ends at the end of its input. Its end of the pipe stays open: closing it
        // under a reader still starting could hand the reader another file's number.
        Dispatch::MainQueue::instance().runUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    // A failed ASSERT leaves this helper only, not the test that called it.
    void type(const std::string& text) { ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size())); }
    // Read end first, write end second. A test that closes the write end itself must put another
    // open descriptor in its place, since the destructor closes whatever is stored here.
    int fds[2] = {-1, -1};
    // The display writes here through a pointer, so this stays declared above the controller:
    // members are destroyed in reverse order, and the controller owns the display.
    std::ostringstream output;
    Controller::TerminalPopupDisplay* display;
    std::shared_ptr<Controller::AppController> controller;
};

}  // namespace

TEST(Popup, TypedAnswersGoToTheDialogShownWhenTheyArrive)
{
    TypedTerminal t;
    std::vector<std::string> answers;
    // The name is captured by value because the returned handler outlives this call.
    auto record = [&](const std::string& name) {
        return [&answers, name](int index) { answers.push_back(name + ":" + std::to_string(index)); };
    };
    Data::showHtmlPopup(*t.controller, true, "A", "first", false, {"Quit", "Go"}, false, record("A"));
    // B replaces A before anything is typed; B's answer shows C.
    Data::showHtmlPopup(*t.controller, true, "B", "second", false, {"Quit", "Go"}, false, [&](int index) {
        answers.push_back("B:" + std::to_string(index));
        Data::showHtmlPopup(*t.controller, true, "C", "third", false, {"Quit", "Go", "Other"}, false, record("C"));
    });
    t.type("2\n");
    // Typed before the queue is run below, so these lines can be waiting before C is shown, yet
    // they must count for C. Typed numbers start at 1 and indexes at 0: "2" gives B:1, "x" is
    // refused with C's range of 1 to 3, and "3" gives C:2.
    t.type("x\n3\n");
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answers.size() >= 2; }, std::chrono::seconds(30)))
        << t.output.str();
    EXPECT_EQ(answers, (std::vector<std::string>{"B:1", "C:2"})) << t.output.str();
    EXPECT_NE(t.output.str().find("Please type a number from 1 to 3"), std::string::npos) << t.output.str();
    EXPECT_TRUE(t.display->canAskTheUser());
}

TEST(Popup, EndOfTypedInputAnswersWithTheFirstButtonAndNobodyIsAskedAgain)
{
    TypedTerminal t;
    std::vector<int> answers;
    Data::showHtmlPopup(*t.controller, true, "A", "first", false, {"Quit", "Go"}, false,
                        [&](int index) { answers.push_back(index); });
    ::close(t.fds[1]);
    // Gives the destructor a descriptor of its own to close; the old number may by then belong to
    // another file.
    t.fds[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !answers.empty(); }, std::chrono::seconds(30)));
    // No line was typed, so the end of input itself chose index 0, Quit.
    EXPECT_EQ(answers, std::vector<int>{0});
    EXPECT_FALSE(t.display->canAskTheUser());
}

}  // namespace TestFile_controller_startup_PopupTest
