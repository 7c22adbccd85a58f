// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/ArtworkButtons.h"

#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/FaceSelectors.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Look.h"
#include "ui/kit/Responder.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <string>

namespace Corvelane::Ui {

namespace {

using Artwork::Face;
using Artwork::Rect;
using K = ArtworkKind;

// Indexed by the enumerator's value, so the names must stand in exactly the order of ArtworkKind.
// A name too many does not compile, but one too few leaves a null pointer at the end.
constexpr std::array<const char*, kArtworkKindCount> kKindNames = {
    "settingsTriangle", "generalSettings", "headerVignettes", "settingsClose", "sourceListAccessory", "settingsLock",
    "playlistsDelete", "miniPlayerMore", "settingsAudioDetails", "settingsPlus", "stackMore", "removeShortcut",
    "playlistsOpenFilter", "nextAlbums", "prevAlbums", "similarArtists", "leaflet", "metadataFolderOpen",
    "stackShuffle", "stackPlay", "playsWithSmall", "stackFavorite", "favorite", "more", "playlistsPane", "albumMore",
    "albumFavorite", "headerSearchHistory", "headerList", "headerSort", "headerFilter", "navBack", "navForward",
    "metadataOpen", "metadataDisclosure", "playQueuePrune", "playlistsMore", "playlistsShortcut",
    "playlistsAddSmart", "playlistsAddFolder", "playlistsAddNormal",
    "playlistsClose", "checkUpdates", "headerSearch", "filter", "reload", "filterValues",
    "settingsDisclosure", "settingsOnOff", "playsWith", "picto", "signalAuditLogo", "corvelaneLogo"};

// Moves each edge inwards by the same amount: 24 x 22 at the origin, inset by 2, becomes 20 x 18
// at (2, 2). A side shorter than twice the inset comes out negative; nothing here clamps it.
Rect inset(const Rect& r, double by)
{
    return {r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by};
}

// A square as wide as a wide button, centred on it vertically (what falls outside is clipped).
Rect stackMoreFrame(const Rect& b)
{
    // For bounds 40 wide and 20 high at the origin, y is (20 - 40) / 2 = -10, and the square runs
    // from -10 to 30, 10 points over at both top and bottom. Square or tall bounds pass unchanged.
    if (b.width > b.height) return {b.x, b.y + (b.height - b.width) / 2, b.width, b.width};
    return b;
}

// The badge's face: 7 points whatever the large-font switch says.
const QFont& badgeFont()
{
    // Built on the first call and kept for the life of the program, so painting a badge does not
    // look the font up again.
    static const QFont font = faceFont("Rubik-Regular", 7);
    return font;
}

}  // namespace

const char* artworkKindName(ArtworkKind kind)
{
    // The index is not checked: the kind must be a real enumerator. The array's length comes from
    // corvelaneLogo, which therefore has to stay the last one.
    return kKindNames[std::size_t(kind)];
}

Face artworkFace(ArtworkKind kind, const ArtworkState& s)
{
    const Rect& b = s.bounds;
    // Only exactly 1 counts as on, so a mixed state (-1) draws as off here. The kinds that pass
    // s.state itself to an Artwork function hand over all three values.
    const bool on = s.state == 1;
    // Most kinds: the bounds, enabled, held down as pressed and, where the drawing takes it, on as active.
    const auto plain = [&](const char* drawing, bool active = false) {
        return Face{drawing, b, {s.darkMode, s.enabled, s.highlighted, active}};
    };
    // There is no default case, so a compiler that warns about unhandled enumerators points out a
    // new kind that has no face yet.
    switch (kind) {
    case K::settingsTriangle:
        // The enabled flag comes from isInactive, not from the control's own enabled state, and
        // the pressed flag is fixed at false. The rotation travels in the active flag.
        return Face{"drawSettingsTriangle", b, {s.darkMode, !s.isInactive, false, s.isRotated}};
    case K::generalSettings: return Artwork::settingsFace(b, s.darkMode, s.enabled, s.highlighted, s.state);
    case K::headerVignettes: return plain("drawHeaderVignettesButton", on);
    case K::settingsClose: return plain("drawSettingsClose");
    case K::sourceListAccessory:
        return Artwork::sourceAccessoryFace(b, int(s.iconType), s.rootItem, s.largeFont, s.darkMode, s.enabled,
                                            s.highlighted, s.selected);
    // The state already picks between the two drawings, which leaves the active flag free to carry
    // isPlaying.
    case K::settingsLock: return plain(on ? "drawSettingsLock" : "drawSettingsUnlock", s.isPlaying);
    case K::playlistsDelete: return Face{"drawPlaylistsDelete", inset(b, 2), {s.darkMode, s.enabled, s.highlighted}};
    // At rest the more button of the mini player shows the artwork's pressed look.
    case K::miniPlayerMore: return Face{"drawStackMore", b, {s.darkMode, s.enabled, !s.highlighted}};
    case K::settingsAudioDetails: return plain("drawSettingsDetails");
    case K::settingsPlus: return plain(s.isMinus ? "drawSettingsMinusButton" : "drawSettingsPlusButton");
    case K::stackMore: return Face{"drawStackMore", stackMoreFrame(b), {s.darkMode, s.enabled, s.highlighted}};
    case K::removeShortcut: return plain("drawSourceRemoveShortcut");
    case K::playlistsOpenFilter: return plain("drawPlaylistsOpenFilter");
    case K::nextAlbums: return plain("drawAlbumNext");
    case K::prevAlbums: return plain("drawAlbumPrevious");
    case K::similarArtists: return plain("drawSimilarArtistsButton");
    case K::leaflet: return plain("drawBookButton");
    case K::metadataFolderOpen: return plain("drawFolderOpen");
    case K::stackShuffle: return plain("drawStackShuffle");
    case K::stackPlay: return plain("drawPlayAllItems");
    case K::playsWithSmall: return plain("drawPlaysWithCorvelaneSmall");
    case K::stackFavorite: return plain("drawStackFavorite", on);
    case K::favorite: return plain("drawFavoriteButton", on);
    case K::more: return Artwork::moreButtonFace(b, s.state, s.darkMode, s.enabled, s.highlighted);
    case K::playlistsPane:
        // Docked is tested first, so isRight has no effect while isDocked is set.
        return plain(s.isDocked ? "drawPopupDockPopup" : s.isRight ? "drawPopupDockRight" : "drawPopupDockLeft");
    // The tiles' veil buttons take no enabled flag: always drawn as enabled.
    case K::albumMore: return Face{"drawMoreAlbumOverlay", b, {s.darkMode, true, s.highlighted}};
    case K::albumFavorite: return Face{"drawFavoriteAlbumOverlay", b, {s.darkMode, true, s.highlighted, s.favoriteFlag}};
    case K::headerSearchHistory: return plain("drawSearchHistory");
    case K::headerList: return plain("drawHeaderListButton", on);
    case K::headerSort: return plain("drawHeaderSortButton", on);
    case K::headerFilter:
        return Artwork::headerFilterFace(b, s.darkMode, s.enabled, s.highlighted, int(s.activeFilters), s.state);
    case K::navBack: return Artwork::navigationFace(b, true, s.darkMode, s.enabled, s.highlighted);
    case K::navForward: return Artwork::navigationFace(b, false, s.darkMode, s.enabled, s.highlighted);
    case K::metadataOpen: return plain("drawMetadataIcon", on);
    // The disclosure shows its pressed look while it is not being clicked.
    case K::metadataDisclosure: return Face{"drawDisclosure", b, {s.darkMode, s.enabled, !s.highlighted, on}};
    case K::playQueuePrune: return plain("drawPlayQueuePrune");
    case K::playlistsMore: return plain("drawPlaylistsMore");
    case K::playlistsShortcut:
        return Face{"drawPlaylistsShortcut", inset(b, 2), {s.darkMode, s.enabled, s.highlighted, on}};
    case K::playlistsAddSmart: return plain("drawPlaylistsSmart", on);
    case K::playlistsAddFolder: return plain("drawPlaylistsFolder", on);
    case K::playlistsAddNormal: return plain("drawPlaylistsNormal", on);
    case K::playlistsClose: return plain("drawPlaylistsClose");
    // The inset leaves a 6 point margin in which the rounded background filled by
    // ArtworkButton::drawButton shows around the artwork.
    case K::checkUpdates: return Face{"drawSettingsCheckUpdates", inset(b, 6), {s.darkMode, s.enabled, s.highlighted}};
    // Enabled and pressed are constants: apart from the theme, only the active value changes the
    // look.
    case K::headerSearch: return Face{"drawSearchField", b, {s.darkMode, true, false, s.active}};
    case K::filter: return plain("drawFilterButton");
    case K::reload: return plain("drawReloadButton");
    // The values popup's glass takes the appearance alone.
    case K::filterValues: return Face{"drawFilterValues", b, {s.darkMode}};
    case K::settingsDisclosure: return plain("drawSettingsDisclosure", on);
    case K::settingsOnOff: return plain("drawSettingsSwitch", on);
    // The same dark drawing in both themes.
    case K::playsWith: return Face{"drawPlaysWithCorvelane", b, {true, s.enabled, s.highlighted}};
    case K::picto: return plain("drawCorvelanePicto", true);
    case K::signalAuditLogo: return Face{"drawSignalAuditLogo", b, {s.darkMode, true, true}};
    case K::corvelaneLogo: return Face{"drawCorvelaneLogo", b, {}};
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return plain("");
}

ArtworkButton* makePanelHeaderButton(ArtworkKind kind, const QString& label, QWidget* parent)
{
    // A parent given here owns the button and deletes it; with a null parent that falls to the
    // caller.
    auto* button = new ArtworkButton(kind, parent);
    button->setText(label);
    button->setAccessibleName(label);
    // A click does not take the keyboard from the widget that has it, such as a text field being
    // edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(24, 22);
    return button;
}

QColor headerFilterBadgeColour(int state, bool highlighted)
{
    using Theme::Colour;
    // On is tested before held down, so a button that is on keeps its colour while pressed. Mixed
    // (-1) counts as not on.
    return qColor(state == 1 ? Colour::controlHighlighted : highlighted ? Colour::control : Colour::text);
}

QPointF headerFilterBadgeOrigin(const Artwork::Rect& b, double descender)
{
    // With bounds 30 wide at the origin and a descender of -2, this gives x = 0 + 5 + 15 = 20 and
    // y = 0 + 6 - 2 = 4. drawButton subtracts the same descender again, so the baseline lands at 4
    // + 2 = 6 whatever the font.
    return {b.x + 5 + b.width / 2, b.y + 6 + descender};
}

ArtworkButton::ArtworkButton(ArtworkKind kind, QWidget* parent) : Button(ButtonType::momentaryPush, parent), m_kind(kind)
{
    setObjectName(QString::fromLatin1(artworkKindName(kind)));
    // The large plays-with badge reads as a link: the pointing hand over all of it.
    if (kind == ArtworkKind::playsWith) setCursor(Qt::PointingHandCursor);
}

void ArtworkButton::setSelected(bool on)
{
    // There is no test for an unchanged value: each call asks for a repaint. Qt merges the
    // requests made before the next paint.
    values.selected = on;
    update();
}

void ArtworkButton::setFavorite(bool on)
{
    values.favoriteFlag = on;
    update();
}

void ArtworkButton::setActiveFilters(std::uint32_t count)
{
    values.activeFilters = count;
    update();
}

Artwork::Face ArtworkButton::face() const
{
    // Works on a copy, so `values` keeps only what callers put there. The six fields below are
    // overwritten with the control's live state on each call; setting them in `values` does not
    // change what is painted.
    ArtworkState s = values;
    s.bounds = boundsOf(*this);
    s.darkMode = Theme::darkModeEnabled();
    s.largeFont = Theme::largeFontEnabled();
    s.enabled = isEnabled();
    s.highlighted = isHighlighted();
    s.state = state();
    return artworkFace(m_kind, s);
}

QSizeF ArtworkButton::intrinsicSize() const
{
    // Stays the answer when no drawing is registered under the kind's name.
    QSizeF size = Button::intrinsicSize();
    // The live state is left out on purpose of the measure: a press or a switch to on does not
    // change the size. With the defaults untouched, settingsLock is measured by its unlocked
    // drawing. The kind's own values do count, so isMinus or isDocked picks the drawing measured.
    ArtworkState s = values;
    if (const auto* row = Artwork::findDrawing(artworkFace(m_kind, s).drawing))
        size = {row->designSize.width, row->designSize.height};
    // Room for the filter button's icon beside its title.
    if (m_kind == ArtworkKind::filter) size.rwidth() += 70;
    return size;
}

double ArtworkButton::firstBaseline() const
{
    // Measured from the height it has now: at 16 points high the baseline is at 14.
    if (m_kind == ArtworkKind::playlistsShortcut) return 0.875 * height();
    return Button::firstBaseline();
}

void ArtworkButton::drawButton(QPainter& p)
{
    // The background has to go down before the face, which would otherwise be covered by it. Its
    // colour follows the enabled state alone; a press shows only in the artwork.
    if (m_kind == ArtworkKind::checkUpdates) {
        QPainterPath back;
        back.addRoundedRect(QRectF(0, 0, width(), height()), 4, 4);
        p.fillPath(back, qColor(isEnabled() ? Theme::Colour::settingsControlBg : Theme::Colour::panelBackground));
    }
    drawFace(p, face());
    // What follows is the badge, painted over the finished face and left out at a count of zero.
    if (m_kind != ArtworkKind::headerFilter || values.activeFilters == 0) return;
    // A format of its own, as the play queue's count: a bare number needs no translated text.
    const QString count = QString::fromStdString(Util::fillPlaceholders("%u", {std::to_string(values.activeFilters)}));
    const QFont& font = badgeFont();
    const QPointF at = headerFilterBadgeOrigin(boundsOf(*this), descender(font));
    // Keeps the clip and the pen set for the badge from reaching whatever is painted next. The
    // text starts right of the centre line, so a long count is cut at the button's edge.
    p.save();
    p.setClipRect(QRectF(0, 0, width(), height()));
    p.setPen(headerFilterBadgeColour(state(), isHighlighted()));
    // The origin is the text box's lower left corner: the baseline sits the descent above it.
    drawTextUp(p, font, count, at.x(), at.y() - descender(font));
    p.restore();
}

ArtworkView::ArtworkView(ArtworkKind kind, QWidget* parent) : View(parent), m_kind(kind)
{
    setObjectName(QString::fromLatin1(artworkKindName(kind)));
    // The large plays-with badge reads as a link: the pointing hand over all of it.
    if (kind == ArtworkKind::playsWith) setCursor(Qt::PointingHandCursor);
}

Artwork::Face ArtworkView::face() const
{
    // Unlike ArtworkButton::face, this leaves highlighted and state as they are in `values`, since
    // a plain view has no press or on state to read.
    ArtworkState s = values;
    s.bounds = boundsOf(*this);
    s.darkMode = Theme::darkModeEnabled();
    s.largeFont = Theme::largeFontEnabled();
    s.enabled = isEnabled();
    return artworkFace(m_kind, s);
}

void ArtworkView::drawView(QPainter& p)
{
    drawFace(p, face());
}

HeaderSearchView::HeaderSearchView(QWidget* parent) : ArtworkView(ArtworkKind::headerSearch, parent)
{
    // The ring follows the keyboard into and out of the field inside. Only the widget the
    // keyboard goes to is looked at: the one it left may be on its way out already.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* to) {
        // `to` is null when the application loses the keyboard, which takes the ring away. The
        // view itself does not count as within, because isAncestorOf is false for the widget it is
        // called on.
        const bool within = to && isAncestorOf(to);
        // The signal comes for each focus change in the application; only moves into or out of
        // this view need a repaint.
        if (within == m_ringed) return;
        m_ringed = within;
        update();
    });
}

void HeaderSearchView::drawView(QPainter& painter)
{
    // The artwork goes first so that the ring lies on top. The ring does not read m_ringed, which
    // serves only to decide when to repaint.
    ArtworkView::drawView(painter);
    drawFocusRingIfFocusWithin(painter, *this);
}

void HeaderSearchView::setActive(bool on)
{
    if (on == values.active) return;
    values.active = on;
    update();
}

void HeaderSearchView::mousePressEvent(QMouseEvent* event)
{
    // Looked up at each press, so the view holds no pointer to the starter. An accepted press goes
    // no further up the parents; without a starter the base class handles it.
    if (auto* starter = firstResponder<SearchStarter>(this)) {
        starter->startSearch(this);
        event->accept();
        return;
    }
    ArtworkView::mousePressEvent(event);
}

}  // namespace Corvelane::Ui
