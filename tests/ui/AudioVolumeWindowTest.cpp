// SPDX-License-Identifier: GPL-3.0-or-later
// The transport bar's volume settings window under Qt's offscreen platform, over real audio
// settings on a fake engine: the step buttons walk the steps a listener expects, every press is
// stored and heard by the companion apps, the levelling and the software volume write through
// the settings, and a refill writes nothing.

#include "controller/app/PresenterPorts.h"
#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/presenters/settings/AudioSettingsFakes.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/player/AudioVolumeWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace Corvelane::Testing {
namespace TestFile_ui_AudioVolumeWindowTest {
namespace {

using Util::UserDefaults;

// Fixture that puts the real volume window over a fake engine and a recording remote. Members are
// built in declaration order and released in reverse, so window goes before host and settings. The
// callbacks given to the presenter and the window capture this, so an instance must stay where it
// was built and must not be copied or moved.
struct VolumeWindow {
    VolumeWindow()
    {
        // Defaults are registered before the presenter is created, so it starts from registered
        // values.
        Util::registerUserDefaults();
        Settings::AudioSettingsPresenter::Links links;
        links.engine = engine;
        links.remoteControl = [this] { return remote; };
        settings = Settings::AudioSettingsPresenter::create(std::move(links));
        host.resize(600, 500);
        auto* column = new QVBoxLayout(&host);
        column->addStretch();
        button = new QPushButton(QStringLiteral("Volume"), &host);
        column->addWidget(button);
        host.show();
        Ui::AudioVolumeWindowLinks windowLinks;
        windowLinks.settings = settings;
        // Closing drops the fixture's own pointer, so window is null from then on and must be
        // tested before use.
        windowLinks.closed = [this] { window.reset(); };
        window = Ui::makeAudioVolumeWindow(std::move(windowLinks), button);
        settle();
    }
    // Runs queued work and pending Qt events, then moves the seen mark to the end of the remote's
    // log. Whatever was sent up to here no longer counts in the next sent().
    void settle()
    {
        Dispatch::MainQueue::instance().runPending();
        QApplication::processEvents();
        seen = remote->events().size();
    }
    // Returns the settings pages sent since the last settle() or sent(), after running the main
    // queue so that queued notices are counted. The mark then moves past events of other kinds
    // too, so a second call straight after gives an empty list.
    std::vector<std::string> sent()
    {
        Dispatch::MainQueue::instance().runPending();
        std::vector<std::string> pages;
        const auto events = remote->events();
        for (std::size_t n = seen; n < events.size(); ++n)
            if (events[n].kind == "settings") pages.push_back(events[n].text);
        seen = events.size();
        return pages;
    }
    // Looks a control up by object name at any depth below the visible top-level settings window.
    // It returns null when no such window is showing, or when the window has no child of that name
    // and type, so callers assert on the pointer first.
    template <class W>
    W* find(const char* name)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("audioVolumeSettings") && top->isVisible())
                return top->findChild<W*>(QString::fromLatin1(name));
        return nullptr;
    }

    // The comma expression is there for its side effect. It has to stay the first member, because
    // host is a QWidget and Qt needs the application object before any widget is constructed.
    bool application = (ensureOffscreenApplication(), true);
    std::shared_ptr<AudioSettingsFakes::FakeEngine> engine = std::make_shared<AudioSettingsFakes::FakeEngine>();
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<Settings::AudioSettingsPresenter> settings;
    QWidget host;
    QPushButton* button = nullptr;
    std::shared_ptr<Controller::AudioVolumeSettingsPresenter> window;
    std::size_t seen = 0;
};

}  // namespace

TEST(AudioVolumeWindow, TheStepButtonsWalkTheStepsAndEachPressIsStoredAndHeard)
{
    VolumeWindow volume;
    ASSERT_TRUE(volume.window && volume.window->isWindowOpen());
    auto* up = volume.find<QToolButton>("volumeStepIncrease");
    auto* down = volume.find<QToolButton>("volumeStepDecrease");
    auto* shown = volume.find<QLabel>("volumeStepsValue");
    ASSERT_TRUE(up && down && shown);
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(up->window()->grab().save(QString::fromStdString((shots / "audio-volume-window.png").string())));
    // One click and the exact label text expected after it. The list is a single walk in which a
    // press starts from where the one before ended, so entries can't be reordered on their own.
    struct Press {
        QToolButton* button;
        const char* after;
    };
    volume.settings->volumeStepDb = 0.1;
    std::vector<Press> presses;
    // From 0.1 the steps are 0.1 wide up to 1.0 and 0.5 wide from there to 3.0. The repeated 3.0dB
    // is a press at the top limit, which must leave the value alone; 0.1dB is repeated for the
    // bottom one.
    for (const char* step : {"0.2dB", "0.3dB", "0.4dB", "0.5dB", "0.6dB", "0.7dB", "0.8dB", "0.9dB", "1.0dB", "1.5dB",
                             "2.0dB", "2.5dB", "3.0dB", "3.0dB"})
        presses.push_back({up, step});
    for (const char* step : {"2.5dB", "2.0dB", "1.5dB", "1.0dB", "0.9dB", "0.8dB", "0.7dB", "0.6dB", "0.5dB", "0.4dB",
                             "0.3dB", "0.2dB", "0.1dB", "0.1dB"})
        presses.push_back({down, step});
    for (const auto& press : presses) {
        QTest::mouseClick(press.button, Qt::LeftButton);
        EXPECT_EQ(shown->text().toStdString(), press.after);
        EXPECT_EQ(UserDefaults::getDouble("VolumeStepInDb"), volume.settings->volumeStepDb);
        EXPECT_EQ(volume.engine->step, volume.settings->volumeStepDb);
        // Comparing the whole list catches a press that announces twice as well as one that stays
        // silent. The presses at the two limits must announce too, although the value does not
        // move.
        EXPECT_EQ(volume.sent(), std::vector<std::string>{"audio/swVolume"}) << press.after;
    }
    // The edges: 1.2 comes down to 1.0, and 0.95 goes up to 1.05.
    const struct {
        double from;
        QToolButton* button;
        double to;
    } edges[] = {{1.2, down, 1.0}, {0.95, up, 1.05}, {2.9, up, 3.0}, {0.15, down, 0.1}};
    // The other two rows test the limits from off-grid values: 2.9 plus 0.5 would be 3.4 and is
    // held at 3.0, and 0.15 less 0.1 would be 0.05 and is held at 0.1.
    for (const auto& edge : edges) {
        volume.settings->volumeStepDb = edge.from;
        QTest::mouseClick(edge.button, Qt::LeftButton);
        // A tolerance is needed because tenths have no exact binary form, so 0.95 plus 0.1 need
        // not equal the literal 1.05.
        EXPECT_NEAR(volume.settings->volumeStepDb, edge.to, 1e-9) << edge.from;
    }
}

TEST(AudioVolumeWindow, LevellingAndSoftwareVolumeWriteThroughTheSettingsAndARefillWritesNothing)
{
    VolumeWindow volume;
    // The default is written behind the presenter's back, so the presenter and then the window
    // have to be told. settle() afterwards discards the notices this causes, and the key press
    // below starts from row 0.
    UserDefaults::setInteger("CVLReplayGainNormalization", 0);
    volume.settings->onLevellingChanged();
    volume.window->reloadView();
    volume.settle();
    auto* levelling = volume.find<QComboBox>("volumeLevellingButton");
    auto* software = volume.find<QCheckBox>("volumeSwActive");
    ASSERT_TRUE(levelling && software);
    // On a closed combo box the Down key selects the next row without opening the list, here row 0
    // to row 1, and the row number is what gets stored.
    QTest::keyClick(levelling, Qt::Key_Down);
    EXPECT_EQ(UserDefaults::getInteger("CVLReplayGainNormalization"), 1);
    const auto levelled = volume.sent();
    EXPECT_NE(std::find(levelled.begin(), levelled.end(), "audio/volumeLevelling"), levelled.end());
    const bool before = volume.settings->softwareVolume;
    QTest::keyClick(software, Qt::Key_Space);
    EXPECT_EQ(volume.settings->softwareVolume, !before);
    // The check box maps to two stored numbers: switching off stores 0 and switching on stores 2.
    EXPECT_EQ(UserDefaults::getInteger("VolumeControlType"), before ? 0 : 2);
    const auto switched = volume.sent();
    EXPECT_NE(std::find(switched.begin(), switched.end(), "audio/swVolume"), switched.end());
    // Changes made elsewhere show; showing them writes nothing.
    volume.settings->setVolumeLevelling(2, true);
    // Swallows the notices of the change itself, so the empty list expected below covers just the
    // refill and the lock call. Setting a combo box's row from code also emits its change signal,
    // which could otherwise write back.
    volume.settle();
    volume.window->reloadView();
    volume.window->showPlaybackLock(false, "");
    EXPECT_EQ(levelling->currentIndex(), 2);
    EXPECT_EQ(volume.sent(), std::vector<std::string>{});
    EXPECT_EQ(UserDefaults::getInteger("CVLReplayGainNormalization"), 2);
    // While the output plays the controls are greyed and the warning shows.
    volume.settings->setLockedWhilePlaying(true);
    volume.window->showPlaybackLock(true, "playing");
    EXPECT_FALSE(levelling->isEnabled());
    EXPECT_FALSE(volume.find<QToolButton>("volumeStepIncrease")->isEnabled());
    // isVisible() is true only if the parents are showing as well, so the window must still be
    // open at this point.
    EXPECT_TRUE(volume.find<QLabel>("playingWarningLabel")->isVisible());
}

}  // namespace TestFile_ui_AudioVolumeWindowTest
}  // namespace Corvelane::Testing
