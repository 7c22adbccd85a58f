// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/images/ImageConversion.h"

#include "platform/vips/VipsPicture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <tuple>

namespace TestFile_foundation_images_ImageConversionTest {

using namespace Corvelane::Util;
using Corvelane::Platform::VipsPicture;
using Corvelane::Testing::runCommand;
using Corvelane::Testing::TempDir;

namespace {

// Checks the picture helpers by feeding them generated single-colour JPEGs and decoding what comes
// back to compare size and colour. The inputs come from one cached generator, which the dpi and
// damage helpers then alter on their own copies. In the size tables {0,0} stands for "no new
// picture": unchanged bytes for in-place scaling, an empty result for the functions that return
// data. Two tests hand the output to command-line tools, which must be installed, so that the
// encoder is not judged by its own decoder alone.
struct Colour {
    int r, g, b;
};
constexpr Colour kRed{220, 30, 30};
constexpr Colour kGreen{30, 200, 30};
constexpr Colour kBlue{30, 30, 220};
constexpr Colour kBlack{0, 0, 0};

// Made once a process for each size and colour: several cases start from the same picture,
// and encoding a canvas of 12 megapixels costs more than most conversions it feeds.
ImageBytes solid(int width, int height, Colour c = kRed)
{
    // The key holds both dimensions and the three colour parts, so equal sizes in different
    // colours stay apart. The function returns by value, which lets withDpi and corrupt edit their
    // bytes without spoiling the cached picture.
    static std::map<std::tuple<int, int, int, int, int>, ImageBytes> made;
    auto [at, fresh] = made.try_emplace({width, height, c.r, c.g, c.b});
    if (fresh)
        at->second = VipsPicture::canvas(width, height, c.r, c.g, c.b).encodeJpeg(95);
    return at->second;
}

// Our JPEGs carry no metadata; give one a JFIF header declaring `dpi`.
ImageBytes withDpi(ImageBytes jpeg, int dpi)
{
    // The density is stored high byte first: 300 splits into 1 and 44 (1 * 256 + 44), while 144
    // gives 0 and 144. Two bytes hold values up to 65535.
    const auto hi = static_cast<std::uint8_t>(dpi >> 8);
    const auto lo = static_cast<std::uint8_t>(dpi & 0xFF);
    const ImageBytes jfif{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01,
                          0x01 /* dots per inch */, hi, lo, hi, lo, 0x00, 0x00};
    // Offset 2 is just behind the two-byte start marker that isJpeg looks for; the header has to
    // follow it directly, before the segments already in the picture.
    jpeg.insert(jpeg.begin() + 2, jfif.begin(), jfif.end());
    return jpeg;
}

std::pair<int, int> sizeOf(const ImageBytes& bytes)
{
    const auto picture = VipsPicture::decode(bytes.data(), bytes.size());
    return {picture.width(), picture.height()};
}

// Looks at the first three bytes only, so it tells the format and not whether the picture can be
// decoded; sizeOf does that. The length test comes first and keeps the indexing within the data.
bool isJpeg(const ImageBytes& bytes)
{
    return bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

void expectColour(const VipsPicture& picture, int x, int y, Colour c)
{
    // JPEG is lossy, so a channel may differ by up to 14 from the colour asked for. The size
    // assertion guards the three indexes below; when it fails it leaves this helper, not the
    // calling test.
    const auto pixel = picture.pixel(x, y);
    ASSERT_EQ(pixel.size(), 3u);
    EXPECT_NEAR(pixel[0], c.r, 14) << x << "," << y;
    EXPECT_NEAR(pixel[1], c.g, 14) << x << "," << y;
    EXPECT_NEAR(pixel[2], c.b, 14) << x << "," << y;
}

ImageBytes corrupt()
{
    // Cutting the copy to 150 bytes keeps the JPEG start, so a function that looks only at the
    // first bytes would accept it and the failure has to be caught while decoding.
    auto jpeg = solid(100, 100);
    jpeg.resize(150);
    return jpeg;
}

}  // namespace

TEST(ImageConversion, ScalesByTheShownWidth)
{
    struct Case {
        const char* name;
        ImageBytes input;
        unsigned limit;
        std::pair<int, int> size;  // {0,0}: bytes unchanged
    };
    // The shown width is pixels * 72 / dpi: 1200 at 144 dpi shows as 600 and is left alone, 1300
    // shows as 650 and is scaled. Scaling then counts pixels on the longer side, so 1300 x 650
    // becomes 600 x 300, and 700 x 1400, over the limit by its width, becomes 300 x 600.
    const std::vector<Case> cases{
        {"landscape down to the limit", solid(1200, 800), 600, {600, 400}},
        {"portrait: only the width is tested", solid(500, 900), 600, {0, 0}},
        {"tall and wide enough: longer side to the limit", solid(700, 1400), 600, {300, 600}},
        {"144 dpi: shown 600 wide, unchanged", withDpi(solid(1200, 800), 144), 600, {0, 0}},
        {"144 dpi: shown 650 wide, scaled by pixels", withDpi(solid(1300, 650), 144), 600, {600, 300}},
        {"72 dpi declared", withDpi(solid(1200, 800), 72), 600, {600, 400}},
        {"limit 0 leaves it", solid(1200, 800), 0, {0, 0}},
        {"exactly the limit", solid(600, 400), 600, {0, 0}},
        {"undecodable", corrupt(), 600, {0, 0}},
        {"not a picture", ImageBytes{'a', 'b', 'c'}, 600, {0, 0}},
        {"empty", ImageBytes{}, 600, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scaling works in place, so it gets a copy; c.input stays as the reference that shows an
        // untouched picture was not even encoded again.
        auto data = c.input;
        scaleImageData(data, c.limit, 0.8f);
        if (c.size == std::pair<int, int>{0, 0}) {
            EXPECT_EQ(data, c.input);
        } else {
            ASSERT_TRUE(isJpeg(data));
            EXPECT_EQ(sizeOf(data), c.size);
            EXPECT_NE(data.size(), c.input.size()) << "replaced whole";
        }
    }
}

TEST(ImageConversion, ScalingByTheLargerSideTakesTallPicturesToo)
{
    // By width alone 300 would pass the limit of 600. With the last argument true the height of
    // 8000 counts, and the width follows as 300 * 600 / 8000 = 22.5, rounded to 23.
    auto tall = solid(300, 8000);
    ASSERT_TRUE(scaleImageData(tall, 600, 0.8f, true));
    ASSERT_TRUE(isJpeg(tall));
    EXPECT_EQ(sizeOf(tall), (std::pair<int, int>{23, 600}));
    auto small = solid(300, 500);
    const auto before = small;
    // True comes back for a picture left unchanged as well, so the return value does not tell
    // whether the bytes were replaced.
    ASSERT_TRUE(scaleImageData(small, 600, 0.8f, true));
    EXPECT_EQ(small, before) << "within the limit on both sides";
}

// The exact size and the maximum count pixels, always give JPEG, and fit the larger side, so
// a landscape picture whose both sides exceed the maximum ends inside it on both.
TEST(ImageConversion, ExactAndMaximumSizesCountPixels)
{
    using Size = std::pair<int, int>;
    struct Case {
        const char* name;
        ImageBytes input;
        bool exact;
        unsigned size;
        Size expected;  // {0,0}: empty result
    };
    const auto dpiPicture = withDpi(solid(1000, 800), 300);
    // With a maximum, 4000 x 3000 is scaled by 2000 / 3000 to 2667 x 2000, while 3000 x 1000, over
    // in width alone, is scaled by 2000 / 3000 to 2000 x 667. An exact size sets the larger side
    // in both directions: 4000 x 3000 shrinks to 600 x 450 and 100 x 50 grows to 600 x 300.
    const std::vector<Case> cases{
        {"landscape with both sides over the maximum is fitted by its height", solid(4000, 3000), false, 2000,
         {2667, 2000}},
        {"wide with only the width over the maximum", solid(3000, 1000), false, 2000, {2000, 667}},
        {"tall over the maximum", solid(300, 8000), false, 2000, {75, 2000}},
        {"within the maximum: re-encoded, not enlarged", solid(1000, 800), false, 2000, {1000, 800}},
        {"a declared dpi does not shrink the maximum", dpiPicture, false, 900, {900, 720}},
        {"exact: landscape shrinks", solid(4000, 3000), true, 600, {600, 450}},
        {"exact: tall shrinks", solid(300, 8000), true, 600, {23, 600}},
        {"exact: a small picture is enlarged", solid(100, 50), true, 600, {600, 300}},
        {"exact: beyond the decoder's pixel bound", solid(100, 50), true, 20000, {0, 0}},
        {"zero maximum", solid(100, 50), false, 0, {0, 0}},
        {"zero target", solid(100, 50), true, 0, {0, 0}},
        {"damaged bytes", corrupt(), false, 600, {0, 0}},
        {"no bytes", ImageBytes(), true, 600, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = c.exact ? exactSizeJpegData(c.input, c.size, 0.85f) : maxSizeJpegData(c.input, c.size, 0.85f);
        if (c.expected == Size{0, 0}) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_TRUE(isJpeg(out));
        EXPECT_EQ(sizeOf(out), c.expected);
        EXPECT_NE(out, c.input) << "encoded anew";
    }
}

// vipsheader, djpeg and ImageMagick read what the helpers write: the size promised, a JPEG a
// plain decoder takes, and the quality asked for.
TEST(ImageConversion, HelpersOutputReadsInPeers)
{
    TempDir dir;
    const auto write = [&](const std::string& name, const ImageBytes& bytes) {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned and a command opens it.
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir.file(name);
    };
    const auto maximum = write("max.jpg", maxSizeJpegData(solid(4000, 3000), 2000, 0.85f));
    const auto exact = write("exact.jpg", exactSizeJpegData(solid(300, 8000), 600, 0.85f));
    std::string text;
    ASSERT_EQ(runCommand("vipsheader -f width '" + maximum + "'; vipsheader -f height '" + maximum + "'", &text), 0);
    EXPECT_EQ(text, "2667\n2000\n");
    ASSERT_EQ(runCommand("vipsheader -f width '" + exact + "'; vipsheader -f height '" + exact + "'", &text), 0);
    EXPECT_EQ(text, "23\n600\n");
    // The status of a pipe is that of its last command, here head, so the two bytes read are the
    // real check: P6 marks a colour picture, and a grey one would give P5.
    ASSERT_EQ(runCommand("djpeg -pnm '" + exact + "' | head -c 2", &text), 0);
    EXPECT_EQ(text, "P6");
    ASSERT_EQ(runCommand("identify -format '%m %Q' '" + maximum + "'", &text), 0);
    EXPECT_EQ(text, "JPEG 85");
}

TEST(ImageConversion, BannersAreThreeToTwo)
{
    struct Case {
        const char* name;
        ImageBytes input;
        std::pair<int, int> size;  // {0,0}: empty result
    };
    // The largest 3:2 part is cut out first: 2400 x 1200 gives 1800 x 1200 and 900 x 2000 gives
    // 900 x 600, both then scaled to 600 x 400. A picture that is 3:2 already keeps its size even
    // above that, as 900 x 600 does. For 10 x 1 the width of 1.5 is rounded down to 1.
    const std::vector<Case> cases{
        {"square: the central band", solid(300, 300), {300, 200}},
        {"exactly 3:2 is kept whole", solid(900, 600), {900, 600}},
        {"wide: full height", solid(400, 100), {150, 100}},
        {"large: the largest part scaled into 600 x 400", solid(2400, 1200), {600, 400}},
        {"tall and large", solid(900, 2000), {600, 400}},
        {"one pixel high", solid(10, 1), {1, 1}},
        {"undecodable", corrupt(), {0, 0}},
        {"empty", ImageBytes{}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto banner = playlistBannerImageData(c.input);
        if (c.size == std::pair<int, int>{0, 0}) {
            EXPECT_TRUE(banner.empty());
        } else {
            ASSERT_TRUE(isJpeg(banner));
            EXPECT_EQ(sizeOf(banner), c.size);
        }
    }

    // The band is the centre: a red square with a blue top and bottom strip of 50 px.
    auto picture = VipsPicture::canvas(300, 300, kBlue.r, kBlue.g, kBlue.b)
                       .withInserted(VipsPicture::canvas(300, 200, kRed.r, kRed.g, kRed.b), 0, 50);
    const auto banner = playlistBannerImageData(picture.encodeJpeg(95));
    const auto decoded = VipsPicture::decode(banner.data(), banner.size());
    // The band covers source rows 50 to 249, so rows 3 and 196 of the banner are source rows 53
    // and 246, both red. A band cut from the top or the bottom would show blue at one of them.
    expectColour(decoded, 150, 3, kRed);
    expectColour(decoded, 150, 196, kRed);
}

TEST(ImageConversion, ReencodesKeepingThePixels)
{
    const auto input = solid(123, 45, kGreen);
    const auto out = reencodedImageData(input);
    ASSERT_TRUE(isJpeg(out));
    EXPECT_EQ(sizeOf(out), (std::pair<int, int>{123, 45}));
    expectColour(VipsPicture::decode(out.data(), out.size()), 60, 20, kGreen);
    EXPECT_TRUE(reencodedImageData({}).empty());
    EXPECT_TRUE(reencodedImageData(corrupt()).empty());
}

TEST(ImageConversion, MosaicsPlaceTheCovers)
{
    auto shared = [](const ImageBytes& bytes) { return std::make_shared<const ImageBytes>(bytes); };
    const auto red = shared(solid(300, 300, kRed));
    const auto green = shared(solid(500, 500, kGreen));
    const auto blue = shared(solid(64, 64, kBlue));
    const auto bad = shared(corrupt());

    struct Probe {
        int x, y;
        Colour colour;
    };
    struct Case {
        const char* name;
        std::vector<SharedImageBytes> covers;
        unsigned width, height;
        std::vector<Probe> probes;
    };
    // At 600 x 400 the cells are 200 x 200, three columns of two, counted down each column:
    // (100,300) is cell 1 and (300,300) cell 3, where the second of two covers begins. On the
    // square canvas the probes fit a 400 cover over everything, a 320 one at the bottom left and a
    // 240 one at the bottom right, later covers on top.
    const std::vector<Case> cases{
        {"one cover fills all six cells", {red}, 600, 400,
         {{100, 100, kRed}, {100, 300, kRed}, {300, 100, kRed}, {300, 300, kRed}, {500, 100, kRed}, {500, 300, kRed}}},
        {"two covers: cells 0-2 then 3-5, column by column", {red, green}, 600, 400,
         {{100, 100, kRed}, {100, 300, kRed}, {300, 100, kRed}, {300, 300, kGreen}, {500, 100, kGreen}, {500, 300, kGreen}}},
        {"a bad cover leaves its cells empty", {red, bad}, 600, 400,
         {{100, 100, kRed}, {300, 300, kBlack}, {500, 100, kBlack}}},
        {"a null cover leaves its cells empty", {nullptr, green}, 600, 400,
         {{100, 100, kBlack}, {500, 300, kGreen}}},
        {"square canvas: cascade of 400, 320, 240", {red, green, blue}, 400, 400,
         {{10, 10, kRed}, {390, 100, kRed}, {10, 390, kGreen}, {200, 100, kGreen}, {390, 390, kBlue}, {170, 170, kBlue}}},
        {"odd sizes leave no gaps", {red}, 601, 401, {{200, 200, kRed}, {400, 199, kRed}, {599, 399, kRed}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedImageBytes result;
        coverMosaicImageData(result, c.covers, c.width, c.height, 0.9f);
        ASSERT_TRUE(result);
        ASSERT_TRUE(isJpeg(*result));
        const auto picture = VipsPicture::decode(result->data(), result->size());
        EXPECT_EQ(picture.width(), static_cast<int>(c.width));
        EXPECT_EQ(picture.height(), static_cast<int>(c.height));
        for (const auto& p : c.probes)
            expectColour(picture, p.x, p.y, p.colour);
    }

    // Starting from a set pointer shows that a call without covers clears the result instead of
    // leaving the former picture in it.
    SharedImageBytes result = red;
    coverMosaicImageData(result, {}, 600, 400, 0.9f);
    EXPECT_FALSE(result);
    coverMosaicImageData(result, {red}, 0, 400, 0.9f);
    EXPECT_FALSE(result);
    coverMosaicImageData(result, {red}, 600, 0, 0.9f);
    EXPECT_FALSE(result);
    // 4000000000 fits an unsigned but exceeds the largest 32-bit int, so it would turn negative if
    // it were converted before being checked.
    coverMosaicImageData(result, {red}, 4000000000u, 400, 0.9f);
    EXPECT_FALSE(result);
}

TEST(ImageConversion, NamedPicturesRefuseOtherPaths)
{
    // The last name is given its length so that the zero byte stays inside it; built from the
    // literal alone it would end after "a".
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../../etc/passwd", "no-such-picture", std::string("a\0b", 3)})
        EXPECT_TRUE(namedImageData(name).empty()) << name;
}

// ffmpeg is the independent reader: it sees a JPEG of the promised size.
TEST(ImageConversion, OutputReadsInFfmpeg)
{
    TempDir dir;
    auto data = solid(1200, 800);
    scaleImageData(data, 600, 0.8f);
    std::ofstream(dir.file("out.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                                static_cast<std::streamsize>(data.size()));
    std::string probe;
    // The csv option p=0 leaves out the section name, so one line holds codec, width and height.
    // ffprobe reports a still JPEG as mjpeg.
    ASSERT_EQ(runCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                             dir.file("out.jpg") + "'",
                         &probe),
              0);
    EXPECT_EQ(probe, "mjpeg,600,400\n");
    // The factor is turned into percent and held within 1 to 100, so 2.0 gives 100 and -1.0 gives
    // 1.
    EXPECT_EQ(jpegQualityForFactor(0.85f), 85);
    EXPECT_EQ(jpegQualityForFactor(2.0f), 100);
    EXPECT_EQ(jpegQualityForFactor(-1.0f), 1);
}

}  // namespace TestFile_foundation_images_ImageConversionTest
