// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork's contact sheets, for a person to look at: one PNG per family of drawings and
// appearance, every drawing at twice its design size in six state columns, on the transport
// bar's dark background or on white, with its name underneath; and one per appearance of the
// named images, each at 1x and 2x. Nothing compares them.
// Usage: cvl_artwork_sheet FOLDER (made when missing). Exit status 1 when a sheet cannot be
// written.

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/ImageBuilders.h"
#include "artwork/stylekit/StyleKit.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Corvelane::Artwork;

namespace {

constexpr int kPad = 12;
constexpr int kLabel = 16;
// Qt's PNG quality 80 is zlib's fastest level: the sheets come out a third larger than at the
// default level, for well under half the CPU, nearly all of which went on compressing them.
constexpr int kPngQuality = 80;

QColor qcolor(const Colour& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

bool writeSheet(Family family, bool dark, const std::filesystem::path& file)
{
    std::vector<const DrawingInfo*> rows;
    for (const auto& row : drawingRegistry())
        if (row.family == family) rows.push_back(&row);
    if (rows.empty()) return true;
    double cellW = 120, cellH = 0;
    for (const auto* r : rows) cellW = std::max(cellW, r->designSize.width * 2 + kPad);
    std::vector<double> heights;
    for (const auto* r : rows) heights.push_back(r->designSize.height * 2 + kPad + kLabel);
    for (double h : heights) cellH += h;
    const int width = int(cellW * 6 + kPad), height = int(cellH + kLabel + kPad);
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor background = dark ? qcolor(StyleKit::transportBg_darkColor()) : QColor(Qt::white);
    const QColor ink = dark ? QColor(230, 230, 230) : QColor(40, 40, 40);
    sheet.fill(background);
    QPainter p(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(ink);
    for (int c = 0; c < 6; ++c)
        p.drawText(QRectF(kPad + c * cellW, 2, cellW, kLabel), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(kStateColumns[std::size_t(c)].name));
    double y = kLabel + kPad / 2.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DrawingInfo& row = *rows[i];
        const double w = row.designSize.width * 2, h = row.designSize.height * 2;
        for (int c = 0; c < 6; ++c) {
            const Flags flags{dark, kStateColumns[std::size_t(c)].enabled, kStateColumns[std::size_t(c)].pressed, kStateColumns[std::size_t(c)].active};
            QImage cell(int(std::lround(w)), int(std::lround(h)), QImage::Format_ARGB32_Premultiplied);
            cell.setDevicePixelRatio(2);
            cell.fill(Qt::transparent);
            paintIntoImage(cell, [&](Canvas& canvas, double cw, double ch) { drawRow(row, canvas, {0, 0, cw, ch}, flags, "Title"); });
            cell.setDevicePixelRatio(1);
            p.drawImage(QPointF(kPad + c * cellW, y), cell);
        }
        p.drawText(QRectF(kPad, y + h + 1, cellW * 6, kLabel), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(row.name));
        y += heights[i];
    }
    p.end();
    return sheet.save(QString::fromStdString(file.string()), "PNG", kPngQuality);
}

// Every named image at its drawing's design size, at 1x and at 2x side by side, in the
// appearance asked for, with the builder's name underneath.
bool writeBuildersSheet(bool dark, const std::filesystem::path& file)
{
    // Laid out in lines like words: a builder goes on the next line when it would pass the width.
    constexpr double kWidth = 1800;
    struct Place {
        const ImageBuilder* builder;
        const DrawingInfo* row;
        double x, y;
    };
    std::vector<Place> places;
    double x = kPad, y = kPad, lineH = 0;
    for (const auto& b : imageBuilders()) {
        const DrawingInfo* row = findDrawing(b.drawing);
        if (!row) continue;
        const double w = std::max(row->designSize.width * 3 + 2 * kPad, 150.0), h = row->designSize.height * 2 + kLabel + kPad;
        if (x + w > kWidth && x > kPad) {
            x = kPad;
            y += lineH;
            lineH = 0;
        }
        places.push_back({&b, row, x, y});
        x += w;
        lineH = std::max(lineH, h);
    }
    QImage sheet(int(kWidth + kPad), int(y + lineH + kPad), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(dark ? qcolor(StyleKit::transportBg_darkColor()) : QColor(Qt::white));
    QPainter p(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(dark ? QColor(230, 230, 230) : QColor(40, 40, 40));
    for (const Place& place : places) {
        const DesignSize size = place.row->designSize;
        const Image image = imageNamed(place.builder->name, size.width, size.height, {dark, true, false, false});
        double at = place.x;
        for (const double ratio : {1.0, 2.0}) {
            QImage rendered = renderedImage(image, ratio);
            rendered.setDevicePixelRatio(1);
            p.drawImage(QPointF(at, place.y), rendered);
            at += rendered.width() + kPad;
        }
        p.drawText(QRectF(place.x, place.y + size.height * 2 + 1, kWidth, kLabel), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(place.builder->name));
    }
    p.end();
    return sheet.save(QString::fromStdString(file.string()), "PNG", kPngQuality);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int failed = 0;
    for (const Family family : kFamilies)
        for (const bool dark : {true, false}) {
            const auto file = folder / (std::string("artwork-") + familyName(family) + (dark ? "-dark" : "-light") + ".png");
            if (writeSheet(family, dark, file))
                std::printf("%s\n", file.string().c_str());
            else {
                std::fprintf(stderr, "could not write %s\n", file.string().c_str());
                ++failed;
            }
        }
    for (const bool dark : {true, false}) {
        const auto file = folder / (std::string("artwork-builders") + (dark ? "-dark" : "-light") + ".png");
        if (writeBuildersSheet(dark, file))
            std::printf("%s\n", file.string().c_str());
        else {
            std::fprintf(stderr, "could not write %s\n", file.string().c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
