// SPDX-License-Identifier: GPL-3.0-or-later
// Every drawn control of the interface in its states, on one sheet per theme and font size:
//   cvl_controls_gallery screenshots FOLDER   writes controls-{dark,light}[-large].png there and
//                                              checks a few sampled pixels (exit 1 when one is off)
//   cvl_controls_gallery probe                 shows the light sheet in a window, prints where the
//                                              pointer tests aim ("place NAME x y w h", screen
//                                              coordinates) and then one line per event they wait
//                                              for (hover colour, help button, segment, popup)
//   cvl_controls_gallery                       shows the gallery in a window
// The sheets are for people to look at; nothing compares them.

#include "presenters/theme/Palette.h"
#include "tools/GallerySheet.h"
#include "ui/controls/PopupButtons.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SettingsBox.h"
#include "ui/controls/TextButtons.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

void hover(QWidget* w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &enter);
}

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int writeSheets(const QString& folder)
{
    QDir().mkpath(folder);
    int problems = 0;
    for (const bool dark : {true, false})
        for (const bool large : {false, true}) {
            applyLook(dark ? Appearance::Dark : Appearance::Light, large);
            Gallery::Sheet g = Gallery::buildSheet();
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
            // The badge's pill in its background colour, the digits in the text colour over it.
            auto* badge = g.sheet->findChild<QWidget*>(QStringLiteral("badge1234"));
            const QImage b = badge->grab().toImage();
            const bool pill = b.pixelColor(b.width() / 2, 1) == qColor(Theme::Colour::controlHighlighted);
            bool digits = false;
            for (int x = 0; x < b.width(); ++x) digits |= b.pixelColor(x, b.height() / 2) == qColor(kWhite);
            std::printf("badge colours %s\n", pill && digits ? "in order" : "out of order");
            problems += pill && digits ? 0 : 1;
            std::printf("controls %d\n", g.controls);
            delete g.sheet;
        }
    return problems ? 1 : 0;
}

QString place(const char* name, QWidget* w)
{
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("place %1 %2 %3 %4 %5").arg(QString::fromLatin1(name)).arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height());
}

// Reports the events a pointer test waits for, each as one line.
class Probe final : public QObject {
public:
    explicit Probe(const Gallery::Sheet& g) : m_g(g)
    {
        g.pointerFilled->installEventFilter(this);
        g.settingsHelp->installEventFilter(this);
        g.longPopup->view()->installEventFilter(this);
        g.segments->onSelect = [](int segment) { say(QStringLiteral("segment committed %1").arg(segment)); };
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_g.pointerFilled && event->type() == QEvent::Enter) {
            // After the enter has been handled and the button repainted in its hover colour.
            QTimer::singleShot(0, this, [this] {
                FilledButton* b = m_g.pointerFilled;
                const QColor seen = b->grab().toImage().pixelColor(3, b->height() / 2);
                // The light theme's hover grey of an emphasised button.
                const QColor want = qColor(kLightHoverGrey);
                say(QStringLiteral("filled hover %1 %2 (%3)").arg(b->mouseInside() ? "inside" : "outside",
                                                                    seen == want ? "colour seen" : "colour missing",
                                                                    seen.name()));
            });
        } else if (watched == m_g.settingsHelp && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            say(event->type() == QEvent::Show ? QStringLiteral("help shown") : QStringLiteral("help hidden"));
        } else if (watched == m_g.longPopup->view() && event->type() == QEvent::Show) {
            QStringList items;
            for (int i = 0; i < m_g.longPopup->count(); ++i) items << m_g.longPopup->itemText(i);
            say(QStringLiteral("popup items %1").arg(items.join(QLatin1Char('|'))));
            say(QStringLiteral("popup title %1").arg(m_g.longPopup->shownTitle()));
        }
        return false;
    }

private:
    Gallery::Sheet m_g;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "screenshots") == 0) return writeSheets(QString::fromLocal8Bit(argv[2]));
    const bool probe = argc == 2 && std::strcmp(argv[1], "probe") == 0;
    if (probe)
        applyLook(Appearance::Light, false);
    else {
        applyAppearanceOverride();
        applyLook();
    }
    Gallery::Sheet g = Gallery::buildSheet();
    g.sheet->setWindowTitle(QStringLiteral("Controls gallery"));
    g.sheet->show();
    Probe* reporter = probe ? new Probe(g) : nullptr;
    if (probe) {
        // Once the window is mapped and laid out: where each target is on the screen.
        QTimer::singleShot(0, &app, [&g] {
            say(place("pointerFilled", g.pointerFilled));
            say(place("settingsBox", g.settingsBox));
            say(place("segments", g.segments));
            const auto widths = g.segments->drawnWidths();
            double x = 0;
            for (std::size_t i = 0; i < widths.size(); ++i) {
                say(QStringLiteral("segment %1 %2 %3").arg(i).arg(int(x)).arg(int(widths[i])));
                x += widths[i];
            }
            say(place("longPopup", g.longPopup));
            say(QStringLiteral("Gallery shown"));
        });
    } else {
        say(QStringLiteral("Gallery shown"));
    }
    const int status = app.exec();
    delete reporter;
    return status;
}
