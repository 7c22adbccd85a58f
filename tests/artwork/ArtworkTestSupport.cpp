// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/artwork/ArtworkTestSupport.h"

#include "artwork/draw/PainterCanvas.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <QGuiApplication>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

namespace Corvelane::Testing {

namespace {

// A warning of Qt's (a painter on a null image, an unbalanced restore) is a fault of the code
// under test.
void failOnWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Critical and fatal messages fall through to the failure as well as warnings. The failure is
    // non-fatal, so the running test carries on and can report more.
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warned: " << message.toStdString();
}

}  // namespace

void useOffscreenGui()
{
    // The initialiser runs on the first call only, so every helper that paints can call this
    // function freely. The application is never deleted and lasts until the process ends.
    static QGuiApplication* app = [] {
        // Qt reads the platform name while the application is constructed, so this has to come
        // before it.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Qt warns without a runtime folder of the user's own; the test makes one, removed
        // with what Qt put there when the process ends.
        if (!getenv("XDG_RUNTIME_DIR")) {
            // Static, so that the folder outlives this lambda; a plain local would remove it
            // before Qt used it.
            static const TempDir runtime;
            setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        }
        // QGuiApplication keeps references to argc and argv, so both must live as long as it does.
        static int argc = 1;
        static char name[] = "cvl_tests_artwork";
        static char* argv[] = {name, nullptr};
        // Installed before the application is made, so that warnings from its start-up count too.
        qInstallMessageHandler(failOnWarning);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

QImage renderDrawingInFrame(const Artwork::DrawingInfo& row, const Artwork::Flags& flags, const Artwork::Rect& frame,
                            double imageWidth, double imageHeight, double scale)
{
    useOffscreenGui();
    // The size is in device pixels: 65 x 18 points at scale 2 give 130 x 36.
    QImage image(int(std::lround(imageWidth * scale)), int(std::lround(imageHeight * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised pixels, which would show wherever the drawing paints
    // nothing.
    image.fill(Qt::transparent);
    Artwork::paintIntoImage(image, [&](Artwork::Canvas& c, double, double) { Artwork::drawRow(row, c, frame, flags); });
    return image;
}

QImage renderDrawing(const Artwork::DrawingInfo& row, const Artwork::Flags& flags, double scale)
{
    const double w = row.designSize.width, h = row.designSize.height;
    return renderDrawingInFrame(row, flags, {0, 0, w, h}, w, h, scale);
}

void expectRect(const Artwork::Rect& got, const Artwork::Rect& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.width, want.width, 1e-9) << what;
    EXPECT_NEAR(got.height, want.height, 1e-9) << what;
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QColor dominantInk(const QImage& image, const QColor& except, int minimumAlpha)
{
    std::map<std::tuple<int, int, int>, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Unpremultiplied, so nearly covered edge pixels show the ink's own colour too.
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < minimumAlpha) continue;
            if (except.isValid() && near(c, except, 2)) continue;
            // Alpha is left out of the key, so solid and partly covered pixels of one ink add up
            // together.
            ++counts[{c.red(), c.green(), c.blue()}];
        }
    if (counts.empty()) return {};
    auto best = counts.begin();
    // Only a higher count replaces the best, so a tie goes to the lowest red, then green, then
    // blue, and the result is repeatable.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second) best = it;
    return QColor(std::get<0>(best->first), std::get<1>(best->first), std::get<2>(best->first));
}

QRectF inkBounds(const QImage& image, int minimumAlpha)
{
    // Starting values are inside out: if no pixel qualifies, the result has a negative width and
    // height.
    int l = image.width(), t = image.height(), r = -1, b = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > minimumAlpha) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
    const double k = image.devicePixelRatio();
    // The last pixel is included, hence the + 1: columns 4 to 7 at ratio 2 give x 2 and width 2.
    return QRectF(l / k, t / k, (r - l + 1) / k, (b - t + 1) / k);
}

double inkCoverage(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += image.pixelColor(x, y).alpha();
    // Counted in device pixels, not points: an opaque 10 x 10 point square at ratio 2 gives 400.
    return sum / 255;
}

std::string describe(const QColor& c)
{
    if (!c.isValid()) return "none";
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + "," +
           std::to_string(c.alpha());
}

QColor toQColor(const Artwork::Colour& c)
{
    // Channels run from 0 to 1 and are rounded, not truncated: 0.5 becomes 128. One outside that
    // range can make the QColor invalid, which describe() shows as "none".
    return QColor(int(std::lround(c.red * 255)), int(std::lround(c.green * 255)), int(std::lround(c.blue * 255)),
                  int(std::lround(c.alpha * 255)));
}

}  // namespace Corvelane::Testing
