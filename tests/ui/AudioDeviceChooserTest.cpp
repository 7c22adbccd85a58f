// SPDX-License-Identifier: GPL-3.0-or-later
// The transport bar's output device chooser under Qt's offscreen platform, over fake device
// lists: where it opens beside a button near each edge of a 1600 × 1000 screen, six rows with
// the one in use marked, a click on a row picking that device, a refused pick kept as it was,
// and a press elsewhere closing it without taking the press from what was pressed.

#include "controller/app/PresenterPorts.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/theme/Palette.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/player/AnchoredWindow.h"
#include "ui/player/AudioDeviceChooser.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace Corvelane::Testing {
namespace TestFile_ui_AudioDeviceChooserTest {
namespace {

Audio::AudioDeviceDescription chooserDevice(int kind, const std::string& uid, const std::string& name)
{
    Audio::AudioDeviceDescription device;
    device.kind = kind;
    device.uid = uid;
    device.modelUid = uid + ":model";
    device.name = name;
    device.sampleRates = {44100, 48000};
    return device;
}

struct Chooser {
    // `keyboard`: the button has the keyboard as it opens the chooser.
    explicit Chooser(bool keyboard = false)
    {
        window.resize(800, 600);
        auto* column = new QVBoxLayout(&window);
        elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window);
        button = new QPushButton(QStringLiteral("Output"), &window);
        button->setObjectName(QStringLiteral("dacSelectionButton"));
        column->addWidget(elsewhere);
        column->addStretch();
        column->addWidget(button);
        QObject::connect(elsewhere, &QPushButton::clicked, elsewhere, [this] { ++elsewhereClicks; });
        window.show();
        if (keyboard) {
            window.activateWindow();
            button->setFocus(Qt::TabFocusReason);
        }
        open();
    }
    // The chooser made and opened at its button, as the controller opens it.
    void open()
    {
        Ui::AudioDeviceChooserLinks links;
        links.sources = [this] {
            Audio::AudioDeviceSelectionModel::Sources sources;
            sources.localDevices = [this] { return local; };
            sources.upnpDevices = [this] { return renderers; };
            sources.currentDevice = [this] { return current; };
            sources.localStillLooked = [this] { return stillLooked; };
            return sources;
        };
        links.choose = [this](const Audio::SelectableDevice& device, std::function<void()> done) {
            picks.push_back(device.uid);
            if (refuse) return false;
            pendingDone = std::move(done);
            return true;
        };
        links.showError = [this](const std::string& title, const std::string&) { errors.push_back(title); };
        links.closed = [this] {
            ++closings;
            model.reset();
            button->setEnabled(true);
            Ui::keepKeyboardOpener(*button, false);
        };
        links.button = [this](bool) -> QWidget* { return button; };
        model = Ui::makeAudioDeviceChooser(std::move(links));
        model->loadWindow();
        model->refreshDeviceList();
        model->buildDeviceMenu();
        // The transport bar's button works again once the chooser has gone; the toolkit hands
        // its keyboard on to the next control meanwhile.
        Ui::keepKeyboardOpener(*button, button->hasFocus());
        button->setEnabled(false);
        model->beginForButton();
        QApplication::processEvents();
    }
    ~Chooser()
    {
        model.reset();
        QApplication::processEvents();
    }
    QWidget* chooserWindow()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("audioDeviceChooser") && top->isVisible()) return top;
        return nullptr;
    }
    QPushButton* row(int n)
    {
        QWidget* shown = chooserWindow();
        return shown ? shown->findChild<QPushButton*>(QStringLiteral("audioDeviceRow%1").arg(n)) : nullptr;
    }

    bool application = (ensureOffscreenApplication(), true);
    std::vector<Audio::AudioDeviceDescription> local = {
        chooserDevice(0, "local/1", "Speakers"), chooserDevice(0, "local/2", "Headphones"),
        chooserDevice(0, "local/3", "USB DAC"), chooserDevice(0, "local/4", "HDMI")};
    std::vector<Audio::AudioDeviceDescription> renderers = {chooserDevice(1, "upnp/1", "Living room"),
                                                            chooserDevice(1, "upnp/2", "Kitchen")};
    std::optional<Audio::AudioDeviceDescription> current = local[0];
    QWidget window;
    QPushButton* elsewhere = nullptr;
    QPushButton* button = nullptr;
    std::shared_ptr<Controller::AudioDeviceSelectionModel> model;
    std::vector<std::string> picks;
    std::vector<std::string> errors;
    std::function<void()> pendingDone;
    bool refuse = false;
    // The sound system has not answered the listing of the local devices yet.
    bool stillLooked = false;
    int closings = 0;
    int elsewhereClicks = 0;
};

}  // namespace

TEST(AnchoredWindowPlace, BesideButtonsNearEachEdgeOfTheScreen)
{
    const QRect screen(0, 0, 1600, 1000);
    const QSize size(300, 400);
    struct Case {
        const char* where;
        QRect button;
        bool below;
        QRect expected;
    };
    const Case cases[] = {
        // Above, centred on the button, 2 points clear of it.
        {"middle, above", QRect(800, 900, 40, 30), false, QRect(670, 498, 300, 400)},
        // Near the right edge: moved left onto the screen.
        {"right, above", QRect(1580, 900, 20, 30), false, QRect(1300, 498, 300, 400)},
        // Near the top: shortened to the screen's top edge.
        {"top, above", QRect(800, 100, 40, 30), false, QRect(670, 0, 300, 98)},
        // Near the left edge: kept on the screen too.
        {"left, above", QRect(0, 900, 40, 30), false, QRect(0, 498, 300, 400)},
        // Below: the left edges line up, 2 points under the button.
        {"middle, below", QRect(200, 100, 120, 30), true, QRect(200, 132, 300, 400)},
        // Near the bottom below: shortened to the screen's bottom edge.
        {"bottom, below", QRect(200, 900, 120, 30), true, QRect(200, 932, 300, 68)},
        {"right, below", QRect(1500, 100, 100, 30), true, QRect(1300, 132, 300, 400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(Ui::anchoredWindowPlace(c.button, size, screen, c.below, true), c.expected);
    }
    // The volume window keeps its height whatever the screen.
    EXPECT_EQ(Ui::anchoredWindowPlace(QRect(800, 100, 40, 30), size, screen, false, false),
              QRect(670, -302, 300, 400));
}

// Above its button the window leaves the bar's other controls free: a window wider than its
// button, centred on it, lay over the buttons beside it (a transport bar's queue and history
// buttons left of the output button, higher in the bar than it).
TEST(AnchoredWindowPlace, AboveItsButtonItLiesOverNoneOfTheBarsControls)
{
    const QRect screen(0, 0, 1600, 1000);
    const QSize size(300, 400);
    const QRect button(1070, 963, 20, 30);
    struct Case {
        const char* where;
        std::vector<QRect> controls;
        QRect expected;
    };
    const Case cases[] = {
        {"none under it", {QRect(600, 950, 24, 24), QRect(1200, 970, 24, 24)}, QRect(930, 561, 300, 400)},
        // The queue button, 17 points higher than the output button and under the window's left part.
        {"one higher beside it", {QRect(943, 946, 24, 24), QRect(600, 940, 24, 24)}, QRect(930, 544, 300, 400)},
        // Raised over the queue button, it came down on a slider higher still.
        {"one after another", {QRect(943, 946, 24, 24), QRect(1115, 927, 80, 20)}, QRect(930, 525, 300, 400)},
        // Under the window's bottom edge only, not its span: left as it was.
        {"beside, not under", {QRect(1240, 946, 24, 24)}, QRect(930, 561, 300, 400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(Ui::anchoredWindowPlace(button, size, screen, false, true, c.controls), c.expected);
        for (const QRect& control : c.controls)
            EXPECT_FALSE(Ui::anchoredWindowPlace(button, size, screen, false, true, c.controls).intersects(control));
    }
    // Near the screen's top it is shortened, still clear of them.
    EXPECT_EQ(Ui::anchoredWindowPlace(QRect(1070, 163, 20, 30), size, screen, false, true, {QRect(943, 146, 24, 24)}),
              QRect(930, 0, 300, 144));
    // Below its button (a settings page's) nothing moves it.
    EXPECT_EQ(Ui::anchoredWindowPlace(QRect(200, 100, 120, 30), size, screen, true, true, {QRect(200, 140, 24, 24)}),
              QRect(200, 132, 300, 400));
}

TEST(AudioDeviceChooser, ShowsSixDevicesAboveItsButtonAndPicksTheClickedOne)
{
    Chooser chooser;
    QWidget* shown = chooser.chooserWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->windowFlags() & Qt::Tool);
    const QRect button(chooser.button->mapToGlobal(QPoint(0, 0)), chooser.button->size());
    EXPECT_EQ(shown->geometry().bottom(), button.top() - 3) << "2 points above the button";
    for (int n = 0; n < 6; ++n) ASSERT_NE(chooser.row(n), nullptr) << n;
    EXPECT_EQ(chooser.row(6), nullptr);
    EXPECT_TRUE(chooser.row(0)->isChecked()) << "the device in use";
    EXPECT_FALSE(chooser.row(1)->isChecked());
    // Network players carry their kind in their name.
    EXPECT_EQ(chooser.row(4)->accessibleName(), QStringLiteral("[UPnP] Living room"));
    // A picture for a person to look at.
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(shown->grab().save(QString::fromStdString((shots / "audio-device-chooser.png").string())));

    QTest::mouseClick(chooser.row(1), Qt::LeftButton);
    ASSERT_EQ(chooser.picks, std::vector<std::string>{"local/2"});
    EXPECT_TRUE(chooser.row(1)->text().endsWith(QStringLiteral("…"))) << "the pick is being switched to";
    // The switch is over: the device in use is the picked one.
    chooser.current = chooser.local[1];
    ASSERT_TRUE(chooser.pendingDone);
    chooser.pendingDone();
    EXPECT_TRUE(chooser.row(1)->isChecked());
    EXPECT_FALSE(chooser.row(0)->isChecked());
    // The device in use again: nothing to switch.
    QTest::mouseClick(chooser.row(1), Qt::LeftButton);
    EXPECT_EQ(chooser.picks.size(), 1u);
}

// Devices that come while the chooser is open make it taller, and it stays above its button:
// grown from its top down, it covered the button, and a click meant to close it landed on it.
TEST(AudioDeviceChooser, NewDevicesWhileItIsOpenKeepItAboveItsButton)
{
    Chooser chooser;
    QWidget* shown = chooser.chooserWindow();
    ASSERT_NE(shown, nullptr);
    const QRect button(chooser.button->mapToGlobal(QPoint(0, 0)), chooser.button->size());
    const int before = shown->height();
    chooser.local.push_back(chooserDevice(0, "local/5", "Loopback"));
    chooser.local.push_back(chooserDevice(0, "local/6", "Bluetooth"));
    chooser.model->refreshDeviceList();
    chooser.model->buildDeviceMenu();
    QApplication::processEvents();
    ASSERT_NE(chooser.row(7), nullptr) << "the new devices are not listed";
    EXPECT_GT(shown->height(), before) << before;
    EXPECT_EQ(shown->geometry().bottom(), button.top() - 3) << "no longer 2 points above the button";
}

// With no local device listed, the chooser says which it is: the sound system still being
// asked, or no device there; and once the devices come, it lists them and says neither.
TEST(AudioDeviceChooser, AnEmptyLocalListSaysWhetherItIsStillLookedFor)
{
    struct Case {
        bool stillLooked;
        const char* said;
    };
    for (const Case c : {Case{true, "Looking for sound devices\u2026"}, Case{false, "No sound device was found."}}) {
        SCOPED_TRACE(c.said);
        Chooser chooser;
        chooser.local.clear();
        chooser.current.reset();
        chooser.stillLooked = c.stillLooked;
        chooser.model->refreshDeviceList();
        chooser.model->buildDeviceMenu();
        QApplication::processEvents();
        QWidget* shown = chooser.chooserWindow();
        ASSERT_NE(shown, nullptr);
        auto* label = shown->findChild<QLabel*>(QStringLiteral("noLocalDeviceLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text().toStdString(), c.said);
        // The devices come.
        chooser.local.push_back(chooserDevice(0, "local/1", "Speakers"));
        chooser.stillLooked = false;
        chooser.model->refreshDeviceList();
        chooser.model->buildDeviceMenu();
        QApplication::processEvents();
        EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("noLocalDeviceLabel")), nullptr);
        EXPECT_NE(chooser.row(0), nullptr);
    }
}

// The chooser's window draws its edge in both appearances: its four sides are lines of the
// controls' border colour, standing out from the ground inside (in the light appearance the
// transport's, which it opens over).
TEST(AudioDeviceChooser, ItsWindowDrawsItsEdgeInBothAppearances)
{
    ensureOffscreenApplication();
    for (const Ui::Appearance appearance : {Ui::Appearance::Light, Ui::Appearance::Dark}) {
        Ui::applyLook(appearance, false);
        Chooser chooser;
        QWidget* shown = chooser.chooserWindow();
        ASSERT_NE(shown, nullptr);
        const QImage image = shown->grab().toImage();
        const QColor edge = Ui::qColor(Theme::Colour::controlBorder);
        const int w = image.width(), h = image.height();
        for (const QPoint at : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
            EXPECT_EQ(image.pixelColor(at), edge) << at.x() << "," << at.y();
        EXPECT_NE(image.pixelColor(2, 2), edge) << "the ground inside";
    }
    Ui::applyLook(Ui::Appearance::Light, false);
}

TEST(AudioDeviceChooser, ARefusedPickSaysSoAndKeepsTheDeviceInUse)
{
    Chooser chooser;
    chooser.refuse = true;
    QTest::mouseClick(chooser.row(5), Qt::LeftButton);
    EXPECT_EQ(chooser.picks, std::vector<std::string>{"upnp/2"});
    EXPECT_EQ(chooser.errors, std::vector<std::string>{"Audio device error"});
    EXPECT_TRUE(chooser.row(0)->isChecked());
    EXPECT_FALSE(chooser.row(5)->text().endsWith(QStringLiteral("…")));
}

// Opened from the keyboard, the chooser has it on the device in use, a list item to a reader
// named by the device; Down goes on to the next device and stops at the last, Up comes back;
// Return picks the device and closes the chooser, its button having the keyboard again; Escape
// from it opened again closes it the same way.
TEST(AudioDeviceChooser, FromTheKeyboardItTakesItDownAndReturnPickAndEscapeGivesItBack)
{
    Chooser chooser(true);
    ASSERT_NE(chooser.chooserWindow(), nullptr);
    ASSERT_EQ(QApplication::focusWidget(), chooser.row(0)) << "the chooser did not take the keyboard";
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(chooser.row(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::ListItem);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Speakers"));
    EXPECT_TRUE(read->state().selected) << "the device in use";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), chooser.row(1));
    for (int n = 0; n < 8; ++n) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), chooser.row(5)) << "Down goes past the last device";
    for (int n = 0; n < 4; ++n) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    ASSERT_EQ(QApplication::focusWidget(), chooser.row(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(chooser.picks, std::vector<std::string>{"local/2"});
    EXPECT_EQ(chooser.chooserWindow(), nullptr) << "Return did not close the chooser";
    QApplication::processEvents();
    EXPECT_EQ(chooser.closings, 1);
    EXPECT_EQ(QApplication::focusWidget(), chooser.button) << "the keyboard is not back on the button";

    chooser.current = chooser.local[1];
    chooser.open();
    ASSERT_EQ(QApplication::focusWidget(), chooser.row(1)) << "opened again, not on the device in use";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(chooser.chooserWindow(), nullptr) << "Escape did not close the chooser";
    QApplication::processEvents();
    EXPECT_EQ(chooser.closings, 2);
    EXPECT_EQ(QApplication::focusWidget(), chooser.button) << "Escape did not give the keyboard back";
    EXPECT_EQ(chooser.picks.size(), 1u);
}

// The press that closes the chooser still clicks what it was on, and the chooser is let go
// only after its own handlers have returned.
TEST(AudioDeviceChooser, APressElsewhereClosesItAndStillReachesItsTarget)
{
    Chooser chooser;
    ASSERT_NE(chooser.chooserWindow(), nullptr);
    const std::weak_ptr<Controller::AudioDeviceSelectionModel> weak = chooser.model;
    QTest::mouseClick(chooser.elsewhere, Qt::LeftButton);
    EXPECT_EQ(chooser.elsewhereClicks, 1) << "the press went on to the button";
    EXPECT_EQ(chooser.chooserWindow(), nullptr);
    EXPECT_EQ(chooser.closings, 0) << "let go later, not inside the press";
    QApplication::processEvents();
    EXPECT_EQ(chooser.closings, 1);
    EXPECT_TRUE(weak.expired());
    // A second press changes nothing more.
    QTest::mouseClick(chooser.elsewhere, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(chooser.closings, 1);
    EXPECT_EQ(chooser.elsewhereClicks, 2);
}

}  // namespace TestFile_ui_AudioDeviceChooserTest
}  // namespace Corvelane::Testing
