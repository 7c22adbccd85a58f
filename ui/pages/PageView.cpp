// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/PageView.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/lists/ArtistsListModel.h"
#include "presenters/lists/ItemsSelectionListModel.h"
#include "presenters/lists/DynamicsBatchAnalyzerListModel.h"
#include "presenters/lists/GlobalSearchModel.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/BookletViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/SectionWrapperPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/pages/PageViewSpecs.h"
#include "presenters/theme/Palette.h"
#include "ui/booklet/BookletView.h"
#include "ui/browsers/FoldersBrowserView.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/BoxControls.h"
#include "ui/controls/ClickableLabel.h"
#include "ui/controls/CreditsTable.h"
#include "ui/controls/Labels.h"
#include "ui/controls/PopupButtons.h"
#include "ui/controls/TextButtons.h"
#include "ui/controls/TitledBox.h"
#include "ui/controls/UnderlinedButton.h"
#include "ui/grids/GridView.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/MenuItems.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"
#include "ui/metadata/RatingLevelControl.h"
#include "ui/pages/CreditsPopover.h"
#include "ui/pages/StackItem.h"
#include "ui/tracks/DynamicsBatchTableView.h"
#include "ui/search/GlobalSearchPage.h"
#include "ui/tracks/TrackTableView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Ui {

namespace {

QString escaped(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped();
}

// Submenus to any depth; each command holds its own copy of the action.
void fillMoreMenu(QMenu& menu, const std::vector<Controller::MoreMenuEntry>& entries)
{
    for (const auto& entry : entries) {
        if (entry.title.empty() && !entry.action && entry.children.empty()) {
            menu.addSeparator();
            continue;
        }
        if (!entry.children.empty()) {
            fillMoreMenu(*menu.addMenu(QString::fromStdString(entry.title)), entry.children);
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(entry.title));
        QObject::connect(action, &QAction::triggered, action, [run = entry.action] {
            if (run) run();
        });
    }
}

// The header's title while it is edited in place: Return or leaving the field confirms it,
// Escape gives it up; either ends the field, once.
class HeaderTitleField final : public QLineEdit {
public:
    using Finished = std::function<void(bool confirmed, const QString& text)>;
    HeaderTitleField(QWidget* parent, Finished finished) : QLineEdit(parent), m_finished(std::move(finished))
    {
        QObject::connect(this, &QLineEdit::editingFinished, this, [this] { m_finish(true); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) return m_finish(false);
        QLineEdit::keyPressEvent(event);
    }

private:
    void m_finish(bool confirmed)
    {
        if (!m_finished) return;
        const auto finished = std::exchange(m_finished, nullptr);
        finished(confirmed, text());
        hide();
        deleteLater();
    }

    Finished m_finished;
};

// The page's own widget: an appearance switch reaches it whether the page shows or waits in the
// history, and its header takes its colours and fonts again.
class PageRoot final : public QWidget, public ThemeFollower {
public:
    std::function<void()> onReloadTheme;
    void reloadTheme() override
    {
        if (onReloadTheme) onReloadTheme();
    }
};

// The sections' column under the page's scroller. Once its layout has taken a section's new
// height, the scroller is told at once: left to the request the column posts to its viewport,
// the scroll bar's need was only known a turn later, after a frame laid out without it, and the
// page was laid out and painted again narrower.
class PageSections final : public QWidget {
public:
    explicit PageSections(QScrollArea* scroll) : QWidget(scroll), m_scroll(scroll) {}

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest && m_scroll && m_scroll->widget() == this) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(m_scroll, &request);
        }
        return handled;
    }

private:
    QPointer<QScrollArea> m_scroll;
};

class PageView final : public Controller::MainStackView {
public:
    PageView(const Data::NavItem& item, PageInstaller install)
        : m_install(std::move(install)), m_kindName(Data::navViewTypeName(item.viewType))
    {
        auto* root = new PageRoot;
        root->onReloadTheme = [this] { m_applyTheme(); };
        m_page = root;
        m_page->setObjectName(QStringLiteral("pageView"));
        m_page->setProperty("viewType", static_cast<int>(item.viewType));
        // What a reader is told when the page opens.
        m_page->setProperty("readerTitle", QString::fromStdString(item.name));
        auto* column = new QVBoxLayout(m_page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_buildHeader(*column);
        m_infoLine = new QLabel(m_page);
        m_infoLine->setObjectName(QStringLiteral("pageInfoLine"));
        m_infoLine->setContentsMargins(20, 4, 20, 4);
        m_infoLine->hide();
        column->addWidget(m_infoLine);
        // The sections scroll under the header.
        auto* scroll = new QScrollArea(m_page);
        scroll->setObjectName(QStringLiteral("pageScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Tab goes to the page's own controls; the page follows them (the window scrolls it).
        scroll->setFocusPolicy(Qt::NoFocus);
        auto* stack = new PageSections(scroll);
        stack->setObjectName(QStringLiteral("pageSections"));
        m_sections = new QVBoxLayout(stack);
        m_sections->setContentsMargins(0, 0, 0, 0);
        m_sections->setSpacing(0);
        m_sections->addStretch(1);
        scroll->setWidget(stack);
        column->addWidget(scroll, 1);
        // The header shrinks as the sections scroll under it.
        QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_page,
                         [this](int y) { m_shrinkHeader(y); });
    }
    ~PageView() override
    {
        // The content area may still hold the page; deleting it takes it out. A presenter let
        // go on another thread leaves the widgets to the main thread, whose they are.
        if (!m_page) return;
        // A page let go later must not call back into this view.
        if (auto* root = dynamic_cast<PageRoot*>(m_page.data())) root->onReloadTheme = nullptr;
        if (QThread::currentThread() == m_page->thread()) delete m_page.data();
        else m_page->deleteLater();
    }
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    void setController(std::weak_ptr<Controller::MainStackPresenter> presenter) override
    {
        m_presenter = std::move(presenter);
    }
    bool appeared() const override { return m_installed && m_page; }
    void showPage() override
    {
        if (!m_page || !m_install) return;
        m_install(m_page);
        m_installed = true;
    }
    void showStackItems(const std::vector<std::optional<Controller::StackItemSpec>>& items) override
    {
        if (!m_page) return;
        for (const auto& holder : m_items)
            if (holder) delete holder.data();
        m_items.clear();
        m_wrappers.clear();
        std::string shown = "Page shown: " + m_kindName + "; sections:";
        for (std::size_t index = 0; index < items.size(); ++index) {
            const auto& item = items[index];
            if (!item) {
                m_items.push_back(nullptr);
                m_wrappers.push_back(nullptr);
                continue;
            }
            StackItem::Options options;
            options.title = item->title;
            options.collapsedHeight = item->collapsedHeight;
            options.noHeader = item->noHeader;
            options.seeAllTag = item->seeAllTag;
            // A page of one section shows all of it; the page scrolls.
            options.expanded = items.size() == 1;
            auto* box = new StackItem(options, m_sectionBody(index), m_sections->parentWidget());
            box->setProperty("sectionIndex", static_cast<qulonglong>(index));
            box->seeAll = [weak = m_presenter](std::uint64_t tag) {
                if (const auto presenter = weak.lock()) presenter->seeAllOfItem(tag);
            };
            if (Util::debugLogging())
                box->placed = [index](const QRect& at) {
                    logMessage("Page section " + std::to_string(index) + " see all at " + std::to_string(at.x()) + "," +
                                   std::to_string(at.y()) + " " + std::to_string(at.width()) + "x" +
                                   std::to_string(at.height()),
                               Util::LogDebug);
                };
            // The sections come before the album's credits, which close the page.
            m_sections->insertWidget(m_creditsHolder ? m_sections->indexOf(m_creditsHolder) : m_sections->count() - 1, box);
            box->setHidden(item->hidden);
            m_items.push_back(box);
            // The item is the widget's; the list's handle reaches it only while it lives.
            m_wrappers.push_back(std::make_shared<Holder>(box));
            shown += " \"" + item->title + "\"" + (item->hidden ? " (empty)" : "") + ";";
        }
        // Scripts that drive the window on a display read what the page shows from the log.
        if (Util::debugLogging()) logMessage(shown, Util::LogDebug);
        tellPageControlsShown(*m_page);
    }
    std::shared_ptr<Controller::SectionWrapperPort> sectionWrapper(std::size_t index) override
    {
        return index < m_wrappers.size() ? m_wrappers[index] : nullptr;
    }
    void reloadSectionViews() override
    {
        for (const auto& item : m_items)
            if (item && item->body()) item->body()->update();
    }
    void reloadHeader(bool topRowOnly) override
    {
        const auto presenter = m_presenter.lock();
        const auto page = presenter ? presenter->page() : nullptr;
        if (!m_page || !page) {
            m_header->hide();
            return;
        }
        m_title->setText(QString::fromStdString(page->headerTitle));
        m_showServiceLogo(presenter->firstSectionService());
        m_booklet->setVisible(!page->bookletPath.empty());
        m_favorite->setState(page->isFavorite ? 1 : 0);
        if (!topRowOnly) m_showHeaderButtons(*page);
        if (Util::debugLogging()) m_logHeaderPlaces();
        m_breadcrumb->setText(m_breadcrumbText(page->breadcrumb));
        const bool breadcrumb = Controller::breadcrumbShown(page->breadcrumb, page->headerTitle);
        m_breadcrumb->setVisible(breadcrumb);
        m_showBreadcrumbAction();
        if (!topRowOnly) {
            const std::string subline = page->headerSubline.empty() ? presenter->headerSummary : page->headerSubline;
            // Figures still being read: the line stands blank, so that nothing below it moves
            // when they come, and no other line takes its place meanwhile.
            const bool blank = subline.empty() && page->headerSublinePending;
            m_subline->setText(blank ? QStringLiteral(" ") : QString::fromStdString(subline));
            m_subline->setVisible(!subline.empty() || blank);
            m_shownSubline = blank ? std::string(" ") : subline;
            m_showInfoLine();
            m_showCredits(page->credits);
            m_detail->setLinkedHtml(QString::fromStdString(page->headerDetailText));
            m_detail->setVisible(!page->headerDetailText.empty() && !(m_headerGeometry && m_headerGeometry->small));
        }
        m_header->setVisible(!page->headerTitle.empty() || breadcrumb);
        m_applyTheme();
        // Scripts read the names the header shows from here, after a rename say.
        if (Util::debugLogging()) {
            std::string crumbs;
            for (const auto& entry : page->breadcrumb) crumbs += (crumbs.empty() ? "" : " > ") + entry.title;
            logMessage("Page header: \"" + page->headerTitle + "\" breadcrumb \"" + crumbs + "\" favorite " +
                           (page->isFavorite ? "on" : "off"),
                       Util::LogDebug);
        }
        tellPageControlsShown(*m_page);
    }
    void showBreadcrumbInfoLine(const std::string& line) override
    {
        if (!m_infoLine) return;
        m_infoLine->setText(QString::fromStdString(line));
        m_shownInfoLine = line;
        m_showInfoLine();
    }
    void showSortPopup(const Controller::SortPopupSpec& popup) override
    {
        if (!m_sortPopup) return;
        const QSignalBlocker quiet(m_sortPopup);
        m_sortPopup->clear();
        for (const auto& name : popup.items) m_sortPopup->addItem(QString::fromStdString(name));
        m_sortPopup->setCurrentIndex(popup.selected ? int(*popup.selected) : -1);
        // Refilled without its signals: the layout is asked again for the choice it shows now.
        m_sortPopup->updateGeometry();
        m_sortPopup->setVisible(popup.shown && !popup.items.empty());
        if (m_page) tellPageControlsShown(*m_page);
    }
    void showHeaderImage(const std::string& bytes) override
    {
        if (!m_image) return;
        QPixmap picture;
        if (bytes.empty() || !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), uint(bytes.size())))
            picture = QPixmap();
        m_picture = picture;
        // Without a picture an artist, album or playlist header shows its kind's missing-picture
        // drawing, in the appearance of the moment.
        m_missingDrawing = bytes.empty() ? m_missingPictureDrawing() : std::string_view();
        m_showPicture();
        const bool shown = !picture.isNull() || !m_missingDrawing.empty();
        m_image->setVisible(shown);
        if (Util::debugLogging() && shown) {
            const QSize size = m_image->pixmap().size();
            logMessage("Page header picture: " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                           (m_missingDrawing.empty() ? "" : " " + std::string(m_missingDrawing)),
                       Util::LogDebug);
        }
    }
    void showMoreMenu(const Controller::MoreMenuSpec& menu) override
    {
        if (!m_more) return;
        m_more->setVisible(!menu.buttonHidden);
        // A menu the user has open takes the new entries where it stands rather than vanishing
        // under the pointer (the playlists it lists can change while it is open).
        if (m_moreMenu && m_moreMenu->isVisible()) {
            for (QMenu* submenu : m_moreMenu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
                submenu->deleteLater();
            m_moreMenu->clear();
            fillMoreMenu(*m_moreMenu, menu.entries);
            return;
        }
        auto* items = new QMenu(m_more);
        fillMoreMenu(*items, menu.entries);
        // Later, not now: this can be asked from one of the old menu's own actions.
        if (m_moreMenu) m_moreMenu->deleteLater();
        m_moreMenu = items;
    }
    void editHeaderTitle(std::function<void(const std::string&)> done) override
    {
        if (!m_title || !m_title->isVisible() || m_titleField) return;
        // The field lies over the title, which keeps its place in the header's rows.
        m_titleField = new HeaderTitleField(m_header, [done = std::move(done)](bool confirmed, const QString& text) {
            if (confirmed && done) done(text.trimmed().toStdString());
        });
        m_titleField->setObjectName(QStringLiteral("pageHeaderTitleField"));
        m_titleField->setAccessibleName(QString::fromStdString(Util::localizedString("PlaylistsUndoRenamePlaylist")));
        m_titleField->setFont(m_title->font());
        m_titleField->setText(m_title->text());
        m_titleField->setGeometry(m_title->geometry());
        m_titleField->show();
        m_titleField->raise();
        m_titleField->selectAll();
        m_titleField->setFocus(Qt::OtherFocusReason);
    }
    void showExpansion(std::uint64_t section, bool expanded, bool singleItem) override
    {
        if (section >= m_items.size() || !m_items[section]) return;
        m_items[section]->setIsExpanded(expanded);
        // An expanded section is the page's only one until it goes back.
        if (!singleItem)
            for (std::size_t index = 0; index < m_items.size(); ++index)
                if (index != section && m_items[index]) m_items[index]->setHiddenByExpansion(expanded);
        if (Util::debugLogging())
            logMessage("Page section " + std::to_string(section) + (expanded ? " expanded" : " collapsed"),
                       Util::LogDebug);
    }

    void showCollapsedHeights(const std::vector<std::optional<double>>& heights) override
    {
        for (std::size_t index = 0; index < heights.size() && index < m_items.size(); ++index)
            if (heights[index] && m_items[index]) m_items[index]->setCollapsedHeight(*heights[index]);
    }

    static bool embed(Controller::SectionWrapperPort* section, QWidget* content)
    {
        auto* holder = dynamic_cast<Holder*>(section);
        return holder && holder->embed(content);
    }

private:
    // The list's handle to its section: nothing once the page replaced the item.
    class Holder final : public Controller::SectionWrapperPort {
    public:
        explicit Holder(StackItem* item) : m_item(item) {}
        void setHidden(bool hidden) override
        {
            if (m_item) m_item->setHidden(hidden);
        }
        // The table is its list's: it outlives the item like any embedded body.
        void showTable(Controller::TableViewPort& table) override { embed(trackTableWidget(table)); }
        bool embed(QWidget* content)
        {
            if (!m_item || !content) return false;
            m_item->embedBody(content);
            return true;
        }

    private:
        QPointer<StackItem> m_item;
    };

    // The view the section's list drew itself into, when the window made one for it.
    QWidget* m_sectionBody(std::size_t index) const
    {
        const auto presenter = m_presenter.lock();
        if (!presenter || index >= presenter->sections().size()) return nullptr;
        const auto& model = presenter->sections()[index];
        if (const auto* search = dynamic_cast<const Controller::GlobalSearchModel*>(model.get()); search && search->view())
            return globalSearchPageWidget(*search->view());
        if (!model || !model->view || !model->view->grid) return nullptr;
        return gridViewWidget(*model->view->grid);
    }

    void m_buildHeader(QVBoxLayout& column)
    {
        m_header = new QWidget(m_page);
        m_header->setObjectName(QStringLiteral("pageHeader"));
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(20, 12, 20, 8);
        m_image = new QLabel(m_header);
        m_image->setObjectName(QStringLiteral("pageHeaderImage"));
        m_image->hide();
        row->addWidget(m_image);
        auto* texts = new QVBoxLayout;
        m_breadcrumb = new RichTextLabel(m_header);
        m_breadcrumb->setObjectName(QStringLiteral("pageBreadcrumb"));
        QObject::connect(m_breadcrumb, &QLabel::linkActivated, m_breadcrumb, [this](const QString& link) {
            bool ok = false;
            const qulonglong steps = link.mid(5).toULongLong(&ok);
            const auto presenter = m_presenter.lock();
            if (ok && presenter && link.startsWith(QStringLiteral("back:"))) presenter->breadcrumbLinkClicked(steps);
        });
        m_title = new QLabel(m_header);
        m_title->setObjectName(QStringLiteral("pageHeaderTitle"));
        m_subline = new QLabel(m_header);
        m_subline->setObjectName(QStringLiteral("pageHeaderSubline"));
        // Its links (an album's artist, a web page) are the presenter's to follow.
        m_detail = new ClickableLabel(m_header);
        m_detail->setObjectName(QStringLiteral("pageHeaderDetail"));
        m_detail->setMaximumHeight(60);
        m_detail->hyperLinkClicked = [this](const QString& link) {
            if (const auto presenter = m_presenter.lock()) presenter->hyperLinkClicked(link.toStdString());
        };
        // The breadcrumb's action (the play queue's Clear), at the end of the title's row.
        m_breadcrumbAction = new PushButton(QString(), ButtonType::momentaryPush, m_header);
        m_breadcrumbAction->setObjectName(QStringLiteral("pageBreadcrumbActionButton"));
        m_breadcrumbAction->hide();
        QObject::connect(m_breadcrumbAction, &QAbstractButton::clicked, m_breadcrumbAction, [this] {
            if (const auto presenter = m_presenter.lock()) presenter->breadcrumbAction();
        });
        texts->addWidget(m_breadcrumb);
        auto* titleRow = new QHBoxLayout;
        m_serviceLogo = new QLabel(m_header);
        m_serviceLogo->setObjectName(QStringLiteral("pageServiceLogo"));
        m_serviceLogo->hide();
        titleRow->addWidget(m_serviceLogo);
        titleRow->addWidget(m_title, 1);
        titleRow->addWidget(m_breadcrumbAction);
        texts->addLayout(titleRow);
        texts->addWidget(m_subline);
        texts->addWidget(m_detail);
        auto* buttons = new QHBoxLayout;
        // The booklet and More buttons draw their artwork; their titles stay what a screen reader says.
        m_booklet = new ArtworkButton(ArtworkKind::leaflet, m_header);
        m_booklet->setText(QString::fromStdString(Util::localizedString("StackHeaderBooklet")));
        m_booklet->setToolTip(m_booklet->text());
        m_booklet->setObjectName(QStringLiteral("pageBookletButton"));
        m_booklet->setFixedSize(m_booklet->sizeHint());
        m_booklet->hide();
        QObject::connect(m_booklet, &QAbstractButton::clicked, m_booklet, [this] {
            if (const auto presenter = m_presenter.lock()) presenter->openBooklet();
        });
        // The album's credits, in their popover under the button.
        m_creditsButton = new UnderlinedButton(m_header);
        m_creditsButton->setObjectName(QStringLiteral("pageCreditsButton"));
        m_creditsButton->setText(QString::fromStdString(Util::localizedString("CreditsTitle")));
        m_creditsButton->hide();
        QObject::connect(m_creditsButton, &QAbstractButton::clicked, m_creditsButton, [this] { m_openCreditsPopover(); });
        m_sortPopup = new PopUpButton(m_header);
        m_sortPopup->setObjectName(QStringLiteral("pageSortPopup"));
        // Named for what it sets: its items are the orders it offers.
        m_sortPopup->setAccessibleName(QStringLiteral("Sort"));
        m_sortPopup->hide();
        QObject::connect(m_sortPopup, &QComboBox::activated, m_sortPopup, [this](int index) {
            const auto presenter = m_presenter.lock();
            if (presenter && index >= 0) presenter->firstSortCriteriaSet(std::uint64_t(index));
        });
        m_more = new ArtworkButton(ArtworkKind::stackMore, m_header);
        m_more->setObjectName(QStringLiteral("pageMoreButton"));
        m_more->setText(QStringLiteral("More"));
        m_more->setFixedSize(26, 26);
        m_more->hide();
        // The page's menu drops from under the button, as the toolkit's menu buttons drop theirs.
        QObject::connect(m_more, &QAbstractButton::clicked, m_more, [this] {
            if (m_moreMenu) m_moreMenu->popup(menuPlaceUnder(*m_more, *m_moreMenu));
        });
        m_buildPlayButtons();
        buttons->addWidget(m_playAll);
        buttons->addWidget(m_shuffle);
        buttons->addWidget(m_favorite);
        buttons->addWidget(m_rating);
        buttons->addWidget(m_playStreaming);
        buttons->addWidget(m_booklet);
        buttons->addWidget(m_creditsButton);
        buttons->addStretch(1);
        buttons->addWidget(m_sortPopup);
        buttons->addWidget(m_more);
        texts->addLayout(buttons);
        row->addLayout(texts, 1);
        m_header->hide();
        column.addWidget(m_header);
    }

    // The header at the page's scroll position: the picture and the insets follow the shrink
    // rule; the description gives its room up once the header is small. A page without header
    // kind, or one whose section fills it, keeps its header as it is.
    void m_shrinkHeader(int y)
    {
        const auto presenter = m_presenter.lock();
        const auto page = presenter ? presenter->page() : nullptr;
        if (!page || page->headerType() == Controller::PageHeaderType::none || presenter->hasExpandedSection) return;
        const auto geometry = Controller::headerGeometry(y, Theme::largeFontEnabled(), int(page->headerType()), 0);
        if (m_headerGeometry && geometry.imageHeight == m_headerGeometry->imageHeight &&
            geometry.small == m_headerGeometry->small)
            return;
        m_headerGeometry = geometry;
        auto* row = m_header->layout();
        const QMargins margins = row->contentsMargins();
        row->setContentsMargins(int(geometry.inset), std::min(margins.top(), int(geometry.inset)), margins.right(),
                                margins.bottom());
        m_showPicture();
        if (!m_detail->text().isEmpty()) m_detail->setVisible(!geometry.small);
        if (Util::debugLogging())
            logMessage("Page header at " + std::to_string(y) + ": picture " + std::to_string(int(geometry.imageHeight)) +
                           (geometry.small ? ", small" : ""),
                       Util::LogDebug);
    }

    void m_showPicture()
    {
        const int side = m_headerGeometry ? int(m_headerGeometry->imageHeight) : 168;
        if (!m_missingDrawing.empty()) {
            // A playlist's drawing is two thirds as high as it is wide.
            const bool playlist = m_missingDrawing == "drawPlaylistMissingCover";
            m_image->setPixmap(artworkIcon(m_missingDrawing).pixmap(QSize(side, playlist ? side * 2 / 3 : side)));
        } else if (m_picture.isNull()) {
            m_image->clear();
        } else {
            m_image->setPixmap(m_picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }

    // A streaming page's title has its service's small logo beside it.
    void m_showServiceLogo(std::optional<Streaming::Service> service)
    {
        const QImage logo = service ? serviceSmallLogoImage(std::int32_t(*service), QSize(20, 20), true, false) : QImage();
        m_serviceLogo->setPixmap(QPixmap::fromImage(logo));
        m_serviceLogo->setVisible(!logo.isNull());
    }

    QString m_breadcrumbText(const std::vector<Controller::BreadcrumbEntry>& entries) const
    {
        QStringList parts;
        for (const auto& entry : entries) {
            if (entry.isLink)
                parts << QStringLiteral("<a href=\"back:%1\">%2</a>").arg(entry.stepsBack).arg(escaped(entry.title));
            else
                parts << escaped(entry.title);
        }
        return parts.join(QStringLiteral(" &rsaquo; "));
    }

    // An album's credits under its tracks, in a titled box made the first time a page holds
    // some; a page without credits shows none.
    void m_showCredits(const std::vector<Streaming::Credit>& credits)
    {
        m_shownCredits = credits;
        m_creditsButton->setVisible(!credits.empty());
        if (credits.empty()) {
            if (m_creditsHolder) m_creditsHolder->hide();
            return;
        }
        if (!m_creditsBox) {
            m_creditsHolder = new QWidget(m_sections->parentWidget());
            auto* around = new QVBoxLayout(m_creditsHolder);
            around->setContentsMargins(20, 12, 20, 12);
            m_creditsBox = new TitledBox(m_creditsHolder);
            m_creditsBox->setObjectName(QStringLiteral("creditsBox"));
            auto* inside = new QVBoxLayout(m_creditsBox);
            inside->setContentsMargins(12, 0, 12, 12);
            m_creditsBox->setEnclosedLayout(inside);
            m_creditsTable = new CreditsTable(m_creditsBox);
            m_creditsTable->linkClicked = [this](const Data::LinkItem& link) { m_openCreditLink(link); };
            inside->addWidget(m_creditsTable);
            around->addWidget(m_creditsBox);
            m_sections->insertWidget(m_sections->count() - 1, m_creditsHolder);
        }
        const std::vector<Streaming::Credit>& rows = credits;
        const bool large = Theme::largeFontEnabled();
        m_creditsBox->setBorderColor(qColor(Theme::Colour::separatorLine));
        m_creditsBox->setTitle(QString::fromStdString(Util::localizedString("CreditsTitle")),
                               faceFont("Rubik-Medium", large ? 16 : 13), qColor(Theme::Colour::text));
        m_creditsTable->setFont(faceFont("Rubik-Regular", large ? 15 : 12));
        m_creditsTable->setCredits(rows);
        m_creditsTable->setFixedHeight(m_creditsTable->sizeHint().height());
        m_creditsHolder->show();
        if (Util::debugLogging()) {
            std::string line = "Page credits:";
            for (const auto& credit : credits) {
                line += " " + credit.role + " =";
                for (const auto& person : credit.contributors) line += " " + person.name + ",";
                line += ";";
            }
            logMessage(line, Util::LogDebug);
            logMessage(classesLine("Page credits controls:", {m_creditsBox.data(), m_creditsTable.data()}), Util::LogDebug);
        }
    }

    void m_applyTheme()
    {
        if (!m_missingDrawing.empty()) m_showPicture();
        const bool large = Theme::largeFontEnabled();
        m_title->setFont(faceFont("Rubik-Medium", large ? 28 : 22));
        m_subline->setFont(faceFont("Rubik-Regular", large ? 16 : 13));
        m_detail->setFont(faceFont("Rubik-Regular", large ? 14 : 11));
        const QString secondary = qColor(Theme::Colour::secondaryText).name();
        m_subline->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
        m_breadcrumb->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
        QPalette detail = m_detail->palette();
        detail.setColor(QPalette::WindowText, qColor(Theme::Colour::secondaryText));
        m_detail->setPalette(detail);
    }

    PageInstaller m_install;
    std::string m_kindName;
    std::weak_ptr<Controller::MainStackPresenter> m_presenter;
    QPointer<QWidget> m_page;
    QWidget* m_header = nullptr;
    QLabel* m_image = nullptr;
    // The header picture as it came, scaled to the header's size of the moment.
    QPixmap m_picture;
    // The missing-picture drawing shown instead of a picture; empty while a picture is shown.
    std::string_view m_missingDrawing;
    std::string_view m_missingPictureDrawing() const
    {
        const auto presenter = m_presenter.lock();
        const auto page = presenter ? presenter->page() : nullptr;
        switch (page ? page->headerType() : Controller::PageHeaderType::none) {
        case Controller::PageHeaderType::artist: return "drawArtistMissingImage";
        case Controller::PageHeaderType::album: return "drawAlbumMissingCover";
        case Controller::PageHeaderType::playlist: return "drawPlaylistMissingCover";
        case Controller::PageHeaderType::none: break;
        }
        return {};
    }
    std::optional<Controller::HeaderGeometry> m_headerGeometry;
    QLabel* m_breadcrumb = nullptr;
    PushButton* m_breadcrumbAction = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_serviceLogo = nullptr;
    QLabel* m_subline = nullptr;
    ClickableLabel* m_detail = nullptr;
    ArtworkButton* m_booklet = nullptr;
    ArtworkButton* m_playAll = nullptr;
    ArtworkButton* m_shuffle = nullptr;
    ArtworkButton* m_favorite = nullptr;
    RatingLevelControl* m_rating = nullptr;
    PushButton* m_playStreaming = nullptr;

    // The header's play-all, shuffle and favourite buttons draw their artwork; their titles
    // stay what a screen reader says. The stars rate a library album.
    void m_buildPlayButtons()
    {
        const auto make = [this](ArtworkKind kind, const char* name, const char* title) {
            auto* button = new ArtworkButton(kind, m_header);
            button->setObjectName(QString::fromLatin1(name));
            button->setText(QString::fromStdString(Util::localizedString(title)));
            button->setToolTip(button->text());
            button->setFixedSize(26, 26);
            button->hide();
            return button;
        };
        m_playAll = make(ArtworkKind::stackPlay, "pagePlayAllButton", "StackHeaderPlayAll");
        QObject::connect(m_playAll, &QAbstractButton::clicked, m_playAll, [this] {
            if (const auto presenter = m_presenter.lock()) presenter->playAllItems(false);
        });
        m_shuffle = make(ArtworkKind::stackShuffle, "pageShuffleButton", "StackHeaderShuffle");
        QObject::connect(m_shuffle, &QAbstractButton::clicked, m_shuffle, [this] {
            if (const auto presenter = m_presenter.lock()) presenter->playAllItems(true);
        });
        m_favorite = make(ArtworkKind::stackFavorite, "pageFavoriteButton", "StackHeaderFavorite");
        // It keeps the page's state, so a reader hears it checked; the page's answer sets it.
        m_favorite->setCheckable(true);
        QObject::connect(m_favorite, &QAbstractButton::clicked, m_favorite, [this] {
            if (const auto presenter = m_presenter.lock()) presenter->favoriteStack();
        });
        // Titled by the page ("Play on …") while its album is found at a streaming service.
        m_playStreaming = new PushButton(QString(), ButtonType::momentaryPush, m_header);
        m_playStreaming->setObjectName(QStringLiteral("pagePlayStreamingButton"));
        m_playStreaming->hide();
        QObject::connect(m_playStreaming, &QAbstractButton::clicked, m_playStreaming, [this] {
            if (const auto presenter = m_presenter.lock()) presenter->playStreaming();
        });
        m_rating = new RatingLevelControl(m_header);
        m_rating->setObjectName(QStringLiteral("pageRating"));
        m_rating->setAccessibleName(QString::fromStdString(Util::localizedString("StackHeaderRating")));
        m_rating->hide();
        m_rating->levelChosen = [this](int level) {
            const auto presenter = m_presenter.lock();
            if (presenter && !presenter->setRating(level)) m_showRating();
        };
    }

    // Play all and shuffle need the section they play; shuffle and favourite follow what the
    // page offers; the stars rate library albums only.
    void m_showHeaderButtons(const Controller::StackPage& page)
    {
        const bool header = page.headerType() != Controller::PageHeaderType::none;
        const bool playable = header && page.playAllItem && *page.playAllItem < page.sections.size();
        m_playAll->setVisible(playable);
        m_shuffle->setVisible(playable && page.canShuffle);
        m_favorite->setVisible(header && page.canFavorite);
        const bool streaming = page.headerType() == Controller::PageHeaderType::album && !page.streamingButtonTitle.empty();
        m_playStreaming->setText(QString::fromStdString(page.streamingButtonTitle));
        m_playStreaming->setFixedSize(m_playStreaming->sizeHint());
        m_playStreaming->setVisible(streaming);
        m_showRating();
    }

    void m_showRating()
    {
        const auto presenter = m_presenter.lock();
        const auto page = presenter ? presenter->page() : nullptr;
        const bool shown = page && page->headerType() == Controller::PageHeaderType::album &&
                           page->headerObjectSource == Data::ObjectSource::library;
        m_rating->setLevel(shown && page->rating ? std::clamp(*page->rating / 20, 0, 5) : 0);
        m_rating->setVisible(shown);
    }

    void m_showBreadcrumbAction()
    {
        if (!m_breadcrumbAction) return;
        const auto presenter = m_presenter.lock();
        const std::string title = presenter && m_page ? presenter->breadcrumbActionTitle() : std::string();
        m_breadcrumbAction->setText(QString::fromStdString(title));
        // No taller than the title beside it: shown, it moves nothing of the page below.
        m_breadcrumbAction->setFixedHeight(std::max(m_title->sizeHint().height(), 16));
        m_breadcrumbAction->setVisible(!title.empty());
    }

    // Scripts that drive the window click the header's buttons where this line puts them, once
    // the header is laid out (the booklet's first, as scripts read it).
    void m_logHeaderPlaces()
    {
        QMetaObject::invokeMethod(
            m_header,
            [header = QPointer<QWidget>(m_header), booklet = QPointer<QWidget>(m_booklet),
             play = QPointer<QWidget>(m_playAll), shuffle = QPointer<QWidget>(m_shuffle),
             favorite = QPointer<QWidget>(m_favorite), rating = QPointer<QWidget>(m_rating),
             streaming = QPointer<QWidget>(m_playStreaming), credits = QPointer<QWidget>(m_creditsButton)] {
                if (!header || !header->isVisible()) return;
                std::vector<QWidget*> shown;
                for (QWidget* control : {booklet.data(), play.data(), shuffle.data(), favorite.data(), rating.data(),
                                         streaming.data(), credits.data()})
                    if (control && control->isVisible()) shown.push_back(control);
                if (shown.empty()) return;
                for (auto* layout : header->window()->findChildren<QLayout*>()) layout->activate();
                logMessage(placesLine("Page header:", shown, header->window()), Util::LogDebug);
            },
            Qt::QueuedConnection);
    }
    QPointer<QComboBox> m_sortPopup;
    QPointer<ArtworkButton> m_more;
    QPointer<QMenu> m_moreMenu;
    QPointer<QLineEdit> m_titleField;
    QPointer<QLabel> m_infoLine;
    std::string m_shownInfoLine;
    std::string m_shownSubline;
    void m_showInfoLine()
    {
        if (m_infoLine) m_infoLine->setVisible(Controller::infoLineShown(m_shownInfoLine, m_shownSubline));
    }
    QVBoxLayout* m_sections = nullptr;
    QPointer<QWidget> m_creditsHolder;
    QPointer<TitledBox> m_creditsBox;
    QPointer<CreditsTable> m_creditsTable;
    UnderlinedButton* m_creditsButton = nullptr;
    QPointer<CreditsPopover> m_creditsPopover;
    std::vector<Streaming::Credit> m_shownCredits;
    void m_openCreditLink(const Data::LinkItem& link)
    {
        if (const auto presenter = m_presenter.lock()) presenter->openCreditLink(link);
    }
    // Made at the first opening, filled with the credits of the page shown each time.
    void m_openCreditsPopover()
    {
        if (m_shownCredits.empty()) return;
        if (!m_creditsPopover) {
            m_creditsPopover = new CreditsPopover(m_creditsButton);
            m_creditsPopover->linkClicked = [this](const Data::LinkItem& link) { m_openCreditLink(link); };
        }
        if (m_creditsPopover->isVisible()) return;
        m_creditsPopover->setFont(faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 15 : 12));
        m_creditsPopover->setCredits(m_shownCredits);
        m_creditsPopover->resizeView();
        m_creditsPopover->showRelativeTo(m_creditsButton, Qt::BottomEdge);
    }
    std::vector<QPointer<StackItem>> m_items;
    std::vector<std::shared_ptr<Controller::SectionWrapperPort>> m_wrappers;
    bool m_installed = false;
};

class WindowListViewFactory final : public Controller::ListViewFactory {
public:
    explicit WindowListViewFactory(SettingsViewMaker settings) : m_settings(std::move(settings)) {}
    std::shared_ptr<Controller::GridViewPort> makeGridView(Controller::ListModel& model) override
    {
        if (auto* tiles = dynamic_cast<Controller::VignettesListModel*>(&model)) return makeVignettesGridView(*tiles);
        if (auto* artists = dynamic_cast<Controller::ArtistsListModel*>(&model)) return makeArtistsGridView(*artists);
        if (auto* choices = dynamic_cast<Controller::ItemsSelectionListModel*>(&model)) return makeSelectionGridView(*choices);
        return nullptr;
    }
    std::shared_ptr<Controller::TableViewPort> makeTableView(Controller::ListModel& model) override
    {
        // The track lists and the batch analysis page ask for tables.
        if (auto* batch = dynamic_cast<Controller::DynamicsBatchAnalyzerListModel*>(&model))
            return makeDynamicsBatchTableView(*batch);
        auto* tracks = dynamic_cast<Controller::TracksListModel*>(&model);
        return tracks ? makeTrackTableView(*tracks) : nullptr;
    }
    std::shared_ptr<Controller::GeneralSettingsView> makeSettingsView(Controller::GeneralSettingsListModel& model) override
    {
        return m_settings ? m_settings(model) : nullptr;
    }
    std::shared_ptr<Controller::GlobalSearchView> makeSearchView(Controller::GlobalSearchModel&) override
    {
        return std::make_shared<GlobalSearchPage>();
    }
    std::shared_ptr<Controller::FoldersBrowseViewPort> makeFoldersBrowseView(Controller::FolderItemsListModel& model) override
    {
        return Ui::makeFoldersBrowseView(model);
    }
    std::shared_ptr<Controller::BookletViewPort> makeBookletView(Controller::PdfViewListModel& model) override
    {
        return Ui::makeBookletView(model);
    }

private:
    SettingsViewMaker m_settings;
};

}  // namespace

std::shared_ptr<Controller::MainStackView> makePageView(const Data::NavItem& item, PageInstaller install)
{
    return std::make_shared<PageView>(item, std::move(install));
}

bool embedInSection(Controller::SectionWrapperPort* section, QWidget* content)
{
    return PageView::embed(section, content);
}

std::shared_ptr<Controller::ListViewFactory> makeWindowListViewFactory(SettingsViewMaker settings)
{
    return std::make_shared<WindowListViewFactory>(std::move(settings));
}

}  // namespace Corvelane::Ui
