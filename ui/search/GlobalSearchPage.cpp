// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/search/GlobalSearchPage.h"

#include "foundation/log/Log.h"
#include "foundation/records/NavItemJson.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/search/SearchViewRules.h"
#include "presenters/theme/Palette.h"
#include "remote/events/EventJson.h"
#include "ui/controls/SearchResultTile.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/MenuItems.h"
#include "ui/kit/ThemeAdapters.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace Corvelane::Ui {

using Controller::SearchResultCategory;
using Data::SearchResultItem;

namespace {

constexpr int kImage = 48;
constexpr int kCellWidth = 280;
constexpr int kStripColumns = 4;
constexpr int kCategoryColumns = 2;

// Every text of the page: the regular face at 16 points with the large font, 12 without. Each
// is made once: finding the face asks the font database, and a page has a hundred labels.
const QFont& pageFont(bool kerned = false)
{
    static std::map<std::pair<bool, bool>, QFont> fonts;
    const bool large = Theme::largeFontEnabled();
    auto found = fonts.find({large, kerned});
    if (found == fonts.end()) {
        QFont font = faceFont("Rubik-Regular", large ? 16 : 12);
        if (kerned) font.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
        found = fonts.emplace(std::pair(large, kerned), font).first;
    }
    return found->second;
}

QLabel* label(const QString& text, Theme::Colour colour, QWidget* parent, bool kerned = false)
{
    auto* l = new QLabel(text, parent);
    l->setFont(pageFont(kerned));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, qColor(colour));
    l->setPalette(p);
    return l;
}

QFrame* line(QWidget* parent)
{
    auto* l = new QFrame(parent);
    l->setFrameShape(QFrame::HLine);
    // Only drawn under a title: a reader goes from the title to the results below it.
    exposeAccessibleLayout(*l);
    l->setFixedHeight(1);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, qColor(Theme::Colour::separatorLine));
    l->setPalette(p);
    return l;
}

// The holder of a strip's or a block's cells: a reader walks them as the items of one list
// named by its heading, which it can count and move through, not as items loose on the page.
QGridLayout* resultList(const QString& name, QWidget* parent, QBoxLayout* column)
{
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("searchResultList"));
    list->setAccessibleName(name);
    exposeAccessibleWidgetList(*list);
    auto* grid = new QGridLayout(list);
    grid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(list);
    return grid;
}

QString upperKerned(const std::string& text)
{
    return QString::fromStdString(text).toUpper();
}

const char* categoryTitleKey(SearchResultCategory category)
{
    switch (category) {
    case SearchResultCategory::tracks: return "HeaderTypeSelTracks";
    case SearchResultCategory::albums: return "HeaderTypeSelAlbums";
    case SearchResultCategory::artists: return "HeaderTypeSelArtists";
    case SearchResultCategory::composers: return "HeaderTypeSelComposers";
    case SearchResultCategory::playlists: return "HeaderTypeSelPlaylists";
    case SearchResultCategory::radios: return "SourceListRadios";
    case SearchResultCategory::podcasts: return "SourceListPodcasts";
    case SearchResultCategory::history:
    case SearchResultCategory::topResults: return nullptr;
    }
    return nullptr;
}

// The name of a category in the debug lines.
const char* categoryName(SearchResultCategory category)
{
    switch (category) {
    case SearchResultCategory::history: return "history";
    case SearchResultCategory::topResults: return "top";
    case SearchResultCategory::tracks: return "tracks";
    case SearchResultCategory::albums: return "albums";
    case SearchResultCategory::artists: return "artists";
    case SearchResultCategory::composers: return "composers";
    case SearchResultCategory::playlists: return "playlists";
    case SearchResultCategory::radios: return "radios";
    case SearchResultCategory::podcasts: return "podcasts";
    }
    return "?";
}

const std::vector<SearchResultItem>* categoryResults(const Controller::GlobalSearchModel& model,
                                                     SearchResultCategory category)
{
    switch (category) {
    case SearchResultCategory::tracks: return &model.resultTracks;
    case SearchResultCategory::albums: return &model.resultAlbums;
    case SearchResultCategory::artists: return &model.resultArtists;
    case SearchResultCategory::composers: return &model.resultComposers;
    case SearchResultCategory::playlists: return &model.resultPlaylists;
    case SearchResultCategory::radios: return &model.resultRadios;
    case SearchResultCategory::podcasts: return &model.resultPodcasts;
    case SearchResultCategory::history: return &model.historicResults;
    case SearchResultCategory::topResults: return nullptr;
    }
    return nullptr;
}

const char* logoDrawing(const Controller::SearchResultCellDisplay& display)
{
    using Controller::SearchResultLogo;
    switch (display.logo) {
    case SearchResultLogo::service:
        if (!display.logoService) return nullptr;
        switch (*display.logoService) {
        case Streaming::Service::Qobuz: return "drawSourceQobuz";
        case Streaming::Service::TIDAL: return "drawSourceTidal";
        case Streaming::Service::HRA: return "drawSourceHraStreaming";
        }
        return nullptr;
    case SearchResultLogo::libraryFile: return "drawLibraryFileIcon";
    case SearchResultLogo::temporaryFile: return "drawTempFileIcon";
    case SearchResultLogo::radios: return "drawSourceRadios";
    case SearchResultLogo::podcasts: return "drawSourcePodcasts";
    case SearchResultLogo::none: return nullptr;
    }
    return nullptr;
}

// A picture cut to a circle for an artist, as it is otherwise.
QPixmap shaped(const QPixmap& picture, bool round)
{
    const QPixmap scaled = picture.scaled(kImage, kImage, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (!round) return scaled;
    QPixmap out(kImage, kImage);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, kImage, kImage));
    painter.setClipPath(circle);
    painter.drawPixmap(0, 0, scaled);
    return out;
}

// The picture of a result without one: the missing cover, or a plain disc for an artist.
QPixmap missingPicture(bool artist)
{
    if (!artist) return artworkIcon("drawAlbumMissingCover").pixmap(kImage - 2, kImage - 2);
    QPixmap out(kImage - 2, kImage - 2);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Theme::Colour::control));
    painter.drawEllipse(out.rect());
    return out;
}

// The pictures a block's cells share (stand-ins, logos, badges), each drawn once for the block
// rather than once per cell; made again with each block, so they follow the look shown.
class SharedPictures {
public:
    const QPixmap& missing(bool artist)
    {
        QPixmap& picture = m_missing[artist ? 1 : 0];
        if (picture.isNull()) picture = missingPicture(artist);
        return picture;
    }
    const QPixmap& disabledIcon(const char* drawing, int width, int height)
    {
        auto found = m_icons.find(drawing);
        if (found == m_icons.end())
            found = m_icons.emplace(drawing, artworkIcon(drawing).pixmap(width, height, QIcon::Disabled)).first;
        return found->second;
    }

private:
    QPixmap m_missing[2];
    std::map<std::string, QPixmap> m_icons;
};

}  // namespace

// What the page shows now: the cells of each strip and block, with the results they hold.
struct GlobalSearchPage::Shown {
    struct Cell {
        QPointer<SearchResultTile> tile;
        QPointer<QLabel> image;
        bool round = false;
        // What names the result in its strip or block whatever place it takes.
        std::string key;
    };
    struct Block {
        SearchResultCategory category = SearchResultCategory::tracks;
        QPointer<QWidget> box;
        QPointer<QPushButton> seeAll;
        std::vector<Cell> rows;
    };
    QPointer<QWidget> historyBlock;
    QGridLayout* historyGrid = nullptr;
    QGridLayout* topGrid = nullptr;
    QGridLayout* categoriesGrid = nullptr;
    std::vector<Cell> history;
    std::vector<Cell> top;
    std::vector<Block> blocks;
    // The tiles of the answer before, set aside while the next is laid out, and afterwards those
    // of results no longer shown (the latest few, oldest first), hidden: a reader holds the tile
    // it read, which the next answer fills again where it still has that result, and whose press
    // otherwise tells the reader the result is gone rather than doing nothing.
    std::vector<Cell> spare;
    // The query the blocks show the results of, and whether every source had answered it.
    std::string query;
    bool complete = false;
    std::string loggedPlaces;
};

namespace {

// Tells the page when its widget comes on screen and goes, and when it has been laid out.
class PageWatcher final : public QObject {
public:
    PageWatcher(QObject* parent, std::function<void(QEvent::Type)> seen) : QObject(parent), m_seen(std::move(seen)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto type = event->type();
        if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Paint) m_seen(type);
        return false;
    }

private:
    std::function<void(QEvent::Type)> m_seen;
};

void clearGrid(QGridLayout* grid)
{
    if (!grid) return;
    while (QLayoutItem* item = grid->takeAt(0)) {
        if (QWidget* w = item->widget()) delete w;
        delete item;
    }
}

}  // namespace

GlobalSearchPage::GlobalSearchPage() : m_shown(std::make_unique<Shown>())
{
    m_root = new QWidget;
    m_root->setObjectName(QStringLiteral("globalSearchPage"));
    m_root->installEventFilter(new PageWatcher(m_root, [this](QEvent::Type type) {
        if (type == QEvent::Show) m_appear();
        if (type == QEvent::Hide) {
            m_appeared = false;
            m_needToReload = false;
        }
        if (type == QEvent::Paint) m_logPlaces();
    }));
    auto* column = new QVBoxLayout(m_root);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(16);

    auto& s = *m_shown;
    s.historyBlock = new QWidget(m_root);
    auto* historyColumn = new QVBoxLayout(s.historyBlock);
    historyColumn->setContentsMargins(0, 0, 0, 0);
    historyColumn->addWidget(label(upperKerned(Util::localizedString("SearchHistoryResultsTitle")),
                                   Theme::Colour::secondaryText, s.historyBlock, true));
    historyColumn->addWidget(line(s.historyBlock));
    s.historyGrid = resultList(QString::fromStdString(Util::localizedString("SearchHistoryResultsTitle")),
                               s.historyBlock, historyColumn);
    s.historyBlock->hide();
    column->addWidget(s.historyBlock);

    s.topGrid = resultList(QString::fromStdString(Util::localizedString("SearchTopResultsTitle")), m_root, column);
    s.topGrid->setHorizontalSpacing(20);

    s.categoriesGrid = new QGridLayout;
    s.categoriesGrid->setHorizontalSpacing(40);
    s.categoriesGrid->setVerticalSpacing(Theme::largeFontEnabled() ? 30 : 20);
    column->addLayout(s.categoriesGrid);
    column->addStretch(1);
}

GlobalSearchPage::~GlobalSearchPage()
{
    // A page whose section never took it goes with its view.
    if (m_root && !m_root->parent()) delete m_root.data();
}

void GlobalSearchPage::setController(Controller::GlobalSearchModel* model)
{
    m_model = model;
    if (model) return;
    m_activeCategories.clear();
    reloadPreviousResults();
    reloadTopResults();
    reloadCategories();
}

void GlobalSearchPage::setViewAppeared(bool appeared)
{
    m_appeared = appeared;
}

void GlobalSearchPage::m_appear()
{
    m_appeared = true;
    if (!m_needToReload || !m_model) return;
    m_needToReload = false;
    m_model->reloadView(0, false);
}

void GlobalSearchPage::setPreviousResultsShown(bool shown)
{
    if (m_shown->historyBlock) m_shown->historyBlock->setVisible(shown);
}

namespace {

// One result's cell: its picture, title, subtitle, source logo and badge; in the row of top
// results, the source's name and a line above. A press released over it opens the result.
SearchResultTile* makeCell(const SearchResultItem& result, bool inTopRow, const std::string& sourceName,
                           SharedPictures& pictures, QLabel** image, QWidget* parent, SearchResultTile* kept)
{
    const auto display = Controller::cellDisplay(result, inTopRow);
    SearchResultTile* tile = kept;
    if (tile) {
        // A tile of the answer before takes the result's content afresh, under its new holder.
        delete tile->layout();
        for (QWidget* child : tile->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
        tile->titleLabel = nullptr;
        tile->searchResultPressed = nullptr;
        tile->menuRequested = nullptr;
        tile->playNext = nullptr;
        tile->setMinimumHeight(0);
        tile->setMaximumHeight(QWIDGETSIZE_MAX);
        tile->setParent(parent);
    } else {
        tile = new SearchResultTile(parent);
    }
    tile->setObjectName(QStringLiteral("searchResult"));
    tile->setFixedWidth(kCellWidth);
    tile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (display.topResultDecoration) {
        column->addWidget(label(upperKerned(sourceName), Theme::Colour::secondaryText, tile, true));
        column->addWidget(line(tile));
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    *image = new QLabel(tile);
    (*image)->setFixedSize(kImage, kImage);
    (*image)->setAlignment(Qt::AlignCenter);
    row->addWidget(*image);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const int textHeight = Theme::largeFontEnabled() ? 23 : 17;
    auto* title = label(QString::fromStdString(result.title), Theme::Colour::secondaryText, tile);
    title->setFixedHeight(textHeight);
    tile->titleLabel = title;
    texts->addStretch(1);
    texts->addWidget(title);
    if (display.subtitleShown) {
        auto* subtitle = label(QString::fromStdString(result.subtitle), Theme::Colour::tertiaryText, tile);
        subtitle->setFixedHeight(textHeight);
        texts->addWidget(subtitle);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    if (const char* drawing = logoDrawing(display)) {
        auto* logo = new QLabel(tile);
        logo->setPixmap(pictures.disabledIcon(drawing, 16, 16));
        row->addWidget(logo);
    }
    if (display.badge == Controller::SearchResultBadge::mqa) {
        auto* badge = label(QStringLiteral("MQA"), Theme::Colour::tertiaryText, tile);
        badge->setAccessibleName(QStringLiteral("MQA"));
        row->addWidget(badge);
    } else if (display.badge == Controller::SearchResultBadge::hiRes) {
        auto* badge = new QLabel(tile);
        badge->setPixmap(pictures.disabledIcon("drawHiResLogo", 28, 14));
        badge->setAccessibleName(QStringLiteral("HiRes"));
        row->addWidget(badge);
    }
    column->addLayout(row);
    tile->setFixedHeight(tile->sizeHint().height());
    tile->setAccessibleName(itemAccessibleName(QString::fromStdString(result.title),
                                               display.subtitleShown ? QString::fromStdString(result.subtitle) : QString()));
    return tile;
}

}  // namespace

namespace {

// Fills `cells` from `results` into `grid`, `columns` wide; each cell asks the model for its
// picture under `collection` and hands a click back to it.
void fillCells(Controller::GlobalSearchModel* model, const std::vector<SearchResultItem>& results,
               const std::vector<std::string>& sourceNames, SearchResultCategory collection, QGridLayout* grid,
               int columns, QWidget* parent, std::vector<GlobalSearchPage::Shown::Cell>& cells,
               std::vector<GlobalSearchPage::Shown::Cell>& spare);

// What names `result` within the strip or block `collection`: its kind, source and id, not its
// place or texts, which the next answer may change.
std::string resultKey(SearchResultCategory collection, const SearchResultItem& result)
{
    return std::to_string(int(collection)) + '/' + std::to_string(int(result.type)) + '/' +
           std::to_string(int(result.objectSource)) + (result.artistIsComposer ? "/composer/" : "/") +
           std::to_string(result.localId) + '/' +
           (result.streamingService ? std::to_string(int(*result.streamingService)) : std::string()) + '/' +
           result.streamingId;
}

// The tiles a reader may keep after the answer that took their results away.
constexpr std::size_t kKeptGoneTiles = 16;

using Cell = GlobalSearchPage::Shown::Cell;

// The tiles of `cells` taken out of their holder into `spare`, hidden under `root`, for the
// next answer to fill again.
void setAside(std::vector<Cell>& cells, std::vector<Cell>& spare, QWidget* root)
{
    for (Cell& cell : cells) {
        if (!cell.tile) continue;
        cell.tile->hide();
        // Out of the holder about to go, which would take the tile with it.
        cell.tile->setParent(root);
        spare.push_back(std::move(cell));
    }
    cells.clear();
}

// The tiles set aside that the answer did not take: kept, a few, for the reader holding one.
void keepGone(std::vector<Cell>& spare)
{
    std::erase_if(spare, [](const Cell& cell) { return !cell.tile; });
    while (spare.size() > kKeptGoneTiles) {
        delete spare.front().tile.data();
        spare.erase(spare.begin());
    }
    for (Cell& cell : spare) {
        SearchResultTile* tile = cell.tile;
        tile->menuRequested = nullptr;
        tile->playNext = nullptr;
        tile->searchResultPressed = [tile] {
            announceToReader(*tile->window(), QString::fromStdString(Util::localizedString("ReaderItemGone"))
                                                  .replace(QStringLiteral("%@"), tile->accessibleName()));
        };
    }
}

}  // namespace

void GlobalSearchPage::reloadPreviousResults()
{
    auto& s = *m_shown;
    setAside(s.history, s.spare, m_root);
    clearGrid(s.historyGrid);
    if (m_model)
        fillCells(m_model, m_model->historicResults, {}, SearchResultCategory::history, s.historyGrid, kStripColumns,
                  s.historyGrid->parentWidget(), s.history, s.spare);
    keepGone(s.spare);
}

void GlobalSearchPage::reloadTopResults()
{
    auto& s = *m_shown;
    setAside(s.top, s.spare, m_root);
    clearGrid(s.topGrid);
    // No list of none to a reader.
    s.topGrid->parentWidget()->hide();
    if (!m_model) return keepGone(s.spare);
    std::vector<SearchResultItem> results;
    std::vector<std::string> names;
    for (const auto& [root, result] : m_model->topResults) {
        results.push_back(result);
        names.push_back(Data::sourceListSpecialItemName(static_cast<std::uint32_t>(root)));
    }
    fillCells(m_model, results, names, SearchResultCategory::topResults, s.topGrid, kStripColumns,
              s.topGrid->parentWidget(), s.top, s.spare);
    keepGone(s.spare);
    s.topGrid->parentWidget()->setVisible(!s.top.empty());
}

void GlobalSearchPage::setActiveCategories(const std::vector<SearchResultCategory>& categories)
{
    m_activeCategories = categories;
}

void GlobalSearchPage::reloadCategories()
{
    auto& s = *m_shown;
    // A category's box and see-all button outlive the answer: a press on the button while the
    // next answer lands (another block filling) still ends on the button it began on, and opens.
    std::vector<Shown::Block> before = std::move(s.blocks);
    for (Shown::Block& block : before) setAside(block.rows, s.spare, m_root);
    while (QLayoutItem* item = s.categoriesGrid->takeAt(0)) delete item;
    s.blocks.clear();
    s.query.clear();
    s.complete = false;
    if (m_model) {
        s.query = m_model->query();
        s.complete = !m_model->loading;
    }
    for (std::size_t position = 0; m_model && position < m_activeCategories.size(); ++position) {
        Shown::Block block;
        block.category = m_activeCategories[position];
        QWidget* box = nullptr;
        QPushButton* seeAll = nullptr;
        for (Shown::Block& old : before)
            if (old.category == block.category && old.box && old.seeAll) {
                box = std::exchange(old.box, nullptr);
                seeAll = old.seeAll;
                // Everything but the button is made afresh, as for a new box.
                delete box->layout();
                for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (child != seeAll) delete child;
                break;
            }
        if (!box) box = new QWidget(m_root);
        block.box = box;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* header = new QHBoxLayout;
        const char* titleKey = categoryTitleKey(block.category);
        // A category the page does not know shows neither a title nor rows.
        const std::string title = titleKey ? Util::localizedString(titleKey) : std::string();
        header->addWidget(label(upperKerned(title), Theme::Colour::secondaryText, box, true));
        header->addStretch(1);
        const auto category = block.category;
        if (!seeAll) {
            seeAll = new QPushButton(box);
            QObject::connect(seeAll, &QPushButton::clicked, box, [this, category] { showAllCategory(category); });
        }
        seeAll->setText(QString::fromStdString(Util::localizedString("FtsSearchSeeAllButton")));
        seeAll->setObjectName(QStringLiteral("seeAllButton"));
        seeAll->setFlat(true);
        seeAll->setFont(pageFont());
        seeAll->setCursor(Qt::PointingHandCursor);
        QPalette buttonColours = seeAll->palette();
        buttonColours.setColor(QPalette::ButtonText, qColor(Theme::Colour::secondaryText));
        seeAll->setPalette(buttonColours);
        // Every block has one: a reader moving between the buttons hears whose results each opens.
        seeAll->setAccessibleName(QString::fromStdString(
            Util::fillPlaceholders(Util::localizedString("SearchSeeAllCategoryName"), {title})));
        block.seeAll = seeAll;
        header->addWidget(seeAll);
        column->addLayout(header);
        column->addWidget(line(box));
        QGridLayout* rows = resultList(QString::fromStdString(title), box, column);
        rows->setVerticalSpacing(6);
        if (const auto* results = titleKey ? categoryResults(*m_model, block.category) : nullptr) {
            const std::vector<SearchResultItem> first(
                results->begin(), results->begin() + std::ptrdiff_t(std::min(results->size(), kRowsPerCategory)));
            fillCells(m_model, first, {}, block.category, rows, 1, rows->parentWidget(), block.rows, s.spare);
        }
        s.categoriesGrid->addWidget(box, int(position) / kCategoryColumns, int(position) % kCategoryColumns,
                                    Qt::AlignTop);
        s.blocks.push_back(std::move(block));
    }
    for (Shown::Block& old : before) delete old.box.data();
    if (!m_model) return keepGone(s.spare);
    keepGone(s.spare);
    s.loggedPlaces.clear();
    if (m_root) m_root->update();
    m_tellResults();
}

// A reader typing hears nothing of the page that changes below the field: once every source
// answered a query, the number of its results is told, once for each query and number.
void GlobalSearchPage::m_tellResults()
{
    const auto& s = *m_shown;
    // A field emptied searches nothing: no count is told for it.
    if (!m_model || !s.complete || s.query.empty() || !m_root || !m_root->isVisible()) return;
    std::size_t count = 0;
    for (const SearchResultCategory category : m_activeCategories)
        if (const auto* results = categoryTitleKey(category) ? categoryResults(*m_model, category) : nullptr)
            count += results->size();
    if (m_told && m_told->first == s.query && m_told->second == count) return;
    m_told = std::pair(s.query, count);
    const std::string text = count == 1 ? Util::localizedString("SearchResultsCountOne")
                                        : Util::fillPlaceholders(Util::localizedString("SearchResultsCount"),
                                                                 {std::to_string(count)});
    announceToReader(*m_root->window(), QString::fromStdString(text));
}

namespace {

void fillCells(Controller::GlobalSearchModel* model, const std::vector<SearchResultItem>& results,
               const std::vector<std::string>& sourceNames, SearchResultCategory collection, QGridLayout* grid,
               int columns, QWidget* parent, std::vector<GlobalSearchPage::Shown::Cell>& cells,
               std::vector<GlobalSearchPage::Shown::Cell>& spare)
{
    const bool topRow = collection == SearchResultCategory::topResults;
    SharedPictures pictures;
    for (std::size_t index = 0; index < results.size(); ++index) {
        const SearchResultItem& result = results[index];
        std::string key = resultKey(collection, result);
        // The tile the result had, which a reader may hold; the latest where there are two.
        SearchResultTile* kept = nullptr;
        for (auto held = spare.rbegin(); held != spare.rend(); ++held)
            if (held->tile && held->key == key) {
                kept = held->tile;
                spare.erase(std::next(held).base());
                break;
            }
        QLabel* image = nullptr;
        auto* tile = makeCell(result, topRow, index < sourceNames.size() ? sourceNames[index] : std::string(), pictures,
                              &image, parent, kept);
        const bool artist = result.type == Data::SearchResultType::artist;
        if (result.imageId || !result.imageUrl.empty()) {
            model->requestResultImage(static_cast<int>(collection), result.imageId.value_or(0),
                                      result.imageId.has_value(), result.imageUrl);
        } else {
            image->setPixmap(pictures.missing(artist));
        }
        // The click is handed on once the press is over: opening a result rebuilds this page.
        const QPointer<QWidget> alive(parent);
        tile->searchResultPressed = [model, result, alive] {
            QMetaObject::invokeMethod(
                alive.data(),
                [model, result, alive] {
                    if (alive) model->activateResult(result);
                },
                Qt::QueuedConnection);
        };
        // A track's row menu, as a track table gives it; other results have none. It opens
        // from the next turn, and owns what it needs: a new answer may rebuild this page while
        // it is open, the tile with it.
        tile->menuRequested = [model, result, alive](const QPoint& at) {
            QMetaObject::invokeMethod(
                alive.data(),
                [model, result, alive, at] {
                    if (!alive) return;
                    const std::vector<Controller::MenuItem> items = model->resultMenu(result);
                    if (items.empty()) return;
                    QMenu menu;
                    fillMenu(menu, items, "Search result menu entry done:");
                    MenuPlaces places(menu, "Search result menu:");
                    menu.exec(at);
                },
                Qt::QueuedConnection);
        };
        // The Edit menu's Play Next on a found track is its menu's.
        if (result.type == Data::SearchResultType::track)
            tile->playNext = [model, result] {
                const std::string title = Util::localizedString("MoreMenuPlayNext");
                for (const Controller::MenuItem& item : model->resultMenu(result))
                    if (item.title == title && item.action && item.enabled()) return item.action();
            };
        grid->addWidget(tile, int(index) / columns, int(index) % columns, Qt::AlignLeft | Qt::AlignTop);
        if (kept) tile->show();
        cells.push_back({tile, image, artist, std::move(key)});
    }
}

}  // namespace

std::size_t GlobalSearchPage::shownItemCount(SearchResultCategory category) const
{
    return cells(category).size();
}

std::vector<SearchResultTile*> GlobalSearchPage::cells(SearchResultCategory category) const
{
    const auto& s = *m_shown;
    const std::vector<Shown::Cell>* list = nullptr;
    if (category == SearchResultCategory::history) list = &s.history;
    else if (category == SearchResultCategory::topResults) list = &s.top;
    else
        for (const auto& block : s.blocks)
            if (block.category == category) {
                list = &block.rows;
                break;
            }
    std::vector<SearchResultTile*> tiles;
    if (list)
        for (const auto& cell : *list)
            if (cell.tile) tiles.push_back(cell.tile);
    return tiles;
}

QWidget* GlobalSearchPage::seeAllButton(SearchResultCategory category) const
{
    for (const auto& block : m_shown->blocks)
        if (block.category == category) return block.seeAll;
    return nullptr;
}

void GlobalSearchPage::setResultImage(SearchResultCategory category, std::size_t index,
                                      const std::vector<std::uint8_t>& bytes)
{
    auto& s = *m_shown;
    std::vector<Shown::Cell>* list = nullptr;
    if (category == SearchResultCategory::history) list = &s.history;
    else if (category == SearchResultCategory::topResults) list = &s.top;
    else
        for (auto& block : s.blocks)
            if (block.category == category) list = &block.rows;
    if (!list || index >= list->size() || !(*list)[index].image) return;
    auto& cell = (*list)[index];
    QPixmap picture;
    if (bytes.empty() || !picture.loadFromData(bytes.data(), uint(bytes.size()))) {
        cell.image->clear();
        return;
    }
    cell.image->setPixmap(shaped(picture, cell.round));
}

void GlobalSearchPage::showAllCategory(SearchResultCategory category)
{
    if (!m_model) return;
    // Opening the category's page rebuilds this one: it runs once the click is over.
    const QPointer<QWidget> alive(m_root);
    auto* model = m_model;
    const auto open = [model, category] {
        switch (category) {
        case SearchResultCategory::tracks: model->showAllResults(1, false); break;
        case SearchResultCategory::albums: model->showAllResults(2, false); break;
        case SearchResultCategory::artists: model->showAllResults(4, false); break;
        case SearchResultCategory::composers: model->showAllResults(4, true); break;
        case SearchResultCategory::playlists: model->showAllResults(8, false); break;
        case SearchResultCategory::radios: model->showAllRadioResults(false); break;
        case SearchResultCategory::podcasts: model->showAllRadioResults(true); break;
        case SearchResultCategory::history:
        case SearchResultCategory::topResults: break;
        }
    };
    if (placesLogged()) logMessage(std::string("Search see all: ") + categoryName(category), Util::LogDebug);
    QMetaObject::invokeMethod(
        alive.data(),
        [alive, open] {
            if (alive) open();
        },
        Qt::QueuedConnection);
}

// Scripts that drive the window on a display read what the page shows and where its see-all
// buttons are: "category rows N see all x,y wxh;", written again when it changed. The line
// names the query its results are for, "so far" while sources are still answering: typing
// searches again at each tick, and each answer builds the blocks anew, buttons included, so a
// script that clicks results of an earlier query or of part of the sources clicks a button
// about to go.
void GlobalSearchPage::m_logPlaces()
{
    if (!placesLogged() || !m_root || !m_root->window()) return;
    std::string line = "Search results for \"" + Remote::logSafe(m_shown->query, 64) + "\"" +
                       (m_shown->complete ? "" : " so far") + ":";
    for (const auto& block : m_shown->blocks) {
        line += std::string(" ") + categoryName(block.category) + " rows " + std::to_string(block.rows.size());
        if (block.seeAll) {
            line += placeText("see all", QRect(block.seeAll->mapTo(m_root->window(), QPoint(0, 0)), block.seeAll->size()));
        } else {
            line += ";";
        }
    }
    if (line == m_shown->loggedPlaces) return;
    m_shown->loggedPlaces = line;
    logMessage(line, Util::LogDebug);
}

QWidget* globalSearchPageWidget(Controller::GlobalSearchView& view)
{
    auto* page = dynamic_cast<GlobalSearchPage*>(&view);
    return page ? page->widget() : nullptr;
}

}  // namespace Corvelane::Ui
