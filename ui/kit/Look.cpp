// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/Look.h"

#include "artwork/draw/Text.h"
#include "ui/kit/SlimScrollerStyle.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace Corvelane::Ui {

namespace {

using Theme::Colour;

constexpr std::array<PaletteRole, 14> kRoles{{
    {QPalette::Window, Colour::mainViewBackground},
    {QPalette::WindowText, Colour::text},
    {QPalette::Base, Colour::popupControlBackground},
    {QPalette::AlternateBase, Colour::panelBackground},
    {QPalette::Text, Colour::text},
    {QPalette::Button, Colour::settingsControlBg},
    {QPalette::ButtonText, Colour::control},
    {QPalette::ToolTipBase, Colour::popupControlBackground},
    {QPalette::ToolTipText, Colour::text},
    {QPalette::PlaceholderText, Colour::tertiaryText},
    {QPalette::Highlight, Colour::controlHighlighted},
    {QPalette::HighlightedText, Colour::text},
    {QPalette::Mid, Colour::separatorLine},
    {QPalette::Link, Colour::highlightedText},
}};

QPalette themePalette()
{
    // Derives the bevel shades Fusion uses from the button and window colours first.
    QPalette p(qColor(Colour::settingsControlBg), qColor(Colour::mainViewBackground));
    for (const auto& row : kRoles) p.setColor(QPalette::ColorRole(row.role), qColor(row.colour));
    for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        p.setColor(QPalette::Disabled, role, qColor(Colour::controlDisabled));
    return p;
}

}  // namespace

const std::array<PaletteRole, 14>& paletteRoles()
{
    return kRoles;
}

void applyAppearanceOverride()
{
    const char* wanted = std::getenv("CORVELANE_APPEARANCE");
    if (!wanted) return;
    if (std::strcmp(wanted, "dark") == 0) Theme::setDarkModeEnabled(true);
    if (std::strcmp(wanted, "light") == 0) Theme::setDarkModeEnabled(false);
}

const char* interfaceFontFamily()
{
    return Artwork::interfaceFontFamily().c_str();
}

double pointSizeFor(double designSize)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return designSize * 72.0 / (dpi > 0 ? dpi : 96.0);
}

void applyLook()
{
    // Fusion, which honours the palette, with the slim scroll bars over it.
    if (!dynamic_cast<SlimScrollerStyle*>(QApplication::style()))
        QApplication::setStyle(new SlimScrollerStyle(QStyleFactory::create("Fusion")));
    QApplication::setPalette(themePalette());
    QFont font(interfaceFontFamily());
    font.setPointSizeF(pointSizeFor(Theme::largeFontEnabled() ? 16.0 : 13.0));
    QApplication::setFont(font);
}

void applyLook(Appearance appearance, bool largeFont)
{
    Theme::setDarkModeEnabled(appearance == Appearance::Dark);
    Theme::setLargeFontEnabled(largeFont);
    applyLook();
}

void reloadTheme()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    applyLook();
    // The toolkit hands the new palette and font to each widget by posted events; delivered now,
    // a view's own reloadTheme reads them already.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    for (QWidget* widget : QApplication::allWidgets()) {
        // A style sheet fixes the palette its widget was polished with: set again, it is
        // polished with the new one (else white text stays on a light field).
        if (!widget->styleSheet().isEmpty()) widget->setStyleSheet(widget->styleSheet());
        if (auto* themed = dynamic_cast<ThemeFollower*>(widget))
            themed->reloadTheme();
        else
            widget->update();
    }
}

}  // namespace Corvelane::Ui
