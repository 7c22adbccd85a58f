// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "controller/startup/PopupState.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <utility>

namespace TestFile_controller_app_ModalPopupTest {

using namespace Corvelane;
using namespace std::chrono_literals;

namespace {

using RecordingDisplay = Testing::RecordingPopupDisplay;

// Drives an AppController with a recording display and a recording remote, under a clock that
// moves only in advance(). Tests therefore compare frames, display calls and answers without ever
// waiting in real time.
class ModalPopupTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // The queue reads the time through this fixture, so delayed work falls due only when m_now
        // has been moved on.
        Dispatch::MainQueue::instance().setClockForTesting([this] { return m_now; });
    }
    void TearDown() override
    {
        // The controller goes first, so that whatever it leaves on the queue is dropped by clear()
        // below. The clock must be given back as well, since it captures this fixture and the
        // queue outlives it.
        controller.reset();
        Dispatch::MainQueue::instance().setClockForTesting(nullptr);
        Dispatch::MainQueue::instance().clear();
    }
    // The whole step is added before the queue runs once. A countdown is therefore stepped second
    // by second where each label matters, and advance(0ms) runs what is due now without letting
    // time pass.
    void advance(std::chrono::milliseconds step)
    {
        m_now += step;
        Dispatch::MainQueue::instance().runPending();
    }
    // Records each answer as "<name>:<index>" or "<name>:<index>:<option>".
    std::function<void(int)> answer(const std::string& name)
    {
        // An index of -1 means that the popup went away with no button chosen.
        return [this, name](int index) { answers.push_back(name + ":" + std::to_string(index)); };
    }
    std::function<void(int, bool)> answerWithOption(const std::string& name)
    {
        return [this, name](int index, bool option) {
            answers.push_back(name + ":" + std::to_string(index) + (option ? ":on" : ":off"));
        };
    }

    // The controller takes ownership of this object when it is created below; the raw pointer is
    // kept only to click and to read the calls, and is good for as long as that controller lives.
    // It must be declared before the controller, whose initializer uses it.
    RecordingDisplay* display = new RecordingDisplay;
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<Controller::AppController> controller =
        Controller::AppController::create(std::unique_ptr<Controller::PopupDisplay>(display), remote);
    std::vector<std::string> answers;

private:
    // Runs on from row to row in the scenario table, as neither SetUp nor TearDown resets it; only
    // differences in time count.
    Dispatch::TimePoint m_now{};
};

// Title and text are inserted as they are, so they must need no JSON escaping. The buttons are
// passed as finished JSON, for example "\"OK\",\"No\"", and an empty string gives an empty list.
std::string showFrame(const std::string& title, const std::string& text, const std::string& buttons,
                      const std::string& type = "alert")
{
    return "U{\"event\":\"show\",\"popupType\":\"" + type + "\",\"title\":\"" + title + "\",\"text\":\"" + text +
           "\",\"buttons\":[" + buttons + "]}";
}
std::string buttonsFrame(const std::string& buttons)
{
    return "U{\"event\":\"setButtons\",\"buttons\":[" + buttons + "]}";
}
// Names no popup, so in the expected lists only the position of a close tells which popup it
// belongs to.
const std::string closeFrame = "U{\"event\":\"close\"}";

}  // namespace

TEST_F(ModalPopupTest, ScenariosGiveTheirFramesAndAnswers)
{
    using Fixture = ModalPopupTest;
    struct Case {
        const char* name;
        // Takes the fixture as a parameter and reads its display and controller when run. Both are
        // replaced for every row after the table has been built, so a pointer captured in the
        // table would be stale.
        std::function<void(Fixture&)> run;
        std::vector<std::string> frames;
        std::vector<std::string> answers;
        bool popupLeftOpen;
    };
    const std::vector<Case> cases = {
        {"open then answer from the window",
         [](Fixture& f) {
             f.controller->showPopup("A", "a", {"OK", "No"}, f.answer("A"));
             f.display->click(1);
         },
         {showFrame("A", "a", "\"OK\",\"No\""), closeFrame},
         {"A:1"},
         false},
        {"a question asked while another shows waits for it, then shows and is answered",
         [](Fixture& f) {
             f.controller->showPopup("A", "a", {"OK"}, f.answer("A"));
             f.controller->showPopup("B", "b", {"Yes"}, f.answer("B"));
             // Two identical calls reach two popups: the first answers A, whose closing brings up
             // B within the same call, and the second answers B.
             f.controller->answerPopupFromRemote(0, false);
             f.controller->answerPopupFromRemote(0, false);
         },
         {showFrame("A", "a", "\"OK\""), closeFrame, showFrame("B", "b", "\"Yes\""), closeFrame},
         {"A:0", "B:0"},
         false},
        {"a popup that is not a question replaces one and its caller hears no button was chosen",
         [](Fixture& f) {
             f.controller->showPopupWithValue("A", "a", {"Remove", "Cancel"}, false, f.answerWithOption("A"));
             // The progress popup does not wait in line: A is closed and its caller told -1 before
             // P shows. P has no answer callback, so the remote answer that closes it adds nothing
             // to the answers.
             f.controller->beginProgressOperation("P", "p", nullptr);
             f.controller->answerPopupFromRemote(0, false);
         },
         {showFrame("A", "a", "\"Remove\",\"Cancel\""), closeFrame,
          showFrame("P", "p", "\"" + Util::localizedString("CancelButton") + "\"", "progressOperation"), closeFrame},
         {"A:-1:off"},
         false},
        {"a double answer (window, then remote app) is answered once",
         [](Fixture& f) {
             f.controller->showPopup("A", "a", {"OK", "No"}, f.answer("A"));
             // Copied before the first click, because answering closes the popup. The second click
             // must come in through the handler of the popup already answered, not through
             // whatever the display holds by then.
             auto click = f.display->click;
             click(0);
             click(1);
             f.controller->answerPopupFromRemote(1, false);
         },
         {showFrame("A", "a", "\"OK\",\"No\""), closeFrame},
         {"A:0"},
         false},
        {"a popup opened by an answer stays open and can be answered",
         [](Fixture& f) {
             // The close frame of A has to come before the show frame of B: the first popup is
             // finished before its answer is passed on. Closing it after the callback would take B
             // down instead.
             f.controller->showPopup("A", "a", {"OK"}, [&f](int index) {
                 f.answers.push_back("A:" + std::to_string(index));
                 f.controller->showPopup("B", "b", {"Next"}, f.answer("B"));
             });
             f.display->click(0);
         },
         {showFrame("A", "a", "\"OK\""), closeFrame, showFrame("B", "b", "\"Next\"")},
         {"A:0"},
         true},
        {"a remote answer never reaches a popup remote apps were not shown",
         [](Fixture& f) {
             // No show frame is sent for this popup, so a remote answer must be meant for
             // something else. It is dropped and the popup stays open.
             f.controller->showAudioUnitPopup("EQ", 400, 300, {"Close"}, nullptr, f.answer("EQ"));
             f.controller->answerPopupFromRemote(0, false);
         },
         {},
         {},
         true},
        {"the remote option state reaches the answer",
         [](Fixture& f) {
             // Passing true for the option adds canBeDisabledText to the frame; the row that
             // passes false to the same method expects a frame without it.
             f.controller->showPopupWithValue("W", "w", {"OK"}, true, f.answerWithOption("W"));
             f.controller->answerPopupFromRemote(0, true);
         },
         {"U{\"event\":\"show\",\"popupType\":\"alert\",\"title\":\"W\",\"text\":\"w\",\"buttons\":[\"OK\"],"
          "\"canBeDisabledText\":\"" +
              Util::localizedString("WarningPopupNotShowOption") + "\"}",
          closeFrame},
         {"W:0:on"},
         false},
        {"a countdown of 3 s relabels (3) (2) (1) a second apart, then answers the first button",
         [](Fixture& f) {
             // The popup first shows with plain labels. The turn at 0 s puts up "Go (3)", 1 s "Go
             // (2)", 2 s "Go (1)", and at 3 s button 0 is answered. "Stop" is never relabelled.
             f.controller->showPopupAndWait("C", "c", {"Go", "Stop"}, false, 3, f.answerWithOption("C"));
             f.advance(0ms);
             for (int i = 0; i < 3; ++i) f.advance(1s);
         },
         {showFrame("C", "c", "\"Go\",\"Stop\""), buttonsFrame("\"Go (3)\",\"Stop\""),
          buttonsFrame("\"Go (2)\",\"Stop\""), buttonsFrame("\"Go (1)\",\"Stop\""), closeFrame},
         {"C:0:off"},
         false},
        {"a countdown of 0 s answers on the next main-queue turn",
         [](Fixture& f) {
             f.controller->showPopupAndWait("Z", "z", {"Go"}, false, 0, f.answerWithOption("Z"));
             // The answer must not arrive inside showPopupAndWait itself, while its caller is
             // still in the call. In a lambda this ASSERT leaves only the lambda; the checks after
             // c.run still take place.
             ASSERT_TRUE(f.answers.empty());
             f.advance(0ms);
         },
         {showFrame("Z", "z", "\"Go\""), closeFrame},
         {"Z:0:off"},
         false},
        {"a countdown without buttons shows nothing",
         [](Fixture& f) {
             // With no button there is no first one to answer at the end, so the callback is not
             // called either, not even with -1.
             f.controller->showPopupAndWait("N", "n", {}, false, 3, f.answerWithOption("N"));
             f.advance(5s);
         },
         {},
         {},
         false},
        {"an answer stops the countdown",
         [](Fixture& f) {
             f.controller->showPopupAndWait("C", "c", {"Go"}, false, 3, f.answerWithOption("C"));
             f.advance(0ms);
             f.controller->answerPopupFromRemote(0, false);
             // Well past the 3 s the countdown had, so a timer still alive would show up as a
             // further frame or a second answer.
             f.advance(5s);
         },
         {showFrame("C", "c", "\"Go\""), buttonsFrame("\"Go (3)\""), closeFrame},
         {"C:0:off"},
         false},
        {"a wait notice without buttons replaces a question and is never waited for",
         [](Fixture& f) {
             f.controller->showPopup("A", "a", {"OK"}, f.answer("A"));
             // A popup without buttons cannot be answered, so nothing may queue behind it: W
             // pushes A aside, and B then does the same to W. Each of the two callers hears -1.
             f.controller->showPopup("W", "w", {}, f.answer("W"));
             f.controller->showPopup("B", "b", {"Yes"}, f.answer("B"));
         },
         {showFrame("A", "a", "\"OK\""), closeFrame, showFrame("W", "w", ""), closeFrame,
          showFrame("B", "b", "\"Yes\"")},
         {"A:-1", "W:-1"},
         true},
        {"a countdown leaves alone the popup that replaced its own, whose caller got the time-out's answer",
         [](Fixture& f) {
             f.controller->showPopupAndWait("C", "c", {"Go"}, false, 3, f.answerWithOption("C"));
             f.advance(0ms);
             f.advance(1s);
             // One second in, the label reads "Go (2)". Unlike a plain question, which would give
             // -1, the replaced countdown gives index 0, as if its time had run out. The 5 s that
             // follow must neither relabel nor close P.
             f.controller->beginProgressOperation("P", "p", nullptr);
             f.advance(5s);
         },
         {showFrame("C", "c", "\"Go\""), buttonsFrame("\"Go (3)\""), buttonsFrame("\"Go (2)\""), closeFrame,
          showFrame("P", "p", "\"" + Util::localizedString("CancelButton") + "\"", "progressOperation")},
         {"C:0:off"},
         true},
        {"a countdown asked behind a question starts once it shows",
         [](Fixture& f) {
             f.controller->showPopup("A", "a", {"OK"}, f.answer("A"));
             f.controller->showPopupAndWait("C", "c", {"Go"}, false, 2, f.answerWithOption("C"));
             f.advance(0ms);
             // Longer than the whole 2 s countdown, yet C is neither shown nor answered, because
             // its time does not run while it waits. After the click it still gets its full "Go
             // (2)" and "Go (1)".
             f.advance(5s);
             f.display->click(0);
             f.advance(0ms);
             for (int i = 0; i < 2; ++i) f.advance(1s);
         },
         {showFrame("A", "a", "\"OK\""), closeFrame, showFrame("C", "c", "\"Go\""), buttonsFrame("\"Go (2)\""),
          buttonsFrame("\"Go (1)\""), closeFrame},
         {"A:0", "C:0:off"},
         false},
        {"a question dismissed unanswered tells its caller, and the one waiting shows",
         [](Fixture& f) {
             f.controller->showPopup("A", "a", {"OK"}, f.answer("A"));
             f.controller->showPopup("B", "b", {"Yes"}, f.answer("B"));
             // Dismissing sends A's caller -1 and moves the line on just as an answer would.
             f.controller->dismissCurrentPopup();
         },
         {showFrame("A", "a", "\"OK\""), closeFrame, showFrame("B", "b", "\"Yes\"")},
         {"A:-1"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh controller, display and remote. TearDown ends the setup made
        // before the row, and SetUp further down makes a new one, so the calls stay paired with
        // the framework's own TearDown at the end. The old display is deleted with its controller,
        // hence the new one just below.
        TearDown();
        answers.clear();
        display = new RecordingDisplay;
        remote = std::make_shared<Remote::RecordingRemoteControl>();
        controller = Controller::AppController::create(std::unique_ptr<Controller::PopupDisplay>(display), remote);
        SetUp();
        c.run(*this);
        EXPECT_EQ(remote->frames(), c.frames);
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(controller->currentPopup != nullptr, c.popupLeftOpen);
    }
}

// The debug-logs notice, shown at a start with logs on, never pushes aside a question that is
// already up (a loud start's, asked by files opened with the program): that question would
// wait for an answer for ever. The notice shows once the question is answered.
TEST_F(ModalPopupTest, TheDebugLogsNoticeWaitsForAQuestionShown)
{
    controller->showPopupAndWait("Loud", "loud", {"Cancel", "Play"}, true, 10, answerWithOption("Loud"));
    advance(0ms);
    // Kept so that identity can be compared: another popup in its place would fail the check even
    // if it looked the same.
    const auto question = controller->currentPopup;
    controller->startDebugLog(true);
    // One of the question's ten seconds, enough for the notice to have tried to show and too
    // little for the countdown to answer.
    advance(1s);
    EXPECT_EQ(controller->currentPopup, question) << "the question stays";
    controller->answerPopupFromRemote(1, false);
    EXPECT_EQ(answers, std::vector<std::string>{"Loud:1:off"});
    // Empty straight after the answer: the notice does not follow in the same call, as a waiting
    // question would, but needs the queue to run as time passes.
    EXPECT_EQ(controller->currentPopup, nullptr);
    advance(1s);
    ASSERT_NE(controller->currentPopup, nullptr) << "then the notice shows";
    EXPECT_NE(controller->currentPopup, question);
}

// The other way round: a question asked while the notice shows takes its place at once, as
// the notice's caller waits for nothing, and the question's countdown still runs.
TEST_F(ModalPopupTest, AQuestionAskedDuringTheDebugLogsNoticeTakesItsPlace)
{
    controller->startDebugLog(true);
    // The notice appears on a queue turn and not inside startDebugLog, so this turn is needed
    // before there is anything to replace.
    advance(0ms);
    ASSERT_NE(controller->currentPopup, nullptr);
    controller->showPopupAndWait("Loud", "loud", {"Cancel", "Play"}, true, 10, answerWithOption("Loud"));
    ASSERT_NE(controller->currentPopup, nullptr);
    EXPECT_EQ(controller->currentPopup->title, "Loud");
    // No advance(0ms) comes first here, so one of the eleven steps serves as the turn that starts
    // the countdown and ten remain for its seconds.
    for (int i = 0; i < 11; ++i) advance(1s);
    EXPECT_EQ(answers, std::vector<std::string>{"Loud:0:off"}) << "the question's own countdown answers it";
    EXPECT_EQ(controller->currentPopup, nullptr);
}

// Two questions of a start: the output device's maker proposal, then the question before a
// loud start. The second waits for the first instead of pushing it aside, and each answer
// reaches its own caller once, in the order they were asked.
TEST_F(ModalPopupTest, AQuestionAskedDuringAnotherWaitsAndBothAreAnsweredByClicks)
{
    controller->showFilledPopup(
        Controller::ModalPopupType::certifiedDevice,
        [](Controller::ModalPopupPresenter& popup) {
            popup.title = "Maker";
            popup.buttons = {"Later"};
            // Turns the clicked button into the answer the caller gets: the only button is number
            // 0, but the caller hears 1, as "device:1" shows further down.
            popup.viewAnswer = [](int) { return std::pair<int, std::string>(1, std::string()); };
        },
        [this](int index, const std::string&) { answers.push_back("device:" + std::to_string(index)); });
    const auto device = controller->currentPopup;
    controller->showPopupAndWait("Loud", "loud", {"Cancel", "Play"}, true, 10, answerWithOption("Loud"));
    advance(0ms);
    advance(3s);
    EXPECT_EQ(controller->currentPopup, device) << "the proposal stays up";
    // An entry reads "modal:", the title, then the number of buttons. A single entry shows that
    // the second question has not reached the display at all.
    EXPECT_EQ(display->calls, std::vector<std::string>{"modal:Maker:1"});
    EXPECT_TRUE(answers.empty());

    display->click(0);
    EXPECT_EQ(answers, std::vector<std::string>{"device:1"});
    ASSERT_NE(controller->currentPopup, nullptr) << "then the question shows";
    EXPECT_EQ(controller->currentPopup->title, "Loud");
    advance(0ms);
    // The full 10 s are left although 3 s passed while the question waited.
    EXPECT_EQ(display->calls.back(), "buttons:Cancel (10)") << "its countdown starts once it shows";
    display->click(1);
    // Past the end of the countdown, to show that the click stopped it and no "Loud:0:off"
    // follows.
    advance(20s);
    EXPECT_EQ(answers, (std::vector<std::string>{"device:1", "Loud:1:off"}));
    EXPECT_EQ(controller->currentPopup, nullptr);
}

TEST_F(ModalPopupTest, ProgressCancelWaitsForTheEndAndRemoteAlwaysGetsCancel)
{
    // Looked up and not written out, so the expected frames hold whatever the language of the
    // strings.
    const std::string cancel = Util::localizedString("CancelButton");
    const std::string cancelList = "\"" + cancel + "\"";

    auto flag = std::make_shared<std::atomic<bool>>(false);
    controller->beginProgressOperation("Backup", "Copying", flag);
    EXPECT_EQ(display->calls.back(), "modal:Backup:1");
    // With a flag, Cancel is only a request: it sets the flag and leaves the popup up, because the
    // operation has to notice the flag and come to its end by itself.
    controller->answerPopupFromRemote(0, false);
    EXPECT_TRUE(flag->load());
    ASSERT_TRUE(controller->currentPopup) << "a running operation keeps its popup";
    // The quotation marks check the escaping: they must arrive in the frame as \" or the JSON
    // would break.
    controller->updateProgressText("Copying \"x\"");
    controller->endProgressOperation("", "", "");
    // The same button that only asked to cancel before now closes the popup, since the operation
    // has ended.
    display->click(0);
    EXPECT_FALSE(controller->currentPopup);
    // The remote Cancel leaves no frame of its own; between show and close there are just the new
    // text and the end.
    EXPECT_EQ(remote->frames(),
              (std::vector<std::string>{showFrame("Backup", "Copying", cancelList, "progressOperation"),
                                        "U{\"event\":\"updateText\",\"text\":\"Copying \\\"x\\\"\"}",
                                        "U{\"event\":\"endProgress\",\"progressOperationCompleted\":true,"
                                        "\"aboveText\":\"\",\"resultText\":\"\",\"bottomText\":\"\"}",
                                        closeFrame}));

    // Without a flag the window has no button, the remote app a Cancel that closes at once.
    controller->beginProgressOperation("Scan", "Reading", nullptr);
    EXPECT_EQ(display->calls.back(), "modal:Scan:0");
    EXPECT_EQ(remote->events().back().buttons, std::vector<std::string>{cancel});
    controller->endProgressOperation("above", "done", "below");
    EXPECT_EQ(remote->frames().back(),
              "U{\"event\":\"endProgress\",\"progressOperationCompleted\":true,"
              "\"aboveText\":\"above\",\"resultText\":\"done\",\"bottomText\":\"below\"}");
    // The three result texts reach the display as one text joined by line breaks, while the remote
    // gets them as separate fields.
    EXPECT_EQ(display->calls.back(), "text:above\ndone\nbelow");
    controller->answerPopupFromRemote(0, false);
    EXPECT_FALSE(controller->currentPopup);
    EXPECT_EQ(remote->frames().back(), closeFrame);

    // Without an open popup the progress steps do nothing.
    const auto before = remote->frames().size();
    controller->updateProgressText("x");
    controller->endProgressOperation("a", "b", "c");
    // The button change is ignored too: with no popup to carry the buttons, a frame would describe
    // something remote apps cannot see.
    controller->setPopupButtons({"OK"});
    EXPECT_EQ(remote->frames().size(), before);
}

TEST_F(ModalPopupTest, InfoLineClearsAfterTheDelayOfTheLastText)
{
    controller->showInfoLine("first", 4);
    advance(1s);
    controller->showInfoLine("second", 4);
    // The first text's 4 s are over by now. If its timer were still in force, it would have wiped
    // "second" half a second ago.
    advance(3500ms);  // 4.5 s after the first text
    EXPECT_EQ(controller->infoLine(), "second");
    // Now 5 s after the start, which is 4 s after the second text.
    advance(500ms);
    EXPECT_EQ(controller->infoLine(), "");
    controller->showInfoLine("", 4);  // an empty text clears at once and schedules nothing
    advance(10s);
    // Four frames: two texts, the clearing at 5 s and the explicit empty text. A timer scheduled
    // for the empty text would have added a fifth within the 10 s. These frames begin with L,
    // those of popups with U.
    EXPECT_EQ(remote->frames(), (std::vector<std::string>{
                                    "L{\"event\":\"overlayMessage\",\"text\":\"first\"}",
                                    "L{\"event\":\"overlayMessage\",\"text\":\"second\"}",
                                    "L{\"event\":\"overlayMessage\",\"text\":\"\"}",
                                    "L{\"event\":\"overlayMessage\",\"text\":\"\"}",
                                }));
}

TEST_F(ModalPopupTest, RemoteAnswerWithoutAnOpenPopupGoesToTheWindowPopup)
{
    std::vector<int> windowAnswers;
    // This popup is not the controller's currentPopup, so a remote answer reaches it only when no
    // popup of the controller's own is open.
    Data::showHtmlPopup(*controller, false, "Start", "text", false, {"Quit", "Go"}, false,
                        [&](int index) { windowAnswers.push_back(index); });
    controller->answerPopupFromRemote(1, false);
    EXPECT_EQ(windowAnswers, std::vector<int>{1});
    // The first answer used up the window popup; a second must not call its callback again.
    controller->answerPopupFromRemote(0, false);  // nothing open at all
    EXPECT_EQ(windowAnswers, std::vector<int>{1});
}

TEST(CountdownLabel, CutsOnACharacterBoundary)
{
    // In the longer case the label is 126 + 2 = 128 bytes even before " (3)" is added. Cutting at
    // 127 would leave the lead byte 0xC3 alone at the end, so 126 bytes remain and the countdown
    // itself is lost.
    EXPECT_EQ(Controller::countdownLabel("OK", 3), "OK (3)");
    // The cut at 127 bytes would split the final two-byte character: it is dropped whole.
    EXPECT_EQ(Controller::countdownLabel(std::string(126, 'a') + "\xC3\xA9", 3), std::string(126, 'a'));
}

TEST_F(ModalPopupTest, OnTheTerminalAProgressPopupIsAnsweredOnceItGetsItsButton)
{
    std::ostringstream out;
    // Ends the old controller before its successor takes over the same remote. It also deletes the
    // recording display, so display must not be used in the rest of this test.
    controller.reset();
    controller = Controller::AppController::create(
        std::make_unique<Controller::TerminalPopupDisplay>(false, 0, &out), remote);
    controller->beginProgressOperation("Export", "Writing", nullptr);
    // Gives the terminal display a turn in which it could answer. It must not, as a popup without
    // buttons has no first button to choose.
    advance(0ms);
    ASSERT_TRUE(controller->currentPopup) << "no button: nothing to answer yet";
    controller->endProgressOperation("", "Exported 3 playlists", "");
    // The button comes after the result text, and only its arrival makes the popup answerable. The
    // answer itself waits for the next queue turn.
    controller->setPopupButtons({"OK"});
    advance(0ms);
    EXPECT_FALSE(controller->currentPopup) << "without a terminal the first button answers";
    // The output is searched and not compared whole, so the layout around the result and the
    // numbered button may change freely.
    EXPECT_NE(out.str().find("Exported 3 playlists"), std::string::npos);
    EXPECT_NE(out.str().find("[1] OK"), std::string::npos);
}

}  // namespace TestFile_controller_app_ModalPopupTest
