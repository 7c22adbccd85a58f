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

#include <thread>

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
    const QImage main = renderedImage(imageOf("drawMqaLogo", 65, 18, flags), 2);
    QImage worker;
    std::thread([&] { worker = renderedImage(imageOf("drawMqaLogo", 65, 18, flags), 2); }).join();
    EXPECT_FALSE(worker.isNull());
    EXPECT_EQ(worker, main);
}

}  // namespace TestFile_artwork_draw_ImageTest
