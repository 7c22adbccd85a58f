// SPDX-License-Identifier: GPL-3.0-or-later
// The grid view's life: what each family of grids reads of its list, the view made and the list's
// reloads applied, what the screen reader is told of the tiles, and the port the list model
// drives the grid through.
#include "ui/grids/GridView.h"
#include "ui/grids/GridViewParts.h"

#include "controller/lists/ListModel.h"
#include "foundation/log/Log.h"
#include "presenters/lists/ArtistsListModel.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/ItemsSelectionListModel.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "ui/kit/MenuItems.h"
#include "ui/kit/MimePasteboard.h"

#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Ui::Grids {

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// The part of a tile's key that says where it comes from.
std::string tileKeyHead(std::optional<Streaming::Service> service, Data::ObjectSource source)
{
    return std::to_string(service ? static_cast<int>(*service) + 1 : 0) + "|" + std::to_string(static_cast<int>(source)) + "|";
}

class VignetteTiles final : public TileSource {
public:
    explicit VignetteTiles(Controller::VignettesListModel& model) : m(model), m_shown(model.items.shared()) {}
    // The model's tiles as they are now, from here on the grid's: the model's list may be
    // replaced (a fetch begun, a kept read taken in, a reload to be followed by another) before
    // it tells the grid, which meanwhile keeps painting the tiles it counted.
    void takeShown(bool sameCount) override
    {
        auto now = m.items.shared();
        if (!sameCount || length(now) == length(m_shown)) m_shown = std::move(now);
        m_notYet = nullptr;
    }
    Controller::ListModel& list() const override { return m; }
    std::size_t count() const override { return tiles().size(); }
    std::vector<TileGroup> groups() const override
    {
        std::vector<TileGroup> found;
        const std::size_t total = tiles().size();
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
        const auto total = static_cast<std::int64_t>(tiles().size());
        const auto& group = m.sections[section - 1];
        const auto first = std::clamp<std::int64_t>(group.first, 0, total);
        return {static_cast<std::size_t>(first), static_cast<std::size_t>(std::clamp<std::int64_t>(group.end, first, total))};
    }
    int textHeight() const override { return 70; }
    QString title(std::size_t index) const override { return text(tiles()[index].title); }
    QString subtitle(std::size_t index) const override { return text(tiles()[index].subtitle); }
    bool playable(std::size_t index) const override { return tiles()[index].playable; }
    double cornerRadius(std::size_t, int) const override { return 6; }
    std::string_view loadingDrawing(std::size_t) const override { return "drawAlbumLoading"; }
    std::string_view placeholderDrawing(Controller::TilePlaceholder placeholder) const override
    {
        return placeholder == Controller::TilePlaceholder::none ? std::string_view() : "drawAlbumMissingCover";
    }
    std::string_view badgeDrawing(std::size_t index) const override
    {
        const auto& item = tiles()[index];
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
        const auto& item = tiles()[index];
        if (item.mqa != 0) return "drawMqaSmallLogoBlack";
        return item.hiRes ? "drawHiResLogo" : std::string_view();
    }
    std::string_view cornerDrawing(std::size_t index) const override
    {
        // A folder of playlists says so in its group value: its tile says it opens more tiles.
        const auto& item = tiles()[index];
        return item.isPlaylist && !item.groupPredValue.empty() ? "drawPlaylistFolderIcon" : std::string_view();
    }
    bool selects() const override { return true; }
    bool hasVeilButtons() const override { return true; }
    bool collapsible() const override { return m.collapsibleGroups(); }
    bool collapseGroup(std::size_t group, bool collapsed) override { return m.collapseGroup(group, collapsed); }
    // The model answers with its own index: asked only where its tile is the grid's.
    void askPicture(std::size_t index) override
    {
        if (modelIndex(index) == index) m.configureItemView(index);
    }
    std::string pictureKey(std::size_t index) const override { return Controller::vignetteImageAddress(tiles()[index]); }
    bool takesCover(std::size_t index) const override
    {
        const auto at = modelIndex(index);
        return at && m.canTakeCover(*at);
    }
    std::string coverKey(std::size_t index) const override { return std::to_string(tiles()[index].albumId); }
    void coverDropped(std::size_t index, const std::string& key, const std::vector<std::uint8_t>& jpeg) override
    {
        // The tile may show another album since the drop: the picture is for the one dropped on.
        if (index >= tiles().size() || coverKey(index) != key || jpeg.empty()) return;
        const auto at = modelIndex(index);
        const bool stored = at && m.setCoverArt(jpeg, *at);
        if (Util::debugLogging()) logMessage(std::string("Grid cover dropped on tile") + std::to_string(index) + (stored ? " stored" : " refused"), Util::LogDebug);
    }
    std::unique_ptr<QMimeData> dragData(std::size_t index) override
    {
        auto data = std::make_unique<QMimeData>();
        MimePasteboard pasteboard(*data);
        const auto at = modelIndex(index);
        if (!at || !Controller::writeGridDrag(m, {*at}, pasteboard)) return nullptr;
        return data;
    }
    void open(std::size_t index) override
    {
        if (const auto at = modelIndex(index)) m.openItem(*at);
    }
    std::optional<std::size_t> listIndex(std::size_t index) const override { return modelIndex(index); }
    // A tile is its album, playlist, station or feed: the ids it opens by, its folder's value
    // for a folder of playlists, its title where it has no id.
    std::string itemKey(std::size_t index) const override
    {
        const auto& item = tiles()[index];
        std::string key = tileKeyHead(item.service, item.objectSource) + (item.isPlaylist ? "p" : "a") +
                          std::to_string(item.albumId) + "|" + item.streamingId + "|" + item.groupPredValue;
        if (item.albumId == 0 && item.streamingId.empty() && item.groupPredValue.empty()) key += "|" + item.title;
        return key;
    }
    void veilPressed(VeilButton button, std::size_t shownIndex, const QPoint& globalAt) override
    {
        const auto at = modelIndex(shownIndex);
        if (!at) return;
        const std::size_t index = *at;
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
    using Tiles = std::shared_ptr<const std::vector<Controller::VignetteItem>>;
    static std::size_t length(const Tiles& list) { return list ? list->size() : 0; }
    // Whether two tiles stand for the same thing, as a tile's key says (itemKey).
    static bool sameTile(const Controller::VignetteItem& a, const Controller::VignetteItem& b)
    {
        return a.albumId == b.albumId && a.service == b.service && a.objectSource == b.objectSource &&
               a.isPlaylist == b.isPlaylist && a.streamingId == b.streamingId && a.groupPredValue == b.groupPredValue &&
               (a.albumId != 0 || !a.streamingId.empty() || !a.groupPredValue.empty() || a.title == b.title);
    }
    // The model's list when it holds the tiles the grid counted, in their places, changed at
    // most within (a title, a picture): such a change shows at once. Any other list waits
    // until the grid is given it.
    const std::vector<Controller::VignetteItem>& tiles() const
    {
        static const std::vector<Controller::VignetteItem> none;
        const auto* live = &m.items.values();
        if (live != m_shown.get() && live != m_notYet) {
            const auto& shown = m_shown ? *m_shown : none;
            if (std::equal(live->begin(), live->end(), shown.begin(), shown.end(), sameTile)) m_shown = m.items.shared();
            else m_notYet = live;
        }
        return m_shown ? *m_shown : none;
    }

    // Where the grid's tile `index` lies in the model's list, which the model's own calls
    // take: the same place unless the model holds a list the grid was not given yet; none
    // when that list no longer holds the tile.
    std::optional<std::size_t> modelIndex(std::size_t index) const
    {
        const auto& shown = tiles();
        const auto& live = m.items.values();
        if (&live == &shown) return index < shown.size() ? std::optional<std::size_t>(index) : std::nullopt;
        if (index >= shown.size()) return std::nullopt;
        if (index < live.size() && sameTile(live[index], shown[index])) return index;
        const auto found = std::find_if(live.begin(), live.end(),
                                        [&](const Controller::VignetteItem& tile) { return sameTile(tile, shown[index]); });
        if (found == live.end()) return std::nullopt;
        return static_cast<std::size_t>(found - live.begin());
    }

    Controller::VignettesListModel& m;
    // The last list of the model's found to be another than the grid's: looked at once.
    mutable const std::vector<Controller::VignetteItem>* m_notYet = nullptr;
    mutable Tiles m_shown;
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
    std::string itemKey(std::size_t index) const override
    {
        const auto& item = m.items[index];
        return tileKeyHead(item.service, item.objectSource) + std::to_string(item.id) + (item.id == 0 ? "|" + item.name : "");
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
    std::string itemKey(std::size_t index) const override
    {
        const auto& item = m.items[index];
        return tileKeyHead(item.service, Data::ObjectSource::streamingTemp) + item.id + (item.id.empty() ? "|" + item.name : "");
    }

private:
    Controller::ItemsSelectionListModel& m;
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
        if (m_view) m_view->scrollToOnceLaidOut(index);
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

GridView::GridView(std::unique_ptr<TileSource> source)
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

GridView::~GridView()
{
    *m_alive = false;
    withdrawAccessibleItems(*this);
}

void GridView::detach()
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

void GridView::reloadAll()
{
    const std::string current = m_currentKey();
    if (m_source) m_source->takeShown(false);
    m_askPicturesAgain();
    m_loaded = true;
    m_shownSections = m_source ? m_source->sectionCount() : 0;
    m_shownCount = m_source ? m_source->count() : 0;
    m_keepCurrent(current);
    resetAccessibleItems(*this);
    m_relayout();
    m_rebuildLetters();
    if (Util::debugLogging() && m_source) {
        logMessage("Grid shows " + std::to_string(m_source->count()) + " tiles", Util::LogDebug);
        logMessage("Grid reloaded every section of " + std::to_string(m_shownSections), Util::LogDebug);
    }
    m_paintToLog = true;
    // A page shown again fills its grid after the focus moved there.
    m_keyboardToFirstTile();
}

// Only the tiles of the sections reloaded or inserted lose their pictures and are drawn
// again; the others keep theirs. Sections deleted take their tiles beyond the list along.
void GridView::applySectionBatch(const Controller::GridSectionBatch& batch)
{
    if (!m_source) return;
    const std::string current = m_currentKey();
    m_source->takeShown(false);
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
    m_keepCurrent(current);
    // Tiles may have moved within the same count: the reader's items follow them.
    resetAccessibleItems(*this);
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
    // A first import's albums come section by section to a grid Tab reached while it was empty.
    m_keyboardToFirstTile();
}

void GridView::reloadItem(std::size_t index)
{
    // One tile changed in place: the count the grid laid out stays.
    if (m_source) m_source->takeShown(true);
    m_askPicturesAgain(index);
    reloadTile(index);
}

void GridView::insertItems()
{
    if (m_source) m_source->takeShown(false);
    if (m_source) m_shownCount = m_source->count();
    resetAccessibleItems(*this);
    m_relayout();
    m_rebuildLetters();
    m_keyboardToFirstTile();
}

// The fold buttons of the headings come and go with it.
void GridView::setCollapsibleGroups(bool collapsible)
{
    if (collapsible == m_collapsible) return;
    m_collapsible = collapsible;
    viewport()->update();
}

void GridView::setNeedToReload(bool need)
{
    if (need) reloadAll();
}

void GridView::setItemPlaying(std::size_t index, bool playing, bool pauseButton)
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

QString GridView::accessibleItemName(int index) const
{
    if (!m_source || index < 0 || std::size_t(index) >= m_source->count()) return {};
    return itemAccessibleName(m_source->title(std::size_t(index)), m_source->subtitle(std::size_t(index)));
}

QRect GridView::accessibleItemRect(int index) const
{
    if (index < 0) return {};
    const QRect frame = m_layout.itemRect(std::size_t(index));
    return frame.isNull() ? QRect() : frame.translated(viewport()->pos() - QPoint(0, verticalScrollBar()->value()));
}

std::vector<AccessibleItemText> GridView::accessibleItemTexts(int index) const
{
    if (!m_source || index < 0 || std::size_t(index) >= m_source->count()) return {};
    const QRect frame = m_layout.itemRect(std::size_t(index));
    if (frame.isNull()) return {};
    const QPoint shift = viewport()->pos() - QPoint(0, verticalScrollBar()->value());
    const TextLines lines = m_textLines(std::size_t(index), frame, m_pictureRect(std::size_t(index)));
    std::vector<AccessibleItemText> texts;
    // Each text's box is as wide as what is drawn of it, on its line.
    const auto drawn = [&](const QString& full, const QFont& font, const QRect& line) {
        if (full.isEmpty()) return;
        const QFontMetrics metrics(font);
        const QString shown = metrics.elidedText(full, Qt::ElideRight, line.width());
        const QRect box(line.left(), line.top(), std::min(line.width(), metrics.horizontalAdvance(shown)), line.height());
        texts.push_back({shown, box.translated(shift)});
    };
    drawn(m_source->title(std::size_t(index)), *lines.title, lines.titleLine);
    drawn(m_source->subtitle(std::size_t(index)), *lines.subtitle, lines.subLine);
    return texts;
}

// The texts accessibleItemTexts gives, counted without eliding them.
int GridView::accessibleItemTextCount(int index) const
{
    if (!m_source || index < 0 || std::size_t(index) >= m_source->count()) return 0;
    if (m_layout.itemRect(std::size_t(index)).isNull()) return 0;
    return int(!m_source->title(std::size_t(index)).isEmpty()) + int(!m_source->subtitle(std::size_t(index)).isEmpty());
}

// The group headings as the grid lays them out, read by their names as given (the grid draws
// them in capitals, which a reader would spell out).
std::vector<AccessibleItemText> GridView::accessibleHeadings() const
{
    std::vector<AccessibleItemText> headings;
    if (!m_source) return headings;
    const QPoint shift = viewport()->pos() - QPoint(0, verticalScrollBar()->value());
    for (const auto& section : m_layout.sections) {
        if (section.headerHeight == 0 || section.heading.isEmpty()) continue;
        const QRect band(kMargin, section.top, viewport()->width() - 2 * kMargin, section.headerHeight);
        headings.push_back({section.heading, band.translated(shift)});
    }
    // An empty list's note reads as its grid's text, where it is drawn.
    if (const QRect note = m_emptyNoteRect(); !note.isNull())
        headings.push_back({QString::fromStdString(m_source->list().emptyNote), note.translated(shift)});
    return headings;
}

bool GridView::accessibleItemSelected(int index) const
{
    if (!m_source || !m_source->selects() || index < 0) return false;
    // The list's selection is of its places, which may already be those of tiles not laid out.
    const auto at = m_source->listIndex(std::size_t(index));
    if (!at) return false;
    const auto selected = m_source->list().selectedIndexes();
    return std::binary_search(selected.begin(), selected.end(), *at);
}

QString GridView::accessibleItemKey(int index) const
{
    if (!m_source || index < 0 || std::size_t(index) >= m_source->count()) return {};
    return QString::fromStdString(m_source->itemKey(std::size_t(index)));
}

void GridView::accessibleActivate(int index)
{
    if (m_source && index >= 0 && std::size_t(index) < m_source->count()) m_source->open(std::size_t(index));
}

}  // namespace Corvelane::Ui::Grids

namespace Corvelane::Ui {

// The tile families and the port sit beside the view's class; the functions the window calls
// name them from here.
using Grids::ArtistTiles;
using Grids::GridPort;
using Grids::SelectionTiles;
using Grids::VignetteTiles;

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
