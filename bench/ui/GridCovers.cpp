// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/ui/GridCovers.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <cstdint>
#include <string>

namespace Corvelane::Bench {

namespace {

// Each cover is one flat colour: red full, green and blue from the tile's number modulo 64.
QColor coverColour(int index)
{
    const int code = index % kCodes;
    return QColor(255, 32 + 24 * (code % 8), 32 + 24 * (code / 8));
}

// Inverts coverColour, with 6 levels of slack either way for JPEG loss: green 106, blue 78 gives g
// 74, b 46, so column 3, row 2, code 19.
int coverCode(QRgb pixel)
{
    if (qRed(pixel) < 240) return -1;
    const int g = qGreen(pixel) - 32, b = qBlue(pixel) - 32;
    // Ruling out values below -6 first keeps both remainders non-negative. White passes the red
    // test but fails here: g is 223, and 229 % 24 is 13.
    if (g < -6 || b < -6 || (g + 6) % 24 > 12 || (b + 6) % 24 > 12) return -1;
    const int column = (g + 6) / 24, row = (b + 6) / 24;
    return column < 8 && row < 8 ? row * 8 + column : -1;
}

}  // namespace

std::vector<Data::ImageBytes> makeCoverJpegs(int tiles)
{
    std::vector<Data::ImageBytes> byCode;
    // Only kCodes pictures are encoded; the tiles then get copies of these bytes, however many
    // there are.
    for (int code = 0; code < kCodes; ++code) {
        QImage image(160, 160, QImage::Format_RGB32);
        image.fill(coverColour(code));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        byCode.push_back(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
    }
    std::vector<Data::ImageBytes> jpegs;
    for (int index = 0; index < tiles; ++index)
        jpegs.push_back(std::make_shared<const std::vector<std::uint8_t>>(*byCode[index % kCodes]));
    return jpegs;
}

Controller::TilePictureFetch coverSource(const std::vector<Data::ImageBytes>& covers, std::shared_ptr<int> asked)
{
    // `covers` is held by reference, so it must outlive the returned function, while `asked` is
    // shared with the caller.
    return [&covers, asked](const std::string& address, std::uint32_t, Data::ImageDataCallback done) {
        ++*asked;
        const auto slash = address.rfind('/');
        const std::size_t index = std::stoul(address.substr(slash + 1));
        // `done` runs before the fetch returns; a number past the last cover answers false with
        // null.
        done(index < covers.size(), index < covers.size() ? covers[index] : nullptr);
    };
}

std::set<int> codesShown(const QImage& frame)
{
    std::set<int> codes;
    for (int y = 0; y < frame.height(); ++y) {
        // The cast needs a frame of 32-bit pixels.
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        // One matching pixel is enough to report a code.
        for (int x = 0; x < frame.width(); x += 2)
            if (const int code = coverCode(line[x]); code >= 0) codes.insert(code);
    }
    return codes;
}

}  // namespace Corvelane::Bench
