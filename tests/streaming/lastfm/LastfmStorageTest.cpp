// SPDX-License-Identifier: GPL-3.0-or-later
// Where the Last.fm session key may end up once the program has signed in, reported a track
// and kept scrobbles it could not deliver: the client the registry makes from the settings,
// with the library's real preferences beside it, read back from the outside with the sqlite3
// shell and from the files of the support folder.

#include "streaming/registry/StreamingServiceRegistry.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/records/OnlineService.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Files.h"
#include "library/preferences/LibraryPreferences.h"
#include "streaming/lastfm/LastfmClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace TestFile_streaming_lastfm_LastfmStorageTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

constexpr const char* kStoredSessionKey = "StOrEdSeSsIoNkEy4242";

// Every file under `folder` that holds `text`, by path.
std::vector<std::string> filesHolding(const std::filesystem::path& folder, const std::string& text)
{
    std::vector<std::string> found;
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const auto content = Util::readSmallFile(entry.path().string(), 64u << 20);
        if (content && content->find(text) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

TEST(LastfmStorage, TheSessionKeyIsInNoPreferenceRowAndNoFileOfTheSupportFolder)
{
    // The support folder is a fresh one of this test's own (each test runs in its own process).
    TempHome home;
    RoutedServer stub;
    stub.answer("/api/auth/lastfm/session", 200,
                std::string(R"({"sessionKey":")") + kStoredSessionKey + R"(","username":"listener"})");
    // Signing fails, so the scrobbles stay queued in the support folder's queue file.
    stub.answer("/api/lastfm/signedQuery", 503, "");
    stub.route("/api/lastfm/updateNowPlaying", [&stub](const LoopbackRequest& request) {
        return LoopbackReply::make(200, stub.url("/2.0/") + request.target.substr(request.target.find('?')) +
                                            "&api_sig=0123abcd");
    });
    std::promise<void> nowPlayingDelivered;
    stub.route("/2.0/", [&nowPlayingDelivered](const LoopbackRequest&) {
        nowPlayingDelivered.set_value();
        return LoopbackReply::make(200, "<lfm status=\"ok\"/>");
    });
    Net::setOnlineServiceHost(stub.hostAndPort());
    Util::UserDefaults::setString("LastfmRestoreUrl", stub.url("/api/auth/lastfm/session"));
    Util::UserDefaults::setString("LastfmDeliveryHosts", stub.hostAndPort());

    LibraryFile library;
    auto preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    // A preference of the kind the program keeps beside the sign-in, so the read below
    // really sees rows.
    preferences->setValue("LibrarySavedNavigationHistory", "[]");
    Streaming::StreamingServiceRegistry::Setup setup;
    setup.preferences = preferences;
    const auto registry = Streaming::StreamingServiceRegistry::create(std::move(setup));
    const auto client = registry->lastfmClient();
    ASSERT_TRUE(client);

    std::promise<std::pair<bool, std::string>> signedIn;
    client->login("1", "", [&signedIn](bool ok, const std::string& message) { signedIn.set_value({ok, message}); });
    auto signInFuture = signedIn.get_future();
    ASSERT_EQ(signInFuture.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const auto [ok, message] = signInFuture.get();
    ASSERT_TRUE(ok) << message;

    Data::Track track;
    track.type = Data::TrackType::fileTrack;
    track.title = "Kept for later";
    track.totalTime = 300;
    track.artistsCache = std::vector<Data::Artist>{Data::Artist("Somebody", "")};
    client->sendNowPlaying(track);
    ASSERT_EQ(nowPlayingDelivered.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    std::promise<void> scrobbled;
    client->scrobble(track, 1700000000, 300, [&scrobbled] { scrobbled.set_value(); });
    ASSERT_EQ(scrobbled.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    ASSERT_EQ(client->pendingScrobbles().size(), 1u);
    ASSERT_TRUE(client->isLoggedIn());

    // The key really went out: it signed the now-playing report.
    const auto signing = stub.requests("/api/lastfm/updateNowPlaying");
    ASSERT_EQ(signing.size(), 1u);
    EXPECT_NE(signing[0].target.find(kStoredSessionKey), std::string::npos);

    const std::string supportFolder = Util::applicationSupportFolder();
    ASSERT_EQ(supportFolder.rfind(home.dataHome(), 0), 0u) << supportFolder;
    ASSERT_TRUE(std::filesystem::exists(supportFolder + "/lastfm-scrobbles.json"));
    EXPECT_EQ(filesHolding(supportFolder, kStoredSessionKey), std::vector<std::string>{});

    // The shell needs the library closed: it holds an exclusive lock while open.
    library.db->close();
    const std::string rows = sqliteShell(library.path, "SELECT name || '=' || value FROM preferences;");
    EXPECT_NE(rows.find("LibrarySavedNavigationHistory=[]"), std::string::npos) << rows;
    EXPECT_EQ(rows.find(kStoredSessionKey), std::string::npos) << rows;
    EXPECT_EQ(sqliteShell(library.path, ".dump").find(kStoredSessionKey), std::string::npos);
    // Nor in the library's own folder: the database, its journal and write-ahead log.
    EXPECT_EQ(filesHolding(library.dir.path(), kStoredSessionKey), std::vector<std::string>{});

    Util::UserDefaults::removeValue("LastfmRestoreUrl");
    Util::UserDefaults::removeValue("LastfmDeliveryHosts");
    Net::setOnlineServiceHost(std::string());
}

}  // namespace TestFile_streaming_lastfm_LastfmStorageTest
