#include "ui/grids/GridView.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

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
#include <memory>
#include <set>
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

// A cover's bytes as an image `pixels` wide at most, decoded on the pool thread that calls it.
QImage decodeCover(const std::vector<std::uint8_t>& bytes, int pixels)
{
    QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    if (image.isNull() || pixels <= 0 || std::max(image.width(), image.height()) <= pixels) return image;
    return image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A drawing of the artwork over `frame`, drawn the way the controls draw theirs.
void drawArtwork(QPainter& painter, const QRect& frame, std::string_view drawing)
{
    painter.save();
    painter.translate(frame.topLeft());
    beginUpSpace(painter, frame.height(), false);
    Artwork::Flags flags;
    flags.darkMode = Theme::darkModeEnabled();
    drawFace(painter, {drawing, {0, 0, double(frame.width()), double(frame.height())}, flags});
    painter.restore();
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

    ~GridView() override { *m_alive = false; }
    GridView(const GridView&) = delete;
    GridView& operator=(const GridView&) = delete;

    void detach()
    {
        m_model = nullptr;
        m_forgetPictures();
        m_relayout();
    }
    void reloadAll()
    {
        m_forgetPictures();
        m_loaded = true;
        m_relayout();
        if (debugLogs() && m_model) logMessage("Grid shows " + std::to_string(m_model->items.size()) + " tiles", Util::LogDebug);
    }
    void reloadItem(std::size_t index)
    {
        m_forgetPicture(index);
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
    // While the tiles are resized no cover is asked for; once the resize ends the tiles in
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
            m_images.erase(index);
            m_placeholders[index] = placeholder;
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
    // Tiles showing a decoded cover, for tests and the debug line.
    std::size_t coversShown() const { return m_images.size(); }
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
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        if (!m_model) return;
        const int scroll = verticalScrollBar()->value();
        painter.translate(0, -scroll);
        // Inside a page only the part the page shows is drawn, and only its tiles ask for covers.
        const QRect area = event->rect().translated(0, scroll);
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
        const QRect onScreen = m_visibleArea();
        for (std::size_t index : m_layout.itemsIn(area)) m_paintTile(painter, index, onScreen);
        if (!m_wanted.empty() && !m_askScheduled) {
            // The list is asked outside the paint: a cached cover comes back at once.
            m_askScheduled = true;
            QMetaObject::invokeMethod(this, [this] { m_askForPictures(); }, Qt::QueuedConnection);
        }
        if (debugLogs()) m_logPlaces(m_visibleArea(), scroll);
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
    void m_forgetPictures()
    {
        m_images.clear();
        m_placeholders.clear();
        m_tokens.clear();
        m_requested.clear();
        m_wanted.clear();
    }
    void m_forgetPicture(std::size_t index)
    {
        m_images.erase(index);
        m_placeholders.erase(index);
        m_tokens.erase(index);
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
            if (m_model && m_requested.count(index)) m_model->configureItemView(index);
    }
    void m_showDecoded(std::size_t index, std::uint64_t token, const QImage& image)
    {
        const auto current = m_tokens.find(index);
        if (current == m_tokens.end() || current->second != token) return;
        if (image.isNull()) {
            m_images.erase(index);
            m_placeholders[index] = Controller::TilePlaceholder::missingCover;
        } else {
            m_images[index] = image;
            m_placeholders.erase(index);
            if (debugLogs()) logMessage("Grid cover shown: tile" + std::to_string(index), Util::LogDebug);
        }
        reloadTile(index);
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
    // Only a tile on screen asks for its cover: a grab of the whole grid asks for none.
    void m_paintTile(QPainter& painter, std::size_t index, const QRect& onScreen)
    {
        if (index >= m_model->items.size()) return;
        const auto& item = m_model->items[index];
        const QRect frame = m_layout.itemRect(index);
        const QRect cover(frame.topLeft(), QSize(frame.width(), frame.width()));
        QPainterPath rounded;
        rounded.addRoundedRect(cover, 6, 6);
        const auto image = m_images.find(index);
        if (image != m_images.end()) {
            painter.save();
            painter.setClipPath(rounded);
            painter.drawImage(cover, image->second);
            painter.restore();
        } else {
            const auto placeholder = m_placeholders.find(index);
            painter.save();
            painter.setClipPath(rounded);
            // A tile waits for its cover under the loading picture; one without gets the
            // missing cover.
            drawArtwork(painter, cover,
                        placeholder != m_placeholders.end() && placeholder->second != Controller::TilePlaceholder::none
                            ? "drawAlbumMissingCover"
                            : "drawAlbumLoading");
            painter.restore();
            if (placeholder == m_placeholders.end() && frame.intersects(onScreen)) m_wantPicture(index);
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
    // Decoded covers, the placeholders of tiles that have none, and which answer each tile
    // waits for: an answer decoded after the tile was given another is dropped.
    std::map<std::size_t, QImage> m_images;
    std::map<std::size_t, Controller::TilePlaceholder> m_placeholders;
    std::map<std::size_t, std::uint64_t> m_tokens;
    std::uint64_t m_nextToken = 0;
    std::set<std::size_t> m_requested;
    std::vector<std::size_t> m_wanted;
    bool m_askScheduled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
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
    void setItemImage(std::size_t index, const std::vector<std::uint8_t>& bytes,
                      Controller::TilePlaceholder placeholder) override
    {
        if (m_view) m_view->setItemImage(index, bytes, placeholder);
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
