// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's selection grid under an X server, driven with xdotool the way a user does:
// the radio directory's genres from a TLS loopback stub of the directory, forty in two pages of
// twenty. The grid shows the first page's tiles; the wheel carries it to its end, where it asks
// for the second page once, and no page beyond.

#include "tests/app/WindowSession.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>

namespace TestFile_app_SelectionGridProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

constexpr int kGenres = 40;
constexpr int kPage = 20;

// One page of the directory's genres: `page` counts from 1.
std::string genresPage(int page)
{
    std::string entries;
    for (int genre = (page - 1) * kPage; genre < std::min(kGenres, page * kPage); ++genre)
        entries += std::string(entries.empty() ? "" : ",") + R"({"id":["airable","genre",)" +
                   std::to_string(genre + 1) + R"(],"title":"Genre )" + std::to_string(genre + 1) + R"("})";
    return R"({"content":{"collection":{"size":)" + std::to_string(kGenres) + R"(},"entries":[)" + entries + "]}}";
}

}  // namespace

TEST(SelectionGridProgram, UnderAnXServerTheRadioGenresGridAsksForItsNextPageAtItsEnd)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "command -v openssl") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3 or openssl missing";
    TempHome home;
    const LoopbackTls tls = makeLoopbackCertificate(home.dir().file(""));
    LoopbackHttpServer directory(
        [](const LoopbackRequest& request) {
            const std::string& target = request.target;
            if (target.rfind("/api/airableLogin", 0) == 0)
                return LoopbackReply::make(200, R"({"success":true})", "application/json");
            if (target == "/api/airable/airable/radios/filter/genres")
                return LoopbackReply::make(200, genresPage(1), "application/json");
            if (target == "/api/airable/airable/radios/filter/genres?p=2")
                return LoopbackReply::make(200, genresPage(2), "application/json");
            return LoopbackReply::make(404, "{}", "application/json");
        },
        tls);
    std::filesystem::create_directories(home.configHome() + "/corvelane");
    std::ofstream(home.configHome() + "/corvelane/defaults.json")
        << "{\"OnlineServiceBaseUrl\":\"" << directory.url("") << "\",\"TrustedCertificateFile\":\""
        << tls.certificateFile << "\"}";
    // After the settings file: the session's own settings go into it beside them.
    WindowSession session(home);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const int status = session.run("selection_session.py", {library, session.shots.string(), std::to_string(kGenres - 1)});
    const std::string& output = session.output;
    const std::string log = session.programLog();
    EXPECT_EQ(status, 0) << output << log;
    EXPECT_TRUE(session.printed("window mapped\n")) << output;
    EXPECT_TRUE(session.printed("page radiosSelection\n")) << output << log;
    EXPECT_TRUE(session.printed("first tiles yes\n")) << output << log;
    EXPECT_TRUE(session.printed("last tile shown\n")) << output << log;
    std::vector<std::string> pages;
    for (const auto& request : directory.requests())
        if (request.target.find("/filter/genres") != std::string::npos) pages.push_back(request.target);
    // The first page once per run on the page, the second once: nothing beyond the end.
    const auto count = [&pages](const std::string& target) { return std::count(pages.begin(), pages.end(), target); };
    EXPECT_EQ(count("/api/airable/airable/radios/filter/genres?p=2"), 1) << output;
    EXPECT_GE(count("/api/airable/airable/radios/filter/genres"), 1) << output;
    EXPECT_EQ(pages.size(), std::size_t(count("/api/airable/airable/radios/filter/genres") + 1)) << output;
    EXPECT_TRUE(std::filesystem::exists(session.shots / "selection-grid-window.png"));
}

}  // namespace TestFile_app_SelectionGridProgramTest
