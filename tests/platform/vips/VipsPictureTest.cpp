// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vips/VipsPicture.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

namespace TestFile_platform_vips_VipsPictureTest {

using Corvelane::Platform::VipsError;
using Corvelane::Platform::VipsPicture;
using Corvelane::Testing::runCommand;
using Corvelane::Testing::readFile;
using Corvelane::Testing::TempDir;

namespace {

// Copies by iterators, so a NUL or a byte above 0x7F held in the string goes over unchanged. A
// string made from a literal has already ended at the literal's first NUL.
std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Pictures made by one ffmpeg: `inputs` (its options before the outputs) and, for each
// output, its options and its file's name; the bytes of each file by its name, empty when
// ffmpeg failed. An ffmpeg for each picture cost more than the whole test's decoding.
std::map<std::string, std::vector<std::uint8_t>> ffmpegPictures(const TempDir& dir, const std::string& inputs,
                                                               const std::vector<std::pair<std::string, std::string>>& outputs)
{
    // -y answers the overwrite question beforehand, so the run cannot stop at a prompt.
    std::string command = "ffmpeg -loglevel error -y " + inputs;
    // ffmpeg applies options to the next file named, so each output's options stand before its
    // name. The single quotes keep a folder path with blanks in one piece for the shell.
    for (const auto& [options, name] : outputs) command += " " + options + " '" + dir.file(name) + "'";
    const bool made = runCommand(command) == 0;
    // A failed run is reported here without ending the test, as this function has a value to
    // return.
    EXPECT_TRUE(made) << "ffmpeg could not make the fixtures: " << command;
    std::map<std::string, std::vector<std::uint8_t>> pictures;
    // Each name gets an entry even after a failure, so a later at() with that name finds empty
    // bytes instead of throwing.
    for (const auto& output : outputs)
        pictures[output.second] = made ? bytesOf(readFile(dir.file(output.second))) : std::vector<std::uint8_t>{};
    return pictures;
}

// Built and encoded by the class under test, so the JPEG cases need no ffmpeg.
std::vector<std::uint8_t> solidJpeg(int width, int height)
{
    return VipsPicture::canvas(width, height, 200, 40, 40).encodeJpeg(95);
}

// The first baseline frame header's height and width, rewritten.
std::vector<std::uint8_t> withJpegSize(std::vector<std::uint8_t> jpeg, int width, int height)
{
    // Starts behind the two bytes of the start marker and looks at each position instead of
    // hopping from segment to segment. The bound keeps i + 8, the last byte written below, inside
    // the file.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        // 0xC0 marks a baseline frame and 0xC2 a progressive one; both lay out their size the same
        // way.
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // Two length bytes and one precision byte follow the marker, so the height starts at
            // +5 and the width at +7, high byte first: 60000 is 0xEA60 and is stored as EA 60.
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
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 gen(3);
    std::vector<std::uint8_t> noise(4096);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(gen());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // 60000 still fits the JPEG header's 16-bit fields, yet asks for 3.6 billion pixels from a
    // file that stays tiny.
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
        // VipsError is the one accepted outcome. A normal return reaches ADD_FAILURE, and an
        // exception of another type passes this handler and fails the test.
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
        std::string source;  // ffmpeg's picture, as lavfi makes it
        std::string options;
        std::string file;
        std::vector<double> colour;
    };
    // The transparent source is black, so white can only come from blending over white; merely
    // dropping the alpha would give 0, 0, 0. The grey picture must come out with three bands like
    // the others.
    const std::vector<Case> cases{
        {"transparent PNG", "color=c=black@0.0:s=32x16,format=rgba", "", "transparent.png", {255, 255, 255}},
        {"16-bit PNG", "color=c=red:s=32x16,format=rgb48be", "", "deep.png", {255, 0, 0}},
        {"grey PNG", "color=c=gray:s=32x16,format=gray", "", "grey.png", {128, 128, 128}},
        {"WebP", "color=c=blue:s=32x16", "-c:v libwebp", "out.webp", {0, 0, 255}},
    };
    std::string inputs;
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const auto& c : cases) {
        // -f lavfi applies to the next input only, so it is repeated for each source.
        inputs += " -f lavfi -i " + c.source;
        // outputs.size() is read before the new element goes in, so it equals the index of the
        // input added just above: 0 for the first case, 1 for the second. Without -map, ffmpeg
        // would choose among all the inputs for each output.
        outputs.emplace_back("-map " + std::to_string(outputs.size()) + " -frames:v 1 " + c.options, c.file);
    }
    const auto made = ffmpegPictures(dir, inputs, outputs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& bytes = made.at(c.file);
        try {
            const auto picture = VipsPicture::decode(bytes.data(), bytes.size());
            EXPECT_EQ(picture.width(), 32);
            EXPECT_EQ(picture.height(), 16);
            const auto pixel = picture.pixel(5, 5);
            // Fatal, because the loop below indexes three bands.
            ASSERT_EQ(pixel.size(), 3u);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(pixel[i], c.colour[i], 3) << i;
        } catch (const VipsError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

namespace {

// BMP stores its numbers low byte first. The top byte is widened to unsigned before the shift,
// since 0x80 or more moved up by 24 bits does not fit a signed int.
std::uint32_t bmpField(const std::vector<std::uint8_t>& bmp, std::size_t at)
{
    return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | std::uint32_t(bmp[at + 3]) << 24;
}

// The inverse of bmpField: 60000 (0xEA60) is written as 60 EA 00 00.
void putBmpField(std::vector<std::uint8_t>& bmp, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The same picture stored top row first: a negative height and the rows in the other order.
std::vector<std::uint8_t> topDownBmp(std::vector<std::uint8_t> bmp)
{
    // In a BMP, byte 10 holds where the pixels start and byte 22 the signed height.
    const std::uint32_t offset = bmpField(bmp, 10);
    const auto height = static_cast<std::int32_t>(bmpField(bmp, 22));
    // Dividing the pixel bytes by the rows gives the stride with its padding included. A 34-pixel
    // row of 24 bits is 102 bytes padded to 104, so 1664 / 16 = 104. It relies on a positive
    // height and on nothing following the pixels.
    const std::size_t stride = (bmp.size() - offset) / static_cast<std::size_t>(height);
    // The rows are read from a copy, because writing in place would replace row 0 before row 15
    // had been taken from it.
    std::vector<std::uint8_t> rows(bmp.begin() + offset, bmp.end());
    for (std::int32_t r = 0; r < height; ++r)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(stride * (height - 1 - r)), stride,
                    bmp.begin() + static_cast<std::ptrdiff_t>(offset + stride * r));
    putBmpField(bmp, 22, static_cast<std::uint32_t>(-height));
    return bmp;
}

}  // namespace

// libvips reads BMP only through ImageMagick, which is kept blocked: the pixel layouts
// writers use come through our own reader, the right way up, and damaged ones are refused.
TEST(VipsPicture, BmpPicturesOfEveryLayoutDecode)
{
    TempDir dir;
    // Red above, blue below: a picture read upside down shows it.
    std::vector<std::pair<std::string, std::string>> layouts;
    // The pixel format's name is also the file's stem, and fixture() below finds the picture by
    // it.
    for (const char* pixelFormat : {"bgr24", "bgra", "rgb565le", "rgb555le", "pal8", "rgb4_byte"})
        layouts.emplace_back(std::string("-frames:v 1 -pix_fmt ") + pixelFormat, std::string(pixelFormat) + ".bmp");
    const auto made =
        ffmpegPictures(dir, "-f lavfi -i 'color=c=red:s=34x8[t];color=c=blue:s=34x8[b];[t][b]vstack'", layouts);
    auto fixture = [&](const std::string& pixelFormat) { return made.at(pixelFormat + ".bmp"); };
    const auto plain = fixture("bgr24");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        double tolerance;
    };
    // Five bits per channel leave steps of about 255 / 31 = 8, hence the wider tolerance for the
    // 16-bit layouts.
    const std::vector<Case> decoded{
        {"24 bits", plain, 3},
        {"32 bits with alpha bit fields", fixture("bgra"), 3},
        {"16 bits, 5-6-5 bit fields", fixture("rgb565le"), 8},
        {"16 bits, 5-5-5", fixture("rgb555le"), 8},
        {"8-bit colour table", fixture("pal8"), 3},
        {"4-bit colour table", fixture("rgb4_byte"), 3},
        {"stored top row first", topDownBmp(plain), 3},
    };
    for (const auto& c : decoded) {
        SCOPED_TRACE(c.name);
        try {
            const auto picture = VipsPicture::decode(c.bytes.data(), c.bytes.size());
            EXPECT_EQ(picture.width(), 34);
            EXPECT_EQ(picture.height(), 16);
            // Row 2 lies in the red upper eight rows and row 13 in the blue lower eight. Column 33
            // is the last of 34, where a wrong stride or a short row would show.
            for (const auto& [y, colour] : std::vector<std::pair<int, std::vector<double>>>{{2, {255, 0, 0}}, {13, {0, 0, 255}}}) {
                const auto pixel = picture.pixel(33, y);
                ASSERT_EQ(pixel.size(), 3u);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(pixel[i], colour[i], c.tolerance) << "row " << y << " band " << i;
            }
        } catch (const VipsError& e) {
            ADD_FAILURE() << e.what();
        }
    }

    // Takes the picture by value, so plain stays intact and calls can be nested to change two
    // fields.
    auto withField = [](std::vector<std::uint8_t> bmp, std::size_t at, std::uint32_t value) {
        putBmpField(bmp, at, value);
        return bmp;
    };
    // The fields changed are the compression at 30, the header size at 14, the pixel offset at 10,
    // and the width and height at 18 and 22. The cut of 40 bytes is less than one 104-byte row, so
    // even a partly missing row must be refused.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> refused{
        {"cut short", {plain.begin(), plain.end() - 40}},
        {"run-length compressed", withField(plain, 30, 1)},
        {"an unknown header size", withField(plain, 14, 77)},
        {"pixels said to start past the end", withField(plain, 10, 0x7FFFFFFF)},
        {"declaring 60000 x 60000", withField(withField(plain, 18, 60000), 22, 60000)},
    };
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        try {
            VipsPicture::decode(bytes.data(), bytes.size());
            ADD_FAILURE() << "decoded";
        } catch (const VipsError& e) {
            // The case's name selects the expected message: one that begins with "declaring" must
            // say "too large", the others must mention BMP.
            EXPECT_NE(std::string(e.what()).find(std::string(name).find("declaring") == 0 ? "too large" : "BMP"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(VipsPicture, ResizesCropsAndComposes)
{
    auto canvas = VipsPicture::canvas(300, 200, 0, 0, 0);
    const auto red = VipsPicture::canvas(50, 50, 255, 0, 0);
    // The 100 x 40 piece covers columns 10 to 109 and rows 20 to 59. So (109, 59) is its last
    // pixel, and (110, 60) must still be the black canvas.
    canvas = canvas.withInserted(red.resized(100, 40), 10, 20);
    EXPECT_EQ(canvas.pixel(10, 20), (std::vector<double>{255, 0, 0}));
    EXPECT_EQ(canvas.pixel(109, 59), (std::vector<double>{255, 0, 0}));
    EXPECT_EQ(canvas.pixel(110, 60), (std::vector<double>{0, 0, 0}));

    // Of the 300 x 200 canvas, 300 - 250 = 50 columns and 200 - 150 = 50 rows are left.
    const auto part = canvas.cropped(250, 150, 100, 100);  // clipped to the picture
    EXPECT_EQ(part.width(), 50);
    EXPECT_EQ(part.height(), 50);
    // Column 400 lies wholly outside the picture, so nothing remains to clip to and the call
    // throws.
    EXPECT_THROW(canvas.cropped(400, 0, 10, 10), VipsError);
    EXPECT_THROW(canvas.resized(0, 10), VipsError);
    EXPECT_THROW(VipsPicture::canvas(0, 10), VipsError);

    // These sizes include ones far from the canvas's 3:2 shape: each side must come out exactly as
    // asked, even when 200 rows shrink to one.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{600, 400}, {1, 1}, {333, 17}, {1000, 1}}) {
        const auto scaled = canvas.resized(w, h);
        EXPECT_EQ(scaled.width(), w);
        EXPECT_EQ(scaled.height(), h);
    }
}

namespace {

// The CRC-32 that PNG chunks carry, worked bit by bit from the low end.
std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims another size, its checksum made right: a small file that would
// ask the decoder for width × height pixels.
std::vector<std::uint8_t> withPngSize(std::vector<std::uint8_t> png, std::uint32_t width, std::uint32_t height)
{
    // Signature (8), IHDR length (4), "IHDR" (4), width, height ...
    auto put = [&](std::size_t at, std::uint32_t v) {
        // PNG stores its numbers high byte first, the reverse of BMP: 8000 becomes 00 00 1F 40.
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // The checksum covers the chunk's type and its 13 data bytes, 17 in all from byte 12, and is
    // stored right behind them at 29. It must be computed after both sizes are written, or it
    // would fit the old header and the file could be refused for its checksum rather than its
    // size.
    put(29, crc32Of(png.data() + 12, 17));
    return png;
}

// The first two bytes of a picture overwritten with BMP's signature, as a damaged download can
// leave them: the rest is no BMP header.
std::vector<std::uint8_t> damagedIntoBmp(std::vector<std::uint8_t> bytes)
{
    bytes[0] = 'B';
    bytes[1] = 'M';
    return bytes;
}

}  // namespace

TEST(VipsPicture, OnlyTheRasterFormatsOfCoversReachTheDecoder)
{
    TempDir dir;
    const auto made = ffmpegPictures(dir, "-f lavfi -i color=c=green:s=40x30",
                                     {{"-frames:v 1", "cover.png"},
                                      {"-frames:v 1", "cover.gif"},
                                      {"-frames:v 1 -c:v libwebp", "cover.webp"},
                                      {"-frames:v 1 -pix_fmt rgb24", "cover.tiff"},
                                      {"-frames:v 1", "cover.bmp"},
                                      {"-frames:v 1", "cover.ppm"}});
    auto fixture = [&](const std::string& name) { return made.at(name); };
    const auto png = fixture("cover.png");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool accepted;
    };
    // The PPM is a sound picture from ffmpeg, so it must be refused for its format alone. A name
    // containing "declaring" also selects the message check below.
    const std::vector<Case> cases{
        {"JPEG", solidJpeg(40, 30), true},
        {"PNG", png, true},
        {"GIF", fixture("cover.gif"), true},
        {"WebP", fixture("cover.webp"), true},
        {"TIFF", fixture("cover.tiff"), true},
        {"BMP", fixture("cover.bmp"), true},
        {"SVG", bytesOf("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                        "<rect width=\"40\" height=\"30\" fill=\"green\"/></svg>"),
         false},
        {"SVG without the XML line", bytesOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"3\"/>"), false},
        {"PDF", bytesOf("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>"
                        "endobj 3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 40 30]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n"),
         false},
        {"PPM", fixture("cover.ppm"), false},
        {"PNG declaring 8000 x 8000", withPngSize(png, 8000, 8000), false},
        {"PNG whose signature was damaged into BMP's", damagedIntoBmp(png), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto picture = VipsPicture::decode(c.bytes.data(), c.bytes.size());
            EXPECT_TRUE(c.accepted) << "decoded";
            EXPECT_EQ(picture.width(), 40);
            EXPECT_EQ(picture.height(), 30);
            // Encoding needs all the pixels, so this checks more than the size read from a header.
            EXPECT_GT(picture.encodeJpeg(80).size(), 100u);
        } catch (const VipsError& e) {
            // An error is right only for the refused cases; for an accepted one its text is shown
            // with the failure.
            EXPECT_FALSE(c.accepted) << e.what();
            const std::string what = e.what();
            if (std::string(c.name).find("declaring") != std::string::npos) {
                EXPECT_NE(what.find("too large"), std::string::npos) << what;
            }
            // The general loader (ImageMagick) never sees a picture: it leaked on such input.
            EXPECT_EQ(what.find("agick"), std::string::npos) << what;
        }
    }
}

}  // namespace TestFile_platform_vips_VipsPictureTest
