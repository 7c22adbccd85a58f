// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/PopupButtons.h"

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Corvelane::Ui {

namespace {

using Theme::Colour;

// Draws several kinds of popup button by the same steps: the state is packed into a PopupLook, a
// free function turns it into colours, and drawButton() paints frame, chevron and title with them.
// PopupButtonBase adds this to QComboBox: it tracks the press and the open list for
// isHighlighted(), takes its size hint from intrinsicSize() and calls drawButton() from
// paintEvent(). The arrow box is as wide as the button is high, which is why heights appear in the
// widths. CustPopupButton is built on Button instead and shares only the outlined drawing.
void strokeChevron(QPainter& p, const std::array<QPointF, 3>& points, Colour colour)
{
    p.setPen(QPen(qColor(colour), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points.data(), int(points.size()));
}

Colour chevronColour(const PopupLook& look)
{
    // Disabled wins over highlighted, so a disabled button does not light up even if it is
    // pressed.
    return !look.enabled ? Colour::controlDisabled : look.highlighted ? Colour::text : Colour::controlBorder;
}

Colour titleColour(const PopupLook& look)
{
    return !look.enabled ? Colour::controlDisabled : look.highlighted ? Colour::text : Colour::control;
}

// The outlined kinds' frame in a y-down w x h box: the rounded border, the separator before the
// arrow box and the chevron in it.
void drawOutlinedFrame(QPainter& p, double w, double h, const PopupColours& c)
{
    QPainterPath frame;
    // Half a pixel in, the 1-wide pen covers whole pixels: in a box 100 wide the sides run at 0.5
    // and 99.5.
    frame.addRoundedRect(QRectF(0, 0, w, h).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    // The border must be set here; settingsPopupColours() leaves it empty, so its button draws its
    // own frame.
    p.setPen(QPen(qColor(*c.border), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
    p.drawLine(QPointF(w - h, 0), QPointF(w - h, h));
    strokeChevron(p, popupChevron(w - h, h / 2, h), c.chevron);
}

// The truncated title, clipped to `clip` and drawn from (x, top) on.
void drawTitle(QPainter& p, const QFont& font, const QString& title, const QRectF& clip, double x, double top,
               Colour colour)
{
    if (title.isEmpty()) return;
    // Keeps the clip, font and pen from reaching what is painted later, such as the focus ring.
    p.save();
    p.setClipRect(clip);
    p.setFont(font);
    p.setPen(qColor(colour));
    // drawText() places the baseline, so the ascent is added to the wanted top.
    p.drawText(QPointF(x, top + QFontMetricsF(font).ascent()), title);
    p.restore();
}

}  // namespace

std::array<QPointF, 3> popupChevron(double left, double cy, double h)
{
    // For left 80, cy 10 and h 20 the points are about (93, 8.9), (90, 13.3) and (87, 8.9): with y
    // growing downwards, the tip points down.
    return {QPointF(left + 0.65 * h, cy - 0.05526 * h), QPointF(left + 0.5 * h, cy + 0.16316 * h),
            QPointF(left + 0.35 * h, cy - 0.05526 * h)};
}

PopupColours popUpButtonColours(const PopupLook& look)
{
    PopupColours c;
    c.border = !look.enabled || look.dimmedBorder ? Colour::controlDisabled : Colour::controlBorder;
    c.chevron = chevronColour(look);
    c.title = titleColour(look);
    return c;
}

PopupColours settingsPopupColours(const PopupLook& look)
{
    PopupColours c;
    c.fill = Colour::settingsControlBg;
    c.chevron = chevronColour(look);
    c.title = titleColour(look);
    return c;
}

// ---- PopupButtonBase ----

PopupButtonBase::PopupButtonBase(QWidget* parent) : QComboBox(parent)
{
    // Qt must still paint what lies behind, because the corners outside the rounded frame are not
    // covered by the drawing.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The button is as wide as the choice it shows: another choice asks the layout again (a
    // box laid out for "Album" showed "Duration" as "Dur…").
    QObject::connect(this, &QComboBox::currentIndexChanged, this, [this] { updateGeometry(); });
}

bool PopupButtonBase::isHighlighted() const
{
    return m_mouseDown || m_listOpen;
}

QSize PopupButtonBase::sizeHint() const
{
    const QSizeF size = intrinsicSize();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void PopupButtonBase::reloadTheme()
{
    updateGeometry();
    update();
}

void PopupButtonBase::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawButton(p);
    drawFocusRingIfFocused(p, *this);
}

void PopupButtonBase::mousePressEvent(QMouseEvent* event)
{
    // Set before the base call, since QComboBox can open its list from within the press.
    m_mouseDown = event->button() == Qt::LeftButton;
    update();
    QComboBox::mousePressEvent(event);
}

void PopupButtonBase::mouseReleaseEvent(QMouseEvent* event)
{
    m_mouseDown = false;
    update();
    QComboBox::mouseReleaseEvent(event);
}

void PopupButtonBase::showPopup()
{
    m_listOpen = true;
    update();
    QComboBox::showPopup();
}

void PopupButtonBase::hidePopup()
{
    QComboBox::hidePopup();
    m_listOpen = false;
    // The release that picks an entry can go to the list's window and not to this button, so the
    // press is ended here too.
    m_mouseDown = false;
    update();
}

QSizeF PopupButtonBase::selectedTitleSize(const QFont& font) const
{
    // With nothing chosen the title counts as 0 by 0, and the button's size comes from its padding
    // alone.
    if (currentIndex() < 0) return {0, 0};
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(currentText()), metrics.lineSpacing()};
}

// ---- PopUpButton ----

void PopUpButton::setDimmedBorder(bool on)
{
    m_dimmedBorder = on;
    update();
}

PopupColours PopUpButton::colours() const
{
    return popUpButtonColours({isEnabled(), isHighlighted(), m_dimmedBorder});
}

QSizeF PopUpButton::intrinsicSize() const
{
    const QSizeF title = selectedTitleSize(font());
    // A title of 50 by 16 gives 78 by 20: the arrow box takes 20, and 58 remain for the title and
    // its margins.
    return {title.width() + 12 + title.height(), title.height() + 4};
}

void PopUpButton::drawButton(QPainter& p)
{
    const PopupColours c = colours();
    const double w = width(), h = height();
    drawOutlinedFrame(p, w, h, c);

    const QFont f = font();
    const double room = titleRoom();
    const QString title = shownTitle();
    const double th = measuredText(f, title).height();
    drawTitle(p, f, title, QRectF(4, 0, room, h), 4, (h - th + descender(f)) / 2, c.title);
}

QString PopupButtonBase::shownTitle() const
{
    // Cut to the same room that the drawing uses as its clip, so the ellipsis stays visible.
    return truncatedText(currentText(), font(), titleRoom());
}

// ---- SettingsPopupButton ----

SettingsPopupButton::SettingsPopupButton(QWidget* parent) : PopupButtonBase(parent)
{
    // Named with its class because a virtual call from a constructor would not reach a further
    // override.
    SettingsPopupButton::reloadTheme();
}

void SettingsPopupButton::reloadTheme()
{
    // The font is set before the base call, which asks the layout for a new size measured with it.
    setFont(faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 15 : 11));
    PopupButtonBase::reloadTheme();
}

PopupColours SettingsPopupButton::colours() const
{
    return settingsPopupColours({isEnabled(), isHighlighted(), false});
}

QSizeF SettingsPopupButton::intrinsicSize() const
{
    const QSizeF title = selectedTitleSize(font());
    // A title of 50 by 16 gives 92 by 26.
    return {title.width() + 26 + title.height(), title.height() + 10};
}

double SettingsPopupButton::firstBaseline() const
{
    return height() / 2.0 - descender(font());
}

void SettingsPopupButton::drawButton(QPainter& p)
{
    const PopupColours c = colours();
    const double w = width(), h = height();
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, w, h).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(frame, qColor(*c.fill));
    // In a button of 92 by 26 the chevron's box starts at 62, not 66, and its centre is at 11, not
    // 13.
    strokeChevron(p, popupChevron(w - h - 4, h / 2 - 2, h), c.chevron);

    const QFont f = font();
    const double room = titleRoom();
    const QString title = shownTitle();
    const QSizeF size = measuredText(f, title);
    // The title is centred in its room: 50 wide in a room of 60, it starts at 10 + 5 = 15.
    drawTitle(p, f, title, QRectF(10, 0, room, h), 10 + (room - size.width()) / 2,
              (h - size.height() + descender(f)) / 2, c.title);
}

// ---- CustPopupButton ----

PopupColours custPopupColours(const PopupLook& look)
{
    PopupColours c;
    // Unlike the combo box kinds, a disabled button keeps its normal border and chevron here; only
    // the title is dimmed.
    c.border = look.dimmedBorder ? Colour::controlDisabled : Colour::controlBorder;
    c.chevron = look.highlighted ? Colour::controlHighlighted : Colour::controlBorder;
    c.title = look.enabled ? Colour::control : Colour::controlDisabled;
    return c;
}

CustPopupButton::CustPopupButton(const QString& title, QWidget* parent) : Button(ButtonType::momentaryPush, parent)
{
    setText(title);
}

void CustPopupButton::setDimmedBorder(bool on)
{
    m_dimmedBorder = on;
    update();
}

PopupColours CustPopupButton::colours() const
{
    return custPopupColours({isEnabled(), isHighlighted(), m_dimmedBorder});
}

QString CustPopupButton::shownTitle() const
{
    // 8 is the margin of 4 on both sides of the title, and height() is the arrow box.
    return truncatedText(text(), font(), width() - 8 - height());
}

QSizeF CustPopupButton::intrinsicSize() const
{
    const QFontMetricsF metrics(font());
    if (text().isEmpty()) return {12, 4};
    // A title 50 wide with a line spacing of 16 gives 78 by 20, and 78 − 8 − 20 leaves exactly the
    // 50 that shownTitle() needs to show it uncut.
    return {metrics.horizontalAdvance(text()) + 12 + metrics.lineSpacing(), metrics.lineSpacing() + 4};
}

void CustPopupButton::drawButton(QPainter& p)
{
    // The outlined kind's geometry is y-down; the base set the painter up y-up.
    p.save();
    // Together with the scale this maps y to height − y, so in a button 20 high the top edge is at
    // 0 again; without it the chevron and the title would come out upside down.
    p.translate(0, height());
    p.scale(1, -1);
    const PopupColours c = colours();
    const double w = width(), h = height();
    drawOutlinedFrame(p, w, h, c);

    const QFont f = font();
    const double room = w - 8 - h;
    const QString title = shownTitle();
    const double th = measuredText(f, title).height();
    // The title sits 2 above the centre: 16 high in a button of 24, its top is at 2, not 4.
    drawTitle(p, f, title, QRectF(4, 0, room, h), 4, -2 + (h - th) / 2, c.title);
    p.restore();
}

// ---- SettingsPopUpButton ----

double settingsPopUpWidth(double baseWidth)
{
    // A base width of 78 gives 1958 / 17, about 115.2, which the size hint rounds up to 116.
    return baseWidth * 20.0 / 17.0 + 398.0 / 17.0;
}

SettingsPopUpButton::SettingsPopUpButton(QWidget* parent) : PopupButtonBase(parent)
{
    SettingsPopUpButton::reloadTheme();
}

void SettingsPopUpButton::reloadTheme()
{
    // The drawing sets its own face for the title; this one only measures.
    setFont(faceFont("Rubik-Regular", 8));
    PopupButtonBase::reloadTheme();
}

QSizeF SettingsPopUpButton::intrinsicSize() const
{
    const QSizeF title = selectedTitleSize(font());
    // The height does not fall below 20: a title 12 high gives 20, one 18 high gives 22.
    return {settingsPopUpWidth(title.width() + 12 + title.height()), std::max(20.0, title.height() + 4)};
}

void SettingsPopUpButton::drawButton(QPainter& p)
{
    const auto* drawing = Artwork::findDrawing("drawSettingsPopUpButton");
    // Without a registered drawing that takes a title the button stays blank, though paintEvent()
    // still draws the focus ring.
    if (!drawing || !drawing->drawTitled) return;
    p.save();
    beginUpSpace(p, height(), false);
    Artwork::PainterCanvas canvas(p);
    // Held in a variable because the drawing gets a bare pointer into these bytes, which must live
    // until the call returns.
    const QByteArray title = shownTitle().toUtf8();
    drawing->drawTitled(canvas, {0, 0, double(width()), double(height())},
                        {Theme::darkModeEnabled(), isEnabled(), isHighlighted(), false},
                        currentIndex() >= 0 ? title.constData() : nullptr);
    p.restore();
}

}  // namespace Corvelane::Ui
