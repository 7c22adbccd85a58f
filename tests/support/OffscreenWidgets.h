// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the interface's tests share: one application on Qt's offscreen platform with the font
// pinned (96 dots per inch, scale 1), a counter of the paints a widget receives, and a colour
// comparison with a tolerance for antialiased edges. Main thread.

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdlib>

namespace Corvelane::Testing {

inline QApplication& offscreenApplication()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Every channel within `tolerance`.
inline bool nearColour(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace Corvelane::Testing
