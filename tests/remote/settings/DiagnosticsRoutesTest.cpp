// SPDX-License-Identifier: GPL-3.0-or-later
// The appearance, account, update and diagnostics routes through curl: the sidebar order
// (a permutation of the sections or nothing), the log file's bytes behind a query token,
// the credits and debug information, the update check and install, and the answers while
// the presenters do not exist.

#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "remote/settings/DiagnosticsRoutes.h"
#include "tests/remote/settings/SupportFolderFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

namespace Corvelane::Testing {
namespace TestFile_remote_settings_DiagnosticsRoutesTest {
namespace {

namespace fs = std::filesystem;
using Kind = Data::SourceListKind;

// Each of the seven sections stands here once. The fake presenter starts with this order, so the
// tests compare against it to see that a refused order changed nothing, and against its reverse
// for an accepted one.
const std::vector<Kind> kAllKinds = {Kind::playQueue, Kind::history,   Kind::myMusic,     Kind::radios,
                                     Kind::podcasts,  Kind::streaming, Kind::localLibrary};

class FakeAppearance final : public Remote::AppearanceSettings {
public:
    std::string pageJson() override { return "[\"appearance\"]"; }
    std::vector<Kind> sourceListKinds() override
    {
        std::lock_guard lock(mutex);
        return kinds;
    }
    // Stores whatever it is handed without checking it. If a list with a duplicate or a gap got
    // past the route, it would show up in `kinds` and in the count.
    void setSourceListOrder(const std::vector<Remote::SourceListSectionEntry>& sections) override
    {
        std::lock_guard lock(mutex);
        kinds.clear();
        for (const auto& section : sections) kinds.push_back(section.kind);
        ++orders;
    }
    std::mutex mutex;
    std::vector<Kind> kinds = kAllKinds;
    // Counts the calls, so an order that was passed on by mistake is noticed even when it equals
    // the one already stored.
    int orders = 0;
};

// An updater steered by its public fields: `found` is the update it knows of, `succeeds` the
// outcome of a check, and `answers` whether a check calls back at all.
class FakeUpdater final : public Remote::AppUpdater {
public:
    std::optional<std::pair<std::string, std::string>> foundUpdate() override { return found; }
    void retrieveAvailableUpdate(Check done) override
    {
        // The hook runs before the decision to answer, so a test can act at the moment the updater
        // is asked. With `answers` false, `done` is dropped uncalled and the check stays open.
        if (onRetrieve) onRetrieve();
        if (answers) done(succeeds, false, {}, {});
    }
    // On the job's thread, after the answer went out.
    void performSilentUpdateAndRestart() override
    {
        std::lock_guard lock(m_mutex);
        ++installs;
        m_installed.notify_all();
    }
    // Whether `count` installs were made, within a bound that only a lost one reaches.
    bool installed(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_installed.wait_for(lock, std::chrono::seconds(30), [&] { return installs >= count; });
    }
    std::optional<std::pair<std::string, std::string>> found;
    bool succeeds = true;
    bool answers = true;
    std::function<void()> onRetrieve;
    // Atomic because the tests also read it directly, without the mutex that guards the wait.
    std::atomic<int> installs{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_installed;
};

// The account presenter's part in the update routes, over the updater it holds (none: one
// that never finds an update).
class FakeAccount final : public Remote::MyAccountSettings {
public:
    std::string pageJson() override { return "[\"account\"]"; }
    std::string debugInfoText() override { return report; }
    // There are three ways out. Without an updater the check succeeds with no update, a known
    // update is reported from `found` without asking the updater, and otherwise the updater's own
    // answer is passed through. With `found` set, `succeeds` and `answers` therefore play no part.
    void checkForUpdate(Remote::AppUpdater::Check done) override
    {
        if (!updater) return done(true, false, {}, {});
        if (updater->found) return done(true, true, updater->found->first, updater->found->second);
        updater->retrieveAvailableUpdate(std::move(done));
    }
    void installAvailableUpdate(std::function<void(bool)> done) override
    {
        // Without an updater, or with one that has found nothing, the install is refused and
        // neither a popup nor an install is recorded.
        if (!updater || !updater->found) return done(false);
        done(true);
        // Recorded before the install is counted. A test that has waited for `installed(1)` can
        // therefore read `popups` from its own thread, since the updater's mutex orders the two.
        popups.push_back("installing " + updater->found->first);
        updater->performSilentUpdateAndRestart();
    }
    std::shared_ptr<FakeUpdater> updater;
    std::vector<std::string> popups;
    std::string report = "Corvelane Forge\nLinux";  // set between requests only
};

class DiagnosticsRoutesTest : public SupportFolderFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Both lookups read the flags and pointers afresh at each call, so a test can change them
        // after the host has been configured.
        host.appearanceSettings = [this]() -> std::shared_ptr<Remote::AppearanceSettings> {
            if (!withPresenters) return nullptr;
            // A presenter that goes as soon as the route has looked it up.
            return presentersVanish ? std::make_shared<FakeAppearance>() : appearance;
        };
        host.myAccountSettings = [this]() -> std::shared_ptr<Remote::MyAccountSettings> {
            return withPresenters ? account : nullptr;
        };
    }
    // Calls curl directly with nothing but `extra` and the address, so a token reaches the route
    // only where the test puts it. The main queue is run before returning, so pending work is not
    // carried over into the next step.
    CurlReply logs(const std::string& query, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = extra;
        args.push_back(url("/settings/debuglogs" + query));
        auto reply = curl(args);
        Dispatch::MainQueue::instance().runPending();
        return reply;
    }
    std::string logPath() const { return Util::applicationSupportFolder() + "/corvelane_forge.log"; }

    std::shared_ptr<FakeAppearance> appearance = std::make_shared<FakeAppearance>();
    std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
    bool withPresenters = true;
    bool presentersVanish = false;
};

// Builds the form body for a sidebar order. The length test sets the commas: `json` is just "["
// before the first name, so `order({"radios", "history"})` gives order=["radios","history"]. The
// names are not escaped, which suffices for the plain ones used here.
std::string order(const std::vector<std::string>& names)
{
    std::string json = "[";
    for (const auto& name : names) json += (json.size() > 1 ? ",\"" : "\"") + name + "\"";
    return "order=" + json + "]";
}

// Both lookups return null here, which gives 409 throughout. The GET routes explain it with a JSON
// error and the POST routes leave the body empty, and neither kind sends a Content-Type.
TEST_F(DiagnosticsRoutesTest, WithoutPresentersEveryRouteButTheLogSaysUnavailable)
{
    withPresenters = false;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any request can read the file.
    std::ofstream(logPath()) << "log line\n";
    const std::string unavailable = "{\"error\":\"unavailable\"}";
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"GET", "/settings/appearance", "", 409, unavailable},
        {"POST", "/settings/appearance/sourcelistorder", order({"playQueue"}), 409, ""},
        {"GET", "/settings/myaccount", "", 409, unavailable},
        {"GET", "/settings/debuginfo", "", 409, unavailable},
        {"GET", "/settings/credits", "", 409, unavailable},
        {"GET", "/settings/appupdate", "", 409, unavailable},
        {"POST", "/settings/appupdate", "", 409, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        const auto reply = send(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.answer);
        EXPECT_EQ(header(reply, "Content-Type"), "");
    }
    // The log needs no presenter: its bytes come back as they are in the file.
    const auto log = logs("?token=" + token);
    EXPECT_EQ(log.status, 200);
    EXPECT_EQ(log.body, "log line\n");
    EXPECT_EQ(header(log, "Content-Type"), "text/plain");
}

// Two kinds of refusal are kept apart. A body that holds no array of strings gets 400, while a
// proper array of strings that is not a permutation of the sections gets 409.
TEST_F(DiagnosticsRoutesTest, TheSidebarOrderIsAPermutationOfItsSectionsOrNothing)
{
    const std::vector<std::string> reversed = {"localLibrary", "streaming", "podcasts", "radios",
                                               "myMusic",      "history",   "playQueue"};
    // `logged` tells whether the request must leave the malformed-request line on stderr. Only the
    // missing field does; a field with unusable content gets the same 400 without that line.
    struct Case {
        const char* behaviour;
        std::string body;
        int status;
        bool logged;
    };
    // The last two rows have seven names that are all valid, so neither the count nor the spelling
    // can refuse them. Only noticing the repeated section does: in the last row `radios` stands
    // twice and `streaming` is missing.
    const std::vector<Case> cases = {
        {"no order field", "sidebar=[]", 400, true},
        {"an object", "order={\"a\":1}", 400, false},
        {"a string", "order=\"radios\"", 400, false},
        {"a number among the names", "order=[\"radios\",3]", 400, false},
        {"not JSON", "order=[radios", 400, false},
        {"one section of seven", order({"radios"}), 409, false},
        {"a name in the wrong case",
         order({"Radios", "streaming", "podcasts", "localLibrary", "myMusic", "history", "playQueue"}), 409, false},
        {"a name with a trailing blank",
         order({"radios ", "streaming", "podcasts", "localLibrary", "myMusic", "history", "playQueue"}), 409, false},
        {"one section seven times", order(std::vector<std::string>(7, "radios")), 409, false},
        {"a section twice and one missing",
         order({"radios", "radios", "podcasts", "localLibrary", "myMusic", "history", "playQueue"}), 409, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ::testing::internal::CaptureStderr();
        // Stderr is captured around this one request, so the text belongs to this case alone. The
        // capture has to be ended before the next round, as GoogleTest allows only one at a time.
        const auto reply = send("POST", "/settings/appearance/sourcelistorder", c.body);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(log.find("RemoteServer: received malformed POST /settings/appearance/sourcelistorder") !=
                      std::string::npos,
                  c.logged);
        // The fixture and its presenter are shared by all rows, so these two checks also cover the
        // rows before: the count stays 0 until the valid order below.
        EXPECT_EQ(appearance->orders, 0);
        EXPECT_EQ(appearance->sourceListKinds(), kAllKinds);
    }

    // The full reversed list is accepted with 204 and reaches the presenter in a single call, with
    // the sequence of the names kept.
    const auto reply = send("POST", "/settings/appearance/sourcelistorder", order(reversed));
    EXPECT_EQ(reply.status, 204);
    EXPECT_EQ(appearance->orders, 1);
    EXPECT_EQ(appearance->sourceListKinds(), std::vector<Kind>(kAllKinds.rbegin(), kAllKinds.rend()));
}

// A name is neither folded in case, trimmed nor matched by its beginning: "playqueue", "radios "
// and "radiosx" all give no kind, and so does the empty name.
TEST(SourceListOrder, SectionNamesAreExact)
{
    const std::vector<std::pair<std::string, std::optional<Kind>>> cases = {
        {"playQueue", Kind::playQueue}, {"localLibrary", Kind::localLibrary}, {"playqueue", std::nullopt},
        {"", std::nullopt},             {"radiosx", std::nullopt},            {"radios ", std::nullopt},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(Remote::parseSourceListKind(name), kind) << name;
}

TEST_F(DiagnosticsRoutesTest, TheLogComesByteForByteToAQueryToken)
{
    // The length is given because the text holds a zero, at which construction from a plain
    // literal would stop. The 35 bytes are the 34 written out plus the literal's own terminating
    // zero, so the log also ends in a zero byte.
    const std::string bytes("line one\r\n\xff\xfe binary\0 after a zero\n", 35);
    {
        // The inner block closes the stream, so all bytes are in the file before the request is
        // made.
        std::ofstream out(logPath(), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto reply = logs("?token=" + token);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, bytes);
    EXPECT_EQ(header(reply, "Content-Type"), "text/plain");

    struct Case {
        const char* behaviour;
        std::string query;
        std::vector<std::string> extra;
        int status;
    };
    // The log route takes its token from the query alone. The first row sends the valid token in
    // the header and is still refused, and no refusal carries a body.
    const std::vector<Case> refused = {
        {"the token in the header only", "", {"-H", "X-App-Auth: " + token}, 401},
        {"an empty token", "?token=", {}, 401},
        {"a token nobody holds", "?token=0000000000000000", {}, 401},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.behaviour);
        const auto refusedReply = logs(c.query, c.extra);
        EXPECT_EQ(refusedReply.status, c.status);
        EXPECT_EQ(refusedReply.body, "");
    }

    // An empty log and a missing one are different answers: the truncated file gives 200 with no
    // bytes, the removed one 409 with an error text.
    std::ofstream(logPath(), std::ios::trunc).close();
    const auto empty = logs("?token=" + token);
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");

    fs::remove(logPath());
    const auto missing = logs("?token=" + token);
    EXPECT_EQ(missing.status, 409);
    EXPECT_EQ(missing.body, "Error: unavailable");

    // The token is valid and the file is still missing, so a 503 here, not the 409 from above,
    // shows that the startup phase is decided first.
    control->setStartupPhase(2);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(logs("?token=" + token).status, 503);
}

TEST(DiagnosticsLog, AFileIsReadToItsEndNotByTheSizeItReports)
{
    // Files under /proc report no size yet have content, as a log truncated and refilled
    // between the size query and the read would.
    const auto status = Remote::readLogFile("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->find("Name:"), std::string::npos);
    // A file that cannot be opened gives no value rather than an empty string, which lets a caller
    // tell a missing log from an empty one.
    EXPECT_FALSE(Remote::readLogFile("/no/such/corvelane_forge.log").has_value());
}

TEST_F(DiagnosticsRoutesTest, CreditsAndDebugInformationAreTitledTexts)
{
    const auto credits = send("GET", "/settings/credits");
    EXPECT_EQ(credits.status, 200);
    EXPECT_EQ(credits.body, Remote::creditsJson(Util::resourcesFolder() + "/CREDITS"));
    // `rfind` with position 0 can only match at the very start, so this tests the prefix and
    // leaves the text of the credits open.
    EXPECT_EQ(credits.body.rfind("{\"title\":\"" + Util::localizedString("CreditsTitle") + "\",\"text\":\"", 0), 0u);

    TempDir dir;
    // The file does not exist yet. That is no error: the title stays and the text is empty.
    EXPECT_EQ(Remote::creditsJson(dir.file("CREDITS")),
              "{\"title\":\"" + Util::localizedString("CreditsTitle") + "\",\"text\":\"\"}");
    std::ofstream(dir.file("CREDITS")) << "Thanks \"all\"\n";
    // The quotes and the line break of the file must be escaped to keep the JSON valid: Thanks
    // "all" becomes Thanks \"all\" followed by \n.
    EXPECT_EQ(Remote::creditsJson(dir.file("CREDITS")),
              "{\"title\":\"" + Util::localizedString("CreditsTitle") + "\",\"text\":\"Thanks \\\"all\\\"\\n\"}");

    const auto info = send("GET", "/settings/debuginfo");
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.body, "{\"title\":\"" + Util::localizedString("SettingsGeneralDebugInfoButton") +
                             "\",\"text\":\"Corvelane Forge\\nLinux\"}");
    EXPECT_EQ(header(info, "Content-Type"), "application/json");
    // The document kept for an unchanged report is not served for a changed one.
    account->report = "Corvelane Forge\n\"Linux\"";
    EXPECT_EQ(send("GET", "/settings/debuginfo").body, "{\"title\":\"" + Util::localizedString("SettingsGeneralDebugInfoButton") +
                                                           "\",\"text\":\"Corvelane Forge\\n\\\"Linux\\\"\"}");

    EXPECT_EQ(send("GET", "/settings/appearance").body, "[\"appearance\"]");
    EXPECT_EQ(send("GET", "/settings/myaccount").body, "[\"account\"]");
}

// The account holds no updater here, so a check succeeds with nothing found and answers 200,
// whereas an install has nothing to work on and answers 409.
TEST_F(DiagnosticsRoutesTest, TheNullUpdaterHasNoUpdateAndNothingToInstall)
{
    const auto check = send("GET", "/settings/appupdate");
    EXPECT_EQ(check.status, 200);
    EXPECT_EQ(check.body, "{\"updateAvailable\":false,\"popupText\":\"" + Util::localizedString("UpdaterNoUpdate") + "\"}");
    EXPECT_EQ(send("POST", "/settings/appupdate").status, 409);
}

TEST_F(DiagnosticsRoutesTest, AFoundUpdateIsReportedThenInstalled)
{
    const auto updater = account->updater = std::make_shared<FakeUpdater>();
    // With nothing in `found`, the check goes on to the updater, which reports failure. The
    // install that follows is refused for want of a found update and must not reach the updater.
    updater->succeeds = false;
    const auto failed = send("GET", "/settings/appupdate");
    EXPECT_EQ(failed.status, 409);
    EXPECT_EQ(failed.body, "request error");
    EXPECT_EQ(send("POST", "/settings/appupdate").status, 409);
    EXPECT_EQ(updater->installs, 0);

    // `succeeds` is still false, but it no longer matters: the account reports a found update
    // itself without asking the updater again.
    updater->found = std::make_pair(std::string("7.1"), std::string("https://example.org/notes"));
    const auto check = send("GET", "/settings/appupdate");
    EXPECT_EQ(check.status, 200);
    // Only the beginning is compared, up to the popup text, whose wording is left open.
    EXPECT_EQ(check.body.rfind("{\"updateAvailable\":true,\"newVersion\":\"7.1\",\"changelogUrl\":\"https://example.org/"
                               "notes\",\"popupText\":",
                               0),
              0u)
        << check.body;
    // The answer goes out before the install, which restarts the program.
    const auto install = send("POST", "/settings/appupdate");
    EXPECT_EQ(install.status, 204);
    // The reply can arrive while the install is still to come, so reading the count at once could
    // see 0. The exact count is checked afterwards, because the wait would also accept more than
    // one.
    ASSERT_TRUE(updater->installed(1));
    EXPECT_EQ(updater->installs, 1);
    EXPECT_EQ(account->popups.size(), 1u);
}

TEST_F(DiagnosticsRoutesTest, APresenterGoneBeforeItsJobAnswers503)
{
    // The lookup now hands out a new presenter that nothing else owns, so it ends with the
    // caller's last reference. This gives 503 with no body, unlike the 409 for a presenter that
    // was already absent at the lookup.
    presentersVanish = true;
    const auto reply = send("GET", "/settings/appearance");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, "");
}

TEST_F(DiagnosticsRoutesTest, AnUpdateCheckThatNeverEndsIsAnsweredAsFailed)
{
    const auto updater = account->updater = std::make_shared<FakeUpdater>();
    updater->answers = false;
    // The main queue's clock moves past the limit once the updater was asked.
    auto& queue = Dispatch::MainQueue::instance();
    const auto start = Dispatch::Clock::now();
    std::atomic<bool> asked{false};
    // Time stands still until the updater is asked and then jumps by an hour, so the limit can
    // neither run out early nor cost the test a real wait.
    queue.setClockForTesting([&] { return start + (asked ? std::chrono::hours(1) : std::chrono::hours(0)); });
    updater->onRetrieve = [&] { asked = true; };
    const auto check = send("GET", "/settings/appupdate");
    // The clock refers to `asked` and `start` on this stack, so it must be taken out before the
    // test returns.
    queue.setClockForTesting(nullptr);
    // A check that fails outright gets the same status and body. This shows that the updater
    // really was asked, so the answer stems from the limit.
    EXPECT_TRUE(asked);
    EXPECT_EQ(check.status, 409);
    EXPECT_EQ(check.body, "request error");
}

}  // namespace
}  // namespace TestFile_remote_settings_DiagnosticsRoutesTest
}  // namespace Corvelane::Testing
