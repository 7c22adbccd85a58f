// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/grids/GridView.h"

#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ArtistsListModel.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/ItemsSelectionListModel.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/ImageWell.h"
#include "ui/controls/IndexLetterColumn.h"
#include "ui/controls/OverlayViews.h"
#include "ui/controls/ScrollViews.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/MenuItems.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Corvelane::Ui {

namespace {

// Space around the grid and between tiles.
constexpr int kMargin = 20;
constexpr int kSpacing = 20;
constexpr int kGroupHeaderHeight = 60;
constexpr double kMinimumTileSize = 60;
// The mark over a picture's top-left corner, and its distance from the picture's edges.
constexpr int kCornerMark = 20;
constexpr int kCornerInset = 8;
// The index letters' distance from the grid's right edge.
constexpr int kLettersTrailing = 13;
// Decoded covers kept beyond those in view: about a hundred 400-pixel tiles.
constexpr std::size_t kPictureBudgetBytes = std::size_t(64) << 20;

std::string placeText(const QPoint& at, const QSize& size)
{
    return std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(size.width()) + "x" +
           std::to_string(size.height());
}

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
    virtual void veilPressed(VeilButton, std::size_t, const QPoint&) {}
    // What a drag of the tile carries; null when it cannot be dragged.
    virtual std::unique_ptr<QMimeData> dragData(std::size_t) { return nullptr; }
    // Whether a picture dropped on the tile may become its cover, what names the tile's album
    // meanwhile, and the decoded picture once it is there.
    virtual bool takesCover(std::size_t) const { return false; }
    virtual std::string coverKey(std::size_t) const { return {}; }
    virtual void coverDropped(std::size_t, const std::string&, const std::vector<std::uint8_t>&) {}
};

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

class VignetteTiles final : public TileSource {
public:
    explicit VignetteTiles(Controller::VignettesListModel& model) : m(model) {}
    Controller::ListModel& list() const override { return m; }
    std::size_t count() const override { return m.items.size(); }
    std::vector<TileGroup> groups() const override
    {
        std::vector<TileGroup> found;
        const std::size_t total = m.items.size();
        for (std::size_t index = 0; index < m.sections.size(); ++index) {
            const auto& group = m.sections[index];
            const auto first = static_cast<std::size_t>(std::clamp<std::int64_t>(group.first, 0, std::int64_t(total)));
            const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(group.end, 0, std::int64_t(total)));
            if (first < end) found.push_back({first, end, text(group.heading), index, m.isGroupCollapsed(index)});
        }
        return found;
    }
    std::size_t sectionCount() const override { return Controller::gridSectionCount(m.sections); }
    std::pair<std::size_t, std::size_t> sectionTiles(std::size_t section) const override
    {
        if (m.sections.empty()) return TileSource::sectionTiles(section);
        // Section 0 of a grouped grid carries the page header and holds no tile.
        if (section == 0 || section > m.sections.size()) return {0, 0};
        const auto total = static_cast<std::int64_t>(m.items.size());
        const auto& group = m.sections[section - 1];
        const auto first = std::clamp<std::int64_t>(group.first, 0, total);
        return {static_cast<std::size_t>(first), static_cast<std::size_t>(std::clamp<std::int64_t>(group.end, first, total))};
    }
    int textHeight() const override { return 70; }
    QString title(std::size_t index) const override { return text(m.items[index].title); }
    QString subtitle(std::size_t index) const override { return text(m.items[index].subtitle); }
    bool playable(std::size_t index) const override { return m.items[index].playable; }
    double cornerRadius(std::size_t, int) const override { return 6; }
    std::string_view loadingDrawing(std::size_t) const override { return "drawAlbumLoading"; }
    std::string_view placeholderDrawing(Controller::TilePlaceholder placeholder) const override
    {
        return placeholder == Controller::TilePlaceholder::none ? std::string_view() : "drawAlbumMissingCover";
    }
    std::string_view badgeDrawing(std::size_t index) const override
    {
        const auto& item = m.items[index];
        // A playlist's tile keeps the picture for itself.
        if (item.isPlaylist) return {};
        if (item.service) {
            switch (*item.service) {
            case Streaming::Service::Qobuz: return "drawSourceQobuz";
            case Streaming::Service::HRA: return "drawSourceHraStreaming";
            case Streaming::Service::TIDAL: return "drawSourceTidal";
            }
            return {};
        }
        switch (item.objectSource) {
        case Data::ObjectSource::library: return item.isItunes ? "drawPlaylistsItunes" : "drawLibraryFileIcon";
        case Data::ObjectSource::fileTemp: return "drawTempFileIcon";
        case Data::ObjectSource::radio: return "drawSourceRadios";
        case Data::ObjectSource::podcast: return "drawSourcePodcasts";
        case Data::ObjectSource::streamingTemp: return {};
        }
        return {};
    }
    std::string_view qualityDrawing(std::size_t index) const override
    {
        const auto& item = m.items[index];
        if (item.mqa != 0) return "drawMqaSmallLogoBlack";
        return item.hiRes ? "drawHiResLogo" : std::string_view();
    }
    std::string_view cornerDrawing(std::size_t index) const override
    {
        // A folder of playlists says so in its group value: its tile says it opens more tiles.
        const auto& item = m.items[index];
        return item.isPlaylist && !item.groupPredValue.empty() ? "drawPlaylistFolderIcon" : std::string_view();
    }
    bool selects() const override { return true; }
    bool hasVeilButtons() const override { return true; }
    bool collapsible() const override { return m.collapsibleGroups(); }
    bool collapseGroup(std::size_t group, bool collapsed) override { return m.collapseGroup(group, collapsed); }
    void askPicture(std::size_t index) override { m.configureItemView(index); }
    std::string pictureKey(std::size_t index) const override { return Controller::vignetteImageAddress(m.items[index]); }
    bool takesCover(std::size_t index) const override { return m.canTakeCover(index); }
    std::string coverKey(std::size_t index) const override { return std::to_string(m.items[index].albumId); }
    void coverDropped(std::size_t index, const std::string& key, const std::vector<std::uint8_t>& jpeg) override
    {
        // The tile may show another album since the drop: the picture is for the one dropped on.
        if (index >= m.items.size() || coverKey(index) != key || jpeg.empty()) return;
        const bool stored = m.setCoverArt(jpeg, index);
        if (Util::debugLogging()) logMessage(std::string("Grid cover dropped on tile") + std::to_string(index) + (stored ? " stored" : " refused"), Util::LogDebug);
    }
    std::unique_ptr<QMimeData> dragData(std::size_t index) override
    {
        auto data = std::make_unique<QMimeData>();
        MimePasteboard pasteboard(*data);
        if (!Controller::writeGridDrag(m, {index}, pasteboard)) return nullptr;
        return data;
    }
    void open(std::size_t index) override { m.openItem(index); }
    void veilPressed(VeilButton button, std::size_t index, const QPoint& globalAt) override
    {
        if (button == VeilButton::play) {
            if (Util::debugLogging()) logMessage("Grid plays tile " + std::to_string(index), Util::LogDebug);
            m.playOrPause(index);
            return;
        }
        // The menu acts on the selection: the tile alone.
        m.setSelectedIndexes({index});
        m.selectionDidChange();
        m.buildMoreMenu();
        if (m.moreMenu.empty()) return;
        auto* menu = new QMenu;
        menu->setObjectName(QStringLiteral("gridMoreMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillMenu(*menu, m.moreMenu);
        if (Util::debugLogging()) logMessage("Grid more menu for tile " + std::to_string(index), Util::LogDebug);
        menu->popup(globalAt);
    }

private:
    Controller::VignettesListModel& m;
};

class ArtistTiles final : public TileSource {
public:
    explicit ArtistTiles(Controller::ArtistsListModel& model) : m(model) {}
    Controller::ListModel& list() const override { return m; }
    std::size_t count() const override { return m.items.size(); }
    int textHeight() const override { return 45; }
    QString title(std::size_t index) const override { return text(m.items[index].name); }
    double cornerRadius(std::size_t, int width) const override { return width / 2.0; }
    std::string_view loadingDrawing(std::size_t index) const override
    {
        return m.items[index].imageUri.empty() && m.items[index].service ? "drawAlbumLoading" : "drawArtistLoading";
    }
    std::string_view placeholderDrawing(Controller::TilePlaceholder placeholder) const override
    {
        return placeholder == Controller::TilePlaceholder::none ? std::string_view() : "drawArtistMissingImage";
    }
    std::string_view badgeDrawing(std::size_t index) const override
    {
        const auto& item = m.items[index];
        if (item.service) {
            switch (*item.service) {
            case Streaming::Service::Qobuz: return "drawSourceQobuz";
            case Streaming::Service::HRA: return "drawSourceHraStreaming";
            case Streaming::Service::TIDAL: return "drawSourceTidal";
            }
            return {};
        }
        if (item.objectSource == Data::ObjectSource::fileTemp) return "drawTempFileIcon";
        if (item.objectSource == Data::ObjectSource::library) return "drawLibraryFileIcon";
        return {};
    }
    bool roundVeil() const override { return true; }
    bool showsLetters() const override { return true; }
    void askPicture(std::size_t index) override { m.configureGridItem(index); }
    void open(std::size_t index) override
    {
        const auto& item = m.items[index];
        m.openArtist(item.id, item.service, item.name);
    }

private:
    Controller::ArtistsListModel& m;
};

class SelectionTiles final : public TileSource {
public:
    explicit SelectionTiles(Controller::ItemsSelectionListModel& model) : m(model) {}
    Controller::ListModel& list() const override { return m; }
    std::size_t count() const override { return m.items.size(); }
    int textHeight() const override { return 45; }
    QString title(std::size_t index) const override { return text(m.items[index].name); }
    // Pictures drawn as PNG bring their own shape; photographs get rounded corners.
    double cornerRadius(std::size_t index, int) const override
    {
        return m.items[index].imageUri.find(".png") != std::string::npos ? 0 : 8;
    }
    std::string_view loadingDrawing(std::size_t) const override { return {}; }
    std::string_view placeholderDrawing(Controller::TilePlaceholder placeholder) const override
    {
        switch (placeholder) {
        case Controller::TilePlaceholder::radioLocation: return "drawRadioLocation";
        case Controller::TilePlaceholder::radioLanguage: return "drawRadioLanguage";
        // A browse or genre tile without a picture stays empty.
        case Controller::TilePlaceholder::missingCover:
        case Controller::TilePlaceholder::none: break;
        }
        return {};
    }
    void askPicture(std::size_t index) override { m.loadItemImage(index); }
    void open(std::size_t index) override { m.openItem(index); }

private:
    Controller::ItemsSelectionListModel& m;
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
            if (section.collapsed) return {};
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
                 index < section.end; ++index) {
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

GridLayout layoutFor(const TileSource& source, int width, int reservedRight)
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
    int top = kMargin;
    for (auto& section : sections) {
        section.top = top;
        section.headerHeight = section.heading.isEmpty() ? 0 : kGroupHeaderHeight;
        const auto tiles = section.collapsed ? 0 : static_cast<int>(section.end - section.first);
        const int rows = (tiles + layout.columns - 1) / layout.columns;
        top += section.headerHeight + rows * layout.rowHeight();
    }
    layout.sections = std::move(sections);
    layout.height = layout.sections.empty() ? 0 : top - kSpacing + kMargin;
    return layout;
}

// A cover's bytes as an image `pixels` wide at most, decoded on the pool thread that calls it.
QImage decodeCover(const std::vector<std::uint8_t>& bytes, int pixels)
{
    QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    if (image.isNull() || pixels <= 0 || std::max(image.width(), image.height()) <= pixels) return image;
    return image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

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

// Its own scroll view, which the page freezes while the grid's section is not expanded.
class GridView final : public NoScrollView<QAbstractScrollArea>, public AccessibleItems {
public:
    explicit GridView(std::unique_ptr<TileSource> source)
        : m_source(std::move(source)), m_collapsible(m_source && m_source->collapsible())
    {
        setObjectName(QStringLiteral("gridView"));
        // The arrows move between the tiles and Enter opens the one chosen, as a click does.
        setFocusPolicy(Qt::StrongFocus);
        exposeAccessibleItems(*this, *this);
        // Named as the header's choice that shows the page as this grid; after the items are
        // exposed, as naming makes the reader's interface of the view.
        setAccessibleName(QStringLiteral("Vignettes"));
        setFrameShape(QFrame::NoFrame);
        // Inside a page the page scrolls: the grid is as tall as its tiles.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
        // A picture may be dropped on an album's cover.
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        if (m_source->showsLetters()) {
            m_letters = new IndexLetterColumn(QStringLiteral("gridIndexLetter"), "Grid index letters:", 8, this);
            m_letters->setObjectName(QStringLiteral("gridIndexLetters"));
            m_letters->onLetter = [this](std::size_t first) { scrollTo(first); };
        }
    }
    ~GridView() override
    {
        *m_alive = false;
        withdrawAccessibleItems(*this);
    }
    GridView(const GridView&) = delete;
    GridView& operator=(const GridView&) = delete;

    void detach()
    {
        m_source.reset();
        m_current.reset();
        resetAccessibleItems(*this);
        m_forgetPictures();
        m_hovered.reset();
        m_playingTile.reset();
        m_relayout();
        m_rebuildLetters();
    }
    void reloadAll()
    {
        m_forgetPictures();
        m_loaded = true;
        m_shownSections = m_source ? m_source->sectionCount() : 0;
        m_shownCount = m_source ? m_source->count() : 0;
        m_keepCurrent();
        resetAccessibleItems(*this);
        m_relayout();
        m_rebuildLetters();
        if (Util::debugLogging() && m_source) {
            logMessage("Grid shows " + std::to_string(m_source->count()) + " tiles", Util::LogDebug);
            logMessage("Grid reloaded every section of " + std::to_string(m_shownSections), Util::LogDebug);
        }
        m_paintToLog = true;
    }
    std::size_t sectionCount() const { return m_shownSections; }
    // Only the tiles of the sections reloaded or inserted lose their pictures and are drawn
    // again; the others keep theirs. Sections deleted take their tiles beyond the list along.
    void applySectionBatch(const Controller::GridSectionBatch& batch)
    {
        if (!m_source) return;
        const std::size_t countBefore = m_shownCount;
        const int heightBefore = m_layout.height;
        std::vector<std::pair<std::size_t, std::size_t>> touched;
        for (const auto* list : {&batch.reload, &batch.insert})
            for (std::size_t section : *list) {
                const auto range = m_source->sectionTiles(section);
                if (range.first < range.second) touched.push_back(range);
            }
        const std::size_t count = m_source->count();
        for (const auto& [first, end] : touched) m_forgetChangedPictures(first, std::min(end, count));
        if (!batch.remove.empty()) m_forgetRange(count, std::max(count, countBefore));
        m_loaded = true;
        m_shownSections = batch.sectionCount;
        m_shownCount = count;
        m_keepCurrent();
        if (count != countBefore) resetAccessibleItems(*this);
        m_relayout(false);
        if (count != countBefore || !batch.insert.empty() || !batch.remove.empty()) m_rebuildLetters();
        if (m_layout.height != heightBefore || !batch.insert.empty() || !batch.remove.empty()) {
            viewport()->update();
        } else {
            const int scroll = verticalScrollBar()->value();
            for (const auto& [first, end] : touched)
                viewport()->update(m_tilesBounds(first, end).translated(0, -scroll));
        }
        if (Util::debugLogging()) {
            const auto numbers = [](const std::vector<std::size_t>& list) {
                std::string text;
                for (std::size_t n : list) text += (text.empty() ? "" : ",") + std::to_string(n);
                return text.empty() ? std::string("none") : text;
            };
            logMessage("Grid shows " + std::to_string(count) + " tiles", Util::LogDebug);
            logMessage("Grid reloaded sections " + numbers(batch.reload) + "; deleted " + numbers(batch.remove) +
                           "; inserted " + numbers(batch.insert) + "; of " + std::to_string(m_shownSections),
                       Util::LogDebug);
        }
        m_paintToLog = true;
    }
    void reloadItem(std::size_t index)
    {
        m_forgetPicture(index);
        reloadTile(index);
    }
    void insertItems()
    {
        if (m_source) m_shownCount = m_source->count();
        resetAccessibleItems(*this);
        m_relayout();
        m_rebuildLetters();
    }
    std::vector<std::size_t> visibleItemIndexes() const { return m_layout.itemsIn(m_visibleArea()); }
    // The tile at the top of what shows: the page that holds the grid scrolls when there is one.
    void scrollTo(std::size_t index)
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
    bool viewAppeared() const { return m_appeared; }
    void setViewAppeared(bool appeared) { m_appeared = appeared; }
    // The fold buttons of the headings come and go with it.
    void setCollapsibleGroups(bool collapsible)
    {
        if (collapsible == m_collapsible) return;
        m_collapsible = collapsible;
        viewport()->update();
    }
    bool isLoaded() const { return m_loaded; }
    void setNeedToReload(bool need)
    {
        if (need) reloadAll();
    }
    // The list's tile size made to fit: at least 60 points, and no wider than the room between
    // the grid's margins when that is more than 200 points. A narrower grid is still being laid
    // out: asked again 0.2 s later while `retries` last, then the size is kept.
    void updateCellSize(int retries)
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
    // While the tiles are resized no picture is asked for; once the resize ends the tiles in
    // view that still lack theirs ask.
    void setLiveResizing(bool live)
    {
        if (live == m_liveResizing) return;
        m_liveResizing = live;
        if (live) return;
        for (std::size_t index : visibleItemIndexes())
            if (!m_images.count(index) && !m_placeholders.count(index)) m_requested.erase(index);
        viewport()->update();
    }
    double backingScaleFactor() const { return window() && window()->windowHandle() ? devicePixelRatioF() : 0.0; }
    // The bytes are decoded on a pool thread; the tile shows them once they are, unless it was
    // reloaded or given another picture meanwhile. No bytes: the tile shows `placeholder`.
    void setItemImage(std::size_t index, const std::vector<std::uint8_t>& bytes, Controller::TilePlaceholder placeholder)
    {
        const std::uint64_t token = ++m_nextToken;
        m_tokens[index] = token;
        if (bytes.empty()) {
            m_dropImage(index);
            m_placeholders[index] = placeholder;
            m_pictureKeys[index] = m_source ? m_source->pictureKey(index) : std::string();
            return reloadTile(index);
        }
        const int pixels = static_cast<int>(std::ceil(std::max(1, m_layout.tile) * std::max(1.0, devicePixelRatioF())));
        std::weak_ptr<bool> alive = m_alive;
        GridView* self = this;
        Dispatch::runAsync([bytes, pixels, alive, self, index, token] {
            QImage image = decodeCover(bytes, pixels);
            Dispatch::runOnMain([image = std::move(image), alive, self, index, token] {
                const auto live = alive.lock();
                if (!live || !*live) return;
                self->m_showDecoded(index, token, image);
            });
        });
    }
    std::unique_ptr<QMimeData> dragData(std::size_t index)
    {
        if (!m_source || index >= m_source->count()) return nullptr;
        return m_source->dragData(index);
    }
    void setItemPlaying(std::size_t index, bool playing, bool pauseButton)
    {
        const auto before = m_playingTile;
        if (playing) {
            m_playingTile = index;
            m_pauseButton = pauseButton;
        } else if (m_playingTile == index) {
            m_playingTile.reset();
        }
        if (before && before != m_playingTile) reloadTile(*before);
        if (m_playingTile) reloadTile(*m_playingTile);
        if (Util::debugLogging())
            logMessage("Grid playing tile: " +
                           (m_playingTile ? "tile" + std::to_string(*m_playingTile) + (m_pauseButton ? " pause" : " play")
                                          : std::string("none")),
                       Util::LogDebug);
    }
    void reloadTile(std::size_t index)
    {
        viewport()->update(m_layout.itemRect(index).translated(0, -verticalScrollBar()->value()));
    }

    int accessibleItemCount() const override { return m_source ? static_cast<int>(m_source->count()) : 0; }
    QString accessibleItemName(int index) const override
    {
        if (!m_source || index < 0 || std::size_t(index) >= m_source->count()) return {};
        return itemAccessibleName(m_source->title(std::size_t(index)), m_source->subtitle(std::size_t(index)));
    }
    QRect accessibleItemRect(int index) const override
    {
        if (index < 0) return {};
        const QRect frame = m_layout.itemRect(std::size_t(index));
        return frame.isNull() ? QRect() : frame.translated(viewport()->pos() - QPoint(0, verticalScrollBar()->value()));
    }
    bool accessibleItemSelected(int index) const override
    {
        if (!m_source || !m_source->selects() || index < 0) return false;
        const auto selected = m_source->list().selectedIndexes();
        return std::binary_search(selected.begin(), selected.end(), std::size_t(index));
    }
    int accessibleCurrentItem() const override { return m_current ? static_cast<int>(*m_current) : -1; }
    void accessibleActivate(int index) override
    {
        if (m_source && index >= 0 && std::size_t(index) < m_source->count()) m_source->open(std::size_t(index));
    }

    QSize sizeHint() const override { return {QAbstractScrollArea::sizeHint().width(), m_layout.height}; }
    QSize minimumSizeHint() const override { return {0, m_layout.height}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        m_relayout();
        m_rebuildLetters();
    }
    void showEvent(QShowEvent* event) override
    {
        QAbstractScrollArea::showEvent(event);
        m_appeared = true;
        // The letters stay beside what shows of the grid while the page scrolls it.
        if (auto* page = m_pageScroll(); page && !m_followsPage) {
            m_followsPage = true;
            connect(page->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
                m_placeLetters();
                m_askForMore();
            });
            // A shorter page fits fewer letters.
            page->viewport()->installEventFilter(this);
        }
        m_rebuildLetters();
    }
    // A paged list fetches its next page once its last tile shows: asked at every scroll, the
    // list itself answers only at the end and while no fetch runs.
    void m_askForMore()
    {
        if (m_source) m_source->list().loadMoreIfNeeded(false);
    }
    void scrollContentsBy(int dx, int dy) override
    {
        QAbstractScrollArea::scrollContentsBy(dx, dy);
        m_askForMore();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_letters) m_rebuildLetters();
        return QAbstractScrollArea::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent* event) override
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
    void mouseMoveEvent(QMouseEvent* event) override
    {
        QAbstractScrollArea::mouseMoveEvent(event);
        const QPoint at = event->position().toPoint();
        m_setHovered(m_pictureAt(at));
        // A tile pressed (not on a veil button) and carried far enough is dragged: its tracks go
        // with it, and the press opens nothing afterwards.
        if (!m_pressed || m_pressedButton || !(event->buttons() & Qt::LeftButton) || !m_source) return;
        if ((at - m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
        const std::size_t tile = *m_pressed;
        m_pressed.reset();
        auto data = dragData(tile);
        if (!data) return;
        if (Util::debugLogging()) logMessage("Grid drags tile " + std::to_string(tile), Util::LogDebug);
        auto* drag = new QDrag(this);
        drag->setMimeData(data.release());
        drag->exec(Qt::CopyAction);
        if (Util::debugLogging()) logMessage("Grid drag of tile " + std::to_string(tile) + " ended", Util::LogDebug);
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractScrollArea::leaveEvent(event);
        m_setHovered(std::nullopt);
    }
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::Leave) m_setHovered(std::nullopt);
        return QAbstractScrollArea::viewportEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // A scroll moves the tiles from under the pointer.
        m_setHovered(std::nullopt);
        NoScrollView::wheelEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent* event) override { m_answerDrag(*event); }
    void dragMoveEvent(QDragMoveEvent* event) override { m_answerDrag(*event); }
    void dropEvent(QDropEvent* event) override
    {
        const auto tile = m_coverTileAt(event->position().toPoint());
        const QMimeData* data = event->mimeData();
        if (!tile || !data) return event->ignore();
        const std::string key = m_source->coverKey(*tile);
        std::weak_ptr<bool> alive = m_alive;
        GridView* self = this;
        const std::size_t index = *tile;
        // The picture is read and decoded off the main thread, as JPEG at 0.85.
        const bool reading = decodeDroppedPicture(*data, 85, [alive, self, index, key](std::vector<std::uint8_t> jpeg) {
            Dispatch::runOnMain([alive, self, index, key, jpeg = std::move(jpeg)] {
                const auto live = alive.lock();
                if (live && *live && self->m_source) self->m_source->coverDropped(index, key, jpeg);
            });
        });
        if (!reading) return event->ignore();
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusInEvent(event);
        // The keyboard comes back to the tile it left, else to the first selected one or the first.
        if (!m_current && m_source && m_source->count() > 0) {
            const auto selected = m_source->selects() ? m_source->list().selectedIndexes() : std::vector<std::size_t>{};
            m_current = selected.empty() || selected.front() >= m_source->count() ? 0 : selected.front();
        }
        if (m_current) {
            reloadTile(*m_current);
            announceItemFocus(*this, static_cast<int>(*m_current));
        }
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusOutEvent(event);
        if (m_current) reloadTile(*m_current);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!m_source || m_source->count() == 0 || (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)))
            return QAbstractScrollArea::keyPressEvent(event);
        const std::size_t from = m_current.value_or(0);
        std::optional<std::size_t> to;
        switch (event->key()) {
        case Qt::Key_Left: to = m_neighbour(from, -1, 0); break;
        case Qt::Key_Right: to = m_neighbour(from, 1, 0); break;
        case Qt::Key_Up: to = m_neighbour(from, 0, -1); break;
        case Qt::Key_Down: to = m_neighbour(from, 0, 1); break;
        case Qt::Key_Home: to = m_neighbour(0, 1, 0, true); break;
        case Qt::Key_End: to = m_neighbour(0, -1, 0, true); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_current && *m_current < m_source->count()) {
                if (Util::debugLogging()) logMessage("Grid opens tile " + std::to_string(*m_current), Util::LogDebug);
                m_source->open(*m_current);
            }
            return event->accept();
        default: return QAbstractScrollArea::keyPressEvent(event);
        }
        event->accept();
        if (!m_current) to = to.value_or(0);
        if (to) m_moveCurrent(*to);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed.reset();
        m_pressedButton.reset();
        if (!m_source || event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
        const QPoint at = event->position().toPoint();
        m_pressed = m_tileAt(at);
        m_pressAt = at;
        m_pressedHeading = m_headingAt(at);
        if (!m_pressed) return;
        m_pressedButton = m_veilButtonAt(*m_pressed, at);
        m_current = m_pressed;
        if (m_source->selects()) {
            m_source->list().setSelectedIndexes({*m_pressed});
            m_source->list().selectionDidChange();
            announceItemSelection(*this, static_cast<int>(*m_pressed));
        }
        viewport()->update();
    }
    // The tile's menu, as its veil's menu button gives it: the menu key and Shift+F10 open the
    // keyboard's tile's, a right click the tile's under it.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!m_source || !m_source->hasVeilButtons()) return QAbstractScrollArea::contextMenuEvent(event);
        const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
        const auto tile = keyboard ? m_current : m_tileAt(event->pos());
        event->accept();
        if (!tile || *tile >= m_source->count()) return;
        const QRect button = m_veilButtonRect(*tile, VeilButton::more).translated(0, -verticalScrollBar()->value());
        m_source->veilPressed(VeilButton::more, *tile, keyboard ? viewport()->mapToGlobal(button.center()) : event->globalPos());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const auto pressed = m_pressed;
        const auto button = m_pressedButton;
        const auto heading = m_pressedHeading;
        m_pressed.reset();
        m_pressedButton.reset();
        m_pressedHeading.reset();
        if (!m_source || event->button() != Qt::LeftButton) return;
        const QPoint at = event->position().toPoint();
        // A click on a folding group's heading, its button or its title, folds or unfolds it.
        if (heading && m_headingAt(at) == heading) return m_toggleGroup(*heading);
        if (!pressed) return;
        // A press carried off its tile, or off its button, does nothing.
        if (m_tileAt(at) != pressed) return;
        if (button) {
            if (m_veilButtonAt(*pressed, at) == button) m_source->veilPressed(*button, *pressed, event->globalPosition().toPoint());
            return;
        }
        if (Util::debugLogging()) logMessage("Grid opens tile " + std::to_string(*pressed), Util::LogDebug);
        m_source->open(*pressed);
    }

private:
    // The tile that shows nearest `from` one step along x or y; a tile of another row for a step
    // up or down, the next or previous shown tile for a step sideways. `ends` looks past the
    // last (or before the first) tile for the first (or last) one shown.
    std::optional<std::size_t> m_neighbour(std::size_t from, int dx, int dy, bool ends = false) const
    {
        const std::size_t count = m_source->count();
        if (dx != 0) {
            // Signed steps: one before the first tile ends a step to the left.
            const auto last = static_cast<std::ptrdiff_t>(count) - 1;
            for (std::ptrdiff_t index = ends ? (dx > 0 ? 0 : last) : static_cast<std::ptrdiff_t>(from) + dx;
                 index >= 0 && index <= last; index += dx)
                if (!m_layout.itemRect(std::size_t(index)).isNull()) return std::size_t(index);
            return std::nullopt;
        }
        const QRect here = m_layout.itemRect(from);
        if (here.isNull()) return std::nullopt;
        std::optional<std::size_t> best;
        int bestRow = 0;
        int bestDistance = 0;
        for (std::size_t index = 0; index < count; ++index) {
            const QRect there = m_layout.itemRect(index);
            if (there.isNull() || (dy > 0 ? there.top() <= here.top() : there.top() >= here.top())) continue;
            const int row = std::abs(there.top() - here.top());
            const int distance = std::abs(there.left() - here.left());
            if (!best || row < bestRow || (row == bestRow && distance < bestDistance)) {
                best = index;
                bestRow = row;
                bestDistance = distance;
            }
        }
        return best;
    }
    void m_moveCurrent(std::size_t index)
    {
        if (!m_source || index >= m_source->count()) return;
        const auto before = m_current;
        m_current = index;
        if (before) reloadTile(*before);
        reloadTile(index);
        if (m_source->selects()) {
            m_source->list().setSelectedIndexes({index});
            m_source->list().selectionDidChange();
            viewport()->update();
        }
        m_showTile(index);
        announceItemFocus(*this, static_cast<int>(index));
        if (m_source->selects()) announceItemSelection(*this, static_cast<int>(index));
        if (Util::debugLogging()) logMessage("Grid keyboard on tile " + std::to_string(index), Util::LogDebug);
    }
    // The tile is brought into what the page (or the grid) shows.
    void m_showTile(std::size_t index)
    {
        const QRect frame = m_layout.itemRect(index);
        if (frame.isNull()) return;
        if (auto* page = m_pageScroll(); page && page->widget()) {
            const QPoint at = viewport()->mapTo(page->widget(), frame.center() - QPoint(0, verticalScrollBar()->value()));
            page->ensureVisible(at.x(), at.y(), frame.width() / 2 + kMargin, frame.height() / 2 + kMargin);
            return;
        }
        const int top = frame.top() - kMargin;
        const int bottom = frame.bottom() + kMargin - viewport()->height();
        const int scroll = verticalScrollBar()->value();
        if (top < scroll) verticalScrollBar()->setValue(top);
        else if (bottom > scroll) verticalScrollBar()->setValue(bottom);
    }
    // After a reload the keyboard stays on a tile that still exists.
    void m_keepCurrent()
    {
        if (m_current && (!m_source || *m_current >= m_source->count())) m_current.reset();
    }
    // The section (a layout index) whose heading band holds the point, for a grid that folds.
    std::optional<std::size_t> m_headingAt(const QPoint& inViewport) const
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
    QRect m_foldButtonRect(const GridLayout::Section& section) const
    {
        return {width() - kMargin - 16, section.top + (section.headerHeight - 16) / 2, 16, 16};
    }
    void m_toggleGroup(std::size_t section)
    {
        if (section >= m_layout.sections.size()) return;
        const auto& shown = m_layout.sections[section];
        if (!m_source->collapseGroup(shown.group, !shown.collapsed)) return;
        if (Util::debugLogging())
            logMessage("Grid group " + std::to_string(shown.group) + (shown.collapsed ? " unfolded" : " folded"), Util::LogDebug);
        m_hovered.reset();
        m_relayout();
    }
    // The tile whose cover is under the point and takes a dropped picture.
    std::optional<std::size_t> m_coverTileAt(const QPoint& inViewport) const
    {
        const auto tile = m_pictureAt(inViewport);
        return tile && m_source && m_source->takesCover(*tile) ? tile : std::nullopt;
    }
    void m_answerDrag(QDropEvent& event)
    {
        const QMimeData* data = event.mimeData();
        const bool picture = data && (data->hasImage() || data->hasUrls() || data->hasFormat(QStringLiteral("image/png")) ||
                                      data->hasFormat(QStringLiteral("image/jpeg")) || data->hasFormat(QStringLiteral("image/tiff")));
        if (!picture || !m_coverTileAt(event.position().toPoint()) || !(event.possibleActions() & Qt::CopyAction))
            return event.ignore();
        event.setDropAction(Qt::CopyAction);
        event.accept();
    }
    // The page's scroll area around the grid, when the grid is in a page.
    QScrollArea* m_pageScroll() const
    {
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* page = qobject_cast<QScrollArea*>(up)) return page;
        return nullptr;
    }
    void m_forgetPictures()
    {
        m_images.clear();
        m_imageBytes = 0;
        m_placeholders.clear();
        m_tokens.clear();
        m_pictureKeys.clear();
        m_requested.clear();
        m_wanted.clear();
    }
    // The pictures of tiles [first, end) that now name another picture (or none known) go;
    // the others stay as they are drawn.
    void m_forgetChangedPictures(std::size_t first, std::size_t end)
    {
        for (std::size_t index = first; index < end; ++index) {
            const auto named = m_pictureKeys.find(index);
            if (named != m_pictureKeys.end() && !named->second.empty() && named->second == m_source->pictureKey(index))
                continue;
            m_forgetPicture(index);
        }
    }
    void m_forgetRange(std::size_t first, std::size_t end)
    {
        for (auto found = m_images.lower_bound(first); found != m_images.end() && found->first < end;) {
            m_imageBytes -= static_cast<std::size_t>(found->second.sizeInBytes());
            found = m_images.erase(found);
        }
        const auto eraseRange = [first, end](auto& map) { map.erase(map.lower_bound(first), map.lower_bound(end)); };
        eraseRange(m_placeholders);
        eraseRange(m_tokens);
        eraseRange(m_pictureKeys);
        m_requested.erase(m_requested.lower_bound(first), m_requested.lower_bound(end));
    }
    void m_forgetPicture(std::size_t index)
    {
        m_dropImage(index);
        m_placeholders.erase(index);
        m_tokens.erase(index);
        m_pictureKeys.erase(index);
        m_requested.erase(index);
    }
    // A tile in view without its picture: asked for once, never while the tiles are resized.
    void m_wantPicture(std::size_t index)
    {
        if (m_liveResizing || !m_requested.insert(index).second) return;
        m_wanted.push_back(index);
    }
    void m_askForPictures()
    {
        m_askScheduled = false;
        auto wanted = std::move(m_wanted);
        m_wanted.clear();
        for (std::size_t index : wanted)
            if (m_source && index < m_source->count() && m_requested.count(index)) m_source->askPicture(index);
    }
    void m_showDecoded(std::size_t index, std::uint64_t token, const QImage& image)
    {
        const auto current = m_tokens.find(index);
        if (current == m_tokens.end() || current->second != token) return;
        if (image.isNull()) {
            m_dropImage(index);
            m_placeholders[index] = Controller::TilePlaceholder::missingCover;
            m_pictureKeys[index] = m_source ? m_source->pictureKey(index) : std::string();
        } else {
            m_dropImage(index);
            m_images[index] = image;
            m_pictureKeys[index] = m_source ? m_source->pictureKey(index) : std::string();
            m_imageBytes += static_cast<std::size_t>(image.sizeInBytes());
            m_placeholders.erase(index);
            if (Util::debugLogging()) logMessage("Grid cover shown: tile" + std::to_string(index), Util::LogDebug);
            m_trimPictures();
            // What the decoded covers hold now, for whoever watches the grid's memory.
            setProperty("keptPictureBytes", qulonglong(m_imageBytes));
        }
        reloadTile(index);
    }
    void m_dropImage(std::size_t index)
    {
        const auto found = m_images.find(index);
        if (found == m_images.end()) return;
        m_imageBytes -= static_cast<std::size_t>(found->second.sizeInBytes());
        m_images.erase(found);
    }
    // A library of ten thousand albums scrolled through would keep every decoded cover: past a
    // budget the pictures of the tiles farthest from view go, and those tiles ask again when
    // they come back. The budget holds a few screens of tiles whatever their size.
    void m_trimPictures()
    {
        std::size_t visibleBytes = 0;
        const auto visible = visibleItemIndexes();
        for (std::size_t index : visible)
            if (const auto found = m_images.find(index); found != m_images.end())
                visibleBytes += static_cast<std::size_t>(found->second.sizeInBytes());
        const std::size_t budget = std::max(kPictureBudgetBytes, 3 * visibleBytes);
        if (m_imageBytes <= budget) return;
        const std::size_t first = visible.empty() ? 0 : *std::min_element(visible.begin(), visible.end());
        const std::size_t last = visible.empty() ? 0 : *std::max_element(visible.begin(), visible.end());
        const auto distance = [first, last](std::size_t index) {
            return index < first ? first - index : index > last ? index - last : 0;
        };
        std::vector<std::size_t> far;
        for (const auto& [index, image] : m_images)
            if (distance(index) > 0) far.push_back(index);
        std::sort(far.begin(), far.end(), [&](std::size_t a, std::size_t b) { return distance(a) > distance(b); });
        for (std::size_t index : far) {
            if (m_imageBytes <= budget) break;
            m_forgetPicture(index);
        }
    }
    // The part of the grid on screen: a page that scrolls the whole grid shows only some of it.
    QRect m_visibleArea() const
    {
        const QRect shown = viewport()->visibleRegion().boundingRect();
        return shown.translated(0, verticalScrollBar()->value());
    }
    std::optional<std::size_t> m_tileAt(const QPoint& inViewport) const
    {
        return m_layout.itemAt(inViewport + QPoint(0, verticalScrollBar()->value()));
    }
    // The picture of a tile in grid coordinates.
    QRect m_pictureRect(std::size_t index) const
    {
        const QRect frame = m_layout.itemRect(index);
        return {frame.topLeft(), QSize(frame.width(), frame.width())};
    }
    std::optional<std::size_t> m_pictureAt(const QPoint& inViewport) const
    {
        const auto tile = m_tileAt(inViewport);
        if (!tile || !m_pictureRect(*tile).contains(inViewport + QPoint(0, verticalScrollBar()->value())))
            return std::nullopt;
        return tile;
    }
    // The veil's buttons over a picture: play at the bottom left, the menu at the bottom right.
    QRect m_veilButtonRect(std::size_t index, VeilButton button) const
    {
        const QRect picture = m_pictureRect(index);
        const int side = std::clamp(picture.width() / 5, 24, 44);
        const int inset = std::max(6, picture.width() / 20);
        const int y = picture.bottom() + 1 - inset - side;
        return button == VeilButton::play ? QRect(picture.left() + inset, y, side, side)
                                          : QRect(picture.right() + 1 - inset - side, y, side, side);
    }
    std::optional<VeilButton> m_veilButtonAt(std::size_t index, const QPoint& inViewport) const
    {
        if (!m_source || !m_source->hasVeilButtons()) return std::nullopt;
        const QPoint at = inViewport + QPoint(0, verticalScrollBar()->value());
        for (VeilButton button : {VeilButton::play, VeilButton::more})
            if (m_veilButtonRect(index, button).contains(at)) return button;
        return std::nullopt;
    }
    void m_setHovered(std::optional<std::size_t> index)
    {
        if (index == m_hovered) return;
        const auto before = m_hovered;
        m_hovered = index;
        if (before) reloadTile(*before);
        if (index) reloadTile(*index);
        // The veil going is said as well: a pointer that leaves a tile and comes back may reach
        // the grid as one move, and whoever follows the log could not tell it from a stay.
        if (Util::debugLogging() && before && !index && m_source && m_source->hasVeilButtons())
            logMessage("Grid veil off tile" + std::to_string(*before), Util::LogDebug);
        if (Util::debugLogging() && index && m_source && m_source->hasVeilButtons()) {
            const int scroll = verticalScrollBar()->value();
            const auto place = [&](VeilButton button) {
                const QRect r = m_veilButtonRect(*index, button).translated(0, -scroll);
                return placeText(viewport()->mapTo(window(), r.topLeft()), r.size());
            };
            logMessage("Grid veil on tile" + std::to_string(*index) + ": play " + place(VeilButton::play) + "; more " +
                           place(VeilButton::more) + ";",
                       Util::LogDebug);
        }
    }
    void m_relayout(bool repaint = true)
    {
        const int before = m_layout.height;
        m_laidOutWidth = m_layoutWidth();
        m_laidOutReserved = m_lettersRoom();
        m_layout = m_source ? layoutFor(*m_source, m_laidOutWidth, m_laidOutReserved) : GridLayout{};
        verticalScrollBar()->setRange(0, std::max(0, m_layout.height - viewport()->height()));
        if (m_layout.height != before) {
            setFixedHeight(m_layout.height);
            updateGeometry();
        }
        if (repaint) viewport()->update();
    }
    // The band of the grid, heading included, that the tiles [first, end) of one section take;
    // the whole grid when they do not show (a folded group).
    QRect m_tilesBounds(std::size_t first, std::size_t end) const
    {
        const QRect top = m_layout.itemRect(first);
        const QRect bottom = m_layout.itemRect(end - 1);
        if (top.isNull() || bottom.isNull()) return QRect(0, 0, width(), m_layout.height);
        return QRect(0, top.top() - kGroupHeaderHeight, width(), bottom.bottom() - top.top() + kGroupHeaderHeight + 1);
    }
    // The width the tiles are laid out in: none while the viewport has none.
    int m_layoutWidth() const { return viewport()->width() > 0 ? width() : 0; }
    // The room the letter column takes at the grid's right.
    int m_lettersRoom() const { return m_letters && !m_letters->isHidden() ? m_letters->width() + kLettersTrailing : 0; }
    // The index letters that fit the height the grid shows, spread evenly over the list's.
    void m_rebuildLetters()
    {
        if (!m_letters) return;
        const bool wasShown = !m_letters->isHidden();
        m_letters->rebuild(m_source ? &m_source->list() : nullptr, m_shownHeight());
        if (wasShown != !m_letters->isHidden()) m_relayout();
        m_placeLetters();
    }
    // The letter column at the grid's right edge, at the top of what shows of it.
    void m_placeLetters()
    {
        if (!m_letters || m_letters->isHidden()) return;
        const QRect shown = viewport()->visibleRegion().boundingRect();
        const int top = shown.isEmpty() ? 0 : shown.top();
        m_letters->move(width() - kLettersTrailing - m_letters->width(), top + 20);
        m_letters->logPlaces();
    }
    // The height of the grid that shows: the page's viewport when the grid is in a page.
    int m_shownHeight() const
    {
        if (auto* page = m_pageScroll()) return std::min(page->viewport()->height(), height());
        return viewport()->height();
    }
    // Scripts that drive the window on a display click tiles where this line says they are, in
    // the window's coordinates; written again only when they moved.
    void m_logPlaces(const QRect& area, int scroll)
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
    // Only a tile on screen asks for its picture: a grab of the whole grid asks for none.
    void m_paintTile(QPainter& painter, std::size_t index, const QRect& onScreen)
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
        if (image != m_images.end()) {
            painter.drawImage(picture, image->second);
        } else {
            // A tile waits for its picture under the loading drawing; one without gets its
            // family's placeholder.
            const auto placeholder = m_placeholders.find(index);
            drawArtwork(painter, picture,
                        placeholder != m_placeholders.end() ? m_source->placeholderDrawing(placeholder->second)
                                                            : m_source->loadingDrawing(index));
            if (placeholder == m_placeholders.end() && frame.intersects(onScreen)) m_wantPicture(index);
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
    void m_paintVeil(QPainter& painter, std::size_t index, const QRect& picture, const QPainterPath& shape)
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
    const QFont& m_tileFont(double points)
    {
        auto found = m_tileFonts.find(points);
        if (found == m_tileFonts.end()) found = m_tileFonts.emplace(points, faceFont("Rubik-Regular", points)).first;
        return found->second;
    }
    struct TextLines {
        const QFont* title = nullptr;
        const QFont* subtitle = nullptr;
        QRect titleLine;
        QRect subLine;
        // The badges' frames, the source's then the quality's, with their drawings.
        std::vector<std::pair<QRect, std::string_view>> badges;
    };
    // Where the tile's texts and badges go. An album's badges share the line of its artist, as
    // a playlist's would share its title's: the title keeps the tile's whole width for itself.
    TextLines m_textLines(std::size_t index, const QRect& frame, const QRect& picture)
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
    bool m_titleCut(std::size_t index, const QRect& frame)
    {
        const QRect picture(frame.topLeft(), QSize(frame.width(), frame.width()));
        const TextLines lines = m_textLines(index, frame, picture);
        return QFontMetrics(*lines.title).horizontalAdvance(m_source->title(index)) > lines.titleLine.width();
    }
    void m_paintTexts(QPainter& painter, std::size_t index, const QRect& frame, const QRect& picture)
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
    std::optional<std::size_t> m_hovered;
    // The tile the keyboard is on.
    std::optional<std::size_t> m_current;
    IndexLetterColumn* m_letters = nullptr;
    bool m_followsPage = false;
    std::string m_loggedPlaces;
    std::map<double, QFont> m_tileFonts;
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
    // Set by a reload until the next frame that paints tiles logs itself.
    bool m_paintToLog = false;
    bool m_liveResizing = false;
};

// The model's handle to its grid: forwards while the widget lives, and deletes an unparented
// widget when the model lets go first.
class GridPort final : public Controller::GridViewPort {
public:
    explicit GridPort(std::unique_ptr<TileSource> source) : m_view(new GridView(std::move(source))) {}
    ~GridPort() override
    {
        if (m_view && !m_view->parent()) delete m_view.data();
    }
    GridPort(const GridPort&) = delete;
    GridPort& operator=(const GridPort&) = delete;

    void detach() override
    {
        if (m_view) m_view->detach();
    }
    void reloadAll() override
    {
        if (m_view) m_view->reloadAll();
    }
    std::size_t sectionCount() const override { return m_view ? m_view->sectionCount() : 0; }
    void applySectionBatch(const Controller::GridSectionBatch& batch) override
    {
        if (m_view) m_view->applySectionBatch(batch);
    }
    void reloadItem(std::size_t index) override
    {
        if (m_view) m_view->reloadItem(index);
    }
    void insertItems(std::size_t) override
    {
        if (m_view) m_view->insertItems();
    }
    std::vector<std::size_t> visibleItemIndexes() const override
    {
        return m_view ? m_view->visibleItemIndexes() : std::vector<std::size_t>{};
    }
    void scrollTo(std::size_t index, bool) override
    {
        if (m_view) m_view->scrollTo(index);
    }
    bool viewAppeared() const override { return m_view && m_view->viewAppeared(); }
    void setViewAppeared(bool appeared) override
    {
        if (m_view) m_view->setViewAppeared(appeared);
    }
    bool isLoaded() const override { return m_view && m_view->isLoaded(); }
    void setNeedToReload(bool need) override
    {
        if (m_view) m_view->setNeedToReload(need);
    }
    void updateCellSize(int retries) override
    {
        if (m_view) m_view->updateCellSize(retries);
    }
    void setCollapsibleGroups(bool collapsible) override
    {
        if (m_view) m_view->setCollapsibleGroups(collapsible);
    }
    void setLiveResizing(bool live) override
    {
        if (m_view) m_view->setLiveResizing(live);
    }
    void setScrollFrozen(bool frozen) override
    {
        if (m_view) m_view->noScrolling = frozen;
    }
    double backingScaleFactor() const override { return m_view ? m_view->backingScaleFactor() : 0.0; }
    void setItemImage(std::size_t index, const std::vector<std::uint8_t>& bytes,
                      Controller::TilePlaceholder placeholder) override
    {
        if (m_view) m_view->setItemImage(index, bytes, placeholder);
    }
    void setItemPlaying(std::size_t index, bool playing, bool pauseButton) override
    {
        if (m_view) m_view->setItemPlaying(index, playing, pauseButton);
    }
    // Asset pictures are not shipped yet: the tile keeps its placeholder.
    void setItemAsset(std::size_t index, const std::string&) override
    {
        if (m_view) m_view->reloadTile(index);
    }
    QWidget* widget() const { return m_view; }
    std::unique_ptr<QMimeData> dragData(std::size_t index) { return m_view ? m_view->dragData(index) : nullptr; }

private:
    QPointer<GridView> m_view;
};

}  // namespace

std::shared_ptr<Controller::GridViewPort> makeVignettesGridView(Controller::VignettesListModel& model)
{
    return std::make_shared<GridPort>(std::make_unique<VignetteTiles>(model));
}

std::shared_ptr<Controller::GridViewPort> makeArtistsGridView(Controller::ArtistsListModel& model)
{
    return std::make_shared<GridPort>(std::make_unique<ArtistTiles>(model));
}

std::shared_ptr<Controller::GridViewPort> makeSelectionGridView(Controller::ItemsSelectionListModel& model)
{
    return std::make_shared<GridPort>(std::make_unique<SelectionTiles>(model));
}

QWidget* gridViewWidget(Controller::GridViewPort& grid)
{
    auto* port = dynamic_cast<GridPort*>(&grid);
    return port ? port->widget() : nullptr;
}

std::unique_ptr<QMimeData> gridDragData(Controller::GridViewPort& grid, std::size_t index)
{
    auto* port = dynamic_cast<GridPort*>(&grid);
    return port ? port->dragData(index) : nullptr;
}

}  // namespace Corvelane::Ui
