// SPDX-License-Identifier: GPL-3.0-or-later
// A small window of the interactive controls for the tests under a real X server: the rotating
// volume knob, a page that scrolls down holding a row of albums that scrolls across only, and a
// links field. It prints where they are, then one line per effect of the user's gestures:
// "knob <value>", "page <scroll position>", "clicked <name>". It ends on SIGTERM.

#include "ui/controls/MultipleLinksTextField.h"
#include "ui/controls/ScrollViews.h"
#include "ui/controls/VolumeControls.h"
#include "ui/kit/Look.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <csignal>
#include <cstdio>

namespace {

void place(const char* name, QWidget* w)
{
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    std::printf("place %s %d %d %d %d\n", name, at.x(), at.y(), w->width(), w->height());
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace Corvelane::Ui;
    QApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    applyLook();
    QWidget window;
    window.setWindowTitle("Controls harness");
    window.setFixedSize(400, 420);

    auto* knob = new RotatingKnob(&window);
    knob->setGeometry(10, 10, 48, 48);
    QPixmap face(96, 96);
    face.fill(Qt::gray);
    knob->setKnobImage(face);
    knob->setDoubleValue(0.5);
    knob->valueChanged = [](double v) {
        std::printf("knob %.3f\n", v);
        std::fflush(stdout);
    };

    auto* links = new MultipleLinksTextField(&window);
    links->setGeometry(80, 20, 300, 24);
    LinkItem first, second;
    first.name = "First Artist";
    second.name = "Second Artist";
    links->setValues({first, second});
    links->setLinksEnabled(true);
    links->linkTextClicked = [](const LinkItem* item, MultipleLinksTextField&) {
        std::printf("clicked %s\n", item ? item->name.c_str() : "(none)");
        std::fflush(stdout);
    };

    auto* page = new ScrollParentView(&window);
    page->setGeometry(10, 80, 380, 320);
    auto* content = new QWidget;
    content->setFixedSize(360, 1500);
    auto* row = new NoScrollView<>(content);
    row->setGeometry(0, 40, 360, 140);
    row->noScrolling = true;
    row->stillAllowHorizontalScrolling = true;
    auto* albums = new QWidget;
    albums->setFixedSize(3000, 120);
    row->setWidget(albums);
    page->setWidget(content);
    QObject::connect(page->verticalScrollBar(), &QScrollBar::valueChanged, [](int v) {
        std::printf("page %d\n", v);
        std::fflush(stdout);
    });

    window.show();
    QTimer::singleShot(0, [&] {
        // The first element of the links field, where a click lands.
        const auto& e = links->activeElements().front();
        std::printf("element %d %d\n", links->x() + int(e.x + e.width / 2), links->y() + links->height() / 2);
        place("knob", knob);
        place("row", row);
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
