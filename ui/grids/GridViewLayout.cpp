// SPDX-License-Identifier: GPL-3.0-or-later
// Where the grid's tiles lie: the layout for a width and the tile size made to fit, the headings,
// tiles, pictures and veil buttons under a point, the index letters beside the grid, the
// scrolling of the grid or of the page around it, and the places scripts read from the log.
#include "ui/grids/GridViewParts.h"

#include "controller/lists/ListModel.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/View.h"

#include <QDynamicPropertyChangeEvent>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace Corvelane::Ui::Grids {

std::string placeText(const QPoint& at, const QSize& size)
{
    return std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(size.width()) + "x" +
           std::to_string(size.height());
}

namespace {

// `firstRows`: each group with a heading shows its heading and its first row only.
// `underTitle`: the grid is a page's section, under the section's title, which keeps its own gap
// above the grid: a first heading there opens at the grid's top, or the gap, the grid's margin
// and the heading's own band above its letters left an empty band under the title.
GridLayout layoutFor(const TileSource& source, int width, int reservedRight, bool firstRows, bool underTitle)
{
    GridLayout layout;
    layout.tile = static_cast<int>(std::lround(std::max(kMinimumTileSize, source.list().itemSize)));
    layout.textHeight = source.textHeight();
    layout.columns = std::max(1, (width - reservedRight - 2 * kMargin + kSpacing) / (layout.tile + kSpacing));
    const std::size_t count = source.count();
    std::vector<GridLayout::Section> sections;
    for (const auto& group : source.groups())
        sections.push_back({group.first, group.end, 0, 0, group.heading, group.group, group.collapsed});
    // An ungrouped grid is one section of every tile.
    if (sections.empty() && count > 0) sections.push_back({0, count, 0, 0, {}});
    int top = underTitle && !sections.empty() && !sections.front().heading.isEmpty() ? 0 : kMargin;
    for (auto& section : sections) {
        section.top = top;
        section.headerHeight = section.heading.isEmpty() ? 0 : kGroupHeaderHeight;
        auto tiles = section.collapsed ? 0 : static_cast<int>(section.end - section.first);
        if (firstRows && section.headerHeight > 0) tiles = std::min(tiles, layout.columns);
        section.shownEnd = section.first + static_cast<std::size_t>(tiles);
        const int rows = (tiles + layout.columns - 1) / layout.columns;
        top += section.headerHeight + rows * layout.rowHeight();
    }
    layout.sections = std::move(sections);
    layout.height = layout.sections.empty() ? 0 : top - kSpacing + kMargin;
    return layout;
}

}  // namespace

// The tile at the top of what shows: the page that holds the grid scrolls when there is one.
void GridView::scrollTo(std::size_t index)
{
    const QRect frame = m_layout.itemRect(index);
    if (frame.isNull()) return;
    if (auto* page = m_pageScroll()) {
        const QPoint top = viewport()->mapTo(page->widget(), frame.topLeft() - QPoint(0, kMargin));
        page->verticalScrollBar()->setValue(top.y() + verticalScrollBar()->value());
    } else {
        verticalScrollBar()->setValue(frame.top() - kMargin);
    }
    viewport()->update();
}

void GridView::scrollToOnceLaidOut(std::size_t index)
{
    m_pendingScroll = index;
    m_scrollToPending();
    // The grid as the timers' context: none of them runs once it is gone.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { m_scrollToPending(); }); });
    // The last try of a grid on show: after it the place is the user's, whatever the grid
    // then shows. A grid not yet on show tries again, timers and all, when it comes on show.
    QTimer::singleShot(500, this, [this] {
        if (!isVisible()) return;
        m_scrollToPending();
        m_pendingScroll.reset();
    });
}

void GridView::m_scrollToPending()
{
    if (!m_pendingScroll || !isVisible()) return;
    scrollTo(*m_pendingScroll);
    const auto shown = visibleItemIndexes();
    // There: nothing more to do. A grid shorter than the place asks (the tile in the last
    // rows) shows what it can and keeps trying while it fills.
    if (!shown.empty() && *std::min_element(shown.begin(), shown.end()) >= *m_pendingScroll) m_pendingScroll.reset();
}

// The list's tile size made to fit: at least 60 points, and no wider than the room between
// the grid's margins when that is more than 200 points. A narrower grid is still being laid
// out: asked again 0.2 s later while `retries` last, then the size is kept.
void GridView::updateCellSize(int retries)
{
    const int room = width() - 2 * kMargin - m_lettersRoom();
    if (!m_source || width() <= 0) return;
    double& size = m_source->list().itemSize;
    size = std::max(size, kMinimumTileSize);
    if (size > room) {
        if (room > 200) {
            size = room;
        } else if (retries > 0) {
            std::weak_ptr<bool> alive = m_alive;
            GridView* self = this;
            Dispatch::runOnMainAfter(std::chrono::milliseconds(200), [alive, self, retries] {
                if (const auto live = alive.lock(); live && *live) self->updateCellSize(retries - 1);
            });
            return;
        }
    }
    // Every reload asks for the size again: a grid whose tiles keep their size and place
    // is neither laid out nor drawn again for it.
    if (std::lround(std::max(kMinimumTileSize, size)) == m_layout.tile && m_layoutWidth() == m_laidOutWidth &&
        m_lettersRoom() == m_laidOutReserved)
        return;
    // A resize moves the tiles from under the pointer: no veil until it moves again.
    m_hovered.reset();
    m_relayout();
}

bool GridView::event(QEvent* event)
{
    // The section around the grid folded or unfolded: its groups show all their rows or one.
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kSectionCollapsedProperty)
        m_relayout();
    return NoScrollView<QAbstractScrollArea>::event(event);
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_relayout();
    m_rebuildLetters();
    m_scrollToPending();
}

void GridView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    m_appeared = true;
    m_lastPressTime.reset();
    if (m_pendingScroll) scrollToOnceLaidOut(*m_pendingScroll);
    // The letters stay beside what shows of the grid while the page scrolls it.
    if (auto* page = m_pageScroll(); page && !m_followsPage) {
        m_followsPage = true;
        connect(page->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            m_placeLetters();
            m_askForMore();
        });
        // The user moving the page (its bar dragged or stepped, a wheel over it) has the place
        // from then on: a restore still owed is dropped.
        connect(page->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_pendingScroll.reset(); });
        // A shorter page fits fewer letters.
        page->viewport()->installEventFilter(this);
    }
    m_rebuildLetters();
}

// A paged list fetches its next page once its last tile shows: asked at every scroll, the
// list itself answers only at the end and while no fetch runs.
void GridView::m_askForMore()
{
    if (m_source) m_source->list().loadMoreIfNeeded(false);
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    m_askForMore();
}

bool GridView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_letters) m_rebuildLetters();
    return QAbstractScrollArea::eventFilter(watched, event);
}

// The section (a layout index) whose heading band holds the point, for a grid that folds.
std::optional<std::size_t> GridView::m_headingAt(const QPoint& inViewport) const
{
    if (!m_source || !m_collapsible) return std::nullopt;
    const QPoint at = inViewport + QPoint(0, verticalScrollBar()->value());
    for (std::size_t index = 0; index < m_layout.sections.size(); ++index) {
        const auto& section = m_layout.sections[index];
        if (section.headerHeight > 0 && at.y() >= section.top && at.y() < section.top + section.headerHeight &&
            at.x() >= kMargin && at.x() < width() - kMargin)
            return index;
    }
    return std::nullopt;
}

QRect GridView::m_foldButtonRect(const GridLayout::Section& section) const
{
    return {width() - kMargin - 16, section.top + (section.headerHeight - 16) / 2, 16, 16};
}

// The page's scroll area around the grid, when the grid is in a page.
QScrollArea* GridView::m_pageScroll() const
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* page = qobject_cast<QScrollArea*>(up)) return page;
    return nullptr;
}

// The part of the grid on screen: a page that scrolls the whole grid shows only some of it.
QRect GridView::m_visibleArea() const
{
    const QRect shown = viewport()->visibleRegion().boundingRect();
    return shown.translated(0, verticalScrollBar()->value());
}

std::optional<std::size_t> GridView::m_tileAt(const QPoint& inViewport) const
{
    return m_layout.itemAt(inViewport + QPoint(0, verticalScrollBar()->value()));
}

// The picture of a tile in grid coordinates.
QRect GridView::m_pictureRect(std::size_t index) const
{
    const QRect frame = m_layout.itemRect(index);
    return {frame.topLeft(), QSize(frame.width(), frame.width())};
}

std::optional<std::size_t> GridView::m_pictureAt(const QPoint& inViewport) const
{
    const auto tile = m_tileAt(inViewport);
    if (!tile || !m_pictureRect(*tile).contains(inViewport + QPoint(0, verticalScrollBar()->value())))
        return std::nullopt;
    return tile;
}

// The veil's buttons over a picture: play at the bottom left, the menu at the bottom right.
QRect GridView::m_veilButtonRect(std::size_t index, VeilButton button) const
{
    const QRect picture = m_pictureRect(index);
    const int side = std::clamp(picture.width() / 5, 24, 44);
    const int inset = std::max(6, picture.width() / 20);
    const int y = picture.bottom() + 1 - inset - side;
    return button == VeilButton::play ? QRect(picture.left() + inset, y, side, side)
                                      : QRect(picture.right() + 1 - inset - side, y, side, side);
}

std::optional<VeilButton> GridView::m_veilButtonAt(std::size_t index, const QPoint& inViewport) const
{
    if (!m_source || !m_source->hasVeilButtons()) return std::nullopt;
    const QPoint at = inViewport + QPoint(0, verticalScrollBar()->value());
    for (VeilButton button : {VeilButton::play, VeilButton::more})
        if (m_veilButtonRect(index, button).contains(at)) return button;
    return std::nullopt;
}

void GridView::m_relayout(bool repaint)
{
    const int before = m_layout.height;
    m_laidOutWidth = m_layoutWidth();
    m_laidOutReserved = m_lettersRoom();
    const bool firstRows = property(kSectionCollapsedProperty).toBool();
    m_layout = m_source ? layoutFor(*m_source, m_laidOutWidth, m_laidOutReserved, firstRows, m_pageScroll() != nullptr)
                        : GridLayout{};
    // An empty list's note takes the room its tiles would.
    const QRect note = m_emptyNoteRect();
    if (!note.isNull()) m_layout.height = std::max(m_layout.height, note.bottom() + 1 + kMargin);
    if (note.isNull() != m_emptyNoteShown.isNull() || note.width() != m_emptyNoteShown.width()) {
        m_emptyNoteShown = note;
        resetAccessibleItems(*this);
    }
    verticalScrollBar()->setRange(0, std::max(0, m_layout.height - viewport()->height()));
    // A collapsed section must make room for every group's heading and first row, which
    // its one-row height leaves out.
    const bool grouped = std::any_of(m_layout.sections.begin(), m_layout.sections.end(),
                                     [](const GridLayout::Section& section) { return section.headerHeight > 0; });
    const QVariant wanted = firstRows && grouped ? QVariant(m_layout.height) : QVariant();
    const bool wantedChanged = property(kCollapsedContentHeightProperty) != wanted;
    if (wantedChanged) setProperty(kCollapsedContentHeightProperty, wanted);
    if (m_layout.height != before || wantedChanged) {
        setFixedHeight(m_layout.height);
        updateGeometry();
    }
    if (repaint) viewport()->update();
}

QFont GridView::m_emptyNoteFont() const
{
    QFont note = font();
    note.setPointSizeF(Theme::largeFontEnabled() ? 16 : 13);
    return note;
}

QRect GridView::m_emptyNoteRect() const
{
    if (!m_source || !m_loaded || m_source->count() != 0 || m_source->list().emptyNote.empty() ||
        !m_source->list().isStandalone)
        return {};
    const int width = std::max(0, viewport()->width() - 2 * kMargin);
    if (width == 0) return {};
    const QString text = QString::fromStdString(m_source->list().emptyNote);
    const QRect needed = QFontMetrics(m_emptyNoteFont()).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
    return {kMargin, kMargin, width, needed.height()};
}

// The band of the grid, heading included, that the tiles [first, end) of one section take;
// the whole grid when they do not show (a folded group).
QRect GridView::m_tilesBounds(std::size_t first, std::size_t end) const
{
    const QRect top = m_layout.itemRect(first);
    const QRect bottom = m_layout.itemRect(end - 1);
    if (top.isNull() || bottom.isNull()) return QRect(0, 0, width(), m_layout.height);
    return QRect(0, top.top() - kGroupHeaderHeight, width(), bottom.bottom() - top.top() + kGroupHeaderHeight + 1);
}

// The index letters that fit the height the grid shows, spread evenly over the list's.
void GridView::m_rebuildLetters()
{
    if (!m_letters) return;
    const bool wasShown = !m_letters->isHidden();
    m_letters->rebuild(m_source ? &m_source->list() : nullptr, m_shownHeight());
    if (wasShown != !m_letters->isHidden()) m_relayout();
    m_placeLetters();
}

// The letter column at the grid's right edge, at the top of what shows of it.
void GridView::m_placeLetters()
{
    if (!m_letters || m_letters->isHidden()) return;
    const QRect shown = viewport()->visibleRegion().boundingRect();
    const int top = shown.isEmpty() ? 0 : shown.top();
    m_letters->move(width() - kLettersTrailing - m_letters->width(), top + 20);
    m_letters->logPlaces();
}

// The height of the grid that shows: the page's viewport when the grid is in a page.
int GridView::m_shownHeight() const
{
    if (auto* page = m_pageScroll()) return std::min(page->viewport()->height(), height());
    return viewport()->height();
}

// Scripts that drive the window on a display click tiles where this line says they are, in
// the window's coordinates; written again only when they moved.
void GridView::m_logPlaces(const QRect& area, int scroll)
{
    std::string line = "Grid tiles:";
    for (std::size_t index : m_layout.itemsIn(area)) {
        const QRect frame = m_layout.itemRect(index).translated(0, -scroll);
        line += " tile" + std::to_string(index) + " " + placeText(viewport()->mapTo(window(), frame.topLeft()), frame.size()) + ";";
    }
    std::size_t cut = 0;
    for (std::size_t index : m_layout.itemsIn(area)) cut += m_titleCut(index, m_layout.itemRect(index));
    line += " titles cut " + std::to_string(cut) + ";";
    if (m_collapsible) {
        line += " groups:";
        for (const auto& section : m_layout.sections) {
            if (section.headerHeight == 0) continue;
            const QRect band(kMargin, section.top - scroll, width() - 2 * kMargin, section.headerHeight);
            line += " group" + std::to_string(section.group) + " " +
                    placeText(viewport()->mapTo(window(), band.topLeft()), band.size()) +
                    (section.collapsed ? " folded;" : " unfolded;");
        }
    }
    if (line == m_loggedPlaces) return;
    m_loggedPlaces = line;
    logMessage(line, Util::LogDebug);
}

}  // namespace Corvelane::Ui::Grids
