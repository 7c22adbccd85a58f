// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/images/PictureSignature.h"
#include "library/images/WebPictureSource.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

namespace TestFile_library_images_WebPictureSourceTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Small real pictures made by ffmpeg, once for every test process of the build.
const std::string& fixture(const std::string& extension)
{
    // Both statics last until the process ends, so each extension is made once per process and the
    // directory object outlives its uses.
    static TempDir dir;
    static std::map<std::string, std::string> made;
    auto found = made.find(extension);
    if (found != made.end()) return found->second;
    const std::string path = dir.file("picture." + extension);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(makeFixtureFile(path, "ffmpeg -v error -y -f lavfi -i color=c=red:s=16x16 -frames:v 1 {out}"), 0);
    // References to std::map values survive later insertions, so a caller may keep the result.
    return made[extension] = readFile(path);
}

struct Outcome {
    bool success = false;
    std::size_t size = 0;
    bool onCallingThread = false;
};

// Turns the callback into a return value. Waiting on the future keeps the locals captured by
// reference alive until the callback has set the result. A second callback would make set_value
// throw.
Outcome fetch(WebPictureSource& source, const std::string& url)
{
    std::promise<Outcome> promise;
    auto result = promise.get_future();
    const auto caller = std::this_thread::get_id();
    source.fetch(url, [&](bool success, ImageBytes bytes) {
        promise.set_value({success, bytes ? bytes->size() : 0, std::this_thread::get_id() == caller});
    });
    return result.get();
}

}  // namespace

TEST(WebPictureSourceTest, AcceptsOnlySuccessfulRepliesThatArePictures)
{
    const std::string jpeg = fixture("jpg");
    const std::string png = fixture("png");
    // Checks the fixture first, so a bad JPEG is not mistaken for a refusal by the source.
    ASSERT_TRUE(hasPictureSignature(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()));
    LoopbackHttpServer server([&](const LoopbackRequest& request) {
        if (request.target == "/cover.jpg") return LoopbackReply::make(200, jpeg, "image/jpeg");
        if (request.target == "/cover.png") return LoopbackReply::make(200, png, "image/png");
        if (request.target == "/moved") return LoopbackReply::redirect(302, "/cover.png");
        // The content type claims a picture, so just the body can give this reply away.
        if (request.target == "/page") return LoopbackReply::make(200, "<html>Sign in</html>", "image/jpeg");
        if (request.target == "/error-with-picture") return LoopbackReply::make(500, jpeg, "image/jpeg");
        // Begins with a real picture and exceeds the cap by 2000 bytes, leaving size as the reason
        // for refusal.
        if (request.target == "/huge") return LoopbackReply::make(200, jpeg + std::string(3000, 'x'), "image/jpeg");
        return LoopbackReply::make(404, "<html><body>Not found</body></html>", "text/html");
    });
    WebPictureSource::Limits limits;
    limits.maxBytes = jpeg.size() + 1000;
    WebPictureSource source(limits);
    struct Case {
        const char* path;
        bool success;
    };
    const std::vector<Case> cases = {
        {"/cover.jpg", true},
        {"/cover.png", true},
        {"/moved", true},
        {"/missing", false},              // an HTTP error page
        {"/page", false},                 // a page sent as a picture
        {"/error-with-picture", false},   // picture bytes with an error status
        {"/huge", false},                 // over the cap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome outcome = fetch(source, server.url(c.path));
        EXPECT_EQ(outcome.success, c.success);
        // A failed fetch must deliver no bytes, not a partial body.
        EXPECT_EQ(outcome.size > 0, c.success);
        // Replies from the server, refusals included, arrive on another thread.
        EXPECT_FALSE(outcome.onCallingThread);
    }
    // Size equality shows that the body was not cut short.
    EXPECT_EQ(fetch(source, server.url("/cover.jpg")).size, jpeg.size());
}

TEST(WebPictureSourceTest, RefusesOtherSchemesAtOnce)
{
    WebPictureSource source;
    // The refusal arrives inside the fetch call, on the caller's thread, unlike the network
    // outcomes above. The empty address takes the same path.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/a.jpg", "localdb://image/1", ""}) {
        SCOPED_TRACE(url);
        const Outcome outcome = fetch(source, url);
        EXPECT_FALSE(outcome.success);
        EXPECT_TRUE(outcome.onCallingThread);
    }
}

}  // namespace TestFile_library_images_WebPictureSourceTest
