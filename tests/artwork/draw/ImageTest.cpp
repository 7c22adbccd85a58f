// SPDX-License-Identifier: GPL-3.0-or-later
// Images of the artwork: building paints nothing, drawing calls the handler once with the
// image's own frame mapped onto the destination, an empty image is harmless, and a rendering is
// made once per pixel size and ratio and equals the drawing painted straight at that scale, on
// any thread.

#include "artwork/draw/Image.h"
#include "artwork/draw/PainterCanvas.h"
#include "artwork/draw/RecordingCanvas.h"
#include "artwork/stylekit/ImageBuilders.h"
#include "tests/artwork/ArtworkTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace TestFile_artwork_draw_ImageTest {

using namespace Corvelane;
using namespace Corvelane::Artwork;
using Kind = RecordingCanvas::Kind;

TEST(Image, BuildingPaintsNothingAndDrawingCallsTheHandlerOnceInItsOwnFrame)
{
    int calls = 0;
    Rect seen;
    const Image image(40, 20, [&](Canvas&, const Rect& frame) {
        ++calls;
        seen = frame;
    });
    EXPECT_EQ(calls, 0);
    RecordingCanvas r;
    image.draw(r, {100, 50, 80, 60});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, (Rect{0, 0, 40, 20}));
    // Clipped to the destination, the frame's corners mapped onto it, the canvas left as it was.
    const auto clips = r.callsOf(Kind::clip);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].rect, (Rect{100, 50, 80, 60}));
    const auto scales = r.callsOf(Kind::scale);
    ASSERT_EQ(scales.size(), 1u);
    const Transform t = scales[0].transform;
    EXPECT_EQ(t.map({0, 0}), (Point{100, 50}));
    EXPECT_EQ(t.map({40, 20}), (Point{180, 110}));
    EXPECT_TRUE(r.transform().isIdentity());
    EXPECT_EQ(r.saveDepth(), 0);
}

TEST(Image, AnEmptyImageDrawsNothingAndIsNeverRendered)
{
    int calls = 0;
    const auto count = [&](Canvas&, const Rect&) { ++calls; };
    for (const Image& image : {Image(), Image(0, 0, count), Image(10, 0, count), Image(0, 10, count), Image(10, 10, nullptr)}) {
        RecordingCanvas r;
        image.draw(r, {0, 0, 10, 10});
        EXPECT_TRUE(r.calls().empty());
        EXPECT_TRUE(image.isEmpty());
        // No painter is begun on a null image (the test support fails on Qt's warning).
        EXPECT_TRUE(renderedImage(image, 2).isNull());
    }
    // A destination of no size shows nothing either.
    const Image image(10, 10, count);
    RecordingCanvas r;
    image.draw(r, {5, 5, 0, 10});
    EXPECT_TRUE(r.calls().empty());
    EXPECT_TRUE(renderedImage(image, 0).isNull());
    EXPECT_EQ(calls, 0);
}

TEST(Image, RenderingsAreMadeOncePerPixelSizeAndRatioAndSharedByCopies)
{
    Testing::useOffscreenGui();
    const Image image = imageOf("drawTransportPlay", 24, 24, {true, true, false, false});
    const Image copy = image;
    const QImage a = renderedImage(image, 2);
    EXPECT_EQ(a.size(), QSize(48, 48));
    EXPECT_EQ(a.devicePixelRatio(), 2);
    EXPECT_EQ(renderedImage(copy, 2), a);
    EXPECT_EQ(renderingsMade(image), 1);
    EXPECT_EQ(renderedImage(image, 1).size(), QSize(24, 24));
    EXPECT_EQ(renderingsMade(copy), 2);
    // Another image of the same drawing is rendered on its own.
    EXPECT_EQ(renderingsMade(imageOf("drawTransportPlay", 24, 24, {true, true, false, false})), 0);
}

TEST(Image, EveryDrawingsImageRendersWhatTheDrawingPaintsAtOneAndTwoTimes)
{
    for (const auto& row : drawingRegistry())
        for (const double scale : {1.0, 2.0}) {
            const Flags flags{false, true, true, true};
            const QImage direct = Testing::renderDrawing(row, flags, scale);
            const QImage viaImage =
                renderedImage(imageOf(row, row.designSize.width, row.designSize.height, flags), scale);
            EXPECT_EQ(viaImage, direct) << row.name << " at " << scale << "x";
        }
    EXPECT_TRUE(imageOf("noSuchDrawing", 10, 10, {}).isEmpty());
}

TEST(Image, ARenderingMadeOnAWorkerThreadEqualsTheMainThreads)
{
    Testing::useOffscreenGui();
    const Flags flags{true, true, false, true};
    // The Qobuz logo clips to paths, groups in layers and fills a gradient on the worker too.
    for (const auto& [drawing, w, h] : {std::tuple{"drawMqaLogo", 65.0, 18.0}, std::tuple{"drawQobuzLogoTall", 186.0, 150.0}}) {
        const QImage main = renderedImage(imageOf(drawing, w, h, flags), 2);
        QImage worker;
        std::thread([&] { worker = renderedImage(imageOf(drawing, w, h, flags), 2); }).join();
        EXPECT_FALSE(worker.isNull()) << drawing;
        EXPECT_EQ(worker, main) << drawing;
    }
}

}  // namespace TestFile_artwork_draw_ImageTest

namespace TestFile_artwork_draw_ImageTest {

TEST(ImageBuilders, TheTableOfNamedBuilders)
{
    const auto& builders = imageBuilders();
    EXPECT_EQ(builders.size(), 99u);
    int firstHalf = 0, asked = 0;
    for (const auto& b : builders) {
        firstHalf += b.firstHalf;
        asked += b.askedByAView;
        EXPECT_EQ(findImageBuilder(b.name), &b) << b.name << " named twice";
        EXPECT_EQ("draw" + std::string(b.name), b.drawing) << "a builder draws the drawing of its own name";
        const DrawingInfo* row = findDrawing(b.drawing);
        ASSERT_NE(row, nullptr) << b.drawing << " is not in the registry";
        EXPECT_EQ(row->flags & (kDarkMode | kEnabled | kPressed | kActive), b.flags) << b.name;
    }
    EXPECT_EQ(firstHalf, 72);
    EXPECT_EQ(asked, 39);
    EXPECT_EQ(findImageBuilder("NoSuchImage"), nullptr);
    EXPECT_TRUE(imageNamed("NoSuchImage", 10, 10, {}).isEmpty());
}

// What a canvas was asked to paint, in order: the kind, the colour and the size of each path.
std::vector<std::string> paintsOf(const RecordingCanvas& r)
{
    std::vector<std::string> out;
    for (const auto& call : r.paints()) {
        const Colour& c = call.colour;
        out.push_back(std::to_string(int(call.kind)) + " " + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                      std::to_string(c.blue) + "," + std::to_string(c.alpha) + " " +
                      std::to_string(call.path.elements().size()));
    }
    return out;
}

TEST(ImageBuilders, EachDrawsItsDrawingOnceInItsOwnFrameWithTheFlagsAsGiven)
{
    for (const auto& b : imageBuilders()) {
        const DrawingInfo* row = findDrawing(b.drawing);
        if (!row) continue;
        for (const Flags flags : {Flags{true, true, false, false}, Flags{false, false, true, false},
                                  Flags{true, false, false, true}, Flags{false, true, true, true}}) {
            const double w = row->designSize.width, h = row->designSize.height;
            RecordingCanvas viaImage, direct;
            imageNamed(b.name, w, h, flags).draw(viaImage, {0, 0, w, h});
            drawRow(*row, direct, {0, 0, w, h}, flags);
            EXPECT_EQ(paintsOf(viaImage), paintsOf(direct)) << b.name;
        }
    }
}

TEST(ImageBuilders, AFixedSizeShapeSitsAtTheTopOfItsImage)
{
    Testing::useOffscreenGui();
    // The sidebar's disclosure is placed from the frame's top-left corner: in a tall image it
    // stays at the top.
    const QImage image = renderedImage(imageNamed("SourceListDisclosure", 20, 60, {true, true, false, false}), 2);
    const QRectF ink = Testing::inkBounds(image, 64);
    EXPECT_LT(ink.bottom(), 20) << "the disclosure went to the bottom of the image";
    EXPECT_GT(ink.height(), 2);
}

}  // namespace TestFile_artwork_draw_ImageTest
