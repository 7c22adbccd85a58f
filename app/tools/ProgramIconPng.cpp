// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: writes the program's icon, the pictogram in highlightBlue, as a square PNG of the
// given side, for the desktop's icon theme. Usage: corvelane-program-icon SIDE FILE.PNG

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace Corvelane::Artwork;
    const int side = argc == 3 ? std::atoi(argv[1]) : 0;
    const DrawingInfo* picto = findDrawing("drawCorvelanePicto");
    if (side <= 0 || side > 4096 || !picto) {
        std::fprintf(stderr, "usage: %s SIDE FILE.PNG\n", argv[0]);
        return 2;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Enabled, not pressed and active: the mark in highlightBlue in either appearance.
    paintIntoImage(image, [&](Canvas& c, double w, double h) { drawRow(*picto, c, {0, 0, w, h}, {false, true, false, true}); });
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
