// SPDX-License-Identifier: GPL-3.0-or-later
// The certified-device popup in the real window: the program looks its output device up at a
// device service stub on loopback, the popup offers the maker's two models, and the first one
// picked from the keyboard shows its text, its apply button and its picture, fetched from the
// maker's https host (an address of the test's network namespace, trusted by the program in
// a mount namespace of its own); a paired companion app gets event "U" with the choice.

#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "tests/app/WindowSession.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace TestFile_app_CertifiedDeviceProgramTest {

using namespace Corvelane;
using Testing::LoopbackReply;
using Testing::LoopbackRequest;

// The maker's host: a documentation address, public to the program's checks, given to the
// loopback interface of the test's own network namespace.
constexpr const char* kMakerHost = "203.0.113.7";

// Whether the test runs in a network namespace of its own (only the loopback interface): the
// maker's address may be added there and goes with the namespace.
bool inOwnNetworkNamespace()
{
    std::string links;
    return Testing::runCommand("ip -o link show", &links) == 0 && links.find("lo:") != std::string::npos &&
           std::count(links.begin(), links.end(), '\n') == 1;
}

TEST(CertifiedDeviceProgram, AModelPickedInThePopupShowsItsTextAndPictureAndRemoteAppsGetU)
{
    if (geteuid() != 0 || !inOwnNetworkNamespace())
        GTEST_SKIP() << "needs root in a network namespace of its own (the maker's address and trust are made there)";
    Testing::TempHome home;
    const std::string pictures = home.dir().file("pictures");
    std::filesystem::create_directories(pictures);
    ASSERT_EQ(Testing::runCommand("ffmpeg -v error -y -f lavfi -i color=c=red:s=64x48 -frames:v 1 '" + pictures +
                                  "/1.png' && ffmpeg -v error -y -f lavfi -i color=c=blue:s=80x60 -frames:v 1 '" +
                                  pictures + "/2.png'"),
              0);
    const std::string certificate = home.dir().file("maker.pem");
    const std::string key = home.dir().file("maker.key");
    ASSERT_EQ(Testing::runCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + std::string(kMakerHost) +
                                  " -addext subjectAltName=IP:" + kMakerHost + " -keyout '" + key + "' -out '" +
                                  certificate + "' 2>/dev/null"),
              0);
    ASSERT_EQ(Testing::runCommand("ip addr add " + std::string(kMakerHost) + "/32 dev lo"), 0);

    const std::string maker = std::string("https://") + kMakerHost + ":8443/";
    const std::string record = R"({"modelId":"any","deviceType":"local","manufacturer":"Maker",)"
                               R"("manufacturerPageUrl":"https://maker.example/","brandImageUrl":")" + maker +
                               R"(brand.png","deviceModels":[{"modelName":"DAC 1","imageUrl":")" + maker +
                               R"(1.png","settings":{"processing":{"srcModel":"sox"}}},{"modelName":"DAC 2","imageUrl":")" +
                               maker + R"(2.png","settings":{"bitdepthMaxTo24bit":true}}]})";
    Testing::LoopbackHttpServer service{[&record](const LoopbackRequest& request) {
        if (request.target.rfind("/api/device-models/", 0) == 0) return LoopbackReply::make(200, record, "application/json");
        return LoopbackReply::make(404, "");
    }};
    Testing::WindowSession window(home);
    Util::UserDefaults::setString("DeviceServiceBaseUrl", service.url("/api"));
    const int status = window.run("certified_device_session.py", {certificate, key, pictures, kMakerHost});
    Testing::runCommand("ip addr del " + std::string(kMakerHost) + "/32 dev lo");
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string text = Util::localizedString("SettingsCertDevText") + " / " +
                             Util::localizedString("SettingsCertDevApplyText");
    const std::string missing = window.missingInOrder({
        "menu shown True",
        "picture before False",
        "picture 64x48",
        "apply shown True",
        "text " + text,
        "event selectedModel 0",
        "event picture " + maker + "1.png",
        "event text " + text,
        "pictures served /1.png",
        "exit 0",
    });
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
}

}  // namespace TestFile_app_CertifiedDeviceProgramTest
