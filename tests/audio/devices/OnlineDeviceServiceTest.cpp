// SPDX-License-Identifier: GPL-3.0-or-later
// The online device service against a loopback web server: the record fetched, read and
// stored with its picture, and the picture addresses it refuses.

#include "audio/devices/OnlineDeviceService.h"
#include "library/db/LibraryDatabase.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace Corvelane::Audio {
namespace TestFile_audio_devices_OnlineDeviceServiceTest {
namespace {

using Corvelane::Testing::LoopbackReply;
using Corvelane::Testing::LoopbackRequest;

// Checks which picture addresses are accepted, then runs whole fetches against a small web server
// inside the test. A fetch asks for the record by its id, stores it in the library, and gets the
// picture only if its address is allowed. The fixture's server answers from members that a test
// may change between fetches, and stored() reads the row back to show what was kept. A refused
// picture leaves the record in place, while a missing or unreadable record leaves no row.
TEST(OnlineDeviceService, PictureAddressesMustBeHttpsToPublicHosts)
{
    // The refused hosts cover loopback, private, link-local and shared ranges. They also appear
    // behind a port, behind a user name and as an IPv4 address mapped into IPv6, so the check has
    // to look at the host itself and not at the start of the text.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://93.184.216.34/dac.png", true},
        {"https://[2606:2800:220:1::]/dac.png", true},
        {"http://93.184.216.34/dac.png", false},
        {"ftp://93.184.216.34/dac.png", false},
        {"file:///etc/passwd", false},
        {"https://127.0.0.1/dac.png", false},
        {"https://127.1.2.3:8443/dac.png", false},
        {"https://user@127.0.0.1/dac.png", false},
        {"https://localhost/dac.png", false},
        {"https://printer.localhost/dac.png", false},
        {"https://0.0.0.0/dac.png", false},
        {"https://10.1.2.3/dac.png", false},
        {"https://172.20.0.1/dac.png", false},
        {"https://192.168.1.10/dac.png", false},
        {"https://169.254.169.254/latest", false},
        {"https://100.64.0.1/dac.png", false},
        {"https://[::1]/dac.png", false},
        {"https://[fe80::1]/dac.png", false},
        {"https://[fd12::1]/dac.png", false},
        {"https://[::ffff:192.168.0.1]/dac.png", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(isAllowedPictureUrl(url), allowed) << url;
}

class DeviceService : public ::testing::Test {
protected:
    Corvelane::Testing::TempDir dir;
    Data::LibraryDatabase db{dir.file("library.sqlite")};
    // The PNG signature and the start of its first chunk, 16 bytes with zeros among them, hence
    // the explicit length. The 64 letters after them are filler, for 80 bytes in all.
    std::string picture = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, 'p');
    // This and the status are declared before the server, whose handler reads them through this;
    // being destroyed in reverse order, the server goes first.
    std::string recordBody;
    int recordStatus = 200;
    Corvelane::Testing::LoopbackHttpServer server{[this](const LoopbackRequest& request) {
        if (request.target == "/pictures/one.png")
            return LoopbackReply::make(200, picture, "image/png");
        // rfind from position 0 tests for a prefix, so any id gets the same record.
        if (request.target.rfind("/api/device-models/", 0) == 0)
            return LoopbackReply::make(recordStatus, recordBody, "application/json");
        return LoopbackReply::make(404, "");
    }};
    void SetUp() override
    {
        db.createSchema();
        // Built here because the addresses need the running server's port. The id inside is
        // "other" on purpose, so a test can tell the id asked for from the id sent. The brand
        // picture has no handler and would get a 404.
        recordBody = R"({"modelId":"other","deviceType":"local","manufacturer":"Maker",)"
                     R"("brandImageUrl":")" + server.url("/pictures/brand.png") +
                     R"(","deviceModels":[{"modelName":"One","imageUrl":")" + server.url("/pictures/one.png") +
                     R"(","settings":{"bitdepthMaxTo24bit":true}}]})";
    }
    // The switch affects pictures only: the record itself comes from loopback under either value.
    OnlineDeviceService service(bool loopbackPictures)
    {
        OnlineDeviceService::Options options;
        options.baseUrl = server.url("/api/");
        options.allowLoopbackPicturesForTesting = loopbackPictures;
        return OnlineDeviceService(options);
    }
    MfrAudioDevice stored(const std::string& id)
    {
        MfrAudioDevice device;
        device.database = &db;
        // A marker no test uses as an id. If the load finds no row it stays, so callers can
        // compare the id and need no separate result.
        device.modelId = "(not loaded)";
        device.loadFromDatabase(id);
        return device;
    }
};

TEST_F(DeviceService, RecordIsFetchedStoredAndItsPictureCached)
{
    const std::string id = "local/usb/vid=20b1,pid=3008";
    const auto device = service(true).fetchAndStore(id, db);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->modelId, id) << "kept under the id asked for";
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 1u);
    // The slashes, equals signs and comma are percent-encoded, which keeps the whole id in one
    // path segment.
    EXPECT_EQ(requests[0].target, "/api/device-models/local%2Fusb%2Fvid%3D20b1%2Cpid%3D3008");
    const auto row = stored(id);
    EXPECT_EQ(row.modelId, id);
    ASSERT_EQ(row.deviceModels.size(), 1u);
    EXPECT_TRUE(row.deviceModels[0].settings.bitdepthMaxTo24bit);
    // The record names no selection, but it has a single model, which counts as selected.
    EXPECT_EQ(row.cachedImage, picture) << "the selected model's picture is cached";
}

TEST_F(DeviceService, PictureFromALoopbackHostIsRefusedAndTheRecordKept)
{
    const std::string id = "local/other/x";
    ASSERT_TRUE(service(false).fetchAndStore(id, db));
    // An empty cache could also mean a failed download, so the request log is searched to show
    // that none was tried.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.target.find("/pictures/"), std::string::npos) << "never asked for " << request.target;
    const auto row = stored(id);
    EXPECT_EQ(row.modelId, id);
    EXPECT_TRUE(row.cachedImage.empty());
}

TEST_F(DeviceService, MissingOrUnreadableRecordsStoreNothing)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {{"no record", 404, "{}"},
                                     {"not JSON", 200, "<html>"},
                                     {"no models", 200, R"({"modelId":"m","deviceType":"local"})"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The running server reads these members on each request, so the new status and body apply
        // from the next fetch.
        recordStatus = c.status;
        recordBody = c.body;
        EXPECT_FALSE(service(true).fetchAndStore("m", db));
        EXPECT_EQ(stored("m").modelId, "(not loaded)");
    }
}

}  // namespace
}  // namespace TestFile_audio_devices_OnlineDeviceServiceTest
}  // namespace Corvelane::Audio
