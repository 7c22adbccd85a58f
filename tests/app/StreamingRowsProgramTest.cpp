// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window's streaming tab in the real program under an X server, as a screen
// reader finds it: a service that cannot be used here says so in its own row, naming what it
// lacks, before anything is pressed, and its Connect button takes no press; once this
// computer holds the service's addresses, its row says nothing of the kind and Connect is on.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TestFile_app_StreamingRowsProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

// The session's summary: the last line that is a JSON object.
std::string summaryLine(const std::string& output)
{
    const std::string printed = "\n" + output;
    const std::size_t start = printed.rfind("\n{\"problems\"");
    if (start == std::string::npos) return {};
    return printed.substr(start + 1, printed.find('\n', start + 1) - start - 1);
}

// Every address each service and Last.fm need, on `base`, whose certificate is trusted.
void holdAddresses(const std::string& base, const LoopbackTls& tls)
{
    using Util::UserDefaults;
    UserDefaults::setString("OnlineServiceBaseUrl", base);
    UserDefaults::setString("TrustedCertificateFile", tls.certificateFile);
    UserDefaults::setString("QobuzApiBase", base + "/qobuz");
    UserDefaults::setString("QobuzAppId", "100200");
    UserDefaults::setString("QobuzAccessTokenUrl", base + "/account/token");
    UserDefaults::setString("QobuzLoginAddressUrl", base + "/account/login");
    UserDefaults::setString("QobuzCodeExchangeUrl", base + "/account/code?code=");
    UserDefaults::setString("QobuzRevocationUrl", base + "/account/revoke");
    UserDefaults::setString("QobuzRedirectScheme", "forge");
    UserDefaults::setString("TidalApiHost", base);
    UserDefaults::setString("TidalRedirectScheme", "forge");
}

TEST(StreamingRowsProgram, EachServiceSaysWhatItLacksInItsRowAndOffersConnectOnlyWhereItCanBeUsed)
{
    TempDir certificates;
    const LoopbackTls tls = makeLoopbackCertificate(certificates.path().string());
    // The account service and the radio directory at once: every sign-in the start makes
    // succeeds, so no notice comes over the window.
    LoopbackHttpServer service(
        [](const LoopbackRequest&) { return LoopbackReply::make(200, R"({"success":true})", "application/json"); },
        tls);
    // Each service's name on its button, and in the words of its row.
    const struct {
        const char* shown;
        const char* said;
    } services[] = {{"Qobuz", "Qobuz"}, {"TIDAL", "TIDAL"}, {"HRA-Streaming", "HRA"}, {"Last.fm", "Last.fm"}};
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "addresses set" : "nothing set");
        TempHome home;
        WindowSession session(home);
        ScopedEnv wanted("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
        if (held) holdAddresses(service.url(""), tls);
        const std::string shot = (session.shots / (held ? "streaming-tab-set-up.png" : "streaming-tab-bare.png")).string();
        ASSERT_EQ(session.run("streaming_rows_session.py", {shot}), 0) << session.output;
        const std::string last = summaryLine(session.output);
        ASSERT_FALSE(last.empty()) << session.output;
        rapidjson::Document summary;
        summary.Parse(last.c_str());
        ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << session.output;
        EXPECT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty()) << session.output;
        std::vector<std::string> labels;
        for (const auto& label : summary["labels"].GetArray()) labels.push_back(label.GetString());
        for (const auto& name : services) {
            SCOPED_TRACE(name.shown);
            const std::string lacks = std::string(name.said) +
                                      " cannot be used yet: the addresses of its service are missing from this "
                                      "computer's set-up.";
            const bool said = std::find(labels.begin(), labels.end(), lacks) != labels.end();
            EXPECT_EQ(said, !held) << session.output;
            const std::string button = std::string("Connect, ") + name.shown;
            ASSERT_TRUE(summary["connect"].HasMember(button.c_str())) << session.output;
            EXPECT_EQ(summary["connect"][button.c_str()].GetBool(), held) << session.output;
        }
    }
}

}  // namespace TestFile_app_StreamingRowsProgramTest
