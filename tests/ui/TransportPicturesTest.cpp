// SPDX-License-Identifier: GPL-3.0-or-later
// The transport bar's source icon and quality badge under Qt's offscreen platform: each source
// shows the image of its own drawing (the streaming services' by their number), at the label's
// size and the screen's ratio, faded while no track is active, and nothing for no source.

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/ImageBuilders.h"
#include "presenters/theme/Palette.h"
#include "tests/support/OffscreenWidgets.h"
#include "ui/kit/Look.h"
#include "ui/player/TransportBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace TestFile_ui_TransportPicturesTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Controller::HiResBadge;
using Controller::SourceIconKind;

// Drives a real TransportBar through its setters and compares the pixels its labels end up holding
// with a fresh rendering of the named drawing. picture() finds the label, shown() reads what it
// holds, and expected() draws the reference at that label's own size and ratio. The fixture sets
// the dark look before each test, because expected() takes its dark flag from the theme in force.
class TransportPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::offscreenApplication();
        applyLook(Appearance::Dark, false);
    }
};

QLabel* picture(TransportControls& view, const char* name)
{
    if (auto* placed = view.findChild<QLabel*>(QString::fromLatin1(name))) return placed;
    return static_cast<QLabel*>(view.placeholder(name));
}

// What the label shows, as an image of its pixels.
QImage shown(const QLabel& label)
{
    return label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage expected(const char* builder, const QLabel& label, bool enabled)
{
    const Artwork::Flags flags{Theme::darkModeEnabled(), enabled, false, false};
    // Width and height come from the label, so a label of another size still matches its
    // reference; a size that matters needs its own check, as the badge's 14 by 14 has.
    return Artwork::renderedImage(Artwork::imageNamed(builder, label.width(), label.height(), flags), label.devicePixelRatioF());
}

TEST_F(TransportPictures, EachSourceShowsItsOwnDrawing)
{
    TransportBar bar(nullptr);
    bar.setTrackActive(true);
    QLabel* icon = picture(bar, "fileStrmServiceIcon");
    ASSERT_NE(icon, nullptr);
    const struct {
        SourceIconKind kind;
        std::int32_t service;
        const char* builder;
    } cases[] = {
        {SourceIconKind::libraryFile, 0, "LibraryFileIcon"},
        {SourceIconKind::temporaryFile, 0, "TempFileIcon"},
        {SourceIconKind::radio, 0, "SourceRadios"},
        {SourceIconKind::podcast, 0, "SourcePodcasts"},
        {SourceIconKind::streaming, 0, "SourceQobuz"},
        {SourceIconKind::streaming, 1, "SourceHraStreaming"},
        {SourceIconKind::streaming, 2, "SourceTidal"},
    };
    for (const auto& c : cases) {
        bar.setSourceService(c.service);
        // The last three rows repeat the streaming kind and change only the number, 0, 1, 2, so a
        // repeated kind must not keep the previous logo.
        bar.setSourceIcon(c.kind);
        // The bar is never shown here, so isVisible() would be false in any case; isHidden() tells
        // whether the label itself was hidden.
        EXPECT_FALSE(icon->isHidden()) << c.builder;
        EXPECT_EQ(shown(*icon), expected(c.builder, *icon, true)) << c.builder;
    }
    // A service the program does not know shows no logo; no source shows nothing.
    bar.setSourceService(3);
    bar.setSourceIcon(SourceIconKind::streaming);
    EXPECT_TRUE(icon->pixmap().isNull());
    EXPECT_TRUE(icon->isHidden());
    // Service 0 has a logo in the table above, so the empty label can only be due to the none
    // kind.
    bar.setSourceService(0);
    bar.setSourceIcon(SourceIconKind::none);
    EXPECT_TRUE(icon->pixmap().isNull());
    EXPECT_TRUE(icon->isHidden());
}

TEST_F(TransportPictures, TheBadgeIsTheMqaOrTheHiResImage)
{
    TransportBar bar(nullptr);
    bar.setTrackActive(true);
    QLabel* badge = picture(bar, "fileHiresIcon");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->size(), QSize(14, 14));
    bar.setHiResBadge(HiResBadge::mqa);
    EXPECT_EQ(shown(*badge), expected("MqaSmallLogoBlack", *badge, true));
    EXPECT_EQ(badge->accessibleName(), "MQA") << "a reader hears the picture's label";
    bar.setHiResBadge(HiResBadge::hiRes);
    EXPECT_EQ(shown(*badge), expected("HiResLogo", *badge, true));
    EXPECT_TRUE(badge->text().isEmpty()) << "no words stand in for the picture";
    EXPECT_EQ(badge->accessibleName(), "HiRes");
    bar.setHiResBadge(HiResBadge::none);
    EXPECT_TRUE(badge->pixmap().isNull());
    EXPECT_TRUE(badge->accessibleName().isEmpty());
}

TEST_F(TransportPictures, WithoutAnActiveTrackThePicturesAreDisabledAndFaded)
{
    TransportBar bar(nullptr);
    bar.setTrackActive(true);
    bar.setSourceIcon(SourceIconKind::radio);
    QLabel* icon = picture(bar, "fileStrmServiceIcon");
    // The highest alpha in the image stands for its opacity: drawing at 0.6 scales this peak, so
    // 255 would become 153. An image with no pixels gives 0.
    const auto strongestAlpha = [](const QImage& image) {
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) most = std::max(most, image.pixelColor(x, y).alpha());
        return most;
    };
    const int full = strongestAlpha(shown(*icon));
    // Guards the comparison below: with a peak of 0, a blank faded icon would pass as 0.6 of
    // nothing.
    EXPECT_GT(full, 150);
    // The icon is not set again, so this call alone has to redraw it.
    bar.setTrackActive(false);
    const QImage faded = shown(*icon);
    EXPECT_NEAR(strongestAlpha(faded), 0.6 * full, 3) << "drawn at 0.6 opacity";
    // The disabled drawing underneath: its colour, not the enabled one's, at 0.6.
    const QImage disabled = expected("SourceRadios", *icon, false);
    EXPECT_EQ(faded.size(), disabled.size());
    EXPECT_NE(faded, expected("SourceRadios", *icon, true));
}

}  // namespace TestFile_ui_TransportPicturesTest
