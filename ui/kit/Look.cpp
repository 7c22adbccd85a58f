#include "ui/kit/Look.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>

#include <cstdlib>
#include <cstring>

namespace Corvelane::Ui {

namespace {

QPalette paletteFor(Appearance appearance)
{
    QPalette p;
    if (appearance == Appearance::Dark) {
        const QColor window(0x26, 0x28, 0x2b), base(0x1d, 0x1f, 0x21), text(0xe8, 0xe8, 0xe8);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, base);
        p.setColor(QPalette::AlternateBase, window);
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Button, QColor(0x33, 0x36, 0x3a));
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::ToolTipBase, base);
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8d, 0x91));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6b, 0x6e, 0x72));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6b, 0x6e, 0x72));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6b, 0x6e, 0x72));
        p.setColor(QPalette::Mid, QColor(0x4a, 0x4d, 0x52));
    } else {
        const QColor window(0xf4, 0xf4, 0xf5), text(0x1e, 0x1f, 0x22);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::AlternateBase, window);
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Button, QColor(0xe9, 0xe9, 0xeb));
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::ToolTipBase, Qt::white);
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8d, 0x91));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xa0, 0xa2, 0xa6));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xa0, 0xa2, 0xa6));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xa0, 0xa2, 0xa6));
        p.setColor(QPalette::Mid, QColor(0xc8, 0xc9, 0xcc));
    }
    // The accent: the highlight of selections and of the level bars.
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x8f, 0xd8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

}  // namespace

Appearance desktopAppearance()
{
    if (const char* wanted = std::getenv("CORVELANE_APPEARANCE")) {
        if (std::strcmp(wanted, "dark") == 0) return Appearance::Dark;
        if (std::strcmp(wanted, "light") == 0) return Appearance::Light;
    }
    // The platform theme hands over the desktop's palette: a dark window means a dark scheme.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Appearance::Dark
                                                                                : Appearance::Light;
}

const char* interfaceFontFamily()
{
    return "DejaVu Sans";
}

double pointSizeFor(double designSize)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return designSize * 72.0 / (dpi > 0 ? dpi : 96.0);
}

void applyLook(Appearance appearance, bool largeFont)
{
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(paletteFor(appearance));
    QFont font(interfaceFontFamily());
    font.setPointSizeF(pointSizeFor(largeFont ? 16.0 : 13.0));
    QApplication::setFont(font);
}

}  // namespace Corvelane::Ui
