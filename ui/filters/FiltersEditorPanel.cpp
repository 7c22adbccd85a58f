// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/filters/FiltersEditorPanel.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/predicates/PredicateExpression.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/filters/RulesPanelRules.h"
#include "presenters/filters/SmartRules.h"
#include "presenters/pages/StackPage.h"
#include "presenters/theme/Palette.h"
#include "artwork/stylekit/FaceSelectors.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/TableButton.h"
#include "ui/filters/RulesCompoundButton.h"
#include "ui/filters/FilterValuesModel.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/DelayedPerform.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

namespace Corvelane::Ui {

namespace {

using Controller::FiltersEditorPresenter;
using Data::SmartRuleRow;
using Data::SmartRuleValueType;

enum Column { IndexColumn, KeyColumn, ComparisonColumn, ValueColumn, RemoveColumn, ColumnCount };
enum FilterColumn { FilterIndexColumn, FilterCriteriaColumn, FilterValuesColumn, FilterRemoveColumn, FilterColumnCount };
constexpr int kBetween = 12;

QString text(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

QString helpText(const std::string& key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

bool isBetween(const SmartRuleRow& row)
{
    return row.selectedComparison < row.comparisons.size() && row.comparisons[row.selectedComparison] == kBetween;
}

// A date picker of a stored day, shown and read in UTC: the local zone never moves the day.
QDateEdit* makeDayPicker(std::int64_t day)
{
    auto* picker = new QDateEdit;
    picker->setObjectName(QStringLiteral("ruleDatePicker"));
    picker->setTimeSpec(Qt::UTC);
    picker->setCalendarPopup(true);
    picker->setDateTime(QDateTime::fromSecsSinceEpoch(Controller::instantOfJulianDay(day), Qt::UTC));
    return picker;
}

// The values of one filter column under its button: a search field over check boxes. It reads
// the column from the presenter at each use, and closes on a press anywhere outside it.
class ValuesPopup final : public QFrame {
public:
    // `title`: the column's criterion, which the popup offers the values of.
    ValuesPopup(std::weak_ptr<FiltersEditorPresenter> presenter, std::size_t column, QWidget* button, const QString& title)
        : QFrame(button->window()), m_presenter(std::move(presenter)), m_column(column)
    {
        setObjectName(QStringLiteral("filterValuesPopup"));
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        // A popup over the panel: a reader meets a dialog named by the column's criterion, not
        // a window's nameless frame.
        exposeAccessibleDialog(*this);
        setAccessibleName(title);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("filterValuesSearchField"));
        m_search->setPlaceholderText(text("FilterValuesFilterPlaceholder"));
        // The placeholder goes once a letter is typed; the name a reader hears stays.
        m_search->setAccessibleName(m_search->placeholderText());
        m_values = new FilterValuesModel(this);
        m_values->setRowHeight(Theme::largeFontEnabled() ? 23 : 17);
        m_values->checked = [this](int row, bool on) { m_checked(row, on); };
        m_list = new QListView(this);
        m_list->setObjectName(QStringLiteral("filterValuesList"));
        m_list->setAccessibleName(text("FilterValuesListTitle"));
        // Rows of one height: the view lays out only the rows it shows.
        m_list->setUniformItemSizes(true);
        m_list->setModel(m_values);
        // The glass before the search field says what the field does.
        auto* searchRow = new QHBoxLayout;
        searchRow->setSpacing(4);
        auto* logo = new ArtworkView(ArtworkKind::filterValues, this);
        logo->setObjectName(QStringLiteral("filterValuesLogo"));
        logo->setFixedSize(14, 14);
        searchRow->addWidget(logo);
        searchRow->addWidget(m_search, 1);
        layout->addLayout(searchRow);
        layout->addWidget(m_list, 1);
        QObject::connect(m_search, &QLineEdit::textChanged, this, [this] {
            m_values->setSearch(m_search->text().toStdString());
            m_fitToRows();
        });
        const bool large = Theme::largeFontEnabled();
        QFont italic = faceFont("Rubik-Italic", large ? 15 : 11);
        italic.setItalic(true);
        m_search->setFont(italic);
        m_list->setFont(faceFont("Rubik-Regular", large ? 15 : 11));
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, qColor(Theme::Colour::panelBackground));
        setPalette(palette);
        // As wide as its button, 2 points below it.
        const QPoint below = button->mapTo(window(), QPoint(0, button->height() + 2));
        setGeometry(below.x(), below.y(), button->width(), 60);
        qApp->installEventFilter(this);
        reloadData();
        show();
        raise();
        // Opened from the keyboard or the pointer, the keys go on in the popup: its search
        // field first, Tab to the values, Space checks one.
        m_search->setFocus(Qt::PopupFocusReason);
    }
    // Escape in the popup: it closes, and the panel gives the keyboard back to its button.
    std::function<void()> escaped;
    ~ValuesPopup() override { qApp->removeEventFilter(this); }

    std::size_t column() const { return m_column; }
    void closeWindow()
    {
        qApp->removeEventFilter(this);
        hide();
        deleteLater();
    }

    // The column read again from the presenter, under the search typed.
    void reloadData()
    {
        const auto presenter = m_presenter.lock();
        if (!presenter || m_column >= presenter->filterColumns.size()) return;
        m_values->setSearch(m_search->text().toStdString());
        m_values->setColumn(presenter->filterColumns[m_column]);
        m_fitToRows();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress && watched->isWidgetType()) {
            auto* press = static_cast<QMouseEvent*>(event);
            const QPoint inside = mapFromGlobal(press->globalPosition().toPoint());
            // The press goes on to where it was aimed; only the popup goes away.
            if (!rect().contains(inside)) closeWindow();
        }
        // Space checks the value the keyboard is on; the play/pause shortcut must not have it.
        // Escape closes the popup, not the panel around it.
        if (type == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier &&
            ((watched == m_list && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) ||
             (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
              isAncestorOf(static_cast<QWidget*>(watched))))) {
            event->accept();
            return true;
        }
        if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
            (watched == this || isAncestorOf(static_cast<QWidget*>(watched)))) {
            const auto back = escaped;
            closeWindow();
            if (back) back();
            return true;
        }
        return false;
    }

private:
    // Fitted to its rows, never past the window's bottom.
    void m_fitToRows()
    {
        const int rowHeight = Theme::largeFontEnabled() ? 23 : 17;
        const auto& shown = m_values->shown();
        const int wanted = m_search->sizeHint().height() + 16 + int(shown.size()) * rowHeight;
        const int room = std::max(60, parentWidget()->height() - y() - 4);
        resize(width(), std::min(wanted, room));
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0) {
            std::string names;
            for (const std::size_t index : shown) names += " \"" + m_values->column().values[index].name + "\"";
            logMessage("Filter values shown:" + names, Util::LogDebug);
        }
    }

    void m_checked(int row, bool on)
    {
        const auto presenter = m_presenter.lock();
        const auto& shown = m_values->shown();
        if (!presenter || row < 0 || std::size_t(row) >= shown.size() || m_column >= presenter->filterColumns.size())
            return;
        const auto picked =
            Controller::valuesAfterCheck(presenter->filterColumns[m_column], shown[std::size_t(row)], on, row == 0);
        if (picked) presenter->selectFilterValue(m_column, *picked);
        else reloadData();
    }

    std::weak_ptr<FiltersEditorPresenter> m_presenter;
    std::size_t m_column;
    QLineEdit* m_search = nullptr;
    FilterValuesModel* m_values = nullptr;
    QListView* m_list = nullptr;
};

// A reload asked while the panel is not on screen is done this much later anyway, once the
// panel exists (or at once when it is shown first).
constexpr std::chrono::milliseconds kHiddenReloadDelay{200};
constexpr int kSplitThickness = 20;
constexpr int kLeastValueWidth = 100;

// The rules pane over the filters pane: two boxes of the panel's background with rounded
// outer corners, 10 points apart, the divider's button between them.
class FiltersPane final : public QWidget {
public:
    FiltersPane(bool top, QWidget* parent) : QWidget(parent), m_top(top) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(rect());
        // The straight edge faces the divider: the rounded box reaches past it, clipped.
        const QRectF box(0.5, m_top ? 0.0 : -8.0, width() - 1.0, height() + 8.0);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        painter.fillPath(path, qColor(Theme::Colour::panelBackground));
    }

private:
    bool m_top;
};

class FiltersSplitHandle final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        const QColor fill = qColor(Theme::Colour::panelBackground);
        // The upper pane's rounded bottom, then the lower pane's rounded top.
        painter.save();
        painter.setClipRect(QRectF(0, 0, w, 5));
        QPainterPath upper;
        upper.addRoundedRect(QRectF(0.5, -7, w - 1, 12), 4, 4);
        painter.fillPath(upper, fill);
        painter.restore();
        painter.save();
        painter.setClipRect(QRectF(0, 15, w, h - 15));
        QPainterPath lower;
        lower.addRoundedRect(QRectF(0.5, 15, w - 1, 12), 4, 4);
        painter.fillPath(lower, fill);
        painter.restore();
        // The button in the middle.
        const QRectF box(w / 2 - 10, h / 2 - 10, 20, 20);
        QPainterPath button;
        button.addRoundedRect(box.adjusted(0.3, 0, -0.3, 0), 2, 2);
        painter.fillPath(button, fill);
        beginUpSpace(painter, h, false);
        drawFace(painter, Artwork::filtersSplitFace({0, 0, w, h}, false, Theme::darkModeEnabled()));
    }
};

class FiltersSplit final : public QSplitter {
public:
    explicit FiltersSplit(QWidget* parent) : QSplitter(Qt::Vertical, parent)
    {
        setObjectName(QStringLiteral("filtersSplit"));
        setChildrenCollapsible(false);
        setHandleWidth(kSplitThickness);
    }
    // The rules pane's height once the split first has one.
    std::optional<double> initialRulesHeight;

protected:
    QSplitterHandle* createHandle() override { return new FiltersSplitHandle(orientation(), this); }
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        if (height() <= 0 || !initialRulesHeight || count() < 2) return;
        const int rules = int(*std::exchange(initialRulesHeight, std::nullopt));
        setSizes({rules, std::max(1, height() - rules - handleWidth())});
    }
};

// The panel's frame: it tells when it comes on screen, and would like to be `wantedWidth` wide.
class PanelFrame final : public QFrame {
public:
    using QFrame::QFrame;
    std::function<void()> onShown;
    int wantedWidth = 0;
    QSize sizeHint() const override { return QFrame::sizeHint().expandedTo(QSize(wantedWidth, 0)); }

protected:
    void showEvent(QShowEvent* event) override
    {
        QFrame::showEvent(event);
        if (onShown) onShown();
    }
};

class FiltersEditorPanel final : public FiltersEditorPanelView {
public:
    FiltersEditorPanel(QWidget* parent, FiltersEditorLinks links) : m_links(std::move(links))
    {
        auto* frame = new PanelFrame(parent);
        frame->onShown = [this] { m_owedReloadNow(); };
        m_frame = frame;
        m_frame->setObjectName(QStringLiteral("filtersEditorPanel"));
        m_frame->setAutoFillBackground(true);
        // Docked or floating, a reader meets a panel named by its title, not a window's
        // nameless frame.
        m_frame->setAccessibleName(text("FiltersEditorTitle"));
        exposeAccessiblePanel(*m_frame);
        auto* column = new QVBoxLayout(m_frame);
        column->setContentsMargins(10, 8, 10, 10);

        auto* header = new QHBoxLayout;
        m_title = new QLabel(text("FiltersEditorTitle"), m_frame);
        m_title->setObjectName(QStringLiteral("filtersEditorTitle"));
        // The playlists pane's drawn buttons: each dock button shows its side's arrow, or the
        // pop-out figure while the panel is docked on that side.
        m_dockLeft = m_headerButton("filtersDockLeftButton", ArtworkKind::playlistsPane, "Dock Left");
        m_dockRight = m_headerButton("filtersDockRightButton", ArtworkKind::playlistsPane, "Dock Right");
        m_dockRight->values.isRight = true;
        m_dockLeft->setCheckable(true);
        m_dockRight->setCheckable(true);
        auto* close = m_headerButton("filtersCloseButton", ArtworkKind::playlistsClose, "Close");
        close->setToolTip(helpText("Tooltip_FilterEditor_Toolbar_Close"));
        QObject::connect(m_dockLeft, &QAbstractButton::clicked, m_frame, [this] { m_dock(true); });
        QObject::connect(m_dockRight, &QAbstractButton::clicked, m_frame, [this] { m_dock(false); });
        QObject::connect(close, &QAbstractButton::clicked, m_frame, [this] { m_close(); });
        header->addWidget(m_title, 1);
        header->addWidget(m_dockLeft);
        header->addWidget(m_dockRight);
        header->addWidget(close);
        column->addLayout(header);

        m_split = new FiltersSplit(m_frame);
        auto* rulesPane = new FiltersPane(true, m_split);
        rulesPane->setObjectName(QStringLiteral("filtersRulesPane"));
        auto* rulesColumn = new QVBoxLayout(rulesPane);
        rulesColumn->setContentsMargins(6, 6, 6, 4);
        auto* filtersPane = new FiltersPane(false, m_split);
        filtersPane->setObjectName(QStringLiteral("filtersFiltersPane"));
        auto* filtersColumn = new QVBoxLayout(filtersPane);
        filtersColumn->setContentsMargins(6, 4, 6, 6);
        m_split->addWidget(rulesPane);
        m_split->addWidget(filtersPane);
        // The rules pane keeps the height it was given while the panel grows or shrinks: the
        // filters pane takes the difference. Shared out by the panes' sizes, a panel laid out
        // once at a passing size (its window being placed, a late layout on a busy machine)
        // moved the divider, and the height kept at quit grew or shrank with it.
        m_split->setStretchFactor(0, 0);
        m_split->setStretchFactor(1, 1);
        column->addWidget(m_split, 1);

        auto* compound = new QHBoxLayout;
        m_compound = new QButtonGroup(m_frame);
        m_compound->setExclusive(true);
        const char* names[] = {"rulesAndButton", "rulesOrButton", "rulesNotButton"};
        const char* titles[] = {"FiltersRulesCompoundAllButton", "FiltersRulesCompoundAnyButton",
                                "FiltersRulesCompoundNoneButton"};
        for (int index = 0; index < 3; ++index) {
            auto* button = new RulesCompoundButton(index, m_frame);
            // The figure is drawn: the title is what a reader hears.
            button->setText(text(titles[index]));
            button->setAccessibleName(button->text());
            button->setObjectName(QString::fromLatin1(names[index]));
            button->setFixedSize(24, 24);
            m_compound->addButton(button, index);
            compound->addWidget(button);
        }
        QObject::connect(m_compound, &QButtonGroup::idClicked, m_frame, [this](int chosen) {
            const auto presenter = m_links.presenter.lock();
            if (!presenter) return;
            m_setCompound(chosen);
            presenter->applyRulesChange(Controller::RulesCompound(chosen));
        });
        m_compoundLabel = new QLabel(m_frame);
        m_compoundLabel->setObjectName(QStringLiteral("rulesCompoundLabel"));
        compound->addWidget(m_compoundLabel, 1);
        rulesColumn->addLayout(compound);

        m_rules = new QTableWidget(0, ColumnCount, m_frame);
        m_rules->setObjectName(QStringLiteral("rulesTable"));
        m_rules->setAccessibleName(QStringLiteral("Rules"));
        m_rules->horizontalHeader()->hide();
        m_rules->verticalHeader()->hide();
        m_rules->setShowGrid(false);
        m_rules->setSelectionMode(QAbstractItemView::NoSelection);
        m_rules->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_cellControlsOnly(*m_rules);
        m_rules->horizontalHeader()->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
        rulesColumn->addWidget(m_rules, 1);

        m_filters = new QTableWidget(0, FilterColumnCount, m_frame);
        m_filters->setObjectName(QStringLiteral("filtersTable"));
        m_filters->setAccessibleName(QStringLiteral("Filters"));
        m_filters->horizontalHeader()->hide();
        m_filters->verticalHeader()->hide();
        m_filters->setShowGrid(false);
        m_filters->setSelectionMode(QAbstractItemView::NoSelection);
        m_filters->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_cellControlsOnly(*m_filters);
        m_filters->horizontalHeader()->setSectionResizeMode(FilterValuesColumn, QHeaderView::Stretch);
        filtersColumn->addWidget(m_filters, 1);
        m_frame->resize(560, 460);
        m_setWantedWidth(Controller::rulesPanelSizes(Theme::largeFontEnabled()));
        setPanelDocking(0);
        if (const auto presenter = m_links.presenter.lock()) {
            m_split->initialRulesHeight = presenter->storedRulesRowHeight();
            presenter->rulesPaneHeight = [split = QPointer<QSplitter>(m_split)]() -> std::optional<double> {
                if (!split || split->count() < 1) return std::nullopt;
                return double(split->widget(0)->height());
            };
        }
    }
    ~FiltersEditorPanel() override { delete m_frame.data(); }
    FiltersEditorPanel(const FiltersEditorPanel&) = delete;
    FiltersEditorPanel& operator=(const FiltersEditorPanel&) = delete;

    QWidget* widget() const override { return m_frame; }

    void reloadView(bool keepValuesPopup) override
    {
        if (!m_frame) return;
        if (!m_frame->isVisible()) {
            // Done when the panel is shown, or after a short while anyway.
            m_owedReload = true;
            m_hiddenReload.schedule(kHiddenReloadDelay, [this] { m_owedReloadNow(); });
            return;
        }
        m_owedReload = false;
        m_hiddenReload.cancel();
        m_keepPopup = m_reloadQueued ? (m_keepPopup && keepValuesPopup) : keepValuesPopup;
        if (m_reloadQueued) return;
        m_reloadQueued = true;
        QMetaObject::invokeMethod(m_frame, [this] {
            m_reloadQueued = false;
            m_reloadNow();
            if (!m_popup) return;
            if (m_keepPopup) return m_popup->reloadData();
            // A popup closed under the keyboard hands it to its column's values button.
            const bool hadKeys = m_popup->isAncestorOf(QApplication::focusWidget());
            const int column = int(m_popup->column());
            m_closePopup();
            if (!hadKeys) return;
            m_focusAfterReload = {m_filters, column, FilterValuesColumn};
            m_focusWanted();
        }, Qt::QueuedConnection);
    }

    void setPanelDocking(int docking) override
    {
        m_docking = docking;
        const auto buttons = Controller::dockButtons(docking);
        m_dockLeft->setChecked(buttons.leftDocked);
        m_dockRight->setChecked(buttons.rightDocked);
        m_dockLeft->values.isDocked = buttons.leftDocked;
        m_dockRight->values.isDocked = buttons.rightDocked;
        m_dockLeft->update();
        m_dockRight->update();
        m_dockLeft->setToolTip(helpText(buttons.leftTooltipKey));
        m_dockRight->setToolTip(helpText(buttons.rightTooltipKey));
        m_reloadTheme();
    }

private:
    struct FocusPlace {
        QTableWidget* table = nullptr;
        int row = 0;
        int column = 0;
    };

    // The reload owed since the panel was asked for one off screen; none once its presenter
    // is gone.
    void m_owedReloadNow()
    {
        if (!m_owedReload || !m_frame) return;
        m_owedReload = false;
        m_hiddenReload.cancel();
        if (m_links.presenter.expired()) return;
        m_reloadNow();
        m_closePopup();
    }

    ArtworkButton* m_headerButton(const char* name, ArtworkKind kind, const char* label)
    {
        auto* button = makePanelHeaderButton(kind, QString::fromLatin1(label), m_frame);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    }

    // Room for the fixed columns and a value field that reads a word, beside the panes' and
    // the panel's margins: the width a floating panel opens at.
    void m_setWantedWidth(const Controller::RulesPanelSizes& sizes)
    {
        auto* frame = static_cast<PanelFrame*>(m_frame.data());
        const int wanted = int(sizes.indexWidth + sizes.keyWidth + sizes.comparisonWidth) + 80 + 28 + kLeastValueWidth + 44;
        if (frame->wantedWidth == wanted) return;
        frame->wantedWidth = wanted;
        frame->updateGeometry();
    }

    void m_dock(bool left)
    {
        const auto presenter = m_links.presenter.lock();
        if (!presenter) return;
        const auto buttons = Controller::dockButtons(m_docking);
        // The click's own toggle is undone: the placement the presenter settles on decides.
        setPanelDocking(m_docking);
        presenter->setDockedState(Controller::FiltersEditorDocking(left ? buttons.leftTarget : buttons.rightTarget));
    }

    void m_close()
    {
        const auto presenter = m_links.presenter.lock();
        if (!presenter || presenter->dockedState == Controller::FiltersEditorDocking::hidden) return;
        // Hidden without storing it: the last placement comes back at the next showing.
        presenter->dockedState = Controller::FiltersEditorDocking::hidden;
        if (m_links.closed) m_links.closed();
    }

    void m_setCompound(int compound)
    {
        for (int index = 0; index < 3; ++index) m_compound->button(index)->setChecked(index == compound);
        if (compound < 0 || compound > 2) {
            m_compound->setExclusive(false);
            for (auto* button : m_compound->buttons()) button->setChecked(false);
            m_compound->setExclusive(true);
        }
        m_compoundLabel->setText(QString::fromStdString(Controller::rulesCompoundLabel(compound)));
    }

    // One edit of row `index`, applied once.
    void m_apply()
    {
        const auto presenter = m_links.presenter.lock();
        if (!presenter) return;
        presenter->applyRulesChange(presenter->rulesCompound);
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
            logMessage("Filters editor: rules applied (" + std::to_string(presenter->ruleRows.size()) + ")",
                       Util::LogDebug);
    }

    SmartRuleRow* m_row(std::size_t index) const
    {
        const auto presenter = m_links.presenter.lock();
        return presenter && index < presenter->ruleRows.size() ? &presenter->ruleRows[index] : nullptr;
    }

    void m_reloadNow()
    {
        const auto presenter = m_links.presenter.lock();
        if (!m_frame) return;
        const bool large = Theme::largeFontEnabled();
        const auto sizes = Controller::rulesPanelSizes(large);
        const bool enabled = presenter && presenter->shownPlaylist() &&
                             presenter->shownPlaylist()->type == Data::PlaylistType::smart && !presenter->rulesReadOnly;
        m_setCompound(presenter ? int(presenter->rulesCompound) : -1);
        for (auto* button : m_compound->buttons()) {
            button->setEnabled(enabled);
            button->setToolTip(helpText(!enabled ? "Tooltip_FilterEditor_RuleZone_Off"
                                        : button == m_compound->button(0) ? "Tooltip_FilterEditor_RuleZone_And"
                                        : button == m_compound->button(1) ? "Tooltip_FilterEditor_RuleZone_Or"
                                                                          : "Tooltip_FilterEditor_RuleZone_Neither"));
        }
        m_compoundLabel->setVisible(enabled);
        // The cells' controls are made again: one that had the keyboard hands it to its
        // successor in the same cell.
        if (!m_focusAfterReload.table) m_focusAfterReload = m_focusedCell();
        m_rules->setEnabled(enabled);
        m_rules->clearContents();
        m_rules->clearSpans();
        const std::size_t count = presenter ? presenter->ruleRows.size() : 0;
        m_rules->setRowCount(presenter ? int(count) + 1 : 0);
        m_rules->setColumnWidth(IndexColumn, int(sizes.indexWidth));
        m_rules->setColumnWidth(KeyColumn, int(sizes.keyWidth) + 40);
        m_rules->setColumnWidth(ComparisonColumn, int(sizes.comparisonWidth) + 40);
        m_rules->setColumnWidth(RemoveColumn, 28);
        m_setWantedWidth(sizes);
        if (!presenter) return;
        for (std::size_t index = 0; index < count; ++index) m_fillRow(index, presenter->ruleRows[index], large);
        const int addRow = int(count);
        m_rules->setRowHeight(addRow, int(sizes.rowHeight) + 4);
        auto* add = new QPushButton(QStringLiteral("+  ") + text("FiltersAddRule"));
        add->setObjectName(QStringLiteral("rulesAddButton"));
        add->setFlat(true);
        add->setEnabled(enabled);
        QObject::connect(add, &QPushButton::clicked, m_frame, [this] {
            const auto presenter = m_links.presenter.lock();
            if (!presenter) return;
            presenter->ruleRows.push_back(Data::defaultRuleRow(0, m_links.fileTypes));
            m_focusAfterReload = {m_rules, int(presenter->ruleRows.size()) - 1, KeyColumn};
            m_apply();
            reloadView(false);
        });
        m_rules->setSpan(addRow, 0, 1, ColumnCount);
        setAccessibleCellWidget(*m_rules, addRow, 0, add);
        m_reloadFilters(*presenter, sizes);
        m_orderTabStops();
        m_focusWanted();
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0) m_logPlaces(count);
    }

    // A table of controls is no stop of its own: Tab walks its cells' controls in reading
    // order instead (a table's own Tab moves an invisible current cell, and a current cell
    // left behind would still say it is focused).
    static void m_cellControlsOnly(QTableWidget& table)
    {
        table.setTabKeyNavigation(false);
        table.setFocusPolicy(Qt::NoFocus);
    }

    // The controls that take the keyboard in a cell: the cell's widget, or those inside it.
    static void m_cellStops(QWidget* cell, std::vector<QWidget*>& stops)
    {
        if (!cell) return;
        if (cell->focusPolicy() & Qt::TabFocus) stops.push_back(cell);
        for (auto* inner : cell->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) m_cellStops(inner, stops);
    }

    // The cells' controls are made after the rest of the panel: Tab takes them right after
    // the compound buttons, row by row, the rules' before the filters'.
    void m_orderTabStops()
    {
        std::vector<QWidget*> stops;
        for (auto* button : m_compound->buttons()) stops.push_back(button);
        for (QTableWidget* table : {m_rules, m_filters})
            for (int row = 0; row < table->rowCount(); ++row)
                for (int column = 0; column < table->columnCount(); ++column) m_cellStops(table->cellWidget(row, column), stops);
        for (std::size_t at = 1; at < stops.size(); ++at) QWidget::setTabOrder(stops[at - 1], stops[at]);
    }

    FocusPlace m_focusedCell() const
    {
        QWidget* focused = QApplication::focusWidget();
        for (QTableWidget* table : {m_rules, m_filters})
            for (int row = 0; focused && row < table->rowCount(); ++row)
                for (int column = 0; column < table->columnCount(); ++column)
                    if (QWidget* cell = table->cellWidget(row, column); cell && (cell == focused || cell->isAncestorOf(focused)))
                        return {table, row, column};
        return {};
    }

    // After a row is added or removed its controls are new: the keyboard goes to the new row's
    // first control, or stays at the place of the row removed, never to nowhere.
    void m_focusWanted()
    {
        const auto wanted = std::exchange(m_focusAfterReload, {});
        if (!wanted.table) return;
        const int row = std::min(wanted.row, wanted.table->rowCount() - 1);
        QWidget* cell = row >= 0 ? wanted.table->cellWidget(row, wanted.column) : nullptr;
        std::vector<QWidget*> stops;
        m_cellStops(cell, stops);
        if (!stops.empty() && stops.front()->isEnabled()) stops.front()->setFocus(Qt::TabFocusReason);
    }

    std::shared_ptr<Controller::StackPage> m_page() const
    {
        return m_links.currentPage ? m_links.currentPage() : nullptr;
    }

    // The filter columns of the page, numbered after the rules.
    void m_reloadFilters(FiltersEditorPresenter& presenter, const Controller::RulesPanelSizes& sizes)
    {
        const auto page = m_page();
        const auto names = page ? page->filterCriteriaNames() : std::vector<Data::FilterCriteriaName>{};
        const bool enabled = !names.empty();
        const bool single = names.size() == 1;
        const auto& columns = presenter.filterColumns;
        m_filters->setEnabled(enabled);
        m_filters->clearContents();
        m_filters->clearSpans();
        m_filters->setRowCount(int(columns.size()) + (single ? 0 : 1));
        m_filters->setColumnWidth(FilterIndexColumn, int(sizes.indexWidth));
        m_filters->setColumnWidth(FilterCriteriaColumn, int(sizes.keyWidth) + 40);
        m_filters->setColumnWidth(FilterRemoveColumn, 28);
        // The values column is as wide as its values read (the popup takes its button's width):
        // the table, and with it the editor, is never narrower.
        const QFontMetricsF valueFont(faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 15 : 11));
        std::vector<double> nameWidths;
        for (const auto& column : columns)
            for (const auto& value : column.values) nameWidths.push_back(valueFont.horizontalAdvance(QString::fromStdString(value.name)));
        const int valuesWidth = int(std::ceil(Controller::filterValuesButtonWidth(nameWidths)));
        m_filters->setMinimumWidth(int(sizes.indexWidth) + int(sizes.keyWidth) + 40 + valuesWidth + 28 + 2 * m_filters->frameWidth());
        for (std::size_t index = 0; index < columns.size(); ++index) {
            const int at = int(index);
            m_filters->setRowHeight(at, int(sizes.rowHeight) + 4);
            auto* number = new QTableWidgetItem(
                QString::number(Controller::filterRowNumber(index, presenter.ruleRows.size())));
            number->setTextAlignment(Qt::AlignCenter);
            m_filters->setItem(at, FilterIndexColumn, number);
            auto* criteria = new QComboBox;
            criteria->setObjectName(QStringLiteral("filterCriteriaPopup"));
            int selected = -1;
            for (std::size_t entry = 0; entry < names.size(); ++entry) {
                criteria->addItem(QString::fromStdString(names[entry].name), qlonglong(names[entry].criteria));
                if (columns[index].criteria && *columns[index].criteria == names[entry].criteria) selected = int(entry);
            }
            criteria->setCurrentIndex(selected);
            criteria->setToolTip(helpText("Tooltip_FilterEditor_FilterZone_ListCriteria"));
            QObject::connect(criteria, &QComboBox::activated, m_frame, [this, index, criteria](int chosen) {
                m_criterionChosen(index, chosen < 0 ? std::nullopt : std::optional(criteria->itemData(chosen).toLongLong()));
            });
            setAccessibleCellWidget(*m_filters, at, FilterCriteriaColumn, criteria);
            auto* values = new TableButton(QString::fromStdString(columns[index].valuesTitle));
            values->setObjectName(QStringLiteral("filterValuesButton"));
            values->setEnabled(enabled);
            values->setToolTip(helpText("Tooltip_FilterEditor_FilterZone_ValueSelection"));
            QObject::connect(values, &QPushButton::clicked, m_frame, [this, index, values] { m_openValues(index, values); });
            // A page of one criterion has no column to remove: the values take the remove
            // button's cell too, which left empty read to a reader as a cell with no name.
            if (single) m_filters->setSpan(at, FilterValuesColumn, 1, FilterColumnCount - FilterValuesColumn);
            setAccessibleCellWidget(*m_filters, at, FilterValuesColumn, values);
            if (!single) {
                auto* remove = new QPushButton(QStringLiteral("\u2212"));
                remove->setObjectName(QStringLiteral("filterRemoveButton"));
                remove->setAccessibleName(QStringLiteral("Remove"));
                remove->setFlat(true);
                remove->setToolTip(helpText("Tooltip_FilterEditor_FilterZone_Trash"));
                QObject::connect(remove, &QPushButton::clicked, m_frame, [this, index] { m_removeColumn(index); });
                setAccessibleCellWidget(*m_filters, at, FilterRemoveColumn, remove);
            }
        }
        if (single) return;
        const int addRow = int(columns.size());
        m_filters->setRowHeight(addRow, int(sizes.rowHeight) + 4);
        auto* add = new QPushButton(QStringLiteral("+  ") + text("FiltersAddFilter"));
        add->setObjectName(QStringLiteral("filtersAddButton"));
        add->setFlat(true);
        add->setEnabled(enabled);
        QObject::connect(add, &QPushButton::clicked, m_frame, [this] { m_addColumn(); });
        m_filters->setSpan(addRow, 0, 1, FilterColumnCount);
        setAccessibleCellWidget(*m_filters, addRow, 0, add);
    }

    // The page refilters from `start`; the panel reads the columns back from it.
    void m_columnsChanged(std::size_t start, bool reload)
    {
        const auto presenter = m_links.presenter.lock();
        if (!presenter) return;
        if (const auto page = m_page()) page->applyFilterValues(presenter->filterColumns, start, reload);
        presenter->reload();
    }

    void m_addColumn()
    {
        const auto presenter = m_links.presenter.lock();
        if (!presenter) return;
        const auto page = m_page();
        const std::size_t offered = page ? page->filterCriteriaNames().size() : 0;
        Data::FilterBrowserColumn column;
        column.criteria = Controller::nextFilterCriterion(presenter->filterColumns, offered);
        presenter->filterColumns.push_back(column);
        m_focusAfterReload = {m_filters, int(presenter->filterColumns.size()) - 1, FilterCriteriaColumn};
        // Kept on the page: the panel reads its columns back from there at once.
        m_columnsChanged(presenter->filterColumns.size() - 1, true);
    }

    void m_removeColumn(std::size_t index)
    {
        const auto presenter = m_links.presenter.lock();
        if (!presenter || index >= presenter->filterColumns.size()) return;
        presenter->filterColumns.erase(presenter->filterColumns.begin() + std::ptrdiff_t(index));
        m_focusAfterReload = {m_filters, int(index), index < presenter->filterColumns.size() ? int(FilterRemoveColumn) : 0};
        m_columnsChanged(Controller::filterStartAfterRemoving(index), true);
    }

    void m_criterionChosen(std::size_t index, std::optional<std::int64_t> criterion)
    {
        const auto presenter = m_links.presenter.lock();
        if (!presenter || !criterion || index >= presenter->filterColumns.size()) return;
        auto& column = presenter->filterColumns[index];
        if (column.criteria == criterion) return;
        column.criteria = criterion;
        column.selection.clear();
        m_columnsChanged(index, true);
    }

    // A popup already open closes first: only one stands under the panel at a time.
    void m_openValues(std::size_t index, QWidget* button)
    {
        m_closePopup();
        // Named by the column's criterion; a column of none yet offers bare values.
        const auto* criteria = qobject_cast<QComboBox*>(m_filters->cellWidget(int(index), FilterCriteriaColumn));
        const QString title = criteria && !criteria->currentText().isEmpty() ? criteria->currentText() : text("FilterValuesListTitle");
        m_popup = new ValuesPopup(m_links.presenter, index, button, title);
        m_popup->escaped = [this, index] {
            m_popup = nullptr;
            // The button the popup opened from may have been made again since.
            m_focusAfterReload = {m_filters, int(index), FilterValuesColumn};
            m_focusWanted();
        };
    }
    void m_closePopup()
    {
        if (m_popup) m_popup->closeWindow();
        m_popup = nullptr;
    }

    void m_fillRow(std::size_t index, const SmartRuleRow& row, bool large)
    {
        const int at = int(index);
        m_rules->setRowHeight(at, int(Controller::ruleRowHeight(row, large)) + 4);
        auto* number = new QTableWidgetItem(QString::number(at + 1));
        number->setTextAlignment(Qt::AlignCenter);
        m_rules->setItem(at, IndexColumn, number);

        auto* key = new QComboBox;
        key->setObjectName(QStringLiteral("ruleKeyPopup"));
        for (const auto criterion : Data::smartRuleCriteria())
            key->addItem(QString::fromStdString(Data::trackKeyDisplayName(criterion)));
        key->setCurrentIndex(int(row.criteriaIndex));
        key->setToolTip(helpText("Tooltip_FilterEditor_RuleZone_Criteria"));
        QObject::connect(key, &QComboBox::activated, m_frame, [this, index](int chosen) {
            SmartRuleRow* edited = m_row(index);
            if (!edited || chosen < 0 || std::size_t(chosen) == edited->criteriaIndex) return;
            // A new criterion starts from its own comparisons, kind and values; one write.
            *edited = Data::defaultRuleRow(std::size_t(chosen), m_links.fileTypes);
            m_apply();
            reloadView(false);
        });
        setAccessibleCellWidget(*m_rules, at, KeyColumn, key);

        auto* comparison = new QComboBox;
        comparison->setObjectName(QStringLiteral("ruleComparisonPopup"));
        for (const auto& label : row.comparisonLabels) comparison->addItem(QString::fromStdString(label));
        comparison->setCurrentIndex(int(row.selectedComparison));
        comparison->setToolTip(helpText("Tooltip_FilterEditor_RuleZone_Logic"));
        QObject::connect(comparison, &QComboBox::activated, m_frame, [this, index](int chosen) {
            SmartRuleRow* edited = m_row(index);
            if (!edited || chosen < 0 || std::size_t(chosen) == edited->selectedComparison) return;
            edited->selectedComparison = std::size_t(chosen);
            m_apply();
        });
        setAccessibleCellWidget(*m_rules, at, ComparisonColumn, comparison);

        QWidget* value = m_valueEditor(index, row);
        if (value) {
            value->setToolTip(helpText("Tooltip_FilterEditor_RuleZone_Value"));
            setAccessibleCellWidget(*m_rules, at, ValueColumn, value);
        }

        auto* remove = new QPushButton(QStringLiteral("\u2212"));
        remove->setObjectName(QStringLiteral("ruleRemoveButton"));
        remove->setAccessibleName(QStringLiteral("Remove"));
        remove->setFlat(true);
        remove->setToolTip(helpText("Tooltip_FilterEditor_RuleZone_Trash"));
        QObject::connect(remove, &QPushButton::clicked, m_frame, [this, index] {
            const auto presenter = m_links.presenter.lock();
            if (!presenter || index >= presenter->ruleRows.size()) return;
            presenter->ruleRows.erase(presenter->ruleRows.begin() + std::ptrdiff_t(index));
            m_focusAfterReload = {m_rules, int(index), index < presenter->ruleRows.size() ? int(RemoveColumn) : 0};
            m_apply();
            reloadView(false);
        });
        setAccessibleCellWidget(*m_rules, at, RemoveColumn, remove);
    }

    // A number field; Return or leaving the field stores a changed number.
    QLineEdit* m_numberField(std::size_t index, std::int64_t shown)
    {
        auto* field = new QLineEdit(QString::number(shown));
        field->setObjectName(QStringLiteral("ruleIntegerField"));
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{1,18}")), field));
        QObject::connect(field, &QLineEdit::editingFinished, m_frame, [this, index, field] {
            SmartRuleRow* edited = m_row(index);
            bool ok = false;
            const qlonglong number = field->text().toLongLong(&ok);
            if (!edited || !ok || number == edited->integerValue) return;
            edited->integerValue = number;
            m_apply();
        });
        return field;
    }

    QWidget* m_valueEditor(std::size_t index, const SmartRuleRow& row)
    {
        switch (SmartRuleValueType(row.constantType)) {
        case SmartRuleValueType::integer: return m_numberField(index, row.integerValue);
        case SmartRuleValueType::string: {
            auto* field = new QLineEdit(QString::fromStdString(row.stringValue));
            field->setObjectName(QStringLiteral("ruleTextField"));
            QObject::connect(field, &QLineEdit::editingFinished, m_frame, [this, index, field] {
                SmartRuleRow* edited = m_row(index);
                const std::string typed = field->text().toStdString();
                if (!edited || typed == edited->stringValue) return;
                edited->stringValue = typed;
                m_apply();
            });
            return field;
        }
        case SmartRuleValueType::date: {
            auto* box = new QWidget;
            auto* line = new QHBoxLayout(box);
            line->setContentsMargins(0, 0, 0, 0);
            const bool between = isBetween(row);
            for (int tag = 0; tag < (between ? 2 : 1); ++tag) {
                if (tag == 1) line->addWidget(new QLabel(text("SmartPlaylistBetweenDateAnd")));
                auto* picker = makeDayPicker(tag == 0 ? row.integerValue : row.integerValue2);
                QObject::connect(picker, &QDateEdit::editingFinished, m_frame, [this, index, picker, tag] {
                    SmartRuleRow* edited = m_row(index);
                    if (!edited) return;
                    const std::int64_t day = Controller::julianDayOfInstant(picker->dateTime().toSecsSinceEpoch());
                    std::int64_t& target = tag == 0 ? edited->integerValue : edited->integerValue2;
                    if (day == target) return;
                    target = day;
                    m_apply();
                });
                line->addWidget(picker);
            }
            return box;
        }
        case SmartRuleValueType::dateFromToday: {
            auto* box = new QWidget;
            auto* line = new QHBoxLayout(box);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(m_numberField(index, row.integerValue));
            line->addWidget(new QLabel(text("SmartPlaylistDaysBeforeToday")));
            return box;
        }
        case SmartRuleValueType::singleChoice: {
            auto* choices = new QComboBox;
            choices->setObjectName(QStringLiteral("ruleChoicePopup"));
            for (const auto& label : row.enumValues) choices->addItem(QString::fromStdString(label));
            choices->setCurrentIndex(int(row.integerValue));
            QObject::connect(choices, &QComboBox::activated, m_frame, [this, index](int chosen) {
                SmartRuleRow* edited = m_row(index);
                if (!edited || chosen < 0 || chosen == edited->integerValue) return;
                edited->integerValue = chosen;
                m_apply();
            });
            return choices;
        }
        case SmartRuleValueType::multipleChoice: {
            auto* list = new QListWidget;
            list->setObjectName(QStringLiteral("ruleChoiceList"));
            for (std::size_t k = 0; k < row.enumValues.size(); ++k) {
                auto* item = new QListWidgetItem(QString::fromStdString(row.enumValues[k]), list);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                const bool on = std::find(row.enumChoices.begin(), row.enumChoices.end(), k) != row.enumChoices.end();
                item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            }
            QObject::connect(list, &QListWidget::itemChanged, m_frame, [this, index, list](QListWidgetItem* item) {
                SmartRuleRow* edited = m_row(index);
                const int k = list->row(item);
                if (!edited || k < 0 || std::size_t(k) >= edited->enumValues.size()) return;
                Controller::setRuleChoice(*edited, std::uint64_t(k), item->checkState() == Qt::Checked);
                m_apply();
            });
            return list;
        }
        }
        return nullptr;
    }

    void m_logPlaces(std::size_t count) const
    {
        QWidget* window = m_frame->window();
        std::string line = "Filters editor places:";
        // Each rule's criterion and value, and the button that adds a rule.
        for (std::size_t index = 0; index < count; ++index)
            for (const auto& [column, name] : {std::pair{int(KeyColumn), "key"}, std::pair{int(ValueColumn), "value"}})
                if (m_rules->cellWidget(int(index), column)) {
                    const QRect cell = m_rules->visualRect(m_rules->model()->index(int(index), column));
                    line += placeText(name + std::to_string(index),
                                      QRect(m_rules->viewport()->mapTo(window, cell.topLeft()), cell.size()));
                }
        if (m_rules->isEnabled() && m_rules->rowCount() > int(count)) {
            const QRect cell = m_rules->visualRect(m_rules->model()->index(int(count), 0));
            line += placeText("rulesAdd", QRect(m_rules->viewport()->mapTo(window, cell.topLeft()), cell.size()));
        }
        // The filter columns' values buttons and the button that adds a column.
        for (int row = 0; row < m_filters->rowCount(); ++row)
            if (m_filters->cellWidget(row, FilterValuesColumn)) {
                // The cell's place: its widget is put there only when the table lays out next.
                const QRect cell = m_filters->visualRect(m_filters->model()->index(row, FilterValuesColumn));
                line += placeText("filterValues" + std::to_string(row),
                                  QRect(m_filters->viewport()->mapTo(window, cell.topLeft()), cell.size()));
            }
        if (auto* add = m_filters->findChild<QPushButton*>(QStringLiteral("filtersAddButton")))
            line += placeText("filtersAdd", QRect(add->mapTo(window, QPoint(0, 0)), add->size()));
        logMessage(line, Util::LogDebug);
    }

    void m_reloadTheme()
    {
        const bool large = Theme::largeFontEnabled();
        const auto sizes = Controller::rulesPanelSizes(large);
        m_title->setFont(faceFont("Rubik-Regular", sizes.titleFont));
        m_compoundLabel->setFont(faceFont("Rubik-Regular", sizes.titleFont));
        m_rules->setFont(faceFont("Rubik-Regular", sizes.cellFont));
        QPalette palette = m_frame->palette();
        palette.setColor(QPalette::Window, qColor(Theme::Colour::panelHeaderBackground));
        m_frame->setPalette(palette);
        m_compoundLabel->setStyleSheet(QStringLiteral("color: %1;").arg(qColor(Theme::Colour::secondaryText).name()));
    }

    FiltersEditorLinks m_links;
    QPointer<QFrame> m_frame;
    QLabel* m_title = nullptr;
    ArtworkButton* m_dockLeft = nullptr;
    ArtworkButton* m_dockRight = nullptr;
    QButtonGroup* m_compound = nullptr;
    QLabel* m_compoundLabel = nullptr;
    QTableWidget* m_rules = nullptr;
    QTableWidget* m_filters = nullptr;
    FiltersSplit* m_split = nullptr;
    QPointer<ValuesPopup> m_popup;
    DelayedPerform m_hiddenReload;
    bool m_owedReload = false;
    int m_docking = 0;
    bool m_reloadQueued = false;
    bool m_keepPopup = false;
    FocusPlace m_focusAfterReload;
};

}  // namespace

std::shared_ptr<FiltersEditorPanelView> makeFiltersEditorPanel(QWidget* parent, FiltersEditorLinks links)
{
    return std::make_shared<FiltersEditorPanel>(parent, std::move(links));
}

}  // namespace Corvelane::Ui
