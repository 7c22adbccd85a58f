// SPDX-License-Identifier: GPL-3.0-or-later
// The pairing code's card under Qt's offscreen platform, read from the screen's pixels: in both
// appearances, in its window of its own and over the window's content, the card is its own
// ground wherever it has no content (the combo boxes of the page behind it do not show through)
// and it has an edge that stands apart from that ground; so too over a choice of the settings
// page's own appearance tab in the light appearance.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "presenters/settings/GeneralSettingsListModel.h"
#include "presenters/theme/Palette.h"
#include "tests/ui/FakeWindowHost.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/UiFactory.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PopupView.h"
#include "ui/main/WindowPopupDisplay.h"
#include "ui/settings/SettingsPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace TestFile_ui_PopupCardTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

// Combo boxes over the whole of `page`, above its other children: what a settings page full
// of menus puts behind a card.
void fillWithComboBoxes(QWidget& page)
{
    auto* cover = new QWidget(&page);
    cover->setGeometry(page.rect());
    auto* grid = new QGridLayout(cover);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 3; ++column) {
            auto* box = new QComboBox(cover);
            box->addItem(QStringLiteral("Behind the card"));
            grid->addWidget(box, row, column);
        }
    cover->show();
    cover->raise();
}

int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The pixels of the ring `inset` pixels inside `r` (outside it when negative).
std::vector<QPoint> ring(const QRect& r, int inset)
{
    const QRect in = r.adjusted(inset, inset, -inset, -inset);
    std::vector<QPoint> points;
    for (int x = in.left(); x <= in.right(); ++x) points.insert(points.end(), {{x, in.top()}, {x, in.bottom()}});
    for (int y = in.top() + 1; y < in.bottom(); ++y) points.insert(points.end(), {{in.left(), y}, {in.right(), y}});
    return points;
}

// What the screen shows once every window painted what it was asked to.
QImage screenNow()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The card on `screen` at `card` (screen places): its ground inside the content margins, its
// edge against that ground and against what lies just outside it.
void expectCard(const QImage& screen, const QRect& card, const std::string& what)
{
    ASSERT_TRUE(screen.rect().contains(card)) << what;
    const QRgb ground = qColor(Theme::Colour::mainViewBackground).rgb();
    int through = 0;
    for (const auto& at : ring(card, 4))
        if (screen.pixel(at) != ground) ++through;
    EXPECT_EQ(through, 0) << what << ": pixels inside the card that are not its ground";
    int flat = 0, blended = 0;
    const auto edge = ring(card, 0);
    for (const auto& at : edge) {
        if (distance(screen.pixel(at), ground) < 40) ++flat;
        const QPoint out = at + QPoint(at.x() == card.left() ? -2 : at.x() == card.right() ? 2 : 0,
                                       at.y() == card.top() ? -2 : at.y() == card.bottom() ? 2 : 0);
        if (distance(screen.pixel(at), screen.pixel(out)) < 40) ++blended;
    }
    EXPECT_EQ(flat, 0) << what << ": edge pixels the card's ground hides";
    EXPECT_LT(blended, int(edge.size()) / 10) << what << ": edge pixels like what is around the card";
}

}  // namespace

TEST(PopupCard, ThePairingCodesCardIsOpaqueWithAnEdgeInBothAppearances)
{
    Testing::ensureOffscreenApplication();
    for (const auto appearance : {Appearance::Light, Appearance::Dark}) {
        applyLook(appearance, false);
        const std::string tag = appearance == Appearance::Light ? "light" : "dark";
        {
            // The code in its window of its own, above the main window full of combo boxes.
            Testing::FakeWindowHost host;
            MainWindow window{host};
            window.buildRootView();
            window.widget()->setGeometry(0, 0, 800, 760);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
            fillWithComboBoxes(*window.widget());
            RecordingUiFactory factory;
            auto shown = std::make_unique<WindowPopupDisplay>([&window] { return &window; }, factory);
            WindowPopupDisplay* display = shown.get();
            const auto controller = Controller::AppController::create(std::move(shown), nullptr);
            display->showCodeAlert("Pair a remote device", "Type this code on \"Phone\"", "48 31 07", {"Cancel"},
                                   [](int) {});
            QWidget* card = nullptr;
            for (auto* w : QApplication::topLevelWidgets())
                if (w->objectName() == "popupWindow" && w->isVisible()) card = w;
            ASSERT_NE(card, nullptr) << tag;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(card)) << tag;
            expectCard(screenNow(), card->geometry(), "the code's window, " + tag);
            display->closeModal();
        }
        {
            // The pairing kind over the content of a page full of combo boxes.
            QWidget page;
            page.setGeometry(0, 0, 800, 760);
            fillWithComboBoxes(page);
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
            const auto controller = Controller::AppController::create(nullptr, nullptr);
            auto popup = Controller::ModalPopupPresenter::create(*controller);
            popup->type = Controller::ModalPopupType::remotePairing;
            popup->title = "Pair a remote device";
            popup->message = "Type this code on \"Phone\"";
            popup->value = "48 31 07";
            PopupView view(&page, popup, [](int) {});
            view.setButtons({"Cancel"});
            view.widget()->show();
            view.place();
            const QRect card(view.widget()->mapToGlobal(QPoint(0, 0)), view.widget()->size());
            expectCard(screenNow(), card, "the code over the content, " + tag);
        }
    }
    applyLook(Appearance::Light, false);
}

// The code's card over the settings page's own tabs in the light appearance, where their combo
// boxes lie behind it: none shows through the card's ground, and its edge stands apart.
TEST(PopupCard, ThePairingCodesCardHidesTheSettingsPagesComboBoxesInTheLightAppearance)
{
    Testing::ensureOffscreenApplication();
    applyLook(Appearance::Light, false);
    int under = 0;
    // The appearance tab, whose choices show without a controller and in the window's height.
    const std::int64_t tab = 3;
    const std::string what = "the settings' appearance tab";
    QWidget host;
    host.setGeometry(0, 0, 800, 760);
    auto model = std::make_shared<Controller::GeneralSettingsListModel>(nullptr, Controller::ListModelMode::App, nullptr, tab);
    auto settings = makeSettingsPage(*model, {[] { return std::make_unique<FakeAlert>(); },
                                              [] { return std::make_unique<FakeOpenPanel>(); }, {}});
    settings->create();
    settings->reload(false, false, tab);
    QWidget* root = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QLatin1String("settingsPage")) root = widget;
    ASSERT_NE(root, nullptr) << what;
    root->setParent(&host);
    root->setGeometry(host.rect());
    root->show();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host)) << what;
    const auto controller = Controller::AppController::create(nullptr, nullptr);
    auto popup = Controller::ModalPopupPresenter::create(*controller);
    popup->type = Controller::ModalPopupType::remotePairing;
    popup->title = "Pair a remote device";
    popup->message = "Type this code on \"Phone\"";
    popup->value = "48 31 07";
    PopupView view(&host, popup, [](int) {});
    view.setButtons({"Cancel"});
    view.widget()->show();
    view.place();
    // The card moved over the tab's first choice, which the page keeps at its right edge, clear
    // of the centre where the card opens: the ring just inside the card's edge, where nothing
    // of its own is drawn, runs down through the middle of the choice.
    const auto boxes = root->findChildren<QComboBox*>();
    const auto shown = std::find_if(boxes.begin(), boxes.end(), [&host](const QComboBox* box) {
        return box->isVisible() && host.rect().contains(QRect(box->mapTo(&host, QPoint(0, 0)), box->size()));
    });
    ASSERT_NE(shown, boxes.end()) << what << ": no choice on show";
    const QRect box((*shown)->mapTo(&host, QPoint(0, 0)), (*shown)->size());
    QWidget* cardWidget = view.widget();
    cardWidget->move(std::clamp(box.center().x() + 5 - cardWidget->width(), 0, host.width() - cardWidget->width()),
                     std::clamp(box.center().y() - cardWidget->height() / 2, 0, host.height() - cardWidget->height()));
    const QRect card(cardWidget->mapToGlobal(QPoint(0, 0)), cardWidget->size());
    for (const QComboBox* each : boxes)
        if (each->isVisible() && QRect(each->mapToGlobal(QPoint(0, 0)), each->size()).intersects(card)) ++under;
    expectCard(screenNow(), card, what);
    settings->destroy();
    EXPECT_GT(under, 0) << "no combo box of the settings page lay behind the card";
}

}  // namespace TestFile_ui_PopupCardTest
