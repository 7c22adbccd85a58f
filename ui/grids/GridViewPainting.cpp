// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing of the grid: the group headings with their fold buttons, each tile's picture or
// placeholder, its marks and veil, the selection and focus rings, and the texts and badges.
#include "ui/grids/GridViewParts.h"

#include "controller/lists/ListModel.h"
#include "foundation/log/Log.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/OverlayViews.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <string>

namespace Corvelane::Ui::Grids {

namespace {

// The mark over a picture's top-left corner, and its distance from the picture's edges.
constexpr int kCornerMark = 20;
constexpr int kCornerInset = 8;

// A face of the artwork drawn over `frame`, its frame taken from there.
void drawArtworkFace(QPainter& painter, const QRect& frame, Artwork::Face face)
{
    if (face.drawing.empty()) return;
    painter.save();
    painter.translate(frame.topLeft());
    beginUpSpace(painter, frame.height(), false);
    face.frame = {0, 0, double(frame.width()), double(frame.height())};
    drawFace(painter, face);
    painter.restore();
}

// A drawing of the artwork over `frame`, drawn the way the controls draw theirs; active for an
// on state (a favourite's heart).
void drawArtwork(QPainter& painter, const QRect& frame, std::string_view drawing, bool active = false)
{
    Artwork::Flags flags;
    flags.darkMode = Theme::darkModeEnabled();
    flags.active = active;
    drawArtworkFace(painter, frame, {drawing, {}, flags});
}

}  // namespace

void GridView::reloadTile(std::size_t index)
{
    viewport()->update(m_layout.itemRect(index).translated(0, -verticalScrollBar()->value()));
}

void GridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_source) return;
    const int scroll = verticalScrollBar()->value();
    painter.translate(0, -scroll);
    // Inside a page only the part the page shows is drawn, and only its tiles ask for pictures.
    const QRect area = event->rect().translated(0, scroll);
    QFont heading = font();
    heading.setPointSizeF(Theme::largeFontEnabled() ? 15 : 11);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
    for (const auto& section : m_layout.sections) {
        if (section.headerHeight == 0) continue;
        const QRect band(kMargin, section.top, viewport()->width() - 2 * kMargin, section.headerHeight);
        if (!band.intersects(area)) continue;
        painter.setFont(heading);
        painter.setPen(qColor(Theme::Colour::secondaryText));
        painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, section.heading.toUpper());
        // A folding group's button at the heading's right, pointing down while unfolded.
        if (m_collapsible) drawArtwork(painter, m_foldButtonRect(section), "drawSourceListDisclosure", !section.collapsed);
        painter.setPen(QPen(qColor(Theme::Colour::separatorLine), 1));
        painter.drawLine(band.bottomLeft(), band.bottomRight());
    }
    if (const QRect note = m_emptyNoteRect(); !note.isNull() && note.intersects(area)) {
        painter.setFont(m_emptyNoteFont());
        painter.setPen(qColor(Theme::Colour::secondaryText));
        painter.drawText(note, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QString::fromStdString(m_source->list().emptyNote));
    }
    const QRect onScreen = m_visibleArea();
    const auto painted = m_layout.itemsIn(area);
    for (std::size_t index : painted) m_paintTile(painter, index, onScreen);
    // The first frame that shows tiles after a reload: the window benchmarks time a click to it.
    if (m_paintToLog && !painted.empty() && Util::debugLogging()) {
        m_paintToLog = false;
        logMessage("Grid painted " + std::to_string(painted.size()) + " of " + std::to_string(m_source->count()) + " tiles",
                   Util::LogDebug);
    }
    if (!m_wanted.empty() && !m_askScheduled) {
        // The list is asked outside the paint: a cached picture comes back at once.
        m_askScheduled = true;
        QMetaObject::invokeMethod(this, [this] { m_askForPictures(); }, Qt::QueuedConnection);
    }
    if (Util::debugLogging()) m_logPlaces(onScreen, scroll);
}

// Only a tile on screen asks for its picture: a grab of the whole grid asks for none.
void GridView::m_paintTile(QPainter& painter, std::size_t index, const QRect& onScreen)
{
    if (index >= m_source->count()) return;
    const QRect frame = m_layout.itemRect(index);
    const QRect picture = m_pictureRect(index);
    QPainterPath rounded;
    const double radius = m_source->cornerRadius(index, picture.width());
    rounded.addRoundedRect(picture, radius, radius);
    painter.save();
    painter.setClipPath(rounded);
    const auto image = m_images.find(index);
    const bool askAgain = m_askedAgain.count(index) && frame.intersects(onScreen);
    if (image != m_images.end()) {
        painter.drawImage(picture, image->second);
        if (askAgain) m_wantPicture(index);
    } else {
        // A tile waits for its picture under the loading drawing; one without gets its
        // family's placeholder.
        const auto placeholder = m_placeholders.find(index);
        drawArtwork(painter, picture,
                    placeholder != m_placeholders.end() ? m_source->placeholderDrawing(placeholder->second)
                                                        : m_source->loadingDrawing(index));
        if ((placeholder == m_placeholders.end() && frame.intersects(onScreen)) || askAgain) m_wantPicture(index);
    }
    const auto corner = m_source->cornerDrawing(index);
    if (!corner.empty())
        drawArtwork(painter, QRect(picture.topLeft() + QPoint(kCornerInset, kCornerInset), QSize(kCornerMark, kCornerMark)),
                    corner);
    // The playing album's mark, which gives way to the veil under the pointer.
    const Artwork::Rect bounds{0, 0, double(picture.width()), double(picture.height())};
    if (const auto mark = Artwork::albumPlayingOverlayFace(bounds, m_playingTile == index, m_hovered == index))
        drawArtworkFace(painter, picture, *mark);
    if (m_hovered == index) m_paintVeil(painter, index, picture, rounded);
    painter.restore();
    if (m_source->selects()) {
        const auto selected = m_source->list().selectedIndexes();
        if (std::binary_search(selected.begin(), selected.end(), index)) {
            painter.setPen(QPen(qColor(Theme::Colour::controlHighlighted), 3));
            painter.drawPath(rounded);
        }
    }
    if (m_current == index && hasFocus()) drawFocusRing(painter, QRectF(frame).adjusted(-4, -4, 4, 4), 8);
    m_paintTexts(painter, index, frame, picture);
}

void GridView::m_paintVeil(QPainter& painter, std::size_t index, const QRect& picture, const QPainterPath& shape)
{
    // A round portrait dims behind its own circle, a cover over its whole picture.
    if (!m_source->roundVeil() && !m_source->hasVeilButtons()) return;
    painter.fillPath(shape, ItemOverlayView::veilColour());
    if (!m_source->hasVeilButtons()) return;
    const QRect play = m_veilButtonRect(index, VeilButton::play);
    const bool held = m_pressed == index && m_pressedButton == VeilButton::play;
    drawArtworkFace(painter, play,
                    Artwork::albumPlayButtonFace({}, m_playingTile == index && m_pauseButton,
                                                 Theme::darkModeEnabled(), held));
    drawArtwork(painter, m_veilButtonRect(index, VeilButton::more), "drawMoreAlbumOverlay");
}

// Finding a face asks fontconfig: done once per size, not twice per tile and frame.
const QFont& GridView::m_tileFont(double points) const
{
    auto found = m_tileFonts.find(points);
    if (found == m_tileFonts.end()) found = m_tileFonts.emplace(points, faceFont("Rubik-Regular", points)).first;
    return found->second;
}

// Where the tile's texts and badges go. An album's badges share the line of its artist, as
// a playlist's would share its title's: the title keeps the tile's whole width for itself.
GridView::TextLines GridView::m_textLines(std::size_t index, const QRect& frame, const QRect& picture) const
{
    const bool large = Theme::largeFontEnabled();
    const bool twoLines = m_source->textHeight() >= 70;
    const int lineHeight = large ? 23 : 17;
    TextLines lines;
    lines.title = &m_tileFont(twoLines ? (large ? 16.5 : 12.5) : (large ? 15.5 : 11.5));
    lines.subtitle = &m_tileFont(large ? 15.5 : 11.5);
    lines.titleLine = QRect(frame.left(), picture.bottom() + 8, frame.width(), lineHeight);
    lines.subLine = QRect(frame.left(), lines.titleLine.bottom() + 2, frame.width(), lineHeight);
    const bool onSecondLine = !m_source->subtitle(index).isEmpty();
    QRect& shared = onSecondLine ? lines.subLine : lines.titleLine;
    const int badge = lineHeight - 3;
    int right = frame.right() + 1;
    for (const auto drawing : {m_source->qualityDrawing(index), m_source->badgeDrawing(index)}) {
        if (drawing.empty()) continue;
        const bool quality = drawing == m_source->qualityDrawing(index);
        const int width = quality ? badge * 2 : badge;
        right -= width;
        lines.badges.push_back({QRect(right, shared.top() + (lineHeight - badge) / 2, width, badge), drawing});
        right -= 4;
        shared.setWidth(std::max(0, right - frame.left()));
    }
    return lines;
}

// Whether the tile's title is drawn shortened.
bool GridView::m_titleCut(std::size_t index, const QRect& frame)
{
    const QRect picture(frame.topLeft(), QSize(frame.width(), frame.width()));
    const TextLines lines = m_textLines(index, frame, picture);
    return QFontMetrics(*lines.title).horizontalAdvance(m_source->title(index)) > lines.titleLine.width();
}

void GridView::m_paintTexts(QPainter& painter, std::size_t index, const QRect& frame, const QRect& picture)
{
    const TextLines lines = m_textLines(index, frame, picture);
    for (const auto& [place, drawing] : lines.badges) drawArtwork(painter, place, drawing);
    painter.setFont(*lines.title);
    painter.setPen(qColor(m_source->playable(index) ? Theme::Colour::text : Theme::Colour::controlDisabled));
    painter.drawText(lines.titleLine, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(*lines.title).elidedText(m_source->title(index), Qt::ElideRight, lines.titleLine.width()));
    const QString second = m_source->subtitle(index);
    if (second.isEmpty()) return;
    painter.setFont(*lines.subtitle);
    painter.setPen(qColor(Theme::Colour::secondaryText));
    painter.drawText(lines.subLine, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(*lines.subtitle).elidedText(second, Qt::ElideRight, lines.subLine.width()));
}

}  // namespace Corvelane::Ui::Grids
