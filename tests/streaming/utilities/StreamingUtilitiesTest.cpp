// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/utilities/ServiceLogos.h"
#include "streaming/utilities/StreamingUtilities.h"

#include "tests/support/PeerProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace TestFile_streaming_utilities_StreamingUtilitiesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

// Checks image addresses, search text and service logos against tables of cases. The TIDAL image
// host is state that outlives a call, so this guard sets it for one test and its destructor clears
// it, also when the test returns early on a failed assertion. The test that expects no address
// depends on that clearing.
struct TidalHost {
    TidalHost() { Streaming::setTidalImageHost("https://images.test"); }
    ~TidalHost() { Streaming::setTidalImageHost(std::string()); }
};

}  // namespace

TEST(StreamingImageUrl, PicksTheNearestListedSize)
{
    TidalHost host;
    struct Case {
        std::int32_t kind;
        std::uint64_t width, height;
        const char* size;
    };
    // 695 is 55 away from both 640 and 750, and the smaller one is expected. A side of 1u << 30
    // lies far beyond the largest size; its square, 2^60, would not fit in 32 bits.
    const Case cases[] = {
        {2, 600, 600, "640x640"},      {2, 100, 100, "80x80"},        {2, 700, 700, "750x750"},
        {2, 695, 695, "640x640"},      {4, 400, 300, "320x320"},      {4, 1000, 600, "1080x720"},
        {8, 300, 200, "320x320"},      {2, 1u << 30, 1u << 30, "1280x1280"},
        {8, 1u << 30, 5, "1500x1500"}, {4, 320, 320, "320x320"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(Streaming::streamingImageUrl(c.kind, c.width, c.height, Service::TIDAL, "ab-cd-ef"),
                  std::string("https://images.test/images/ab/cd/ef/") + c.size + ".jpg");
    }
    EXPECT_EQ(Streaming::streamingImageUrl(2, 600, 600, Service::Qobuz, "x"), "");
    EXPECT_EQ(Streaming::streamingImageUrl(2, 600, 600, Service::HRA, "x"), "");
    EXPECT_EQ(Streaming::streamingImageUrl(1, 600, 600, Service::TIDAL, "x"), "");
}

TEST(StreamingImageUrl, NoAddressWhileNoHostIsSet)
{
    // The first test gets an address for this kind, size and service; without a TidalHost there is
    // none.
    EXPECT_EQ(Streaming::streamingImageUrl(2, 600, 600, Service::TIDAL, "ab-cd"), "");
}

TEST(SanitizeSearchText, ReplacesTheListedBytesOnly)
{
    struct Case {
        std::string in, out;
    };
    // The length 17 is needed because a plain literal would end at the NUL. That byte becomes a
    // space, as do the 13 between b and c, one for one; the UTF-8 bytes C3 B3 stay.
    const Case cases[] = {
        {"A-ha.Take", "A ha Take"},
        {"Sigur R\xc3\xb3s", "Sigur R\xc3\xb3s"},
        {"me@home", "me@home"},
        {std::string("a\0b!&'+,-.:;<=>?c", 17), "a b" + std::string(13, ' ') + "c"},
        {"(x)[y]/\"#$%*", "(x)[y]/\"#$%*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Streaming::sanitizeSearchText(c.in), c.out) << c.in;
        EXPECT_EQ(Streaming::sanitizeSearchText(c.in).size(), c.in.size());
    }
}

TEST(ServiceLogos, AreFiftyByFiftyRgbaPngsInLinesOfSeventySix)
{
    TempDir dir;
    struct Case {
        Service service;
        bool dark;
    };
    // Qobuz has no light row, as the last lines expect its two texts to be equal.
    const Case cases[] = {{Service::Qobuz, true}, {Service::HRA, true}, {Service::HRA, false},
                          {Service::TIDAL, true}, {Service::TIDAL, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Streaming::serviceWord(c.service)) + (c.dark ? " dark" : " light"));
        const std::string text = Streaming::serviceLogoBase64(c.service, c.dark);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), '\n');
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::size_t length = (end == std::string::npos ? text.size() : end) - start;
            // A line that ends in a newline must be full; just the last one may be shorter.
            if (end != std::string::npos) EXPECT_EQ(length, 76u);
            else EXPECT_LE(length, 76u);
            start = end == std::string::npos ? text.size() : end + 1;
        }
        const auto bytes = Streaming::logoPngBytes(text);
        const std::string path = dir.file("logo" + std::to_string(n++) + ".png");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when `file` reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const PeerResult described = runPeer({"file", "-b", path});
        EXPECT_EQ(described.output, "PNG image data, 50 x 50, 8-bit/color RGBA, non-interlaced\n");
    }
    EXPECT_EQ(Streaming::serviceLogoBase64(Service::Qobuz, true), Streaming::serviceLogoBase64(Service::Qobuz, false));
    EXPECT_NE(Streaming::serviceLogoBase64(Service::TIDAL, true), Streaming::serviceLogoBase64(Service::TIDAL, false));
}

}  // namespace TestFile_streaming_utilities_StreamingUtilitiesTest
