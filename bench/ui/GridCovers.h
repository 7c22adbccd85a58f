#pragma once
// The covers of the albums grid's benchmarks: one flat colour per tile, told apart in a painted
// frame, as JPEG bytes answered at once from memory the way a filled cache answers, and as
// icons for the plain Qt views they are compared with. Main thread.

#include "library/tracks/Track.h"
#include "presenters/lists/TilePictures.h"

#include <QBuffer>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Bench {

// Each cover is one flat colour: red full, green and blue from the tile's number modulo 64, so
// any 64 neighbouring tiles differ and a painted frame tells which covers it shows.
constexpr int kCodes = 64;
inline QColor coverColour(int index)
{
    const int code = index % kCodes;
    return QColor(255, 32 + 24 * (code % 8), 32 + 24 * (code / 8));
}
inline int coverCode(QRgb pixel)
{
    if (qRed(pixel) < 240) return -1;
    const int g = qGreen(pixel) - 32, b = qBlue(pixel) - 32;
    if (g < -6 || b < -6 || (g + 6) % 24 > 12 || (b + 6) % 24 > 12) return -1;
    const int column = (g + 6) / 24, row = (b + 6) / 24;
    return column < 8 && row < 8 ? row * 8 + column : -1;
}

struct Covers {
    std::vector<Data::ImageBytes> jpegs;
    std::vector<QIcon> icons;
};

inline Covers makeCovers(int tiles, int tileSize)
{
    Covers covers;
    std::vector<Data::ImageBytes> byCode;
    for (int code = 0; code < kCodes; ++code) {
        QImage image(160, 160, QImage::Format_RGB32);
        image.fill(coverColour(code));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        byCode.push_back(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
    }
    for (int index = 0; index < tiles; ++index) {
        // Every tile holds bytes of its own, as every album holds its own cover.
        covers.jpegs.push_back(std::make_shared<const std::vector<std::uint8_t>>(*byCode[index % kCodes]));
        const QImage decoded = QImage::fromData(covers.jpegs.back()->data(), int(covers.jpegs.back()->size()));
        covers.icons.emplace_back(QPixmap::fromImage(
            decoded.scaled(tileSize, tileSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    return covers;
}

// The covers as the library would answer them, counting the pictures asked.
inline Controller::TilePictureFetch coverSource(const Covers& covers, std::shared_ptr<int> asked)
{
    return [&covers, asked](const std::string& address, std::uint32_t, Data::ImageDataCallback done) {
        ++*asked;
        const auto slash = address.rfind('/');
        const std::size_t index = std::stoul(address.substr(slash + 1));
        done(index < covers.jpegs.size(), index < covers.jpegs.size() ? covers.jpegs[index] : nullptr);
    };
}

// The cover codes a frame shows.
inline std::set<int> codesShown(const QImage& frame)
{
    std::set<int> codes;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); x += 2)
            if (const int code = coverCode(line[x]); code >= 0) codes.insert(code);
    }
    return codes;
}

}  // namespace Corvelane::Bench
