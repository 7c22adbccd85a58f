#include "platform/vips/VipsPicture.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using Corvelane::Platform::VipsError;
using Corvelane::Platform::VipsPicture;
using Corvelane::Testing::runCommand;
using Corvelane::Testing::readFile;
using Corvelane::Testing::TempDir;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> solidJpeg(int width, int height)
{
    return VipsPicture::canvas(width, height, 200, 40, 40).encodeJpeg(95);
}

// The first baseline frame header's height and width, rewritten.
std::vector<std::uint8_t> withJpegSize(std::vector<std::uint8_t> jpeg, int width, int height)
{
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

}  // namespace

TEST(VipsPicture, BadInputThrowsAClearError)
{
    const auto good = solidJpeg(64, 48);
    std::mt19937 gen(3);
    std::vector<std::uint8_t> noise(4096);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(gen());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases{
        {"empty", {}},
        {"text", bytesOf("not a picture at all")},
        {"noise", noise},
        {"JPEG cut after its header", {good.begin(), good.begin() + 200}},
        {"JPEG declaring 60000 x 60000", withJpegSize(good, 60000, 60000)},
        {"PNG signature only", bytesOf("\x89PNG\r\n\x1a\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            VipsPicture::decode(c.bytes.data(), c.bytes.size());
            ADD_FAILURE() << "decoded";
        } catch (const VipsError& e) {
            EXPECT_GT(std::string(e.what()).size(), 5u);
        }
    }
}

// ffmpeg makes the fixtures: transparency, 16-bit and grey pictures all come out as 8-bit
// sRGB with the transparency on white.
TEST(VipsPicture, DecodesEveryFormIntoSrgb)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string command;
        std::vector<double> colour;
    };
    const std::vector<Case> cases{
        {"transparent PNG", "-f lavfi -i color=c=black@0.0:s=32x16,format=rgba -frames:v 1 out.png", {255, 255, 255}},
        {"16-bit PNG", "-f lavfi -i color=c=red:s=32x16,format=rgb48be -frames:v 1 out.png", {255, 0, 0}},
        {"grey PNG", "-f lavfi -i color=c=gray:s=32x16,format=gray -frames:v 1 out.png", {128, 128, 128}},
        {"WebP", "-f lavfi -i color=c=blue:s=32x16 -frames:v 1 -c:v libwebp out.webp", {0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file(c.command.substr(c.command.rfind(' ') + 1));
        const std::string command = c.command.substr(0, c.command.rfind(' ') + 1) + "'" + out + "'";
        if (runCommand("ffmpeg -loglevel error -y " + command) != 0) {
            ADD_FAILURE() << "ffmpeg could not make the fixture";
            continue;
        }
        const auto bytes = bytesOf(readFile(out));
        try {
            const auto picture = VipsPicture::decode(bytes.data(), bytes.size());
            EXPECT_EQ(picture.width(), 32);
            EXPECT_EQ(picture.height(), 16);
            const auto pixel = picture.pixel(5, 5);
            ASSERT_EQ(pixel.size(), 3u);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(pixel[i], c.colour[i], 3) << i;
        } catch (const VipsError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(VipsPicture, ResizesCropsAndComposes)
{
    auto canvas = VipsPicture::canvas(300, 200, 0, 0, 0);
    const auto red = VipsPicture::canvas(50, 50, 255, 0, 0);
    canvas = canvas.withInserted(red.resized(100, 40), 10, 20);
    EXPECT_EQ(canvas.pixel(10, 20), (std::vector<double>{255, 0, 0}));
    EXPECT_EQ(canvas.pixel(109, 59), (std::vector<double>{255, 0, 0}));
    EXPECT_EQ(canvas.pixel(110, 60), (std::vector<double>{0, 0, 0}));

    const auto part = canvas.cropped(250, 150, 100, 100);  // clipped to the picture
    EXPECT_EQ(part.width(), 50);
    EXPECT_EQ(part.height(), 50);
    EXPECT_THROW(canvas.cropped(400, 0, 10, 10), VipsError);
    EXPECT_THROW(canvas.resized(0, 10), VipsError);
    EXPECT_THROW(VipsPicture::canvas(0, 10), VipsError);

    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{600, 400}, {1, 1}, {333, 17}, {1000, 1}}) {
        const auto scaled = canvas.resized(w, h);
        EXPECT_EQ(scaled.width(), w);
        EXPECT_EQ(scaled.height(), h);
    }
}
