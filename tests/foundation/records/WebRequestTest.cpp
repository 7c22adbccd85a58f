// SPDX-License-Identifier: GPL-3.0-or-later
// The one set-up of web requests: it carries the "TrustedCertificateFile" setting, and every
// place in the program that makes a web request starts from it (the list below names them;
// a new place that makes its own request fails here).

#include "foundation/records/OnlineService.h"
#include "foundation/records/WebRequest.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

namespace TestFile_foundation_records_WebRequestTest {

using namespace Corvelane;

TEST(WebRequest, CarriesTheTrustedAuthoritiesSetting)
{
    Net::setTrustedCertificateFile("/etc/forge/authorities.pem");
    const auto request = Net::webRequest("https://example.org/a");
    EXPECT_EQ(request.url, "https://example.org/a");
    EXPECT_EQ(request.caFile, "/etc/forge/authorities.pem");
    Net::setTrustedCertificateFile(std::string());
    EXPECT_EQ(Net::webRequest("https://example.org/a").caFile, "");
}

TEST(WebRequest, EveryWebRequestOfTheProgramStartsFromTheOneSetUp)
{
    // Every file that sends a web request, and what it fetches.
    const std::map<std::string, std::string> senders = {
        {"audio/stream/DocumentFetch.cpp", "playlists, manifests, segments and keys"},
        {"audio/stream/HttpFileReader.cpp", "streams"},
        {"audio/stream/HttpMimeSniff.cpp", "the probe of a stream's type and length"},
        {"audio/devices/OnlineDeviceService.cpp", "device records and pictures"},
        {"library/images/WebPictureSource.cpp", "pictures"},
        {"streaming/net/HttpClient.cpp", "the services' calls and sign-ins"},
        {"controller/playback/TrackChangeReporter.cpp", "Last.fm's reports"},
        {"controller/playback/DeviceSettingsSync.cpp", "the account service's device settings"},
        {"controller/app/UsageReport.cpp", "the update check"},
    };
    // Places that trust something else on purpose: the layer itself, the set-up, a device on
    // the local network whose own key is pinned, and a fuzz target that never connects.
    const std::set<std::string> apart = {"foundation/records/WebRequest.cpp", "renderers/cast/ReceiverHttps.cpp",
                                         "fuzz/targets/http_reply.cpp"};
    static const std::regex ownRequest(R"(Platform::HttpRequest\s+\w+\s*(;|\{))");
    std::set<std::string> found;
    const std::filesystem::path root = Testing::sourceDir();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp" || relative.rfind("platform/", 0) == 0 ||
            relative.rfind("tests/", 0) == 0 || relative.rfind("build", 0) == 0 || relative.rfind(".", 0) == 0)
            continue;
        const std::string text = Testing::readFile(entry.path().string());
        if (text.find("Platform::HttpRequest") == std::string::npos && text.find("Net::webRequest(") == std::string::npos)
            continue;
        if (apart.count(relative)) continue;
        EXPECT_FALSE(std::regex_search(text, ownRequest)) << relative << " makes a web request of its own";
        if (text.find("Net::webRequest(") != std::string::npos) found.insert(relative);
    }
    for (const auto& [file, what] : senders) EXPECT_EQ(found.count(file), 1u) << file << " (" << what << ")";
    for (const auto& file : found) EXPECT_EQ(senders.count(file), 1u) << file << " is not in the list";
}

}  // namespace TestFile_foundation_records_WebRequestTest
