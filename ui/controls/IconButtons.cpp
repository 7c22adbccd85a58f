// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/IconButtons.h"

#include "artwork/stylekit/DrawingRegistry.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/pages/SmallControlsGeometry.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/Look.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Corvelane::Ui {

namespace {

// The order is dark mode, enabled, pressed, active. The first three are read from the theme and
// the button at each call, and only the active look is left to the caller.
Artwork::Flags flagsOf(const Button& b, bool active)
{
    return {Theme::darkModeEnabled(), b.isEnabled(), b.isHighlighted(), active};
}

// The count's face: 7 points whatever the large-font switch says.
const QFont& countFont()
{
    // Built on the first call and shared by every queue button after that.
    static const QFont font = [] {
        QFont f(QString::fromLatin1(interfaceFontFamily()));
        f.setPointSizeF(pointSizeFor(7));
        return f;
    }();
    return font;
}

}  // namespace

// Only the pointer to the drawing's name is kept, so the name must outlive the button; the string
// literals passed by the classes below do.
IconButton::IconButton(const char* drawing, ActiveLook active, ButtonType type, QWidget* parent)
    : Button(type, parent), m_drawing(drawing), m_active(active)
{
}

// The size comes from the registry's entry for the name given to the constructor, even in
// subclasses whose face() may pick another drawing. A name the registry lacks falls back to the
// plain button's size.
QSizeF IconButton::intrinsicSize() const
{
    if (const auto* row = Artwork::findDrawing(m_drawing)) return {row->designSize.width, row->designSize.height};
    return Button::intrinsicSize();
}

std::optional<Artwork::Face> IconButton::face() const
{
    // Under whenOn only state 1 counts as on; any other value keeps the plain look.
    const bool active = m_active == ActiveLook::always || (m_active == ActiveLook::whenOn && state() == 1);
    return Artwork::Face{m_drawing, boundsOf(*this), flagsOf(*this, active)};
}

void IconButton::drawButton(QPainter& painter)
{
    // face() is virtual, so a subclass changes what is painted by overriding it alone. An empty
    // result paints nothing.
    if (const auto f = face()) drawFace(painter, *f);
}

TransportHistoryButton::TransportHistoryButton(ButtonType type, QWidget* parent)
    : IconButton("drawTransportHistory", ActiveLook::whenOn, type, parent)
{
}

std::optional<Artwork::Face> TransportHistoryButton::face() const
{
    // The frame, the pressed look and the active look all come from transportHistoryDrawing, so
    // the drawn frame need not equal the bounds. The ActiveLook given to the base plays no part
    // here.
    const Artwork::Rect b = boundsOf(*this);
    const auto drawn = Controller::transportHistoryDrawing({b.x, b.y, b.width, b.height}, isHighlighted(), state());
    return Artwork::Face{"drawTransportHistory",
                         {drawn.frame.x, drawn.frame.y, drawn.frame.width, drawn.frame.height},
                         {Theme::darkModeEnabled(), isEnabled(), drawn.pressed, drawn.active}};
}

CreditsButton::CreditsButton(QWidget* parent)
    : IconButton("drawCreditsButton", ActiveLook::none, ButtonType::momentaryPush, parent)
{
}

TransportButton::TransportButton(QWidget* parent)
    : IconButton("drawTransportPlay", ActiveLook::none, ButtonType::momentaryPush, parent)
{
}

void TransportButton::setTransportButtonStyle(std::uint64_t style)
{
    m_style = style;
    update();
}

void TransportButton::setIntegerState(std::int64_t state)
{
    m_integerState = state;
    update();
}

std::optional<Artwork::Face> TransportButton::face() const
{
    // Styles past the table are no style at all, whatever their size.
    if (m_style > 7) return std::nullopt;
    // The clamp is done on the 64-bit value before it is narrowed: -5 becomes -1, 0 to 2 stay, and
    // 7 becomes 3. Narrowing first could turn 4294967296 into 0, a valid state.
    const int integer = m_integerState < 0 ? -1 : m_integerState > 2 ? 3 : int(m_integerState);
    // The style is at most 7 here, so its cast to int loses nothing.
    return Artwork::transportButtonFace(boundsOf(*this), int(m_style), integer, state(), Theme::darkModeEnabled(),
                                        isEnabled(), isHighlighted());
}

TransportFavoriteButton::TransportFavoriteButton(QWidget* parent)
    : IconButton("drawTransportFavorite", ActiveLook::none, ButtonType::pushOnPushOff, parent)
{
}

std::optional<Artwork::Face> TransportFavoriteButton::face() const
{
    // The state goes to the artwork whole, in place of an active flag worked out as in the base.
    return Artwork::transportFavoriteFace(boundsOf(*this), state(), Theme::darkModeEnabled(), isEnabled(),
                                          isHighlighted());
}

TransportSpeakerButton::TransportSpeakerButton(QWidget* parent)
    : IconButton("drawSpeakerMuteButton", ActiveLook::none, ButtonType::momentaryPush, parent)
{
}

void TransportSpeakerButton::setActive(bool soundOn)
{
    m_soundOn = soundOn;
    update();
}

std::optional<Artwork::Face> TransportSpeakerButton::face() const
{
    // The look follows the sound flag set by setActive, not the button's own state().
    return Artwork::speakerFace(boundsOf(*this), m_soundOn, Theme::darkModeEnabled(), isEnabled(), isHighlighted());
}

TransportLockButton::TransportLockButton(QWidget* parent)
    : IconButton("drawTransportUnlocked", ActiveLook::none, ButtonType::momentaryPush, parent)
{
}

std::optional<Artwork::Face> TransportLockButton::face() const
{
    // state() decides between the locked and unlocked looks; the unlocked drawing named in the
    // constructor still gives the size in both.
    return Artwork::transportLockFace(boundsOf(*this), state(), Theme::darkModeEnabled(), isEnabled(), isHighlighted());
}

MiniPlayerPlusButton::MiniPlayerPlusButton(QWidget* parent)
    : IconButton("drawVolumePlusButton", ActiveLook::none, ButtonType::momentaryPush, parent)
{
}

std::optional<Artwork::Face> MiniPlayerPlusButton::face() const
{
    return Artwork::miniPlayerPlusFace(boundsOf(*this), Theme::darkModeEnabled(), isEnabled(), isHighlighted());
}

TransportPlayQueueButton::TransportPlayQueueButton(QWidget* parent)
    : IconButton("drawPlayQueueIcon", ActiveLook::whenOn, ButtonType::pushOnPushOff, parent)
{
}

void TransportPlayQueueButton::setRemainingTracks(std::uint64_t count)
{
    m_remaining = count;
    update();
}

// The thousands are cut off, not rounded: 999 gives "999", 1000 and 1999 both give "1k", and 12345
// gives "12k".
std::string TransportPlayQueueButton::countText(std::uint64_t count)
{
    // Formats of their own rather than texts of the tables: never handed to printf.
    if (count < 1000) return Util::fillPlaceholders("%lu", {std::to_string(count)});
    return Util::fillPlaceholders("%luk", {std::to_string(count / 1000)});
}

void TransportPlayQueueButton::drawButton(QPainter& painter)
{
    // The icon goes first, because the count's ground is painted over part of it.
    IconButton::drawButton(painter);
    const QFont& font = countFont();
    const QString text = QString::fromStdString(countText(m_remaining));
    const QFontMetricsF metrics(font);
    // The text wraps at the button's width, and the huge height leaves the measured height
    // uncapped.
    const QRectF bounding = metrics.boundingRect(QRectF(0, 0, width(), 1e6), Qt::TextWordWrap, text);
    const double tw = bounding.width(), th = bounding.height();
    // Flush with the right edge, the baseline on the bottom edge (y-up).
    const QRectF textRect(width() - tw, descender(font), tw, th);
    painter.save();
    // The ground reaches 2 past the right edge, and a text wider than the button would start left
    // of it; the clip keeps both inside the bounds.
    painter.setClipRect(QRectF(0, 0, width(), height()));
    // The count cuts its own gap into the icon.
    painter.fillRect(textRect.adjusted(-2, 3, 2, -3), qColor(Theme::Colour::transportBackground));
    // The same test as the icon's whenOn look, so the icon and its count change together at state
    // 1. The text is drawn after the ground, which would otherwise cover the digits.
    painter.setPen(qColor(state() == 1 ? Theme::Colour::controlHighlighted : Theme::Colour::control));
    drawTextUp(painter, font, text, textRect.x(), 0);
    painter.restore();
}

SettingsOpenButton::SettingsOpenButton(QWidget* parent)
    : IconButton("drawSettingsOpen", ActiveLook::none, ButtonType::momentaryPush, parent)
{
}

void SettingsOpenButton::setUnlocked(bool on)
{
    // Only the look changes: the button's own enabled state is left as it was, so locking the
    // section does not stop clicks.
    m_unlocked = on;
    update();
}

std::optional<Artwork::Face> SettingsOpenButton::face() const
{
    // The gear wheel; its enabled look says whether the section is unlocked, never on.
    return Artwork::Face{"drawSettingsOpen", boundsOf(*this), {Theme::darkModeEnabled(), m_unlocked, isHighlighted(), false}};
}

// The direction is fixed for the button's life. It picks the drawing that gives the size here, and
// the flag kept beside it picks the face when painting.
NavBackFwButton::NavBackFwButton(bool isPrevious, QWidget* parent)
    : IconButton(isPrevious ? "drawNavPrevious" : "drawNavNext", ActiveLook::none, ButtonType::momentaryPush, parent),
      m_previous(isPrevious)
{
}

std::optional<Artwork::Face> NavBackFwButton::face() const
{
    return Artwork::navigationFace(boundsOf(*this), m_previous, Theme::darkModeEnabled(), isEnabled(), isHighlighted());
}

HeaderSettingsButton::HeaderSettingsButton(QWidget* parent)
    : IconButton("drawSettingsButton", ActiveLook::whenOn, ButtonType::pushOnPushOff, parent)
{
}

std::optional<Artwork::Face> HeaderSettingsButton::face() const
{
    // The state is handed over as it is, so the artwork side decides what counts as on; the whenOn
    // passed to the base is read only by the base's face(), which this replaces.
    return Artwork::settingsFace(boundsOf(*this), Theme::darkModeEnabled(), isEnabled(), isHighlighted(), state());
}

}  // namespace Corvelane::Ui
