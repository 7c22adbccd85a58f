// Every drawn control of the interface in its states, on one sheet per theme and font size:
//   cvl_controls_gallery screenshots FOLDER   writes controls-{dark,light}[-large].png there and
//                                              checks a few sampled pixels (exit 1 when one is off)
//   cvl_controls_gallery                       shows the gallery in a window
// The sheets are for people to look at; nothing compares them.

#include "presenters/theme/Palette.h"
#include "ui/controls/BackgroundView.h"
#include "ui/controls/HeaderSlider.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/IndexLetterButton.h"
#include "ui/controls/Labels.h"
#include "ui/controls/PopupButtons.h"
#include "ui/controls/ProgressIndicator.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TextButtons.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QImage>
#include <QLabel>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

struct StateColumn {
    const char* name;
    bool enabled, down;
    int on;
};
constexpr StateColumn kColumns[] = {
    {"rest", true, false, 0}, {"pressed", true, true, 0}, {"on", true, false, 1}, {"disabled", false, false, 0}};

struct Gallery {
    QWidget* sheet = nullptr;
    FilledButton* hoveredFilled = nullptr;
};

Gallery buildGallery()
{
    Gallery g;
    auto* sheet = new BackgroundView(Theme::Colour::mainViewBackground);
    g.sheet = sheet;
    auto* grid = new QGridLayout(sheet);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    for (int c = 0; c < 4; ++c) {
        auto* title = new QLabel(QString::fromLatin1(kColumns[c].name));
        grid->addWidget(title, 0, c + 1);
    }
    int row = 1;
    const auto addRow = [&](const char* name, const std::function<Button*()>& make) {
        grid->addWidget(new QLabel(QString::fromLatin1(name)), row, 0);
        for (int c = 0; c < 4; ++c) {
            Button* b = make();
            b->setFixedSize(b->sizeHint());
            b->setEnabled(kColumns[c].enabled);
            b->setDown(kColumns[c].down);
            if (kColumns[c].on) {
                b->setCheckable(true);
                b->setState(kColumns[c].on);
            }
            grid->addWidget(b, row, c + 1);
        }
        ++row;
    };
    const auto transport = [](std::uint64_t style, std::int64_t integer) {
        return [=]() -> Button* {
            auto* b = new TransportButton;
            b->setTransportButtonStyle(style);
            b->setIntegerState(integer);
            return b;
        };
    };
    addRow("play", transport(1, 0));
    addRow("pause", transport(2, 0));
    addRow("previous", transport(4, 0));
    addRow("next", transport(5, 0));
    addRow("shuffle", transport(6, 0));
    addRow("repeat all", transport(7, 1));
    addRow("repeat one", transport(7, 2));
    addRow("favourite", [] { return new TransportFavoriteButton; });
    addRow("lock", [] { return new TransportLockButton; });
    addRow("muted", [] {
        auto* b = new TransportSpeakerButton;
        b->setActive(false);
        return b;
    });
    addRow("play queue 1234", [] {
        auto* b = new TransportPlayQueueButton;
        b->setRemainingTracks(1234);
        return b;
    });
    addRow("back", [] { return new NavBackFwButton(true); });
    addRow("settings", [] { return new HeaderSettingsButton; });
    addRow("section gear", [] {
        auto* b = new SettingsOpenButton;
        b->setUnlocked(true);
        return b;
    });
    addRow("index letter", [] {
        auto* b = new IndexLetterButton(QStringLiteral("M"));
        return b;
    });
    addRow("push", [] { return new PushButton(QStringLiteral("Close"), ButtonType::pushOnPushOff); });
    addRow("push filled", [] {
        auto* b = new PushButton(QStringLiteral("Close"));
        b->isFilled = true;
        return b;
    });
    addRow("filled", [] { return new FilledButton(QStringLiteral("Continue")); });
    addRow("filled grey", [] {
        auto* b = new FilledButton(QStringLiteral("Cancel"));
        b->setGrey(true);
        return b;
    });
    addRow("filled emphasised", [] {
        auto* b = new FilledButton(QStringLiteral("Sign in"));
        b->setEmphasized(true);
        return b;
    });
    g.hoveredFilled = new FilledButton(QStringLiteral("Hovered"));
    g.hoveredFilled->setEmphasized(true);
    g.hoveredFilled->setObjectName(QStringLiteral("hoveredFilled"));
    g.hoveredFilled->setFixedSize(g.hoveredFilled->sizeHint());
    grid->addWidget(new QLabel(QStringLiteral("filled, pointer over")), row, 0);
    grid->addWidget(g.hoveredFilled, row++, 1);

    auto* segments = new SegmentedControl(SegmentedControl::Kind::proportional,
                                          {QStringLiteral("Albums"), QStringLiteral("Artists"), QStringLiteral("Tracks")});
    segments->setSelectedSegment(1);
    segments->setFixedSize(240, 24);
    auto* settingsSegments = new SegmentedControl(SegmentedControl::Kind::settings,
                                                  {QStringLiteral("Off"), QStringLiteral("Automatic"), QStringLiteral("On")});
    settingsSegments->setSegmentWidths({60, 120, 60});
    settingsSegments->setSelectedSegment(0);
    settingsSegments->setFixedSize(240, 24);
    grid->addWidget(new QLabel(QStringLiteral("segmented")), row, 0);
    grid->addWidget(segments, row, 1, 1, 2);
    grid->addWidget(settingsSegments, row++, 3, 1, 2);
    // Popup buttons at rest, dimmed, disabled and with a title cut before the chevron.
    const auto popups = [&](const char* name, const std::function<PopupButtonBase*()>& make) {
        grid->addWidget(new QLabel(QString::fromLatin1(name)), row, 0);
        for (int c = 0; c < 4; ++c) {
            PopupButtonBase* b = make();
            b->addItems({QStringLiteral("Album artist"), QStringLiteral("Title")});
            if (c == 3) b->setItemText(0, QStringLiteral("A title much longer than the button"));
            b->setFixedSize(c == 3 ? QSize(110, b->sizeHint().height()) : b->sizeHint());
            b->setEnabled(c != 2);
            grid->addWidget(b, row, c + 1);
        }
        ++row;
    };
    int popupColumn = 0;
    popups("popup (rest, dimmed, disabled, cut)", [&]() -> PopupButtonBase* {
        auto* b = new PopUpButton;
        b->setDimmedBorder(popupColumn++ % 4 == 1);
        return b;
    });
    popups("settings popup", [] { return new SettingsPopupButton; });
    auto* link = new SettingsLinkLabel(QStringLiteral("Open the library folder"));
    link->setFixedSize(link->sizeHint());
    auto* lined = new SettingsLinedLabel(QStringLiteral("Output"));
    lined->setFixedSize(240, 24);
    auto* field = new BorderedTextField;
    field->setText(QStringLiteral("Bordered"));
    field->setBorderColor(qColor(Theme::Colour::controlHighlighted));
    field->setFixedSize(110, 22);
    grid->addWidget(new QLabel(QStringLiteral("labels")), row, 0);
    grid->addWidget(link, row, 1);
    grid->addWidget(lined, row, 2, 1, 2);
    grid->addWidget(field, row++, 4);
    grid->addWidget(new QLabel(QStringLiteral("badges 7, 99, 1234")), row, 0);
    int badgeColumn = 1;
    for (const char* count : {"7", "99", "1234"}) {
        auto* badge = new BadgeView;
        badge->backgroundColor = qColor(Theme::Colour::controlHighlighted);
        badge->textColor = qColor(kWhite);
        badge->setStringValue(QString::fromLatin1(count));
        badge->setFixedSize(badge->sizeHint());
        grid->addWidget(badge, row, badgeColumn++);
    }
    ++row;
    auto* slider = new HeaderSlider;
    slider->setRange(0, 1000);
    slider->setValue(500);
    slider->setFixedSize(120, 25);
    auto* bar = static_cast<ProgressIndicator*>(makeSettingsProgressBar(0, 100));
    bar->setValue(40);
    bar->setFixedSize(160, 11);
    grid->addWidget(new QLabel(QStringLiteral("slider, progress")), row, 0);
    grid->addWidget(slider, row, 1, 1, 2);
    grid->addWidget(bar, row++, 3, 1, 2);
    return g;
}

void hover(QWidget* w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &enter);
}

int writeSheets(const QString& folder)
{
    QDir().mkpath(folder);
    int problems = 0;
    for (const bool dark : {true, false})
        for (const bool large : {false, true}) {
            applyLook(dark ? Appearance::Dark : Appearance::Light, large);
            Gallery g = buildGallery();
            g.sheet->show();
            hover(g.hoveredFilled);
            const QString name = QStringLiteral("controls-%1%2.png").arg(dark ? "dark" : "light", large ? "-large" : "");
            if (!g.sheet->grab().save(folder + QLatin1Char('/') + name, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                ++problems;
            }
            // The light theme's hover grey under the pointer, sampled in the program's own grab.
            if (!dark) {
                const QColor seen = g.hoveredFilled->grab().toImage().pixelColor(3, g.hoveredFilled->height() / 2);
                const bool ok = seen == qColor(kLightHoverGrey);
                std::printf("filled hover grey %s (%s)\n", ok ? "seen" : "missing", qPrintable(seen.name()));
                problems += ok ? 0 : 1;
            }
            delete g.sheet;
        }
    return problems ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "screenshots") == 0) return writeSheets(QString::fromLocal8Bit(argv[2]));
    applyAppearanceOverride();
    applyLook();
    Gallery g = buildGallery();
    g.sheet->setWindowTitle(QStringLiteral("Controls gallery"));
    g.sheet->show();
    std::printf("Gallery shown\n");
    std::fflush(stdout);
    return app.exec();
}
