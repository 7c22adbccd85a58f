// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in sheet's own rules, over a recording window: one sign-in at a time, the outcome
// handed over once with the sheet already idle, the thread hop of the clients' sheet.

#include "tests/ui/OffscreenApplication.h"
#include "ui/web/WebSignInSheet.h"

#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace TestFile_ui_web_WebSignInSheetTest {

namespace {

using Corvelane::Ui::WebSignInPage;
using Corvelane::Ui::WebSignInSheet;

// Opens a plain widget per sign-in and keeps the pages, so that a test ends them at will.
struct RecordingWindows {
    // The opener pushes to both lists in one call, so pages[n] and windows[n] belong to the same
    // sign-in, counted from 0 in the order they opened. A test ends sign-in n by calling
    // pages[n].done.
    std::vector<WebSignInPage> pages;
    // Owns the widgets; the sheet is handed a bare pointer. Growing the vector moves the owners,
    // not the widgets, so pointers returned earlier stay valid.
    std::vector<std::unique_ptr<QWidget>> windows;
    QThread* openedOn = nullptr;
    bool fail = false;

    // The closure keeps `this`, so the recorder must stay in place for as long as a sheet may open
    // windows. The tests declare it before the sheet for that reason.
    WebSignInSheet::Opener opener()
    {
        return [this](const WebSignInPage& page) -> QWidget* {
            openedOn = QThread::currentThread();
            // Null is how an opener reports that no window came up. Nothing is recorded then, so
            // pages.size() counts successful openings only, while openedOn is set either way.
            if (fail) return nullptr;
            pages.push_back(page);
            windows.push_back(std::make_unique<QWidget>());
            return windows.back().get();
        };
    }
};

// One string per answer, such as "ok code=x" for (true, "code=x"). Comparing `seen` with a
// one-element list therefore checks the text and also that the answer came exactly once.
struct Outcomes {
    std::vector<std::string> seen;
    std::function<void(bool, const std::string&)> record()
    {
        return [this](bool ok, const std::string& text) { seen.push_back((ok ? "ok " : "failed ") + text); };
    }
};

class WebSignInSheetTest : public ::testing::Test {
protected:
    // A QWidget may only be built once a QApplication exists, and the opener builds one for each
    // sign-in.
    void SetUp() override { Corvelane::Testing::ensureOffscreenApplication(); }
};

TEST_F(WebSignInSheetTest, ASecondSignInFailsAtOnceAndTheFirstStillEndsForItsOwnCaller)
{
    RecordingWindows windows;
    WebSignInSheet sheet({}, windows.opener());
    Outcomes first;
    Outcomes second;
    sheet.show("Sign in to Qobuz", "https://login.example/", "corvelane://auth/qobuz", "", first.record());
    ASSERT_EQ(windows.pages.size(), 1U);
    sheet.show("Sign in to TIDAL", "https://login.example/", "corvelane://auth/tidal", "", second.record());
    // No event loop has run since show(), so the refusal has to reach the second caller before
    // show() returns.
    EXPECT_EQ(second.seen, std::vector<std::string>{"failed Other login already in progress"});
    EXPECT_EQ(windows.pages.size(), 1U) << "the open window is left alone";
    EXPECT_EQ(sheet.window(), windows.windows[0].get());
    windows.pages[0].done(true, "code=x");
    EXPECT_EQ(first.seen, std::vector<std::string>{"ok code=x"});
    // The recorder still owns the widget here, so null means the sheet has let go of its window,
    // not that the widget was destroyed.
    EXPECT_EQ(sheet.window(), nullptr);
}

TEST_F(WebSignInSheetTest, TheCallerMayStartTheNextSignInFromItsAnswer)
{
    RecordingWindows windows;
    WebSignInSheet sheet({}, windows.opener());
    Outcomes next;
    // The answer calls show() on the same sheet while done() is still running. If the sheet became
    // idle only after answering, this inner call would be refused as already in progress and pages
    // would stay at one entry.
    sheet.show("Sign in", "https://login.example/", "corvelane://auth/qobuz", "", [&](bool, const std::string&) {
        sheet.show("Sign in again", "https://login.example/", "corvelane://auth/qobuz", "", next.record());
    });
    windows.pages[0].done(false, "Cancelled by user");
    ASSERT_EQ(windows.pages.size(), 2U);
    EXPECT_TRUE(next.seen.empty());
    EXPECT_EQ(sheet.window(), windows.windows[1].get());
}

TEST_F(WebSignInSheetTest, EachPageIsHeldToItsOwnRedirect)
{
    RecordingWindows windows;
    WebSignInSheet sheet({}, windows.opener());
    sheet.show("Sign in", "https://login.example/", "corvelane://auth/qobuz", "", [](bool, const std::string&) {});
    ASSERT_EQ(windows.pages.size(), 1U);
    const auto& page = windows.pages[0];
    EXPECT_EQ(page.title.toStdString(), "Sign in");
    EXPECT_EQ(page.address, "https://login.example/");
    // Asking what a navigation means does not end the sign-in. The query comes back without its
    // question mark: "?code=x" gives "code=x".
    const auto ended = page.navigation("corvelane://auth/qobuz?code=x");
    EXPECT_EQ(ended.step, Corvelane::Streaming::WebSignInStep::succeed);
    EXPECT_EQ(ended.query, "code=x");
    // Scheme and host match this page's redirect and only the path differs, so the whole redirect
    // has to be compared.
    EXPECT_EQ(page.navigation("corvelane://auth/tidal?code=x").step, Corvelane::Streaming::WebSignInStep::refuse);
}

TEST_F(WebSignInSheetTest, AWindowThatCannotOpenFailsAndLeavesTheSheetIdle)
{
    RecordingWindows windows;
    windows.fail = true;
    WebSignInSheet sheet({}, windows.opener());
    Outcomes first;
    sheet.show("Sign in", "https://login.example/", "corvelane://auth/qobuz", "", first.record());
    EXPECT_EQ(first.seen, std::vector<std::string>{"failed Error loading web view"});
    // The opener reads `fail` at each call, so the same sheet can now open a window. Had the
    // failed attempt still counted as in progress, pages would stay empty.
    windows.fail = false;
    sheet.show("Sign in", "https://login.example/", "corvelane://auth/qobuz", "", first.record());
    EXPECT_EQ(windows.pages.size(), 1U);
}

TEST_F(WebSignInSheetTest, TheClientsSheetOpensTheWindowOnTheMainThreadAndFailsOnceTheSheetIsGone)
{
    RecordingWindows windows;
    auto sheet = std::make_shared<WebSignInSheet>(std::function<QWidget*()>{}, windows.opener());
    const auto clientSheet = WebSignInSheet::clientSheet(sheet);
    Outcomes first;
    // The clients call it on their completion queue.
    std::thread completion([&] {
        clientSheet("Sign in", "https://login.example/", "corvelane://auth/qobuz", "", first.record());
    });
    // The main thread handles no events while it waits here, so the client call must return
    // without waiting for the window; otherwise both threads would block.
    completion.join();
    // Opening the window needs the main thread's event loop. Each pass sleeps until an event
    // arrives, and the loop ends once the opener has recorded a page.
    QEventLoop loop;
    while (windows.pages.empty()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(windows.openedOn, QCoreApplication::instance()->thread());

    // The window may outlive the sheet; its ending still reaches the caller.
    Outcomes late;
    // This drops the sheet although clientSheet was made from the shared pointer: the closure must
    // not keep the sheet alive, or the late call below would open a window instead of failing.
    sheet.reset();
    windows.pages[0].done(true, "code=x");
    EXPECT_EQ(first.seen, std::vector<std::string>{"ok code=x"});
    clientSheet("Sign in", "https://login.example/", "corvelane://auth/qobuz", "", late.record());
    EXPECT_EQ(late.seen, std::vector<std::string>{"failed Cancelled programmalically"});
}

}  // namespace

TEST_F(WebSignInSheetTest, AnEngineThatCannotStartIsExplainedAndNeverLoaded)
{
    RecordingWindows windows;
    std::vector<std::string> explained;
    // The third argument returns the engine's problem as text, and the fourth receives the title
    // and text to show the user. A non-empty problem ends the sign-in before the opener is called.
    WebSignInSheet sheet(
        {}, windows.opener(), [] { return std::string("no engine here"); },
        [&](const std::string& title, const std::string& text) { explained.push_back(title + ": " + text); });
    Outcomes outcomes;
    sheet.show("Sign in", "https://login.example/", "forge://auth/qobuz", "", outcomes.record());
    EXPECT_TRUE(windows.pages.empty());
    ASSERT_EQ(explained.size(), 1u);
    // The explanation may wrap the problem in other wording, so it is only searched for; the
    // caller gets the bare problem text.
    EXPECT_NE(explained[0].find("no engine here"), std::string::npos) << explained[0];
    EXPECT_EQ(outcomes.seen, std::vector<std::string>{"failed no engine here"});
    EXPECT_EQ(sheet.window(), nullptr);
    // Nothing is left in progress: the next sign-in is asked again.
    sheet.show("Sign in", "https://login.example/", "forge://auth/qobuz", "", outcomes.record());
    EXPECT_EQ(explained.size(), 2u);
}

TEST_F(WebSignInSheetTest, TheAdministratorIsToldUnlessTheUserSwitchedTheSandboxOff)
{
    const bool root = ::geteuid() == 0;
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore at the end relies on isNull() to tell them apart, so an unset variable
    // stays unset.
    const QByteArray disabled = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Holds for whichever user runs the tests: with neither variable set, root gets a problem text
    // and other users get an empty one.
    EXPECT_EQ(WebSignInSheet::webEngineProblem().empty(), !root);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EXPECT_TRUE(WebSignInSheet::webEngineProblem().empty());
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // The switch stands behind another flag, so it has to be found anywhere in the list.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    EXPECT_TRUE(WebSignInSheet::webEngineProblem().empty());
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!disabled.isNull()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", disabled);
    if (!flags.isNull()) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace TestFile_ui_web_WebSignInSheetTest
