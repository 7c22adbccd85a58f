// SPDX-License-Identifier: GPL-3.0-or-later
// The web sign-in window itself, from the module the program loads, on Qt's offscreen
// platform: what each navigation of its page ends with, that it ends once, and that the user
// closing it cancels. Addresses are loopback only; the page is steered the way a user typing
// an address would, through the view's address.

#include "foundation/records/OnlineService.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/web/WebSignInSheet.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace TestFile_ui_web_WebSignInWindowTest {

namespace {

using Corvelane::Ui::WebSignInSheet;

constexpr const char* kRedirect = "corvelane://auth/qobuz";

// The web engine as root (the test machines) runs without its sandbox and without a GPU.
void ensureWebEngineApplication()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    if (!QApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Corvelane::Testing::ensureOffscreenApplication();
}

// Runs the event loop until `done` holds; the test program's time-out ends a hang.
void waitUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    while (!done()) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

// A loopback socket on a port of its own, listening when asked (and then never answering).
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        if (listening && ::listen(m_socket, 4) != 0) m_port = 0;
    }
    ~LoopbackPort()
    {
        if (m_socket >= 0) ::close(m_socket);
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

class WebSignInWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ensureWebEngineApplication(); }

    // Opens the window on about:blank and waits until its first page has loaded.
    QWidget* open(std::function<void(bool, const std::string&)> done)
    {
        sheet.show("Sign in to Qobuz", "about:blank", kRedirect, "", std::move(done));
        QWidget* window = sheet.window();
        if (!window) return nullptr;
        view = window->findChild<QWidget*>("webSignInView");
        return window;
    }

    void navigate(const std::string& address)
    {
        ASSERT_TRUE(view);
        view->setProperty("url", QUrl(QString::fromStdString(address)));
    }

    WebSignInSheet sheet{{}};
    QPointer<QWidget> view;
};

struct Ending {
    std::string to;        // where the page goes
    bool ok;
    std::string text;      // empty: any load error text
};

TEST_F(WebSignInWindowTest, EachNavigationEndsTheSignInOnceWithWhatItMeans)
{
    // Bound but not listening: a connection to it is refused.
    const LoopbackPort refused(false);
    ASSERT_NE(refused.port(), 0);
    const std::string refusedPort = std::to_string(refused.port());
    const std::vector<Ending> endings = {
        {"corvelane://auth/qobuz?code=x&state=2", true, "code=x&state=2"},
        {"CORVELANE://AUTH/qobuz/done?Code=X", true, "Code=X"},
        {"corvelane://auth/qobuz", true, ""},
        {"http://127.0.0.1:" + refusedPort + "/", false, "The server has redirected to a non-https url."},
        {"https://127.0.0.1:" + refusedPort + "/", false, ""},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.to);
        std::vector<std::pair<bool, std::string>> outcomes;
        QPointer<QWidget> window = open([&](bool ok, const std::string& text) { outcomes.emplace_back(ok, text); });
        ASSERT_TRUE(window) << "the web sign-in module did not open its window";
        EXPECT_EQ(window->windowTitle().toStdString(), "Sign in to Qobuz");
        EXPECT_EQ(window->size(), QSize(600, 650));
        navigate(ending.to);
        waitUntil([&] { return !outcomes.empty(); });
        // The window goes, and nothing it does on its way out answers again.
        waitUntil([&] { return window.isNull(); });
        QCoreApplication::processEvents();
        ASSERT_EQ(outcomes.size(), 1U);
        EXPECT_EQ(outcomes[0].first, ending.ok);
        if (!ending.text.empty() || ending.ok)
            EXPECT_EQ(outcomes[0].second, ending.text);
        else
            EXPECT_FALSE(outcomes[0].second.empty());
        EXPECT_EQ(sheet.window(), nullptr);
    }
}

TEST_F(WebSignInWindowTest, ARefusedAddressLeavesTheSignInOpenForTheRedirect)
{
    std::vector<std::string> outcomes;
    QPointer<QWidget> window = open([&](bool ok, const std::string& text) { outcomes.push_back((ok ? "ok " : "failed ") + text); });
    ASSERT_TRUE(window);
    navigate("data:,x");
    navigate("file:///etc/passwd");
    navigate("corvelane://auth/qobuz?code=after");
    waitUntil([&] { return !outcomes.empty(); });
    EXPECT_EQ(outcomes, std::vector<std::string>{"ok code=after"});
}

TEST_F(WebSignInWindowTest, ClosingTheWindowCancelsOnceAndASecondSignInMeanwhileFails)
{
    std::vector<std::string> outcomes;
    std::vector<std::string> second;
    QPointer<QWidget> window = open([&](bool ok, const std::string& text) { outcomes.push_back((ok ? "ok " : "failed ") + text); });
    ASSERT_TRUE(window);
    sheet.show("Sign in to TIDAL", "about:blank", "corvelane://auth/tidal", "",
               [&](bool ok, const std::string& text) { second.push_back((ok ? "ok " : "failed ") + text); });
    EXPECT_EQ(second, std::vector<std::string>{"failed Other login already in progress"});
    EXPECT_EQ(sheet.window(), window.data());
    EXPECT_TRUE(window->isVisible());

    window->close();
    waitUntil([&] { return window.isNull(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(outcomes, std::vector<std::string>{"failed Cancelled by user"});

    // The next sign-in opens a window of its own.
    QPointer<QWidget> next = open([](bool, const std::string&) {});
    ASSERT_TRUE(next);
    next->close();
    waitUntil([&] { return next.isNull(); });
}

TEST_F(WebSignInWindowTest, APageThatKeepsLoadingShowsTheSpinner)
{
    // A loopback listener that never answers: the page loads until the window closes.
    const LoopbackPort silent(true);
    ASSERT_NE(silent.port(), 0);
    std::vector<std::string> outcomes;
    QPointer<QWidget> window = open([&](bool ok, const std::string& text) { outcomes.push_back((ok ? "ok " : "failed ") + text); });
    ASSERT_TRUE(window);
    auto* spinner = window->findChild<QWidget*>("signInSpinner");
    ASSERT_TRUE(spinner);
    navigate("https://127.0.0.1:" + std::to_string(silent.port()) + "/");
    waitUntil([&] { return spinner->isVisible(); });
    EXPECT_TRUE(outcomes.empty());
    window->close();
    waitUntil([&] { return window.isNull(); });
    EXPECT_EQ(outcomes, std::vector<std::string>{"failed Cancelled by user"});
}

// The account service's token goes as the bearer header on the page's first request, and only
// there: only to the account host, only when there is a token, never on what the page loads
// next. The page is served over TLS by a certificate the settings trust.
TEST_F(WebSignInWindowTest, TheBearerTokenGoesOnlyOnTheFirstRequestToTheAccountHost)
{
    using Corvelane::Testing::LoopbackHttpServer;
    using Corvelane::Testing::LoopbackReply;
    using Corvelane::Testing::LoopbackRequest;
    Corvelane::Testing::TempDir folder;
    const auto tls = Corvelane::Testing::makeLoopbackCertificate(folder.path().string());
    LoopbackHttpServer server(
        [](const LoopbackRequest& request) {
            if (request.target.rfind("/signin/first", 0) == 0) return LoopbackReply::redirect(302, "/signin/page");
            if (request.target.rfind("/signin/page", 0) == 0)
                return LoopbackReply::make(200, "<html><body><img src=\"/signin/picture.png\"></body></html>",
                                           "text/html");
            return LoopbackReply::make(404, "", "text/plain");
        },
        tls);
    Corvelane::Net::setTrustedCertificateFile(tls.certificateFile);
    Corvelane::Net::setOnlineServiceHost("127.0.0.1:" + std::to_string(server.port()));
    const std::string other = "https://localhost:" + std::to_string(server.port());
    const struct {
        const char* what;
        std::string first;  // the sign-in's first page
        std::string token;
        std::string header;  // what the first request carries; empty: no Authorization
    } cases[] = {
        {"a token, the account host", server.url("/signin/page?n=1"), "tidal-at-93c0", "Bearer tidal-at-93c0"},
        {"no token", server.url("/signin/page?n=2"), "", ""},
        {"a token, another host", other + "/signin/page?n=3", "tidal-at-93c0", ""},
        {"a token, a redirect after", server.url("/signin/first?n=4"), "tidal-at-93c0", "Bearer tidal-at-93c0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = server.requests().size();
        std::vector<std::string> outcomes;
        sheet.show("Sign in to TIDAL", c.first, "corvelane://auth/tidal", c.token,
                   [&](bool ok, const std::string& text) { outcomes.push_back((ok ? "ok " : "failed ") + text); });
        QPointer<QWidget> window = sheet.window();
        ASSERT_TRUE(window) << "the web sign-in module did not open its window";
        // The page is in once it asked for its picture.
        const auto asked = [&] {
            const auto requests = server.requests();
            for (std::size_t i = before; i < requests.size(); ++i)
                if (requests[i].target == "/signin/picture.png") return true;
            return false;
        };
        waitUntil(asked);
        window->close();
        waitUntil([&] { return window.isNull(); });
        EXPECT_EQ(outcomes, std::vector<std::string>{"failed Cancelled by user"});
        const auto requests = server.requests();
        ASSERT_GT(requests.size(), before);
        const auto authorization = [](const LoopbackRequest& request) {
            const auto found = request.headers.find("authorization");
            return found == request.headers.end() ? std::string() : found->second;
        };
        EXPECT_EQ(authorization(requests[before]), c.header) << requests[before].target;
        for (std::size_t i = before + 1; i < requests.size(); ++i)
            EXPECT_EQ(authorization(requests[i]), "") << requests[i].target;
    }
    Corvelane::Net::setOnlineServiceHost(std::string());
    Corvelane::Net::setTrustedCertificateFile(std::string());
}

}  // namespace

}  // namespace TestFile_ui_web_WebSignInWindowTest
