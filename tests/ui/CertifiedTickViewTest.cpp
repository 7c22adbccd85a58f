// SPDX-License-Identifier: GPL-3.0-or-later
// The certified tick under Qt's offscreen platform: drawn over the view's whole bounds after a
// resize and on a partial redraw, in the palette's blue; on the audio settings page it shows
// exactly while the output is a certified device, beside the drawn plays-with badge, which takes
// the page's appearance, its enabled state and its press, and is the disc of the artwork's blue.

#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/DetailedAudioSettingsPresenter.h"
#include "artwork/stylekit/StyleKit.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/theme/Palette.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/presenters/settings/AudioSettingsFakes.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/SmallViews.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/settings/AudioSettingsPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QAbstractButton>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace Corvelane::Testing {
namespace TestFile_ui_CertifiedTickViewTest {

// Renders one view at several sizes and compares the frame handed to the artwork with the full
// bounds, then paints once more without a recorder and inspects the pixels.
TEST(CertifiedTickView, EveryPaintDrawsTheTickOverTheWholeBounds)
{
    ensureOffscreenApplication();
    // The same view serves all the cases, so the second one also shows that a paint after a resize
    // uses the new size and not the 20 by 20 of the first.
    Ui::CertifiedTickView tick;
    struct Case {
        int width, height;
        QRect dirty;  // what is redrawn; empty: the whole view
    };
    for (const auto& c : {Case{20, 20, {}}, Case{64, 40, {}}, Case{64, 40, QRect(0, 0, 8, 8)}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.dirty.isEmpty() ? "" : " partly"));
        tick.setFixedSize(c.width, c.height);
        Ui::StyleKitRecorder recorder;
        QImage image(c.width, c.height, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::transparent);
        // An empty region tells render() to paint the whole widget. In the third case just the top
        // left 8 by 8 is redrawn.
        tick.render(&image, QPoint(), c.dirty.isEmpty() ? QRegion() : QRegion(c.dirty));
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].drawing, "drawCertifiedTick");
        EXPECT_DOUBLE_EQ(recorder.calls[0].frame.x, 0);
        EXPECT_DOUBLE_EQ(recorder.calls[0].frame.y, 0);
        // For the partial redraw this must still be 64 and not 8: a tick fitted to the dirty
        // rectangle would come out shrunken in the corner.
        EXPECT_DOUBLE_EQ(recorder.calls[0].frame.width, c.width);
        EXPECT_DOUBLE_EQ(recorder.calls[0].frame.height, c.height);
    }
    // Drawn for real: the stroke is the artwork's blue, the rest stays clear.
    tick.setFixedSize(40, 40);
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    tick.render(&image);
    const QColor blue = Ui::qColor(Artwork::StyleKit::highlightBlue());
    int stroked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Alpha above 200 leaves out the soft edge of the stroke. Red and blue must each lie
            // within 15 of the artwork's colour; green is not compared.
            if (pixel.alpha() > 200 && std::abs(pixel.red() - blue.red()) < 16 && std::abs(pixel.blue() - blue.blue()) < 16)
                ++stroked;
        }
    EXPECT_GT(stroked, 10);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "the corner outside the tick stays clear";
}

TEST(CertifiedTickView, TheAudioPageShowsTheTickOnlyForACertifiedDevice)
{
    ensureOffscreenApplication();
    Util::registerUserDefaults();
    auto engine = std::make_shared<AudioSettingsFakes::FakeEngine>();
    Settings::AudioSettingsPresenter::Links links;
    links.engine = engine;
    links.physicalMemory = [] { return std::uint64_t{8192}; };
    // Popups are swallowed, so nothing can wait for an answer during the test.
    links.showPopup = [](const std::string&, const std::string&, const std::vector<std::string>&, bool,
                         std::function<void(int, bool)>) {};
    const auto settings = Settings::AudioSettingsPresenter::create(std::move(links));
    const auto model =
        std::make_shared<Controller::DetailedAudioSettingsPresenter>(nullptr, Controller::ListModelMode::App, settings);
    QWidget window;
    window.resize(1000, 800);
    // A layout constructed with a widget installs itself there and belongs to it, so the pointer
    // is not kept.
    new QVBoxLayout(&window);
    auto view = Ui::makeAudioSettingsPage(&window, model, settings);
    window.show();
    auto* tick = window.findChild<Ui::CertifiedTickView*>(QStringLiteral("certifiedTickView"));
    auto* button = window.findChild<QAbstractButton*>(QStringLiteral("activeDeviceZovButton"));
    ASSERT_TRUE(tick && button);
    // The closing false shows that the tick and the badge go away again once they have been
    // visible, not merely that they start hidden.
    for (const bool certified : {false, true, false}) {
        SCOPED_TRACE(certified);
        settings->manufacturerCertified = certified;
        // The certified field is set directly, so the model has to be reloaded. The queue and then
        // Qt's events are run before looking, so that queued updates and layout work are done.
        model->reload(false);
        Dispatch::MainQueue::instance().runPending();
        QApplication::processEvents();
        EXPECT_EQ(tick->isVisible(), certified);
        EXPECT_EQ(button->isVisible(), certified);
    }
    // The badge is the drawn small plays-with mark over its whole bounds, not a titled button.
    auto* badge = dynamic_cast<Ui::ArtworkButton*>(button);
    ASSERT_TRUE(badge) << "a drawn badge";
    EXPECT_EQ(badge->kind(), Ui::ArtworkKind::playsWithSmall);
    EXPECT_TRUE(badge->text().isEmpty());
    EXPECT_EQ(badge->accessibleName(), QString::fromStdString(Util::localizedString("SettingsCertDevTitle")));
    // The loop above ended on an uncertified device, with the badge hidden. It is brought back
    // before its drawing is examined.
    settings->manufacturerCertified = true;
    model->reload(false);
    Dispatch::MainQueue::instance().runPending();
    QApplication::processEvents();
    struct Case {
        bool dark, enabled, down;
    };
    // The four rows cover enabled in both themes, pressed in dark, and disabled while pressed in
    // light. The last row is light, so the theme ends light.
    for (const auto& c : {Case{true, true, false}, Case{false, true, false}, Case{true, true, true}, Case{false, false, true}}) {
        SCOPED_TRACE(std::string(c.dark ? "dark" : "light") + (c.enabled ? "" : " disabled") + (c.down ? " pressed" : ""));
        Theme::setDarkModeEnabled(c.dark);
        badge->setEnabled(c.enabled);
        badge->setDown(c.down);
        // Starts recording after the theme and the button's state are set, so the one call counted
        // is the render below.
        Ui::StyleKitRecorder recorder;
        QImage image(badge->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        badge->render(&image);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].drawing, "drawPlaysWithCorvelaneSmall");
        EXPECT_DOUBLE_EQ(recorder.calls[0].frame.width, badge->width());
        EXPECT_DOUBLE_EQ(recorder.calls[0].frame.height, badge->height());
        EXPECT_EQ(recorder.calls[0].flags.darkMode, c.dark);
        EXPECT_EQ(recorder.calls[0].flags.enabled, c.enabled);
        EXPECT_EQ(recorder.calls[0].flags.pressed, c.down);
    }
    // The last case left the badge disabled and pressed, so both are undone before the real
    // colours are sampled.
    badge->setEnabled(true);
    badge->setDown(false);
    // Drawn for real: the middle is the artwork's blue disc.
    QImage image(badge->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    badge->render(&image);
    const QColor blue = Ui::qColor(Artwork::StyleKit::highlightBlue());
    // The sample is taken 6 pixels left of and 6 below the centre, not at the centre itself.
    const QColor middle = image.pixelColor(badge->width() / 2 - 6, badge->height() / 2 + 6);
    // The three channel differences are added and must stay below 30: 9 in each gives 27 and
    // passes, 10 in each gives 30 and fails.
    EXPECT_LT(std::abs(middle.red() - blue.red()) + std::abs(middle.green() - blue.green()) +
                  std::abs(middle.blue() - blue.blue()),
              30)
        << middle.name().toStdString();
    // The model is declared before window and so outlives it at the end of the test. Its page view
    // is dropped here, followed by the test's own pointer, while the window's widgets still exist.
    model->pageView.reset();
    view.reset();
}

}  // namespace TestFile_ui_CertifiedTickViewTest
}  // namespace Corvelane::Testing
