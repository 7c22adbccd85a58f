// SPDX-License-Identifier: GPL-3.0-or-later
// The web sign-in as a listener meets it in the real program under a real X server: the
// settings page's streaming tab, the Qobuz block's sign-in button, the web sign-in window over
// the account service (a loopback https server the program trusts through its certificate
// setting) whose page, once the listener clicks it, redirects to the program's own address; the code of that address reaches
// the account service, the block then shows the signed-in rows, and the quality picked there is
// what the library keeps.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SessionSummary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace TestFile_app_WebSignInProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// The account service of a Qobuz web sign-in: the address of the sign-in page, the page
// itself (its link redirects to the program's address with the code), the code exchange and the
// user information, the accounts it holds; the radio directory's sign-in, which the start-up
// asks for.
LoopbackReply accountService(const LoopbackHttpServer* self, const LoopbackRequest& request, std::atomic<bool>& signedIn)
{
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/account/login") return LoopbackReply::make(200, self->url("/signin/page?client=forge"), "text/plain");
    // The page waits for the listener: its one link, over the whole window, allows the program.
    if (path == "/signin/page")
        return LoopbackReply::make(200,
                                   "<!doctype html><html><body style=\"margin:0\"><a href=\"/signin/allow\" "
                                   "style=\"position:fixed;inset:0;display:block;background:#22aa66\">Allow</a>"
                                   "</body></html>",
                                   "text/html");
    if (path == "/signin/allow") return LoopbackReply::redirect(302, "forge://auth/qobuz?code=C9&state=S1");
    if (path == "/account/code" && request.target.find("code=C9") != std::string::npos) {
        signedIn = true;
        return LoopbackReply::make(200, R"({"userName":"ann@example.org"})", "application/json");
    }
    if (path == "/api/auth/qobuz/userInfo")
        return LoopbackReply::make(200, R"({"accessToken":"at-5c1","userId":1,"subscriptionName":"Studio"})",
                                   "application/json");
    // The accounts the service holds for this program: Qobuz once its code came back.
    if (path == "/api/auth/all/status")
        return LoopbackReply::make(200, signedIn ? R"([{"service":"qobuz","username":"ann@example.org"}])" : "[]",
                                   "application/json");
    if (path == "/api/airableLogin") return LoopbackReply::make(200, R"({"success":true})", "application/json");
    return LoopbackReply::make(404, "{}", "application/json");
}

// Every address of the sign-in on `base`; the program's requests, and its web sign-in window,
// trust its certificate through the setting. The debug logs give the session the places of the
// controls.
void pointSignInAt(const std::string& base, const LoopbackTls& tls)
{
    Util::UserDefaults::setString("OnlineServiceBaseUrl", base);
    Util::UserDefaults::setString("TrustedCertificateFile", tls.certificateFile);
    Util::UserDefaults::setString("QobuzApiBase", base + "/qobuz");
    Util::UserDefaults::setString("QobuzAppId", "100200");
    Util::UserDefaults::setString("QobuzAccessTokenUrl", base + "/account/token");
    Util::UserDefaults::setString("QobuzLoginAddressUrl", base + "/account/login");
    Util::UserDefaults::setString("QobuzCodeExchangeUrl", base + "/account/code?code=");
    Util::UserDefaults::setString("QobuzRevocationUrl", base + "/account/revoke");
    Util::UserDefaults::setString("QobuzRedirectScheme", "forge");
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
}

// An ALSA configuration whose default device takes the sound and drops it.
std::string nullAlsaConfig(const TempDir& dir)
{
    const std::string config = dir.file("asound.conf");
    EXPECT_EQ(runCommand("printf '</usr/share/alsa/alsa.conf>\\npcm.!default { type null }\\n' > '" + config + "'"), 0);
    return config;
}

// The account service on a loopback https server, the program's settings pointed at it, the
// real display, a sound device that drops what it gets, and the web engine's sandbox switched
// off or left as it is.
struct SignInStage {
    explicit SignInStage(bool sandboxOff)
        : tls(makeLoopbackCertificate(dir.path().string())),
          stub(std::make_unique<LoopbackHttpServer>(
              [this](const LoopbackRequest& request) { return accountService(stub.get(), request, signedIn); }, tls)),
          platform("QT_QPA_PLATFORM", std::nullopt), appearance("CORVELANE_APPEARANCE", std::nullopt),
          sandbox("QTWEBENGINE_DISABLE_SANDBOX", sandboxOff ? std::optional<std::string>("1") : std::nullopt),
          flags("QTWEBENGINE_CHROMIUM_FLAGS",
                sandboxOff ? std::optional<std::string>("--no-sandbox --disable-gpu") : std::nullopt),
          alsa("ALSA_CONFIG_PATH", nullAlsaConfig(dir))
    {
        pointSignInAt(stub->url(""), tls);
    }

    TempHome home;
    TempDir dir;
    LoopbackTls tls;
    std::atomic<bool> signedIn{false};
    std::unique_ptr<LoopbackHttpServer> stub;
    ScopedEnv platform;
    ScopedEnv appearance;
    ScopedEnv sandbox;
    ScopedEnv flags;
    ScopedEnv alsa;
};

}  // namespace

TEST(WebSignInProgram, TheStreamingTabsSignInButtonSignsInThroughTheWebWindow)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                   "command -v sqlite3") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session or sqlite3 missing";
    // The engine cannot start as root with its sandbox: this test switches it off itself.
    SignInStage stage(true);
    TempHome& home = stage.home;
    TempDir& dir = stage.dir;
    LoopbackHttpServer& stub = *stage.stub;
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string terminal = dir.file("terminal.out");

    const PeerResult session =
        runPeer({Testing::sourceDir() + "/tests/support/x-server-run.sh", "--gl", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--", "/usr/bin/python3",
                 sourceDir() + "/tests/app/web_signin_session.py", programPath(), terminal, (shots / "web-sign-in").string()});
    const std::string log = readFile(terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject());
    const auto& seen = summary["seen"];
    const auto flag = [&seen](const char* name) { return seen.HasMember(name) && seen[name].IsBool() && seen[name].GetBool(); };
    EXPECT_TRUE(flag("window_mapped")) << session.output;
    EXPECT_TRUE(flag("window_closed")) << session.output;
    EXPECT_TRUE(flag("autoplay_shown")) << session.output;
    EXPECT_TRUE(seen.HasMember("quality_before") && !seen["quality_before"].GetBool()) << "signed out: no quality popup";
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
    // The window's web page went before the profile it lived in.
    EXPECT_EQ(log.find("WebEnginePage still not deleted"), std::string::npos) << log;
    // The engine met the GL context it shares with at its start: the program makes that context
    // just before it loads the engine, not at its own start.
    EXPECT_EQ(log.find("initialized from a plugin"), std::string::npos) << log;
    EXPECT_EQ(log.find("WebEngineContext is used before"), std::string::npos) << log;

    // The page came from the account service into the window that names itself, and the code of
    // the address it redirected to went back to the service once.
    const auto requests = stub.requests();
    const auto page = std::find_if(requests.begin(), requests.end(),
                                   [](const LoopbackRequest& r) { return r.target.rfind("/signin/page", 0) == 0; });
    ASSERT_NE(page, requests.end()) << log;
    ASSERT_TRUE(page->headers.count("user-agent"));
    EXPECT_NE(page->headers.at("user-agent").find("Corvelane login"), std::string::npos) << page->headers.at("user-agent");
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const LoopbackRequest& r) { return r.target == "/account/code?code=C9"; }),
              1)
        << log;
    // The quality the listener picked, as the library keeps it.
    EXPECT_EQ(sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                          "SELECT value FROM preferences WHERE name = 'StreamingQualityqobuz';"),
              "0\n")
        << log;
}

// As an ordinary user the web engine starts with its sandbox on, as users run the program:
// the sign-in completes in the real window. On a machine that runs the tests as root the
// program is run as "nobody" (setpriv), with the display's cookie handed over and its own home;
// where an ordinary user cannot get the sandbox's user namespace the test says so and skips.
TEST(WebSignInProgram, AsAnOrdinaryUserTheSignInCompletesWithTheSandboxOn)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                   "command -v sqlite3 && command -v xauth") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3 or xauth missing";
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && runCommand("setpriv --reuid=nobody --regid=nogroup --clear-groups unshare --user true") != 0)
        GTEST_SKIP() << "running as root, and the user nobody cannot be had with a user namespace of its own "
                        "(setpriv or unprivileged user namespaces unavailable): the sandboxed engine cannot be tried";
    // A checkout only its owner can read (a clone in the owner's home, or in a folder mktemp -d
    // made) keeps the program and its libraries from any other user: nobody could not start it.
    if (asRoot && runCommand("setpriv --reuid=nobody --regid=nogroup --clear-groups test -r '" + programPath() + "'") != 0)
        GTEST_SKIP() << "running as root in a build the user nobody cannot read (" << programPath()
                     << "): the program cannot be started as an ordinary user from here";
    SignInStage stage(false);
    TempHome& home = stage.home;
    TempDir& dir = stage.dir;
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string terminal = dir.file("terminal.out");
    std::string program = programPath();
    if (asRoot) {
        // The user's own home and the stage's files (certificate, sound settings) become its.
        ASSERT_EQ(runCommand("chown -R nobody:nogroup '" + home.dir().path().string() + "' '" +
                             dir.path().string() + "'"),
                  0);
        program = dir.file("as-user.sh");
        // The display's cookie in a file the user may read, its home, and a session bus of the
        // user's own: root's takes no other user, and one the program started through the X
        // server would be killed before it removed its socket.
        std::ofstream(program) << "#!/bin/sh\nset -e\n"
                               << "cookie='" << dir.file("Xauthority") << "'\n"
                               << R"sh(xauth -f "$cookie" add "$DISPLAY" . "$(xauth list "$DISPLAY" | awk 'NR==1{print $3}')")sh"
                               << "\nchown nobody:nogroup \"$cookie\"\n"
                               << "export XAUTHORITY=\"$cookie\" HOME='" << home.dir().path().string() << "'\n"
                               << "unset DBUS_SESSION_BUS_ADDRESS\n"
                               << "exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- dbus-run-session -- '"
                               << programPath() << "' \"$@\"\n";
        ASSERT_EQ(runCommand("chmod 755 '" + program + "'"), 0);
    }
    const PeerResult session = runPeer({Testing::sourceDir() + "/tests/support/x-server-run.sh", "--gl", "-s",
                                        "-screen 0 1600x1000x24", "dbus-run-session", "--", "/usr/bin/python3",
                                        sourceDir() + "/tests/app/web_signin_session.py", program, terminal,
                                        (shots / "web-sign-in-user").string()});
    const std::string log = readFile(terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << session.output << log;
    const auto& seen = summary["seen"];
    const auto flag = [&seen](const char* name) { return seen.HasMember(name) && seen[name].IsBool() && seen[name].GetBool(); };
    EXPECT_TRUE(flag("window_mapped")) << session.output << log;
    EXPECT_TRUE(flag("window_closed")) << session.output;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
    // The engine ran with its sandbox: nothing switched it off.
    EXPECT_EQ(log.find("Sandboxing disabled"), std::string::npos) << log;
    EXPECT_TRUE(stage.signedIn.load()) << log;
    // And it ran as that user: the library it made is the user's.
    if (asRoot) {
        struct stat made {};
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_TRUE(nobody);
        ASSERT_EQ(::stat((home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite").c_str(), &made), 0);
        EXPECT_EQ(made.st_uid, nobody->pw_uid);
    }
}

// As root the web engine does not start without its sandbox, which the program never switches
// off: the sign-in button brings up the message that says why, no web window opens, and the
// program goes on and quits as usual.
TEST(WebSignInProgram, AsTheAdministratorTheSignInSaysWhyAndTheProgramGoesOn)
{
    if (::geteuid() != 0) GTEST_SKIP() << "runs only as root";
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session") != 0)
        FAIL() << "xvfb-run, xdotool or dbus-run-session missing";
    SignInStage stage(false);
    TempDir& dir = stage.dir;
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string terminal = dir.file("terminal.out");
    const PeerResult session = runPeer({Testing::sourceDir() + "/tests/support/x-server-run.sh", "--gl", "-s",
                                        "-screen 0 1600x1000x24", "dbus-run-session", "--", "/usr/bin/python3",
                                        sourceDir() + "/tests/app/web_signin_session.py", programPath(), terminal,
                                        (shots / "web-sign-in").string(), "as-root"});
    const std::string log = readFile(terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << session.output;
    const auto& seen = summary["seen"];
    const auto flag = [&seen](const char* name) { return seen.HasMember(name) && seen[name].IsBool() && seen[name].GetBool(); };
    EXPECT_TRUE(flag("explained")) << session.output << log;
    EXPECT_FALSE(flag("window_mapped")) << session.output;
    EXPECT_TRUE(flag("explanation_closed")) << session.output;
    // The sign-in's failure asks in a window of its own, which Return answers.
    EXPECT_TRUE(flag("failure_asked")) << session.output << log;
    EXPECT_TRUE(flag("failure_answered")) << session.output << log;
    EXPECT_TRUE(flag("still_running")) << session.output;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
    // The engine was never started: it would have said why it could not run.
    EXPECT_EQ(log.find("Running as root without --no-sandbox"), std::string::npos) << log;
}

}  // namespace TestFile_app_WebSignInProgramTest
