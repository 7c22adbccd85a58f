#include "ui/grids/GridView.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace Corvelane::Ui {

namespace {

// Space around the grid and between tiles; the two text lines under a cover take 70 points.
constexpr int kMargin = 20;
constexpr int kSpacing = 20;
constexpr int kTextHeight = 70;
constexpr int kGroupHeaderHeight = 60;
constexpr double kMinimumTileSize = 60;

// Where every tile and group heading lies for one width: the tiles of each section in rows
// under the section's heading (none for a section without one).
struct GridLayout {
    struct Section {
        std::size_t first = 0;
        std::size_t end = 0;
        int top = 0;
        int headerHeight = 0;
        QString heading;
    };
    std::vector<Section> sections;
    int tile = 0;
    int columns = 1;
    int height = 0;

    QRect itemRect(std::size_t index) const
    {
        for (const auto& section : sections) {
            if (index < section.first || index >= section.end) continue;
            const auto offset = static_cast<int>(index - section.first);
            const int row = offset / columns;
            const int column = offset % columns;
            return {kMargin + column * (tile + kSpacing),
                    section.top + section.headerHeight + row * (tile + kTextHeight + kSpacing), tile,
                    tile + kTextHeight};
        }
        return {};
    }
    // The tiles whose frames meet `area`, section by section.
    std::vector<std::size_t> itemsIn(const QRect& area) const
    {
        std::vector<std::size_t> found;
        const int rowHeight = tile + kTextHeight + kSpacing;
        for (const auto& section : sections) {
            const int body = section.top + section.headerHeight;
            const int firstRow = std::max(0, (area.top() - body) / rowHeight);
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

GridLayout layoutFor(const Controller::VignettesListModel& model, int width)
{
    GridLayout layout;
    layout.tile = static_cast<int>(std::lround(std::max(kMinimumTileSize, model.itemSize)));
    layout.columns = std::max(1, (width - 2 * kMargin + kSpacing) / (layout.tile + kSpacing));
    const std::size_t count = model.items.size();
    std::vector<GridLayout::Section> sections;
    for (const auto& group : model.sections) {
        const auto first = static_cast<std::size_t>(std::clamp<std::int64_t>(group.first, 0, std::int64_t(count)));
        const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(group.end, 0, std::int64_t(count)));
        if (first < end) sections.push_back({first, end, 0, 0, QString::fromStdString(group.heading)});
    }
    // An ungrouped grid is one section of every tile.
    if (sections.empty() && count > 0) sections.push_back({0, count, 0, 0, {}});
    int top = kMargin;
    for (auto& section : sections) {
        section.top = top;
        section.headerHeight = section.heading.isEmpty() ? 0 : kGroupHeaderHeight;
        const auto tiles = static_cast<int>(section.end - section.first);
        const int rows = (tiles + layout.columns - 1) / layout.columns;
        top += section.headerHeight + rows * (layout.tile + kTextHeight + kSpacing);
    }
    layout.sections = std::move(sections);
    layout.height = layout.sections.empty() ? 0 : top - kSpacing + kMargin;
    return layout;
}

bool debugLogs()
{
    return Util::UserDefaults::getInteger("EnableDebugLogs") != 0;
}

class GridView final : public QAbstractScrollArea {
public:
    explicit GridView(Controller::VignettesListModel& model) : m_model(&model)
    {
        setObjectName(QStringLiteral("gridView"));
        setFrameShape(QFrame::NoFrame);
        // Inside a page the page scrolls: the grid is as tall as its tiles.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
    }

    void detach()
    {
        m_model = nullptr;
        m_images.clear();
        m_relayout();
    }
    void reloadAll()
    {
        m_images.clear();
        m_loaded = true;
        m_relayout();
        if (debugLogs() && m_model) logMessage("Grid shows " + std::to_string(m_model->items.size()) + " tiles", Util::LogDebug);
    }
    void reloadItem(std::size_t index)
    {
        m_images.erase(index);
        viewport()->update(m_layout.itemRect(index).translated(0, -verticalScrollBar()->value()));
    }
    void insertItems() { m_relayout(); }
    std::vector<std::size_t> visibleItemIndexes() const
    {
        return m_layout.itemsIn(m_visibleArea());
    }
    void scrollTo(std::size_t index)
    {
        const QRect frame = m_layout.itemRect(index);
        if (frame.isNull()) return;
        verticalScrollBar()->setValue(frame.top() - kMargin);
        viewport()->update();
    }
    bool viewAppeared() const { return m_appeared; }
    void setViewAppeared(bool appeared) { m_appeared = appeared; }
    bool isLoaded() const { return m_loaded; }
    void setNeedToReload(bool need)
    {
        if (need) reloadAll();
    }
    void updateCellSize() { m_relayout(); }
    void setLiveResizing(bool live) { m_liveResizing = live; }
    double backingScaleFactor() const { return window() && window()->windowHandle() ? devicePixelRatioF() : 0.0; }
    void setItemImage(std::size_t index, const std::vector<std::uint8_t>& bytes)
    {
        QImage image;
        if (!bytes.empty()) image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
        m_images[index] = image;
        reloadTile(index);
    }
    void reloadTile(std::size_t index)
    {
        viewport()->update(m_layout.itemRect(index).translated(0, -verticalScrollBar()->value()));
    }

    // The frame of a tile in the viewport's coordinates; empty for no such tile.
    QRect tileFrame(std::size_t index) const
    {
        const QRect frame = m_layout.itemRect(index);
        return frame.isNull() ? frame : frame.translated(0, -verticalScrollBar()->value());
    }
    int contentHeight() const { return m_layout.height; }

    QSize sizeHint() const override { return {QAbstractScrollArea::sizeHint().width(), m_layout.height}; }
    QSize minimumSizeHint() const override { return {0, m_layout.height}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        m_relayout();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        if (!m_model) return;
        const int scroll = verticalScrollBar()->value();
        painter.translate(0, -scroll);
        const QRect area = m_visibleArea();
        QFont heading = font();
        heading.setPointSizeF(13);
        heading.setBold(true);
        heading.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
        for (const auto& section : m_layout.sections) {
            if (section.headerHeight == 0) continue;
            const QRect band(kMargin, section.top, viewport()->width() - 2 * kMargin, section.headerHeight);
            if (!band.intersects(area)) continue;
            painter.setFont(heading);
            painter.setPen(qColor(Theme::Colour::text));
            painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, section.heading.toUpper());
        }
        for (std::size_t index : m_layout.itemsIn(area)) m_paintTile(painter, index);
        if (debugLogs()) m_logPlaces(area, scroll);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed.reset();
        if (!m_model || event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
        m_pressed = m_tileAt(event->position().toPoint());
        if (!m_pressed) return;
        m_model->setSelectedIndexes({*m_pressed});
        m_model->selectionDidChange();
        viewport()->update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const auto pressed = m_pressed;
        m_pressed.reset();
        if (!m_model || !pressed || event->button() != Qt::LeftButton) return;
        // A press carried off its tile opens nothing.
        if (m_tileAt(event->position().toPoint()) != pressed) return;
        if (debugLogs()) logMessage("Grid opens tile " + std::to_string(*pressed), Util::LogDebug);
        m_model->openItem(*pressed);
    }

private:
    QRect m_visibleArea() const
    {
        return {0, verticalScrollBar()->value(), viewport()->width(), viewport()->height()};
    }
    std::optional<std::size_t> m_tileAt(const QPoint& inViewport) const
    {
        return m_layout.itemAt(inViewport + QPoint(0, verticalScrollBar()->value()));
    }
    void m_relayout()
    {
        const int before = m_layout.height;
        m_layout = m_model ? layoutFor(*m_model, viewport()->width() > 0 ? width() : 0) : GridLayout{};
        verticalScrollBar()->setRange(0, std::max(0, m_layout.height - viewport()->height()));
        if (m_layout.height != before) {
            setFixedHeight(m_layout.height);
            updateGeometry();
        }
        viewport()->update();
    }
    // Scripts that drive the window on a display click tiles where this line says they are, in
    // the window's coordinates; written again only when they moved.
    void m_logPlaces(const QRect& area, int scroll)
    {
        std::string line = "Grid tiles:";
        for (std::size_t index : m_layout.itemsIn(area)) {
            const QRect frame = m_layout.itemRect(index).translated(0, -scroll);
            const QPoint at = viewport()->mapTo(window(), frame.topLeft());
            line += " tile" + std::to_string(index) + " " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " " +
                    std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + ";";
        }
        if (line == m_loggedPlaces) return;
        m_loggedPlaces = line;
        logMessage(line, Util::LogDebug);
    }
    void m_paintTile(QPainter& painter, std::size_t index)
    {
        if (index >= m_model->items.size()) return;
        const auto& item = m_model->items[index];
        const QRect frame = m_layout.itemRect(index);
        const QRect cover(frame.topLeft(), QSize(frame.width(), frame.width()));
        QPainterPath rounded;
        rounded.addRoundedRect(cover, 6, 6);
        const auto image = m_images.find(index);
        if (image != m_images.end() && !image->second.isNull()) {
            painter.save();
            painter.setClipPath(rounded);
            painter.drawImage(cover, image->second);
            painter.restore();
        } else {
            // The missing-cover placeholder: a quiet square with a disc drawn in its middle.
            painter.fillPath(rounded, qColor(Theme::Colour::controlDisabled));
            painter.setPen(QPen(qColor(Theme::Colour::tertiaryText), 2));
            const int radius = cover.width() / 5;
            painter.drawEllipse(cover.center(), radius, radius);
            painter.drawEllipse(cover.center(), radius / 5, radius / 5);
        }
        const auto selected = m_model->selectedIndexes();
        if (std::binary_search(selected.begin(), selected.end(), index)) {
            painter.setPen(QPen(qColor(Theme::Colour::controlHighlighted), 3));
            painter.drawPath(rounded);
        }
        QFont title = font();
        title.setPointSizeF(11);
        title.setBold(true);
        QFont subtitle = font();
        subtitle.setPointSizeF(10);
        const QRect titleLine(frame.left(), cover.bottom() + 8, frame.width(), 20);
        const QRect subLine(frame.left(), titleLine.bottom() + 2, frame.width(), 18);
        painter.setFont(title);
        painter.setPen(qColor(Theme::Colour::text));
        painter.drawText(titleLine, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(title).elidedText(QString::fromStdString(item.title), Qt::ElideRight, frame.width()));
        painter.setFont(subtitle);
        painter.setPen(qColor(Theme::Colour::secondaryText));
        painter.drawText(subLine, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(subtitle).elidedText(QString::fromStdString(item.subtitle), Qt::ElideRight,
                                                           frame.width()));
    }

    Controller::VignettesListModel* m_model;
    GridLayout m_layout;
    std::map<std::size_t, QImage> m_images;
    std::optional<std::size_t> m_pressed;
    std::string m_loggedPlaces;
    bool m_appeared = false;
    bool m_loaded = false;
    bool m_liveResizing = false;
};

// The model's handle to its grid: forwards while the widget lives, and deletes an unparented
// widget when the model lets go first.
class GridPort final : public Controller::GridViewPort {
public:
    explicit GridPort(Controller::VignettesListModel& model) : m_view(new GridView(model)) {}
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
    void updateCellSize(int) override
    {
        if (m_view) m_view->updateCellSize();
    }
    void setLiveResizing(bool live) override
    {
        if (m_view) m_view->setLiveResizing(live);
    }
    double backingScaleFactor() const override { return m_view ? m_view->backingScaleFactor() : 0.0; }
    void setItemImage(std::size_t index, const std::vector<std::uint8_t>& bytes, Controller::TilePlaceholder) override
    {
        if (m_view) m_view->setItemImage(index, bytes);
    }
    // Asset pictures are not drawn yet: the tile keeps its placeholder.
    void setItemAsset(std::size_t index, const std::string&) override
    {
        if (m_view) m_view->reloadTile(index);
    }
    QWidget* widget() const { return m_view; }

private:
    QPointer<GridView> m_view;
};

}  // namespace

std::shared_ptr<Controller::GridViewPort> makeVignettesGridView(Controller::VignettesListModel& model)
{
    return std::make_shared<GridPort>(model);
}

QWidget* gridViewWidget(Controller::GridViewPort& grid)
{
    auto* port = dynamic_cast<GridPort*>(&grid);
    return port ? port->widget() : nullptr;
}

}  // namespace Corvelane::Ui
