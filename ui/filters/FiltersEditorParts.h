// SPDX-License-Identifier: GPL-3.0-or-later
// What the files of the filters editor share: the columns of its two tables, its measures and
// text helpers, the values popup, the panes and the panel's class, whose parts the files
// build: FiltersEditorPanel.cpp the panel, its header and its reloads; FiltersEditorRules.cpp
// the rules zone; FiltersEditorColumns.cpp the page's filter columns; FiltersEditorKeys.cpp
// where the keyboard goes and the places logged; FiltersEditorValuesPopup.cpp a column's
// values popup; FiltersEditorPanes.cpp the panes, their divider and the frame. Only the
// editor's own files include it. Main thread.
#pragma once

#include "ui/filters/FiltersEditorPanel.h"

#include "library/predicates/PredicateExpression.h"
#include "presenters/filters/RulesPanelRules.h"
#include "presenters/filters/SmartRules.h"
#include "ui/kit/DelayedPerform.h"
#include "ui/kit/View.h"

#include <QFrame>
#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class QButtonGroup;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListView;
class QTableWidget;

namespace Corvelane::Ui {
class ArtworkButton;
enum class ArtworkKind;
class FilterValuesModel;
}

namespace Corvelane::Ui::FiltersEditorParts {

using Controller::FiltersEditorPresenter;
using Data::SmartRuleRow;
using Data::SmartRuleValueType;

enum Column { IndexColumn, KeyColumn, ComparisonColumn, ValueColumn, RemoveColumn, ColumnCount };
enum FilterColumn { FilterIndexColumn, FilterCriteriaColumn, FilterValuesColumn, FilterRemoveColumn, FilterColumnCount };
constexpr int kBetween = 12;
// A reload asked while the panel is not on screen is done this much later anyway, once the
// panel exists (or at once when it is shown first).
constexpr std::chrono::milliseconds kHiddenReloadDelay{200};
constexpr int kSplitThickness = 20;
constexpr int kLeastValueWidth = 100;

QString text(const char* key);
QString helpText(const std::string& key);

// The values of one filter column under its button: a search field over check boxes. It reads
// the column from the presenter at each use, and closes on a press anywhere outside it.
class ValuesPopup final : public QFrame {
public:
    // `title`: the column's criterion, which the popup offers the values of.
    ValuesPopup(std::weak_ptr<FiltersEditorPresenter> presenter, std::size_t column, QWidget* button, const QString& title);
    // Escape in the popup: it closes, and the panel gives the keyboard back to its button.
    std::function<void()> escaped;
    ~ValuesPopup() override;
    std::size_t column() const { return m_column; }
    void closeWindow();
    // The column read again from the presenter, under the search typed.
    void reloadData();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void m_fitToRows();
    void m_checked(int row, bool on);
    std::weak_ptr<FiltersEditorPresenter> m_presenter;
    std::size_t m_column;
    QLineEdit* m_search = nullptr;
    FilterValuesModel* m_values = nullptr;
    QListView* m_list = nullptr;
};

// The rules pane over the filters pane: two boxes of the panel's background with rounded
// outer corners, 10 points apart, the divider's button between them.
class FiltersPane final : public QWidget {
public:
    FiltersPane(bool top, QWidget* parent) : QWidget(parent), m_top(top) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_top;
};

class FiltersSplitHandle final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override;
};

class FiltersSplit final : public QSplitter {
public:
    explicit FiltersSplit(QWidget* parent);
    // The rules pane's height once the split first has one.
    std::optional<double> initialRulesHeight;

protected:
    QSplitterHandle* createHandle() override { return new FiltersSplitHandle(orientation(), this); }
    void resizeEvent(QResizeEvent* event) override;
};

// The panel's frame: it tells when it comes on screen and when the appearance switched (its
// ground is coloured for it), and would like to be `wantedWidth` wide.
class PanelFrame final : public QFrame, public ThemeFollower {
public:
    using QFrame::QFrame;
    std::function<void()> onShown;
    std::function<void()> onTheme;
    void reloadTheme() override
    {
        if (onTheme) onTheme();
        update();
    }
    int wantedWidth = 0;
    QSize sizeHint() const override { return QFrame::sizeHint().expandedTo(QSize(wantedWidth, 0)); }

protected:
    void showEvent(QShowEvent* event) override;
};

// The panel; its parts are built by the files named at the top.
class FiltersEditorPanel final : public FiltersEditorPanelView {
public:
    FiltersEditorPanel(QWidget* parent, FiltersEditorLinks links);
    ~FiltersEditorPanel() override { delete m_frame.data(); }
    FiltersEditorPanel(const FiltersEditorPanel&) = delete;
    FiltersEditorPanel& operator=(const FiltersEditorPanel&) = delete;
    QWidget* widget() const override { return m_frame; }
    void reloadView(bool keepValuesPopup) override;
    void setPanelDocking(int docking) override;

private:
    struct FocusPlace {
        QTableWidget* table = nullptr;
        int row = 0;
        int column = 0;
    };
    void m_owedReloadNow();
    ArtworkButton* m_headerButton(const char* name, ArtworkKind kind, const char* label);
    void m_setWantedWidth(const Controller::RulesPanelSizes& sizes);
    void m_dock(bool left);
    void m_close();
    void m_setCompound(int compound);
    void m_apply();
    SmartRuleRow* m_row(std::size_t index) const;
    void m_reloadNow();
    static void m_cellControlsOnly(QTableWidget& table);
    static void m_cellStops(QWidget* cell, std::vector<QWidget*>& stops);
    void m_orderTabStops();
    FocusPlace m_focusedCell() const;
    void m_focusWanted();
    std::shared_ptr<Controller::StackPage> m_page() const;
    void m_reloadFilters(FiltersEditorPresenter& presenter, const Controller::RulesPanelSizes& sizes);
    void m_columnsChanged(std::size_t start, bool reload);
    void m_addColumn();
    void m_removeColumn(std::size_t index);
    void m_criterionChosen(std::size_t index, std::optional<std::int64_t> criterion);
    void m_openValues(std::size_t index, QWidget* button);
    void m_closePopup();
    void m_fillRow(std::size_t index, const SmartRuleRow& row, bool large);
    QLineEdit* m_numberField(std::size_t index, std::int64_t shown);
    QWidget* m_valueEditor(std::size_t index, const SmartRuleRow& row);
    void m_logPlaces(std::size_t count) const;
    void m_reloadTheme();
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

}  // namespace Corvelane::Ui::FiltersEditorParts
