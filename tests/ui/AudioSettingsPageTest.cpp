// SPDX-License-Identifier: GPL-3.0-or-later
// The detailed audio settings page under Qt's offscreen platform, over real audio settings on a
// fake output engine: a user's gesture on each kind of control reaches the setting and tells the
// remote clients; a refill or a theme reload afterwards writes nothing and sends nothing; the lock
// turns the gears locked; the options panel shows one stage at a time, centred, and keeps the
// place the user gave it.

#include "foundation/defaults/UserDefaults.h"
#include "presenters/theme/Palette.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/AudioSettingsRows.h"
#include "presenters/settings/DetailedAudioSettingsPresenter.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/presenters/settings/AudioSettingsFakes.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/SettingsBox.h"
#include "ui/kit/View.h"
#include "ui/settings/AudioOptionsPanel.h"
#include "ui/settings/AudioSettingsPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <functional>

namespace Corvelane::Testing {
namespace TestFile_ui_AudioSettingsPageTest {
namespace {

using Settings::AudioSettingsPresenter;
using Util::UserDefaults;

struct AudioPage {
    AudioPage()
    {
        Util::registerUserDefaults();
        AudioSettingsPresenter::Links links;
        links.engine = engine;
        links.remoteControl = [this] { return remote; };
        links.physicalMemory = [] { return std::uint64_t{8192}; };
        links.showPopup = [this](const std::string& title, const std::string&, const std::vector<std::string>&, bool,
                                 std::function<void(int, bool)>) { popups.push_back(title); };
        settings = AudioSettingsPresenter::create(std::move(links));
        model = std::make_shared<Controller::DetailedAudioSettingsPresenter>(nullptr, Controller::ListModelMode::App,
                                                                            settings);
        window.resize(1000, 800);
        new QVBoxLayout(&window);
        view = Ui::makeAudioSettingsPage(&window, model, settings);
        window.show();
        model->reload(false);
        settle();
    }
    ~AudioPage()
    {
        model->pageView.reset();
        view.reset();
    }
    // Runs what is due on both queues, then forgets what was sent so far.
    void settle()
    {
        drain();
        sentAtStart = remote->events().size();
    }
    void drain()
    {
        Dispatch::MainQueue::instance().runPending();
        QApplication::processEvents();
        Dispatch::MainQueue::instance().runPending();
    }
    std::vector<std::string> sent()
    {
        drain();
        std::vector<std::string> pages;
        const auto events = remote->events();
        for (std::size_t n = sentAtStart; n < events.size(); ++n)
            if (events[n].kind == "settings") pages.push_back(events[n].text);
        return pages;
    }
    template <class W>
    W* find(const char* name)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* widget = top->findChild<W*>(QString::fromLatin1(name))) return widget;
        return nullptr;
    }
    Ui::AudioOptionsPanel* panel() { return find<Ui::AudioOptionsPanel>("audioOptionsPanel"); }
    // The gear of the control's stage, pressed, so that its options show.
    void open(const char* gear)
    {
        auto* button = find<QAbstractButton>(gear);
        ASSERT_NE(button, nullptr) << gear;
        QTest::mouseClick(button, Qt::LeftButton);
        drain();
    }

    // The application before the first widget.
    bool application = (ensureOffscreenApplication(), true);
    std::shared_ptr<AudioSettingsFakes::FakeEngine> engine = std::make_shared<AudioSettingsFakes::FakeEngine>();
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<AudioSettingsPresenter> settings;
    std::shared_ptr<Controller::DetailedAudioSettingsPresenter> model;
    QWidget window;
    std::shared_ptr<Controller::DetailedAudioSettingsView> view;
    std::vector<std::string> popups;
    std::size_t sentAtStart = 0;
};

}  // namespace

// One gesture per kind of control, as a user makes it: a click on a switch, a key on a menu, a
// page step on a slider, a number typed into a field, the stepper's button.
TEST(AudioSettingsPage, EachGestureReachesItsSettingAndTheRemoteAndARefillWritesNothing)
{
    struct Case {
        const char* gear;
        const char* control;
        std::function<void(AudioPage&)> gesture;
        std::function<double(const AudioSettingsPresenter&)> stored;
        double expected;
        const char* page;          // the remote's reload
        const char* accessibility;  // after the change; empty: not a switch
    };
    const Case cases[] = {
        {"loadingOpenButton", "polarityGlobalButton",
         [](AudioPage& p) { QTest::keyClick(p.find<QAbstractButton>("polarityGlobalButton"), Qt::Key_Space); },
         [](const AudioSettingsPresenter& s) { return s.globalPolarityInversion ? 1.0 : 0.0; }, 1, "audio/loading",
         "Enable for invert polarity globally: ON"},
        {"loadingOpenButton", "audioBufferSlider",
         [](AudioPage& p) { QTest::keyClick(p.find<QSlider>("audioBufferSlider"), Qt::Key_PageUp); },
         [](const AudioSettingsPresenter&) { return double(UserDefaults::getInteger("MaxAudioBufferSize") * 2); }, 512,
         "audio/loading", ""},
        {"upsamplingOpenButton", "upsamplingTypeButton",
         [](AudioPage& p) { QTest::keyClick(p.find<QComboBox>("upsamplingTypeButton"), Qt::Key_Down); },
         [](const AudioSettingsPresenter& s) { return double(s.forcedUpsampling); }, 1, "audio/upsampling", ""},
        {"volumeLevellingOpenButton", "volumeReplayGainButton",
         [](AudioPage& p) { QTest::keyClick(p.find<QComboBox>("volumeReplayGainButton"), Qt::Key_Down); },
         [](const AudioSettingsPresenter&) { return double(UserDefaults::getInteger("CVLReplayGainNormalization")); },
         1, "audio/volumeLevelling", ""},
        {"volumeControlOpenButton", "volumeStepsValue",
         [](AudioPage& p) { QTest::mouseClick(p.find<QAbstractButton>("volumeStepsIncreaseButton"), Qt::LeftButton); },
         [](const AudioSettingsPresenter&) { return UserDefaults::getDouble("VolumeStepInDb"); }, 0.2,
         "audio/swVolume", ""},
        {"volumeControlOpenButton", "volumeMaxSlider",
         [](AudioPage& p) { QTest::keyClick(p.find<QSlider>("volumeMaxSlider"), Qt::Key_End); },
         [](const AudioSettingsPresenter&) { return UserDefaults::getDouble("CVLVolumeMaxLevel"); }, 100,
         "audio/swVolume", ""},
        {"upsamplingOpenButton", "upsamplingSoxPhaseSlider",
         [](AudioPage& p) {
             auto* field = p.find<QLineEdit>("upsamplingSoxPhaseSliderField");
             field->selectAll();
             QTest::keyClicks(field, "42");
             QTest::keyClick(field, Qt::Key_Return);
         },
         [](const AudioSettingsPresenter& s) { return double(s.soxPhase); }, 42, "audio/upsampling", ""},
        {"dacInputOpenButton", "audioExclusiveModeButton",
         [](AudioPage& p) { QTest::keyClick(p.find<QAbstractButton>("audioExclusiveModeButton"), Qt::Key_Space); },
         [](const AudioSettingsPresenter& s) { return s.hogMode ? 1.0 : 0.0; }, 0, "audio",
         "Enable for exclusive access to the audio device during playback : OFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        UserDefaults::setInteger("MaxAudioBufferSize", 128);
        UserDefaults::setInteger("CVLReplayGainNormalization", 0);
        UserDefaults::setDouble("VolumeStepInDb", 0.1);
        UserDefaults::setDouble("CVLVolumeMaxLevel", 50);
        UserDefaults::setInteger("ForceUpsamplingType", 0);
        AudioPage page;
        // The upsampling rows show only with a type: the phase field needs one.
        if (std::string(c.control) == "upsamplingSoxPhaseSlider") {
            ASSERT_TRUE(page.settings->setUpsamplingAlgorithm(2));
            ASSERT_TRUE(page.settings->setForcedUpsampling(1));
            page.model->reload(false);
            page.settle();
        }
        page.open(c.gear);
        ASSERT_NE(page.panel(), nullptr);
        ASSERT_TRUE(page.panel()->isVisible());
        c.gesture(page);
        EXPECT_NEAR(c.stored(*page.settings), c.expected, 1e-9);
        const auto pages = page.sent();
        EXPECT_NE(std::find(pages.begin(), pages.end(), c.page), pages.end())
            << "sent: " << ::testing::PrintToString(pages);
        if (*c.accessibility) {
            auto* box = page.find<QWidget>(c.control);
            EXPECT_EQ(box->accessibleName().toStdString(), c.accessibility);
        }
        // A refill, a full reload and a theme reload copy the settings back without a word.
        const double kept = c.stored(*page.settings);
        page.settle();
        page.model->reload(false);
        Ui::reloadTheme();
        page.settings->onViewReload("");
        EXPECT_EQ(page.sent(), std::vector<std::string>{});
        EXPECT_NEAR(c.stored(*page.settings), kept, 1e-9);
    }
}

// The system tuning's switch, clicked, lets its options and restore-all answer; restore-all,
// clicked, reaches the player.
TEST(AudioSettingsPage, TheSystemTuningSwitchEnablesItsOptionsAndRestoreAllReachesThePlayer)
{
    UserDefaults::setInteger("UseHostTune", 0);
    AudioPage page;
    page.open("computerSettingsOpenButton");
    auto* restoreAll = page.find<QAbstractButton>("hostTunRestartAllButton");
    ASSERT_NE(restoreAll, nullptr);
    ASSERT_NE(page.find<QWidget>("hostTunCUltraPrioButton"), nullptr);
    EXPECT_TRUE(restoreAll->isVisible());
    for (const char* none : {"hostTunNoTmButton", "hostTunNoiDevButton"}) {
        auto* row = page.find<QWidget>(none);
        EXPECT_TRUE(!row || !row->isVisible()) << none << " has no counterpart here";
    }
    EXPECT_FALSE(restoreAll->isEnabled());
    EXPECT_FALSE(page.find<QWidget>("hostTunCUltraPrioButton")->isEnabled());
    QTest::mouseClick(page.find<QAbstractButton>("hostTunEnableButton"), Qt::LeftButton);
    page.drain();
    EXPECT_EQ(UserDefaults::getInteger("UseHostTune"), 1);
    restoreAll = page.find<QAbstractButton>("hostTunRestartAllButton");
    ASSERT_NE(restoreAll, nullptr);
    EXPECT_TRUE(restoreAll->isEnabled());
    EXPECT_TRUE(page.find<QWidget>("hostTunNoSpotlightButton")->isEnabled());
    QTest::mouseClick(restoreAll, Qt::LeftButton);
    page.drain();
    EXPECT_EQ(page.engine->tuningRestores, 1);
    UserDefaults::setInteger("UseHostTune", 0);
}

// Values changed elsewhere (a remote client) show after the refill, and the refill itself leaves
// every setting as it found it.
TEST(AudioSettingsPage, ARefillShowsWhatChangedElsewhereAndWritesNothing)
{
    AudioPage page;
    ASSERT_TRUE(page.settings->setForcedUpsampling(1));
    ASSERT_TRUE(page.settings->setUpsamplingAlgorithm(2));
    page.settle();
    // Changes a companion made: the refills they bring copy the values in. A page that wrote
    // back would send its own step's reload ("audio/loading", ...); the settings send none for
    // a companion's change.
    ASSERT_TRUE(page.settings->setGlobalPolarityInversion(true, true));
    ASSERT_TRUE(page.settings->setVolumeLevelling(2, true));
    ASSERT_TRUE(page.settings->setSoxBandwidth(90.5, true));
    page.settings->onViewReload("upsampling");
    for (const auto& sent : page.sent()) EXPECT_NE(sent.rfind("audio/", 0), 0u) << "the refill wrote back: " << sent;
    EXPECT_TRUE(page.find<QAbstractButton>("polarityGlobalButton")->isChecked());
    EXPECT_EQ(page.find<QComboBox>("volumeReplayGainButton")->currentIndex(), 2);
    EXPECT_EQ(page.find<QLineEdit>("upsamplingSoxBandwidthSliderField")->text(), QStringLiteral("90.5"));
    EXPECT_EQ(page.find<QSlider>("upsamplingSoxBandwidthSlider")->value(), 905);
    EXPECT_TRUE(page.settings->globalPolarityInversion);
    EXPECT_EQ(page.settings->volumeLevelling, 2);
    EXPECT_DOUBLE_EQ(page.settings->soxBandwidth, 90.5);
    // "to DSD" cannot be chosen for a device that takes no DSD: greyed in the menu.
    const auto* before = qobject_cast<const QStandardItemModel*>(page.find<QComboBox>("upsamplingTypeButton")->model());
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(before->item(5)->isEnabled()) << "the converter takes DSD";
    page.engine->device = AudioSettingsFakes::sixChannelDevice();
    page.settings->refreshFromAudioSystem();
    page.settle();
    page.model->reload(false);
    auto* types = page.find<QComboBox>("upsamplingTypeButton");
    const auto* items = qobject_cast<const QStandardItemModel*>(types->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(5)->isEnabled());
    EXPECT_TRUE(items->item(4)->isEnabled());
}

TEST(AudioSettingsPage, WhileLockedTheGearsSayWhyAndTheLockRowStopsPlayback)
{
    AudioPage page;
    auto* gear = page.find<QAbstractButton>("upsamplingOpenButton");
    auto* lock = page.find<QAbstractButton>("audioLockedButton");
    auto* analyser = page.find<QAbstractButton>("showHdAnalyzerButton");
    EXPECT_TRUE(gear->property("unlocked").toBool());
    EXPECT_FALSE(lock->isEnabled());
    EXPECT_FALSE(analyser->isEnabled());
    page.settings->setLockedWhilePlaying(true);
    page.model->reload(false);
    EXPECT_FALSE(gear->property("unlocked").toBool());
    EXPECT_TRUE(lock->isEnabled());
    EXPECT_TRUE(lock->isChecked());
    EXPECT_TRUE(analyser->isEnabled());
    QTest::mouseClick(gear, Qt::LeftButton);
    page.drain();
    EXPECT_EQ(page.popups.size(), 1u) << "a locked gear shows the locked warning";
    EXPECT_TRUE(page.panel() == nullptr || !page.panel()->isVisible()) << "and opens nothing";
    page.settings->setLockedWhilePlaying(false);
    page.model->reload(false);
    EXPECT_TRUE(gear->property("unlocked").toBool());
    EXPECT_FALSE(lock->isEnabled());
    EXPECT_FALSE(analyser->isEnabled());
}

// The output device's box lays its texts and buttons side by side with room between them: each
// text ends before the control beside it begins, locked and not.
TEST(AudioSettingsPage, TheDeviceRowsTextsStandApartFromTheirButtons)
{
    AudioPage page;
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "not locked");
        page.settings->setLockedWhilePlaying(locked);
        page.model->reload(false);
        page.drain();
        const auto place = [&page](const char* name) {
            auto* widget = page.find<QWidget>(name);
            return widget ? QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()) : QRect();
        };
        const auto inkEnd = [&page, &place](const char* name) {
            auto* label = page.find<QLabel>(name);
            return place(name).left() + label->fontMetrics().horizontalAdvance(label->text());
        };
        auto* lock = page.find<QLabel>("audioLockedLabel");
        ASSERT_NE(lock, nullptr);
        ASSERT_FALSE(lock->text().isEmpty());
        EXPECT_GE(place("showHdAnalyzerButton").left() - inkEnd("audioLockedLabel"), 6)
            << lock->text().toStdString() << " at " << place("audioLockedLabel").x();
        EXPECT_GE(place("outputLinkLabel").left() - place("activeDeviceButton").right(), 6);
    }
}

TEST(AudioSettingsPage, TheOptionsPanelShowsOneStageCentredAndKeepsThePlaceTheUserGaveIt)
{
    AudioPage page;
    page.open("loadingOpenButton");
    auto* panel = page.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_NE(panel->content(), nullptr);
    EXPECT_EQ(panel->content()->objectName(), QStringLiteral("loadingOptions"));
    EXPECT_TRUE(panel->windowFlags() & Qt::Tool);
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(panel->pos(), Ui::centredPanelPlace(page.window.frameGeometry(), panel->size()));
    EXPECT_EQ(panel->content()->geometry().top(), Ui::AudioOptionsPanel::kTopMargin);
    EXPECT_EQ(panel->content()->geometry().left(), Ui::AudioOptionsPanel::kMargin);
    EXPECT_EQ(panel->height() - panel->content()->geometry().bottom() - 1, Ui::AudioOptionsPanel::kMargin);
    // The panel is drawn as the settings' popup panel; its help button is the stage's.
    ASSERT_NE(panel->view(), nullptr);
    EXPECT_EQ(panel->view()->geometry(), panel->rect());
    EXPECT_EQ(panel->helpButton()->helpResource, "InAppHelp_AudioSettings_Loading_Decoding");
    EXPECT_TRUE(panel->helpButton()->isVisible());
    // Moved by the user, the same gear leaves it there; another gear centres its view.
    const QPoint moved = panel->pos() + QPoint(37, -21);
    panel->move(moved);
    page.open("loadingOpenButton");
    EXPECT_EQ(panel->pos(), moved);
    page.open("upsamplingOpenButton");
    EXPECT_EQ(panel->content()->objectName(), QStringLiteral("upsamplingOptions"));
    EXPECT_EQ(panel->pos(), Ui::centredPanelPlace(page.window.frameGeometry(), panel->size()));
    EXPECT_EQ(page.find<QWidget>("loadingOptions")->isVisible(), false) << "one stage at a time";
    EXPECT_EQ(panel->helpButton()->helpResource, "InAppHelp_AudioSettings_Oversampling");
    // Closed, any gear opens its view again, the last one too.
    panel->closePanel();
    EXPECT_FALSE(panel->isVisible());
    page.open("upsamplingOpenButton");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->content()->objectName(), QStringLiteral("upsamplingOptions"));
}

// The options panel belongs to the audio page: once the window shows another of its tabs (the
// page hidden), the panel goes too; the stage cards' titles read on one line.
TEST(AudioSettingsPage, TheOptionsPanelClosesWhenThePageIsLeftAndTitlesReadOnOneLine)
{
    AudioPage page;
    auto* title = page.find<QLabel>("loadingTitleLabel");
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->text().contains(QLatin1Char('\n')));
    EXPECT_FALSE(title->text().contains(QLatin1Char('/'))) << title->text().toStdString();
    page.open("loadingOpenButton");
    auto* panel = page.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    auto* root = page.find<QWidget>("detailedAudioSettings");
    ASSERT_NE(root, nullptr);
    root->hide();
    page.drain();
    EXPECT_FALSE(panel->isVisible());
    root->show();
    page.open("loadingOpenButton");
    EXPECT_TRUE(panel->isVisible());
}

// Pictures for a person to look at, in both themes and both font sizes: the page for a USB
// converter, a network player and a Cast receiver, unlocked and locked, and the loading panel.
TEST(AudioSettingsPage, PicturesInBothThemesAndFontSizes)
{
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    auto cast = AudioSettingsFakes::upnpRenderer();
    cast.kind = 2;
    cast.uid = "cast/1";
    cast.name = "Cast receiver";
    const std::pair<const char*, Audio::AudioDeviceDescription> devices[] = {
        {"usb", AudioSettingsFakes::stereoUsbDac()}, {"upnp", AudioSettingsFakes::upnpRenderer()}, {"cast", cast}};
    for (const bool dark : {false, true})
        for (const bool large : {false, true}) {
            Theme::setDarkModeEnabled(dark);
            Theme::setLargeFontEnabled(large);
            for (const auto& [name, device] : devices) {
                AudioPage page;
                page.engine->device = device;
                page.settings->refreshFromAudioSystem();
                page.settle();
                Ui::reloadTheme();
                page.model->reload(false);
                const std::string stem = std::string("audio-settings-") + (dark ? "dark-" : "light-") +
                                         (large ? "large-" : "normal-") + name;
                for (const bool locked : {false, true}) {
                    page.settings->setLockedWhilePlaying(locked);
                    page.model->reload(false);
                    const auto file = shots / (stem + (locked ? "-locked.png" : ".png"));
                    ASSERT_TRUE(page.window.grab().save(QString::fromStdString(file.string())));
                }
                page.settings->setLockedWhilePlaying(false);
                page.model->reload(false);
                page.open("dacInputOpenButton");
                ASSERT_NE(page.panel(), nullptr);
                const auto file = shots / (stem + "-device-panel.png");
                ASSERT_TRUE(page.panel()->grab().save(QString::fromStdString(file.string())));
                EXPECT_GT(std::filesystem::file_size(file), 0u);
            }
        }
    Theme::setDarkModeEnabled(false);
    Theme::setLargeFontEnabled(false);
    Ui::reloadTheme();
}

}  // namespace TestFile_ui_AudioSettingsPageTest
}  // namespace Corvelane::Testing
