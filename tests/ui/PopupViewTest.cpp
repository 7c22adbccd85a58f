// SPDX-License-Identifier: GPL-3.0-or-later
// The popups of the window under Qt's offscreen platform: the parts each kind shows, the
// progress view's states, the HTML text that loads nothing, the answers a click hands back
// (option, text, sign-in), a popup kept while the main window is away, the question window's
// buttons, and one screenshot per kind for people.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/TextButtons.h"
#include "ui/kit/Look.h"
#include "ui/kit/ModalKeyboard.h"
#include "ui/kit/UiFactory.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowHost.h"
#include "ui/main/PopupView.h"
#include "ui/main/WindowPopupDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QWindow>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace TestFile_ui_PopupViewTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Controller::ModalPopupPresenter;
using Controller::ModalPopupType;

namespace {

// Makes the one QApplication of the test program, on the first call only: the lambda initialises a
// static, so later calls do nothing. The environment is set before the application is constructed,
// because Qt picks its platform plugin there. The fixed font DPI keeps text sizes independent of
// the machine. The application is never deleted, so it outlives every test.
void ensureApplication()
{
    // QApplication keeps a reference to argc and goes on using argv for as long as it lives, so
    // these are static and not locals of the call. Being static also lets the lambda below use
    // them without a capture.
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static bool made = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        if (!QApplication::instance()) new QApplication(argc, argv);
        applyLook(Appearance::Light, false);
        return true;
    }();
    (void)made;
}

// The window's program: nothing but a start page.
struct QuietHost final : MainWindowHost {
    int currentViewType() const override { return 0; }
    bool backEnabled() const override { return false; }
    bool forwardEnabled() const override { return false; }
    void navigateBack() override {}
    void navigateForward() override {}
    void openPage(int) override {}
    void showSearchResults(const std::string&) override {}
    std::vector<std::string> searchHistory() const override { return {}; }
    int transportBits() const override { return 0; }
    int playState() const override { return 0; }
    void playPause() override {}
    void previousTrack() override {}
    void nextTrack() override {}
    void stop() override {}
    void zoom(double, bool) override {}
    double sourcesPanelWidth() const override { return 200; }
    void setSourcesPanelWidth(double) override {}
    void quit() override {}
};

// The main window, shown, with the controller whose popups go through the window display.
struct Popups {
    // The window is built and exposed before the display and the controller exist, so a popup
    // asked for right after construction finds a window on screen. The check is an EXPECT because
    // a fatal gtest assertion cannot be used in a constructor.
    Popups()
    {
        window.buildRootView();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
        // The display gets the window through a lambda that captures this, and a reference to the
        // factory, so a Popups must stay where it was made: neither copied nor moved.
        auto shown = std::make_unique<WindowPopupDisplay>([this] { return &window; }, factory);
        // The plain pointer is taken before the move below empties the unique_ptr. It does not own
        // the display and serves the tests that call the display directly, past the controller.
        display = shown.get();
        controller = Controller::AppController::create(std::move(shown), nullptr);
    }
    // The overlay's panel, when one shows.
    QWidget* view() const
    {
        // A panel can still be a child of the window after its popup was answered, so being found
        // is not enough. Only a visible one counts, and null means that no popup shows at present.
        for (auto* w : window.widget()->findChildren<QWidget*>(QStringLiteral("popupView")))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Searches the visible panel only. Null means either that no popup shows or that the popup has
    // no part of that name and type; a part that exists but is hidden is still returned, so tests
    // check isVisible() separately. T may be a base class, as click() does with QAbstractButton.
    template <typename T>
    T* part(const char* name) const
    {
        QWidget* v = view();
        return v ? v->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // Presses and releases at the button's centre, delivered synchronously, so a handler run
    // directly by the click has finished on return. A failed ASSERT leaves only this function: the
    // calling test goes on, and its own checks on the answers then fail.
    void click(const char* button) const
    {
        auto* b = part<QAbstractButton>(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Before any widget.
    bool applicationMade = (ensureApplication(), true);
    // The order of the members matters. The application flag above is initialised first, since a
    // QWidget needs a QApplication; the window takes the host by reference, so the host precedes
    // it. Destruction runs backwards: the controller reference is released before the factory, the
    // window and the host that the display was built on.
    QuietHost host;
    MainWindow window{host};
    RecordingUiFactory factory;
    WindowPopupDisplay* display = nullptr;
    std::shared_ptr<Controller::AppController> controller;
};


// The layout requests delivered anywhere in the program while it is installed.
struct LayoutRequests final : QObject {
    // Installed on the application object, the filter sees the events of every object in the main
    // thread, so a layout request counts whichever widget it goes to. It stops counting when the
    // object leaves its scope.
    LayoutRequests() { qApp->installEventFilter(this); }
    ~LayoutRequests() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) ++count;
        // False lets the event through to its receiver: the filter counts layouts without
        // preventing them.
        return false;
    }
    int count = 0;
};

}  // namespace

// Checks popupParts() as a table: each row sets a few presenter fields and names the complete set
// of parts expected, so a part that appears where it should not fails just as a missing one does.
// No window is made, and the controller has no display.
TEST(PopupParts, EachKindShowsItsOwnParts)
{
    ensureApplication();
    const auto controller = Controller::AppController::create(nullptr, nullptr);
    // The flags are positional, in the order of the parameter list, and the rows write them as 0
    // and 1. The second argument is a width, not a flag. A new part needs a parameter here and a
    // value in every row.
    const auto parts = [](bool signIn, double logo, bool login, bool code, bool option, bool text, bool embedded,
                          bool html, bool progress, bool device, bool menu, bool request, bool minimumWidth) {
        PopupParts p;
        p.signIn = signIn;
        p.logoWidth = logo;
        p.loginFields = login;
        p.digitCode = code;
        p.optionCheckbox = option;
        p.textInput = text;
        p.embedded = embedded;
        p.html = html;
        p.progress = progress;
        p.certifiedDevice = device;
        p.modelsMenu = menu;
        p.modelRequest = request;
        p.minimumWidth = minimumWidth;
        return p;
    };
    struct Case {
        const char* what;
        ModalPopupType type;
        bool option = false;
        std::int32_t service = 0;
        bool loginFields = false;
        std::vector<std::string> models;
        std::int64_t selected = -1;
        PopupParts expected;
    };
    // Logo widths are the drawing's proportions at a height of 150: 150 * 515 / 416 is about
    // 185.7, 1500 / 7 about 214.3 and 150 * 293 / 177 about 248.3. An unknown service keeps the
    // sign-in parts with width 0. For a device, the menu needs more than one model, and the
    // request to pick also needs that none is selected (-1). The device rows are the only ones
    // without the minimum width.
    const Case cases[] = {
        {"message", ModalPopupType::alert, false, 0, false, {}, -1, parts(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"message with option", ModalPopupType::alert, true, 0, false, {}, -1, parts(0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"sign-in, first service", ModalPopupType::streamingLogin, false, 0, true, {}, -1,
         parts(1, 150.0 * 515 / 416, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"sign-in, second service", ModalPopupType::streamingLogin, false, 1, false, {}, -1,
         parts(1, 1500.0 / 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"sign-in, third service", ModalPopupType::streamingLogin, false, 2, true, {}, -1,
         parts(1, 150.0 * 293 / 177, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"sign-in, unknown service", ModalPopupType::streamingLogin, false, 7, true, {}, -1,
         parts(1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"pairing code", ModalPopupType::remotePairing, false, 0, false, {}, -1, parts(0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"text input", ModalPopupType::textInput, false, 0, false, {}, -1, parts(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1)},
        {"embedded view", ModalPopupType::embeddedWindow, false, 0, false, {}, -1, parts(0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1)},
        {"progress", ModalPopupType::progressOperation, false, 0, false, {}, -1, parts(0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1)},
        {"device, one model", ModalPopupType::certifiedDevice, false, 0, false, {"A"}, -1,
         parts(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0)},
        {"device, two models, none chosen", ModalPopupType::certifiedDevice, false, 0, false, {"A", "B"}, -1,
         parts(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0)},
        {"device, two models, one chosen", ModalPopupType::certifiedDevice, false, 0, false, {"A", "B"}, 1,
         parts(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0)},
        {"HTML", ModalPopupType::htmlAlert, false, 0, false, {}, -1, parts(0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"HTML with option", ModalPopupType::htmlAlert, true, 0, false, {}, -1, parts(0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        // A fresh presenter for each row, so that no field set for one case leaks into the next.
        auto popup = ModalPopupPresenter::create(*controller);
        popup->type = c.type;
        popup->canBeDisabled = c.option;
        popup->loginService = c.service;
        popup->hasLoginFields = c.loginFields;
        popup->deviceModels = c.models;
        popup->selectedModel = c.selected;
        EXPECT_EQ(popupParts(*popup), c.expected) << c.what;
    }
}

// Checks progressParts() for running and finished operations. While it runs, the first line is the
// progress text; once completed, it is the text meant to stand above the result, and the bottom
// text decides whether the operation counts as failed.
TEST(PopupProgress, TheBarTheLinesAndTheRedFirstLine)
{
    ensureApplication();
    const auto controller = Controller::AppController::create(nullptr, nullptr);
    const auto running = [](bool indeterminate, double value) {
        ProgressParts p;
        p.barShown = true;
        p.indeterminate = indeterminate;
        p.value = value;
        p.firstLine = "step";
        return p;
    };
    // A bottom text on a completed operation marks the failure: the first line turns red and the
    // result text appears as details. Every row below sets a result text, so the plain finished
    // row also shows that the details stay out when there is no bottom text.
    ProgressParts failed;
    failed.firstLine = "above";
    failed.firstLineRed = true;
    failed.detailsShown = true;
    failed.details = "result";
    failed.bottomLine = "bottom";
    ProgressParts succeeded;
    succeeded.firstLine = "above";
    struct Case {
        const char* what;
        std::uint32_t total, current;
        bool completed;
        std::string bottom;
        ProgressParts expected;
    };
    // The value is current / total held at 1: 6 of 12 gives 0.5, and 9 of 4 would be 2.25 but
    // gives 1. A total of 0 must not be divided by; it selects the indeterminate bar, with value 0
    // whatever the current count is.
    const Case cases[] = {
        {"0", 4, 0, false, "", running(false, 0)},
        {"0.5", 12, 6, false, "", running(false, 0.5)},
        {"1", 4, 4, false, "", running(false, 1)},
        // Past the total stays full.
        {"beyond", 4, 9, false, "", running(false, 1)},
        // Without a total the bar runs without a value.
        {"indeterminate", 0, 3, false, "", running(true, 0)},
        {"finished with a bottom text", 4, 4, true, "bottom", failed},
        {"finished", 4, 4, true, "", succeeded},
    };
    for (const auto& c : cases) {
        auto popup = ModalPopupPresenter::create(*controller);
        popup->type = ModalPopupType::progressOperation;
        popup->progressTotal = c.total;
        popup->progressCurrent = c.current;
        popup->progressText = "step";
        popup->completed = c.completed;
        popup->aboveText = "above";
        popup->resultText = "result";
        popup->bottomText = c.bottom;
        EXPECT_EQ(progressParts(*popup), c.expected) << c.what;
    }
}

// The HTML text comes from outside: an image in it must not reach any server, however the
// view draws it.
TEST(PopupHtml, AnImageInTheTextMakesNoConnection)
{
    // A real listening socket on the loopback interface stands in for the server. A connection to
    // it completes in the kernel's queue even though nobody accepts it yet, so it is enough to
    // look once, after the popup is gone.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // The port was left 0 in the zeroed address, which lets the system choose a free one at
    // bind(). The chosen number has to be read back before the URL can be written.
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
    const std::string html = "<p>Before <b>bold</b> <img src=\"" + url + "\"> <i>after</i></p><script>x()</script>";

    // The image goes together with one of the two spaces around it, so the words stay one space
    // apart, and the script element goes with its content. The formatting tags stay.
    EXPECT_EQ(popupHtmlRichText(html), "<p>Before <b>bold</b> <i>after</i></p>");
    {
        Popups p;
        p.controller->showFilledPopup(
            ModalPopupType::htmlAlert,
            [&](ModalPopupPresenter& popup) {
                popup.title = "News";
                popup.htmlText = html;
                popup.buttons = {"OK"};
            },
            [](int, const std::string&) {});
        ASSERT_NE(p.view(), nullptr);
        // Drawn whole: whatever it would load, it would have asked for by now.
        EXPECT_FALSE(p.view()->grab().isNull());
        // Lets queued work run, since a load could be started from the event loop and not directly
        // by the drawing.
        QCoreApplication::processEvents();
    }
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    // The socket was made non-blocking just before, as accept() would otherwise wait forever in
    // the good case. An empty queue gives -1 with EAGAIN or EWOULDBLOCK; another error would mean
    // that the check itself did not work, so errno is tested too.
    const int accepted = ::accept(listener, nullptr, nullptr);
    EXPECT_LT(accepted, 0) << "the popup connected to " << url;
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    if (accepted >= 0) ::close(accepted);
    ::close(listener);
}

// Follows two kinds of popup through the same display, one after the other. The answers are
// compared as whole vectors, so a callback that runs twice fails as surely as one that never runs
// or gives the wrong index.
TEST(WindowPopups, AClickAnswersOnceWithTheOptionOrTheText)
{
    Popups p;
    std::vector<std::pair<int, bool>> answers;
    p.controller->showPopupWithValue("Question", "Really?", {"Yes", "No"}, true,
                                     [&](int index, bool option) { answers.emplace_back(index, option); });
    ASSERT_NE(p.view(), nullptr);
    auto* option = p.part<QCheckBox>("popupOption");
    ASSERT_NE(option, nullptr);
    EXPECT_FALSE(option->isChecked());
    // A check box reacts on its box and label only, and the widget may be wider than those, so the
    // default click at its centre could miss. A point 6 pixels from the left edge, at half height,
    // lands on the box.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    ASSERT_TRUE(option->isChecked());
    p.click("popupButton1");
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_EQ(p.view(), nullptr) << "the popup stayed after its answer";

    std::vector<std::pair<int, std::string>> texts;
    p.controller->showFilledPopup(
        ModalPopupType::textInput,
        [](ModalPopupPresenter& popup) {
            popup.title = "Name";
            popup.buttons = {"OK", "Cancel"};
        },
        [&](int index, const std::string& value) { texts.emplace_back(index, value); });
    auto* field = p.part<QLineEdit>("popupTextInput");
    ASSERT_NE(field, nullptr);
    // Focus is checked on its own because keyClicks() sends the keys straight to the given widget,
    // whether or not it has the focus. The typing below would therefore succeed even if a user had
    // to click the field first.
    EXPECT_TRUE(field->hasFocus()) << "the text field does not hold the keyboard";
    QTest::keyClicks(field, "Radio 3");
    p.click("popupButton0");
    EXPECT_EQ(texts, (std::vector<std::pair<int, std::string>>{{0, "Radio 3"}}));
}

// The password goes to the sign-in callback alone: the presenter keeps no copy and the button
// callback is not called.
TEST(WindowPopups, TheSignInFormHandsTheNameAndPasswordToItsCallback)
{
    Popups p;
    std::vector<std::tuple<bool, std::string, std::string>> logins;
    int buttons = 0;
    // The presenter is kept so that its fields can be searched after the answer. The callbacks
    // capture the locals above by reference; these outlive the click that calls them.
    auto popup = p.controller->showFilledPopup(
        ModalPopupType::streamingLogin,
        [&](ModalPopupPresenter& made) {
            made.title = "Sign in";
            made.hasLoginFields = true;
            made.loginService = 1;
            made.buttons = {"Connect", "Cancel"};
            made.onLogin = [&](bool connect, const std::string& user, const std::string& password) {
                logins.emplace_back(connect, user, password);
            };
        },
        [&](int, const std::string&) { ++buttons; });
    auto* login = p.part<QLineEdit>("popupLoginField");
    auto* password = p.part<QLineEdit>("popupPasswordField");
    ASSERT_NE(login, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_TRUE(login->hasFocus());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(login, "ann");
    QTest::keyClicks(password, "s3cret");
    p.click("popupButton0");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0], std::make_tuple(true, std::string("ann"), std::string("s3cret")));
    // The general button callback must stay silent here, because onLogin has already given the
    // answer: the first button arrives there as connect = true.
    EXPECT_EQ(buttons, 0);
    // A search and not a comparison: the password must not turn up even as a part of a longer text
    // in either field.
    EXPECT_EQ(popup->value.find("s3cret"), std::string::npos);
    EXPECT_EQ(popup->inputText.find("s3cret"), std::string::npos);
}

// The sign-in popup shows the service's own logo, drawn at the logo's size in the appearance of
// the moment (the wordmark follows it), and a screen reader reads the service's name; a service
// without a logo shows none.
TEST(WindowPopups, TheSignInPopupShowsTheServicesDrawnLogo)
{
    struct Case {
        std::int32_t service;
        const char* name;
        int width;  // 0: no logo
    };
    // The widths are the logo proportions rounded up to whole pixels: about 185.7 becomes 186,
    // 214.3 becomes 215 and 248.3 becomes 249. Service 7 is one without a logo; its expected width
    // of 0 selects the branch that wants no label at all.
    for (const auto& c : {Case{0, "Qobuz", 186}, Case{1, "HRA-Streaming", 215}, Case{2, "TIDAL", 249}, Case{7, "", 0}}) {
        SCOPED_TRACE(c.service);
        std::vector<QImage> drawn;
        for (const auto appearance : {Ui::Appearance::Light, Ui::Appearance::Dark}) {
            Ui::applyLook(appearance, false);
            // A new window for each appearance, made after the look is applied, so the logo is
            // drawn under that look from the start.
            Popups p;
            auto popup = p.controller->showFilledPopup(
                ModalPopupType::streamingLogin,
                [&](ModalPopupPresenter& made) {
                    made.title = "Sign in";
                    made.hasLoginFields = true;
                    made.loginService = c.service;
                    made.buttons = {"Connect", "Cancel"};
                },
                [](int, const std::string&) {});
            auto* logo = p.part<QLabel>("popupServiceLogo");
            if (c.width == 0) {
                EXPECT_EQ(logo, nullptr);
                // Nothing is added to the drawn images for a service without a logo, so the
                // comparison of the two appearances below is skipped for it.
                continue;
            }
            ASSERT_NE(logo, nullptr);
            EXPECT_EQ(logo->size(), QSize(c.width, 150));
            EXPECT_EQ(logo->accessibleName().toStdString(), c.name);
            EXPECT_TRUE(logo->text().isEmpty()) << "a drawing, not the name in letters";
            const QImage image = logo->pixmap().toImage();
            ASSERT_FALSE(image.isNull());
            // Counts the pixels that are not fully transparent, looking at every third one in both
            // directions. At one pixel per unit, a 186 by 150 logo gives 62 * 50 = 3100 samples,
            // of which more than 100 must carry ink. A pixmap of the right size with nothing drawn
            // on it would pass the earlier checks and fail here.
            int ink = 0;
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3) ink += qAlpha(image.pixel(x, y)) > 0;
            EXPECT_GT(ink, 100) << "the logo is drawn";
            drawn.push_back(image);
        }
        if (drawn.size() == 2) {
            EXPECT_NE(drawn[0], drawn[1]) << "the logo follows the appearance";
        }
    }
    // The look belongs to the whole program and ensureApplication() sets it only once, so the
    // light look is put back for the tests that follow in the same process.
    Ui::applyLook(Ui::Appearance::Light, false);
}

// A popup that comes while the main window is away waits for it, and its answer still arrives.
TEST(WindowPopups, APopupWhileTheWindowIsAwayShowsWhenItReturns)
{
    // Hidden and minimised are different states to Qt, since a minimised window can still report
    // itself visible. Both must count as not on screen and make the display hold the popup back.
    for (const bool minimised : {false, true}) {
        Popups p;
        if (minimised)
            p.window.widget()->showMinimized();
        else
            p.window.widget()->hide();
        ASSERT_FALSE(p.window.onScreen());
        std::vector<int> answers;
        p.controller->showPopup("Signed out", "Sign in again", {"OK"}, [&](int index) { answers.push_back(index); });
        EXPECT_TRUE(p.display->hasPendingPopup()) << minimised;
        EXPECT_EQ(p.view(), nullptr) << minimised;
        // showNormal() ends both states, so one call serves both rounds. The wait after it is
        // needed because the window returns to the screen through events.
        p.window.widget()->showNormal();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p.window.widget()));
        ASSERT_NE(p.view(), nullptr) << minimised;
        EXPECT_FALSE(p.display->hasPendingPopup());
        p.click("popupButton0");
        EXPECT_EQ(answers, std::vector<int>{0}) << minimised;
    }
}

// An empty list keeps the buttons (and the answers they give); a new list replaces them.
TEST(WindowPopups, ButtonsReplacedAndKept)
{
    Popups p;
    std::vector<int> answers;
    p.controller->showPopup("Question", "Text", {"First", "Second", "Third"}, [&](int i) { answers.push_back(i); });
    // Lists the visible buttons as name=text, so that a button in the wrong place shows up as well
    // as a wrong title. Hidden ones are skipped, because a replaced row may leave some behind, and
    // the list is sorted because the order of child widgets says nothing about their place on
    // screen.
    const auto titles = [&] {
        std::vector<std::string> shown;
        for (auto* b : p.view()->findChildren<FilledButton*>())
            if (b->isVisible()) shown.push_back(b->objectName().toStdString() + "=" + b->text().toStdString());
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"popupButton0=First", "popupButton1=Second", "popupButton2=Third"}));
    // The first stands last, at the trailing end; the others are grey.
    auto* first = p.part<FilledButton>("popupButton0");
    auto* second = p.part<FilledButton>("popupButton1");
    EXPECT_GT(first->x(), second->x());
    EXPECT_FALSE(first->isGrey());
    EXPECT_TRUE(second->isGrey());
    // Replacing the row keeps the popup and its callback: the new single button takes place 0, and
    // the click below still reaches the function given to showPopup().
    p.controller->setPopupButtons({"Only"});
    EXPECT_EQ(titles(), (std::vector<std::string>{"popupButton0=Only"}));
    p.click("popupButton0");
    EXPECT_EQ(answers, std::vector<int>{0});
}

// A countdown relabels the buttons every second (the loud-start question's "Cancel (9)"): a
// press on another button that the relabel comes in the middle of must still answer with that
// button, and a button's place in the window is taken again by a button, never by a gap.
TEST(WindowPopups, ACountdownRelabelLeavesAPressedButtonToFinishItsClick)
{
    Popups p;
    std::vector<int> answers;
    p.controller->showPopup("Loud", "Very loud", {"Cancel (10)", "Play anyway"}, [&](int i) { answers.push_back(i); });
    auto* play = p.part<FilledButton>("popupButton1");
    ASSERT_NE(play, nullptr);
    // Taken before the relabel, so that press and release use the same point inside the button.
    const QPoint inside = play->rect().center();
    QTest::mousePress(play, Qt::LeftButton, {}, inside);
    p.controller->setPopupButtons({"Cancel (9)", "Play anyway"});
    // Looked up again, as a user's pointer would meet whatever now stands in that place. Qt
    // reports a click only when the release reaches a button that is held down. Had the relabel
    // put a new button there, this release would do nothing and the answers would stay empty.
    auto* after = p.part<FilledButton>("popupButton1");
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->isVisible()) << "the relabelled row left no visible second button";
    QTest::mouseRelease(after, Qt::LeftButton, {}, inside);
    EXPECT_EQ(answers, std::vector<int>{1});

    // The same in a question's window of its own (a start-up question, before the main window).
    answers.clear();
    p.display->showModal("Loud", "Very loud", {"Cancel (10)", "Play anyway"}, [&](int i) { answers.push_back(i); });
    QWidget* window = nullptr;
    // The question's window is found by name among the top-level widgets, and only a visible one
    // counts, because the window of an earlier question may still exist hidden.
    for (auto* w : QApplication::topLevelWidgets())
        if (w->objectName() == "popupWindow" && w->isVisible()) window = w;
    ASSERT_NE(window, nullptr);
    auto* own = window->findChild<FilledButton*>("popupWindowButton1");
    ASSERT_NE(own, nullptr);
    QTest::mousePress(own, Qt::LeftButton, {}, own->rect().center());
    p.display->setModalButtons({"Cancel (9)", "Play anyway"});
    auto* ownAfter = window->findChild<FilledButton*>("popupWindowButton1");
    ASSERT_NE(ownAfter, nullptr);
    // Exactly two buttons, hidden ones included: the relabel must neither add a second row nor
    // leave old buttons behind.
    EXPECT_EQ(window->findChildren<FilledButton*>().size(), 2u);
    EXPECT_EQ(ownAfter->text().toStdString().find("Play anyway") != std::string::npos, true);
    QTest::mouseRelease(ownAfter, Qt::LeftButton, {}, ownAfter->rect().center());
    EXPECT_EQ(answers, std::vector<int>{1});
    p.display->closeModal();
}

// Escape answers as Cancel, also where Cancel is the popup's first button and a countdown shows
// its seconds on it (the loud start's question): over the window and in a window of its own.
TEST(WindowPopups, EscapeAnswersTheCountdownsCancelButton)
{
    Popups p;
    std::vector<int> answers;
    p.controller->showPopup("Loud", "Very loud", {"Cancel (10)", "Play anyway"}, [&](int i) { answers.push_back(i); });
    auto* cancel = p.part<FilledButton>("popupButton0");
    ASSERT_NE(cancel, nullptr);
    // A shortcut works only in the active window, and activation arrives through events. Without
    // this wait the Escape key could be sent too early and be lost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->window()->isActiveWindow(); }));
    // Sent to the window and not to the button, so the test covers the way from the Escape key to
    // Cancel and does not depend on which part has the focus.
    QTest::keyClick(cancel->window(), Qt::Key_Escape);
    // A button's key clicks it as the pointer would, pressed and let go a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<int>{0});

    answers.clear();
    p.display->showModal("Loud", "Very loud", {"Cancel (10)", "Play anyway"}, [&](int i) { answers.push_back(i); });
    QWidget* window = nullptr;
    for (auto* w : QApplication::topLevelWidgets())
        if (w->objectName() == "popupWindow" && w->isVisible()) window = w;
    ASSERT_NE(window, nullptr);
    // The relabel comes before Escape on purpose: the key must still find Cancel after its title
    // changed from "Cancel (10)" to "Cancel (9)". Here the answer is expected at once, without the
    // wait used for the popup over the window.
    p.display->setModalButtons({"Cancel (9)", "Play anyway"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(answers, std::vector<int>{0});
    p.display->closeModal();
}

// Covers the display's other path, showModal(), which the tests call directly on the display: the
// question gets a top-level window named popupWindow and buttons with names of their own, while
// the index handed back still follows the order of the titles.
TEST(WindowPopups, StartUpQuestionsInAWindowOfTheirOwn)
{
    Popups p;
    std::vector<int> answers;
    p.display->showModal("Library", "Open it?", {"Open", "Quit", "Choose"}, [&](int i) { answers.push_back(i); });
    QWidget* window = nullptr;
    for (auto* w : QApplication::topLevelWidgets())
        if (w->objectName() == "popupWindow" && w->isVisible()) window = w;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), p.window.widget()) << "not kept above the main window";
    auto* open = window->findChild<FilledButton*>("popupWindowButton0");
    auto* quit = window->findChild<FilledButton*>("popupWindowButton1");
    auto* choose = window->findChild<FilledButton*>("popupWindowButton2");
    ASSERT_TRUE(open && quit && choose);
    // Third, second, first from the leading end; only the first is not grey.
    EXPECT_LT(choose->x(), quit->x());
    EXPECT_LT(quit->x(), open->x());
    EXPECT_FALSE(open->isGrey());
    EXPECT_TRUE(quit->isGrey());
    // An empty list leaves the buttons.
    p.display->setModalButtons({});
    EXPECT_EQ(window->findChildren<FilledButton*>().size(), 3);
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(answers, std::vector<int>{1});
    p.display->closeModal();
}

// A question in a window of its own keeps the keyboard while it is open: a late activation of
// the window under it (a display without a window manager delivers the one asked before the
// question's own after it) gives the focus to a window the question blocks, which would swallow
// every key; the question takes it back.
TEST(WindowPopups, AQuestionTakesTheKeyboardBackFromTheWindowItBlocks)
{
    Popups p;
    // Called by the test itself, after the application exists; this is the behaviour under test,
    // which hands the focus back to the question.
    keepKeyboardOnModalWindows();
    std::vector<int> answers;
    p.display->showModal("Unsaved changes", "Save the title?", {"Save", "Cancel"}, [&](int i) { answers.push_back(i); });
    QWidget* question = nullptr;
    for (auto* w : QApplication::topLevelWidgets())
        if (w->objectName() == "popupWindow" && w->isVisible()) question = w;
    ASSERT_NE(question, nullptr);
    QWindow* own = question->windowHandle();
    // The question must really hold the focus first. Otherwise its own late activation could pass
    // for the recovery that is checked further down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == own; }));
    QWindow* under = p.window.widget()->windowHandle();
    ASSERT_TRUE(blockedByModal(*under, *own));
    // Remembers that the lower window had the focus at some moment. The focus may already be back
    // on the question when qWaitFor() looks, so asking for the current focus window could miss it.
    // Without this proof the final check would pass even if the focus had never moved.
    bool underHadIt = false;
    const auto spy = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, question,
                                      [&](QWindow* w) { underHadIt = underHadIt || w == under; });
    under->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return underHadIt; })) << "the late activation never came";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == own; }))
        << "the keyboard stayed on the blocked window";
    // The connection goes before more windows open and close, as those change the focus too and
    // have no part in what was recorded.
    QObject::disconnect(spy);
    // A window the question does not block keeps an activation it is given.
    QWidget apart;
    apart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&apart));
    EXPECT_FALSE(blockedByModal(*apart.windowHandle(), *own));
    p.display->closeModal();
    // Closing the question from the program is not an answer: the callback must not run.
    EXPECT_TRUE(answers.empty());
}

// Writes one PNG per kind into a screenshots folder under the current directory and replaces those
// of an earlier run. Nothing compares the pictures; the test fails only when no popup shows, when
// a file cannot be saved or when one of the few checks in between does not hold.
TEST(WindowPopups, ScreenshotsOfEachKindInTheBuildFolder)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    Popups p;
    p.window.widget()->resize(1280, 800);
    // An ASSERT inside this lambda leaves only the lambda, so after a failed shot the test goes on
    // and still takes the others. The whole window is grabbed, with the popup in its place over
    // it.
    const auto shoot = [&](const std::string& name) {
        ASSERT_NE(p.view(), nullptr) << name;
        const QImage image = p.window.widget()->grab().toImage();
        ASSERT_TRUE(image.save(QString::fromStdString((folder / ("popup-" + name + ".png")).string()), "PNG")) << name;
    };
    const auto nothing = [](int, const std::string&) {};
    p.controller->showPopupWithValue("Volume", "The volume is very high.", {"OK"}, true, [](int, bool) {});
    shoot("option");
    p.controller->showFilledPopup(
        ModalPopupType::streamingLogin,
        [](ModalPopupPresenter& made) {
            made.title = "Sign in";
            made.hasLoginFields = true;
            made.loginService = 0;
            made.buttons = {"Connect", "Cancel"};
        },
        nothing);
    shoot("sign-in");
    p.controller->showFilledPopup(
        ModalPopupType::remotePairing,
        [](ModalPopupPresenter& made) {
            made.title = "Pair";
            made.message = "Type this code on your phone";
            made.value = "12 34 56";
            made.buttons = {"Cancel"};
        },
        nothing);
    shoot("pairing-code");
    p.controller->showFilledPopup(
        ModalPopupType::textInput,
        [](ModalPopupPresenter& made) {
            made.title = "Radio address";
            made.buttons = {"OK", "Cancel"};
        },
        nothing);
    shoot("text-input");
    // One operation gives three pictures: 5 of 10 shows a half-filled bar, a total of 0 a bar
    // without a value, and the end with a closing text the finished state.
    p.controller->beginProgressOperation("Compacting", "Compacting the library", nullptr);
    p.controller->setPopupProgress(10, 5, "Half done");
    shoot("progress-running");
    p.controller->setPopupProgress(0, 0, "Counting");
    shoot("progress-indeterminate");
    p.controller->endProgressOperation("It failed", "3 files could not be read", "See the log");
    shoot("progress-finished");
    for (const auto& models : std::vector<std::vector<std::string>>{{"Model A"}, {"Model A", "Model B"}}) {
        p.controller->showFilledPopup(
            ModalPopupType::certifiedDevice,
            [&](ModalPopupPresenter& made) {
                made.title = "Certified device";
                made.message = "This device has recommended settings.";
                made.deviceModels = models;
                made.buttons = {"OK"};
            },
            nothing);
        // The menu exists for a single model too but stays hidden, which is why the part can be
        // used here without a null check.
        EXPECT_EQ(p.part<QComboBox>("popupModelsMenu")->isVisible(), models.size() > 1);
        shoot("certified-" + std::to_string(models.size()));
        // Taken down for the next shot, which would otherwise wait for it to be answered.
        p.controller->dismissCurrentPopup();
    }
    p.controller->showFilledPopup(
        ModalPopupType::htmlAlert,
        [](ModalPopupPresenter& made) {
            made.title = "News";
            made.htmlText = "<p>A <b>new</b> version.</p><p><i>Enjoy.</i></p>";
            made.buttons = {"OK"};
        },
        nothing);
    shoot("html");
    // The progress popup's bar follows the values.
    p.controller->beginProgressOperation("Work", "Working", nullptr);
    p.controller->setPopupProgress(4, 2, "half");
    // The bar counts in thousandths: 2 of 4 is 0.5, which is 500.
    EXPECT_EQ(p.part<QProgressBar>("popupProgress")->value(), 500);
}

// The certified device's choice as its presenter changes it: the picture of the chosen model,
// the menu on that model, no request to pick one, and the apply button with its title; a
// picture that does not decode shows as none. The menu's pick and the apply button reach the
// presenter.
TEST(WindowPopups, TheCertifiedDeviceShowsTheChosenModelsPictureAndItsApplyButton)
{
    Popups p;
    std::vector<std::int64_t> picked;
    int applied = 0;
    const auto popup = p.controller->showFilledPopup(
        ModalPopupType::certifiedDevice,
        [&](ModalPopupPresenter& made) {
            made.title = "Certified device";
            made.message = "Pick your model.";
            made.deviceModels = {"Model A", "Model B"};
            made.modelRequest = "Which one is yours?";
            made.modelRequestShown = true;
            made.buttons = {"Ask me later"};
            // Both callbacks only record. The test can then tell what the user's actions send to
            // the presenter from what the presenter's own changes do to the view.
            made.pickModel = [&](std::int64_t index) { picked.push_back(index); };
            made.applySettings = [&] { ++applied; };
        },
        [](int, const std::string&) {});
    ASSERT_NE(p.view(), nullptr);
    EXPECT_TRUE(p.part<QLabel>("popupModelRequest")->isVisible());
    // The picture and the apply button exist from the start and are hidden, so a later refresh
    // only has to show and fill them.
    EXPECT_FALSE(p.part<QLabel>("popupDevicePicture")->isVisible());
    EXPECT_FALSE(p.part<QAbstractButton>("popupApplySettings")->isVisible());

    // The presenter takes the picture as encoded file bytes, so a small PNG is made in memory
    // instead of depending on a file. Its size, 64 by 48, is looked for again in the label and
    // shows that the picture was decoded and kept unscaled.
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "PNG"));
    popup->devicePicture.assign(png.begin(), png.end());
    popup->selectedModel = 1;
    popup->modelRequestShown = false;
    popup->applyShown = true;
    popup->applyTitle = "Apply the settings";
    popup->applyEnabled = true;
    // The fields above are set together and one refresh brings them all to the view, so the popup
    // never has to show a half-changed choice.
    popup->refreshCertifiedDevice();
    auto* picture = p.part<QLabel>("popupDevicePicture");
    ASSERT_TRUE(picture->isVisible());
    EXPECT_EQ(picture->pixmap().size(), QSize(64, 48));
    EXPECT_EQ(p.part<QComboBox>("popupModelsMenu")->currentIndex(), 1);
    EXPECT_FALSE(p.part<QLabel>("popupModelRequest")->isVisible());
    auto* apply = p.part<QAbstractButton>("popupApplySettings");
    ASSERT_TRUE(apply->isVisible());
    EXPECT_EQ(apply->text(), QStringLiteral("Apply the settings"));
    p.click("popupApplySettings");
    EXPECT_EQ(applied, 1);
    // The keyboard picks the first model in the menu.
    auto* menu = p.part<QComboBox>("popupModelsMenu");
    menu->setFocus();
    // Home on a closed combo box selects its first entry, a change from 1 to 0. The record must
    // hold that single 0: the refresh that moved the menu to model 1 must not have been reported
    // as a pick by the user.
    QTest::keyClick(menu, Qt::Key_Home);
    EXPECT_EQ(picked, std::vector<std::int64_t>{0});

    // These bytes are no image format, so decoding fails and the label must hide, not keep showing
    // the earlier red picture. The apply button is still asked for by applyShown, and only its
    // enabled state changes.
    popup->devicePicture = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    popup->applyEnabled = false;
    popup->refreshCertifiedDevice();
    EXPECT_FALSE(p.part<QLabel>("popupDevicePicture")->isVisible());
    EXPECT_FALSE(p.part<QAbstractButton>("popupApplySettings")->isEnabled());
}

// A running operation ticks several times a second: each tick moves the bar and rewrites the
// first line in the room it has, and lays nothing out; a line that needs more room than it
// had makes the popup grow to show it whole.
TEST(WindowPopups, AProgressTickLaysNothingOutUnlessItsLineNeedsRoom)
{
    Popups p;
    p.controller->beginProgressOperation("Analysing", "Starting", nullptr);
    p.controller->setPopupProgress(100, 0, "Track 0 of 100");
    // Delivers the layout work left from opening the popup and from its first text. Were it still
    // queued, it would be counted against the ticks below, and the height read next could be that
    // of an unfinished layout.
    QCoreApplication::sendPostedEvents();
    auto* line = p.part<QLabel>("popupFirstInfoLine");
    ASSERT_NE(line, nullptr);
    const int oneLine = line->height();
    {
        LayoutRequests requests;
        for (int tick = 1; tick <= 10; ++tick) {
            p.controller->setPopupProgress(100, tick, "Track " + std::to_string(tick) + " of 100");
            // Layout requests are posted events, so each tick has to deliver them. Otherwise the
            // counter would stay 0 just because nothing had arrived yet.
            QCoreApplication::sendPostedEvents();
        }
        EXPECT_EQ(requests.count, 0);
    }
    // In thousandths again: 10 of 100 is 0.1, so the bar stands at 100.
    EXPECT_EQ(p.part<QProgressBar>("popupProgress")->value(), 100);
    EXPECT_EQ(line->text(), QStringLiteral("Track 10 of 100"));
    EXPECT_EQ(line->height(), oneLine);

    // Sixty words of six characters make 360, too long for the one line the label had, so it has
    // to wrap. This comes after the counter's scope because a layout is expected here.
    std::string longer;
    for (int word = 0; word < 60; ++word) longer += "Track ";
    p.controller->setPopupProgress(100, 11, longer);
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(line->height(), oneLine);
    // The label must have the full height its wrapped text needs at its present width; merely
    // being taller than before could still cut off the last lines. The check after it maps the
    // label into the panel and requires it to lie wholly inside, so the panel must have grown too.
    EXPECT_EQ(line->height(), line->heightForWidth(line->width()));
    EXPECT_TRUE(p.view()->rect().contains(QRect(line->mapTo(p.view(), QPoint()), line->size())));
}

}  // namespace TestFile_ui_PopupViewTest
