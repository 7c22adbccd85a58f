// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the grid view share: the grid's measures, what it reads of its list, where
// its tiles lie for one width, and the view's class itself. Only the grid's own files include it.
#pragma once

#include "presenters/lists/ports/GridViewPort.h"
#include "ui/controls/IndexLetterColumn.h"
#include "ui/controls/ScrollViews.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/EditTarget.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Controller {
class ListModel;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui::Grids {

// Space around the grid and between tiles.
constexpr int kMargin = 20;
constexpr int kSpacing = 20;
constexpr int kGroupHeaderHeight = 60;
constexpr double kMinimumTileSize = 60;
// The index letters' distance from the grid's right edge.
constexpr int kLettersTrailing = 13;

// A place as "x,y wxh", the form in which the scripts that drive the window read it from the log.
std::string placeText(const QPoint& at, const QSize& size);

// A group of tiles [first, end) under its heading (none for an ungrouped grid).
struct TileGroup {
    std::size_t first = 0;
    std::size_t end = 0;
    QString heading;
    // The list's own index of the group, and whether it is folded (its heading alone shows).
    std::size_t group = 0;
    bool collapsed = false;
};

// The buttons of the veil over an album tile under the pointer.
enum class VeilButton { play, more };

// What the grid reads of its list and asks of it: one reading for each family of grids.
class TileSource {
public:
    virtual ~TileSource() = default;
    virtual Controller::ListModel& list() const = 0;
    // Takes the list's tiles as they are now for every read after (`sameCount`: only when
    // their count is still the one laid out). A source that reads its list live keeps doing so.
    virtual void takeShown(bool /*sameCount*/) {}
    virtual std::size_t count() const = 0;
    virtual std::vector<TileGroup> groups() const { return {}; }
    // The list's sections, and the tiles [first, end) of one: an ungrouped list is one section.
    virtual std::size_t sectionCount() const { return 1; }
    virtual std::pair<std::size_t, std::size_t> sectionTiles(std::size_t section) const
    {
        return section == 0 ? std::pair<std::size_t, std::size_t>{0, count()} : std::pair<std::size_t, std::size_t>{0, 0};
    }
    // The band under a picture that holds the texts.
    virtual int textHeight() const = 0;
    virtual QString title(std::size_t index) const = 0;
    virtual QString subtitle(std::size_t) const { return {}; }
    virtual bool playable(std::size_t) const { return true; }
    // The rounding of a picture `width` points wide.
    virtual double cornerRadius(std::size_t index, int width) const = 0;
    // The drawing a tile shows while its picture is asked, and the one for `placeholder` once
    // it is known to have none (empty: nothing).
    virtual std::string_view loadingDrawing(std::size_t index) const = 0;
    virtual std::string_view placeholderDrawing(Controller::TilePlaceholder placeholder) const = 0;
    // The drawing of the small source badge beside the texts; empty for none.
    virtual std::string_view badgeDrawing(std::size_t) const { return {}; }
    // The right badge beside the texts (MQA before HiRes); empty for none.
    virtual std::string_view qualityDrawing(std::size_t) const { return {}; }
    // The small mark over the picture's top-left corner; empty for none.
    virtual std::string_view cornerDrawing(std::size_t) const { return {}; }
    virtual bool selects() const { return false; }
    // A round veil over the portrait under the pointer.
    virtual bool roundVeil() const { return false; }
    // The veil of buttons over the tile under the pointer.
    virtual bool hasVeilButtons() const { return false; }
    virtual bool showsLetters() const { return false; }
    // Whether the groups fold, and folding one (false when nothing changed).
    virtual bool collapsible() const { return false; }
    virtual bool collapseGroup(std::size_t, bool) { return false; }
    virtual void askPicture(std::size_t index) = 0;
    // What names the picture a tile shows (its address); a tile whose name is unchanged after
    // its section was reloaded keeps the picture it has. Empty: the tile always asks again.
    virtual std::string pictureKey(std::size_t) const { return {}; }
    virtual void open(std::size_t index) = 0;
    // What names the tile wherever a refill puts it (its album, artist or entry); empty: its place.
    virtual std::string itemKey(std::size_t) const { return {}; }
    // Where the grid's tile `index` lies in the list, whose own calls (its selection among them)
    // take the list's places: the same place unless the list holds tiles the grid was not
    // given yet; none when those no longer hold the tile.
    virtual std::optional<std::size_t> listIndex(std::size_t index) const
    {
        return index < count() ? std::optional<std::size_t>(index) : std::nullopt;
    }
    virtual void veilPressed(VeilButton, std::size_t, const QPoint&) {}
    // What a drag of the tile carries; null when it cannot be dragged.
    virtual std::unique_ptr<QMimeData> dragData(std::size_t) { return nullptr; }
    // Whether a picture dropped on the tile may become its cover, what names the tile's album
    // meanwhile, and the decoded picture once it is there.
    virtual bool takesCover(std::size_t) const { return false; }
    virtual std::string coverKey(std::size_t) const { return {}; }
    virtual void coverDropped(std::size_t, const std::string&, const std::vector<std::uint8_t>&) {}
};

// Where every tile and group heading lies for one width: the tiles of each group in rows under
// the group's heading (none for a group without one).
struct GridLayout {
    struct Section {
        std::size_t first = 0;
        std::size_t end = 0;
        int top = 0;
        int headerHeight = 0;
        QString heading;
        std::size_t group = 0;
        bool collapsed = false;
        // The tiles past this one are laid out nowhere: a collapsed section of a page shows
        // only the first row of each group.
        std::size_t shownEnd = 0;
    };
    std::vector<Section> sections;
    int tile = 0;
    int textHeight = 0;
    int columns = 1;
    int height = 0;

    int rowHeight() const { return tile + textHeight + kSpacing; }
    QRect itemRect(std::size_t index) const
    {
        for (const auto& section : sections) {
            if (index < section.first || index >= section.end) continue;
            if (section.collapsed || index >= section.shownEnd) return {};
            const auto offset = static_cast<int>(index - section.first);
            const int row = offset / columns;
            const int column = offset % columns;
            return {kMargin + column * (tile + kSpacing), section.top + section.headerHeight + row * rowHeight(), tile,
                    tile + textHeight};
        }
        return {};
    }
    // The tiles whose frames meet `area`, group by group.
    std::vector<std::size_t> itemsIn(const QRect& area) const
    {
        std::vector<std::size_t> found;
        for (const auto& section : sections) {
            if (section.collapsed) continue;
            const int body = section.top + section.headerHeight;
            const int firstRow = std::max(0, (area.top() - body) / rowHeight());
            for (std::size_t index = section.first + static_cast<std::size_t>(firstRow * columns);
                 index < section.shownEnd; ++index) {
                const QRect frame = itemRect(index);
                if (frame.top() > area.bottom()) break;
                if (frame.intersects(area)) found.push_back(index);
            }
        }
        return found;
    }
    std::optional<std::size_t> itemAt(const QPoint& point) const
    {
        for (std::size_t index : itemsIn(QRect(point, QSize(1, 1))))
            if (itemRect(index).contains(point)) return index;
        return std::nullopt;
    }
};

// Its own scroll view, which the page freezes while the grid's section is not expanded.
class GridView final : public NoScrollView<QAbstractScrollArea>, public AccessibleItems, public EditTarget {
public:
    // Its life, the list's reloads and what the screen reader is told: GridView.cpp.
    explicit GridView(std::unique_ptr<TileSource> source);
    ~GridView() override;
    GridView(const GridView&) = delete;
    GridView& operator=(const GridView&) = delete;
    void detach();
    void reloadAll();
    std::size_t sectionCount() const { return m_shownSections; }
    void applySectionBatch(const Controller::GridSectionBatch& batch);
    void reloadItem(std::size_t index);
    void insertItems();
    bool viewAppeared() const { return m_appeared; }
    void setViewAppeared(bool appeared) { m_appeared = appeared; }
    void setCollapsibleGroups(bool collapsible);
    bool isLoaded() const { return m_loaded; }
    void setNeedToReload(bool need);
    void setItemPlaying(std::size_t index, bool playing, bool pauseButton);
    int accessibleItemCount() const override { return m_source ? static_cast<int>(m_source->count()) : 0; }
    QString accessibleItemName(int index) const override;
    QRect accessibleItemRect(int index) const override;
    std::vector<AccessibleItemText> accessibleItemTexts(int index) const override;
    int accessibleItemTextCount(int index) const override;
    std::vector<AccessibleItemText> accessibleHeadings() const override;
    bool accessibleItemSelected(int index) const override;
    int accessibleCurrentItem() const override { return m_current ? static_cast<int>(*m_current) : -1; }
    void accessibleActivate(int index) override;
    QString accessibleItemKey(int index) const override;

    // Where the tiles, headings and letters lie, and the scrolling: GridViewLayout.cpp.
    std::vector<std::size_t> visibleItemIndexes() const { return m_layout.itemsIn(m_visibleArea()); }
    void scrollTo(std::size_t index);
    // scrollTo now and, until the first tile on show is `index` (or the user scrolls), again
    // once the grid is on show, laid out and resized, in the two turns after and a last time
    // half a second after: a grid just filled may not have its height yet, nor the page its
    // scroll range.
    void scrollToOnceLaidOut(std::size_t index);
    void updateCellSize(int retries);
    QSize sizeHint() const override { return {QAbstractScrollArea::sizeHint().width(), m_layout.height}; }
    QSize minimumSizeHint() const override { return {0, m_layout.height}; }

    // The tiles' pictures: GridViewPictures.cpp.
    void setLiveResizing(bool live);
    double backingScaleFactor() const { return window() && window()->windowHandle() ? devicePixelRatioF() : 0.0; }
    void setItemImage(std::size_t index, const std::vector<std::uint8_t>& bytes, Controller::TilePlaceholder placeholder);

    // The drawing: GridViewPainting.cpp.
    void reloadTile(std::size_t index);

    // The pointer, the keyboard, drags and drops: GridViewInput.cpp.
    std::unique_ptr<QMimeData> dragData(std::size_t index);
    // The Edit menu's Copy, Cut, Remove and Play Next, on the selected tiles: the keyboard's
    // tile is selected wherever it moves, and one whose album left the grid stands for nothing.
    // A grid takes no paste.
    bool canEdit(Command command) const override;
    void edit(Command command) override;

protected:
    // Where the tiles, headings and letters lie, and the scrolling: GridViewLayout.cpp.
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void m_askForMore();
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The drawing: GridViewPainting.cpp.
    void paintEvent(QPaintEvent* event) override;

    // The pointer, the keyboard, drags and drops: GridViewInput.cpp.
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override { m_answerDrag(*event); }
    void dragMoveEvent(QDragMoveEvent* event) override { m_answerDrag(*event); }
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where the tiles, headings and letters lie, and the scrolling: GridViewLayout.cpp.
    std::optional<std::size_t> m_headingAt(const QPoint& inViewport) const;
    QRect m_foldButtonRect(const GridLayout::Section& section) const;
    QScrollArea* m_pageScroll() const;
    QRect m_visibleArea() const;
    std::optional<std::size_t> m_tileAt(const QPoint& inViewport) const;
    QRect m_pictureRect(std::size_t index) const;
    std::optional<std::size_t> m_pictureAt(const QPoint& inViewport) const;
    QRect m_veilButtonRect(std::size_t index, VeilButton button) const;
    std::optional<VeilButton> m_veilButtonAt(std::size_t index, const QPoint& inViewport) const;
    void m_relayout(bool repaint = true);
    // Where the list's note of what it would show lies while the grid has no tile; null while
    // it has tiles, is not loaded yet or its list has no such note.
    QRect m_emptyNoteRect() const;
    QFont m_emptyNoteFont() const;
    QRect m_tilesBounds(std::size_t first, std::size_t end) const;
    // The width the tiles are laid out in: none while the viewport has none.
    int m_layoutWidth() const { return viewport()->width() > 0 ? width() : 0; }
    // The room the letter column takes at the grid's right.
    int m_lettersRoom() const { return m_letters && !m_letters->isHidden() ? m_letters->width() + kLettersTrailing : 0; }
    void m_rebuildLetters();
    void m_placeLetters();
    int m_shownHeight() const;
    void m_logPlaces(const QRect& area, int scroll);

    // The tiles' pictures: GridViewPictures.cpp.
    void m_forgetPictures();
    void m_askPicturesAgain(std::optional<std::size_t> only = std::nullopt);
    void m_forgetChangedPictures(std::size_t first, std::size_t end);
    void m_forgetRange(std::size_t first, std::size_t end);
    void m_forgetPicture(std::size_t index);
    void m_wantPicture(std::size_t index);
    void m_askForPictures();
    void m_showDecoded(std::size_t index, std::uint64_t token, const QImage& image);
    void m_dropImage(std::size_t index);
    void m_trimPictures();

    // The drawing: GridViewPainting.cpp.
    void m_paintTile(QPainter& painter, std::size_t index, const QRect& onScreen);
    void m_paintVeil(QPainter& painter, std::size_t index, const QRect& picture, const QPainterPath& shape);
    const QFont& m_tileFont(double points) const;
    struct TextLines {
        const QFont* title = nullptr;
        const QFont* subtitle = nullptr;
        QRect titleLine;
        QRect subLine;
        // The badges' frames, the source's then the quality's, with their drawings.
        std::vector<std::pair<QRect, std::string_view>> badges;
    };
    TextLines m_textLines(std::size_t index, const QRect& frame, const QRect& picture) const;
    bool m_titleCut(std::size_t index, const QRect& frame);
    void m_paintTexts(QPainter& painter, std::size_t index, const QRect& frame, const QRect& picture);

    // The pointer, the keyboard, drags and drops: GridViewInput.cpp.
    std::optional<std::size_t> m_neighbour(std::size_t from, int dx, int dy, bool ends = false) const;
    // The tile alone becomes the list's selection, found where the list holds it: nothing is
    // selected when the list no longer holds the tile the grid still shows there.
    void m_selectAlone(std::size_t index);
    void m_moveCurrent(std::size_t index);
    void m_showTile(std::size_t index);
    // What names the keyboard's tile before a refill (empty: none, or a tile named by its place),
    // and the keyboard put back on that tile wherever the refill put it: off the grid's tiles
    // when the refill took it away, rather than on the tile that took its place.
    std::string m_currentKey() const;
    void m_keepCurrent(const std::string& key);
    // The tile the keyboard starts on in a grid it has just come to: the first selected, else the first.
    std::size_t m_firstKeyboardTile() const;
    // A grid that has the keyboard and no tile of its own takes its first tile, once there is
    // one: tiles that came after the keyboard did are reached by Return and the arrows.
    void m_keyboardToFirstTile();
    void m_toggleGroup(std::size_t section);
    std::optional<std::size_t> m_coverTileAt(const QPoint& inViewport) const;
    void m_answerDrag(QDropEvent& event);
    void m_setHovered(std::optional<std::size_t> index);

    std::unique_ptr<TileSource> m_source;
    GridLayout m_layout;
    // Decoded pictures, the placeholders of tiles that have none, and which answer each tile
    // waits for: an answer decoded after the tile was given another is dropped.
    std::map<std::size_t, QImage> m_images;
    std::size_t m_imageBytes = 0;
    std::map<std::size_t, Controller::TilePlaceholder> m_placeholders;
    std::map<std::size_t, std::uint64_t> m_tokens;
    // What named the picture (or placeholder) each tile shows when it came.
    std::map<std::size_t, std::string> m_pictureKeys;
    std::uint64_t m_nextToken = 0;
    std::set<std::size_t> m_requested;
    // Tiles that still show what they showed before a reload while their picture is asked for
    // again: what an address names can change in place, but a tile is never blank meanwhile.
    std::set<std::size_t> m_askedAgain;
    std::vector<std::size_t> m_wanted;
    bool m_askScheduled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<std::size_t> m_pressed;
    std::optional<VeilButton> m_pressedButton;
    // The tile of the album that plays, and whether its play button shows pause.
    std::optional<std::size_t> m_playingTile;
    bool m_pauseButton = false;
    std::optional<std::size_t> m_pressedHeading;
    QPoint m_pressAt;
    // The tile a restored place still asks for at the top (scrollToOnceLaidOut).
    std::optional<std::size_t> m_pendingScroll;
    void m_scrollToPending();
    // When this grid, since it last came on show, took its last press (the event's time).
    std::optional<quint64> m_lastPressTime;
    std::optional<std::size_t> m_hovered;
    // The tile the keyboard is on.
    std::optional<std::size_t> m_current;
    IndexLetterColumn* m_letters = nullptr;
    bool m_followsPage = false;
    std::string m_loggedPlaces;
    mutable std::map<double, QFont> m_tileFonts;
    bool m_appeared = false;
    // What the last layout was made for.
    int m_laidOutWidth = -1;
    int m_laidOutReserved = -1;
    // Whether the user may fold the groups: what the list said when the grid was made, then at
    // each reload.
    bool m_collapsible = false;
    // The sections and tiles the grid showed at its last fill.
    std::size_t m_shownSections = 0;
    std::size_t m_shownCount = 0;
    bool m_loaded = false;
    // The empty list's note as last laid out; null while none shows.
    QRect m_emptyNoteShown;
    // Set by a reload until the next frame that paints tiles logs itself.
    bool m_paintToLog = false;
    bool m_liveResizing = false;
};

}  // namespace Corvelane::Ui::Grids
