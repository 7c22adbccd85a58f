// SPDX-License-Identifier: GPL-3.0-or-later
// The filters editor panel under Qt's offscreen platform over the real presenter and a small
// library file: the editor each value kind takes, a value edited and a criterion changed each
// written once as one undo step, the compound buttons, the dock buttons, and dates shown and
// stored in UTC whatever the local zone, and the keyboard kept in a changed choice's cell through
// every order of the rebuilds. A picture of the panel goes to the build folder.

#include "controller/app/UndoStack.h"
#include "platform/dispatch/Dispatch.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/filters/RulesPanelRules.h"
#include "presenters/pages/StackPage.h"
#include "presenters/theme/Palette.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "ui/controls/TableButton.h"
#include "ui/filters/FiltersEditorPanel.h"
#include "ui/kit/DelayedPerform.h"
#include "ui/kit/Look.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <string>

namespace TestFile_ui_FiltersEditorPanelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

void ensureApplication()
{
    Testing::ensureOffscreenApplication();
}

// A smart playlist's page with filter columns over genres and composers; every column offers
// the same values, and its chosen ones follow its selection.
class PlaylistPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::playlistDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::playlist; }
    void buildSections(std::function<void()> completion) override { completion(); }
    std::optional<PlaylistRef> playlistRef() const override { return reference; }
    std::vector<Data::FilterCriteriaName> filterCriteriaNames() const override { return criteriaNames; }
    std::vector<Data::FilterBrowserColumn> filterValues() const override
    {
        auto shown = columns;
        for (auto& column : shown) {
            column.values = {{true, std::nullopt, "All", ""},
                             {false, std::string("rock"), "Rock", ""},
                             {false, std::string("prog"), "Progressive Rock", ""},
                             {false, std::string("jazz"), "Jazz", ""}};
            for (const auto& name : moreValues) column.values.push_back({false, name, name, ""});
            column.selectedValues.clear();
            for (const auto& value : column.values)
                if (std::find(column.selection.begin(), column.selection.end(), value.value) != column.selection.end() &&
                    !value.isAll)
                    column.selectedValues.push_back(value);
            if (column.selection.empty()) column.selectedValues.push_back(column.values.front());
            column.valuesTitle = column.selection.empty() ? "All" : std::to_string(column.selection.size()) + " chosen";
        }
        return shown;
    }
    // As the library's pages do, only columns applied to be kept are there when the panel
    // reads them back.
    void applyFilterValues(std::vector<Data::FilterBrowserColumn> applied, std::size_t start, bool keep) override
    {
        if (keep) columns = std::move(applied);
        starts.push_back(start);
    }
    std::vector<Data::FilterCriteriaName> criteriaNames{{0, "Genre"}, {1, "Composer"}, {2, "Label"}};
    // Values every column offers after the four above.
    std::vector<std::string> moreValues;
    std::optional<PlaylistRef> reference;
    std::vector<Data::FilterBrowserColumn> columns;
    std::vector<std::size_t> starts;
};

// The first criterion whose new rule takes a value of `kind`.
std::size_t criterionOfKind(Data::SmartRuleValueType kind)
{
    for (std::size_t index = 0; index < Data::smartRuleCriteria().size(); ++index)
        if (Data::defaultRuleRow(index, {"FLAC", "MP3"}).constantType == int(kind)) return index;
    ADD_FAILURE() << "no criterion of kind " << int(kind);
    return 0;
}

struct Panel {
    explicit Panel(std::vector<Data::SmartRuleRow> rows, std::vector<std::int64_t> filterCriteria = {})
    {
        for (const auto criteria : filterCriteria) {
            Data::FilterBrowserColumn column;
            column.criteria = criteria;
            page->columns.push_back(column);
        }
        database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        FiltersEditorPresenter::Host host;
        host.database = database;
        host.preferences = preferences;
        host.undoStack = &undo;
        host.currentPage = [this] { return page; };
        host.fileTypes = {"FLAC", "MP3"};
        presenter = std::make_shared<FiltersEditorPresenter>(host);
        std::vector<Data::Predicate> rules;
        for (const auto& row : rows) rules.push_back(Data::predicateOfRuleRow(row));
        Data::Playlist playlist(library.db.get());
        playlist.title = "Smart";
        playlist.type = Data::PlaylistType::smart;
        playlist.predicateText = Data::Predicate::toJsonText(Data::predicateOfRules("all", std::move(rules)));
        EXPECT_TRUE(playlist.save());
        id = *playlist.playlistId;
        page->reference = PlaylistRef{id, "", Streaming::Service::Qobuz, false, false};
        view = Ui::makeFiltersEditorPanel(nullptr,
                                          {presenter, {"FLAC", "MP3"}, [this] { ++closings; }, [this] { return page; },
                                           [this](bool nothing) { nothingToEdit = nothing; }});
        presenter->onReloadView = [this](bool, bool, bool keep) { view->reloadView(keep); };
        presenter->dockedState = FiltersEditorDocking::floating;
        presenter->reload();
        settle();
        view->widget()->resize(640, 420);
        view->widget()->show();
    }
    static void settle() { QCoreApplication::sendPostedEvents(); }
    QTableWidget& rules() const { return *view->widget()->findChild<QTableWidget*>(QStringLiteral("rulesTable")); }
    QTableWidget& filters() const { return *view->widget()->findChild<QTableWidget*>(QStringLiteral("filtersTable")); }
    // The values popups standing in the panel.
    std::vector<QWidget*> popups() const
    {
        std::vector<QWidget*> open;
        for (auto* popup : view->widget()->findChildren<QWidget*>(QStringLiteral("filterValuesPopup")))
            if (popup->isVisible()) open.push_back(popup);
        return open;
    }
    // The names the open popup lists, in order.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        const auto open = popups();
        if (open.empty()) return names;
        const QAbstractItemModel& rows = *open.front()->findChild<QListView*>(QStringLiteral("filterValuesList"))->model();
        for (int row = 0; row < rows.rowCount(); ++row) names.push_back(rows.index(row, 0).data().toString().toStdString());
        return names;
    }
    // The check box of the open popup's row, as the user turns it.
    void check(int row, Qt::CheckState state) const
    {
        QAbstractItemModel& rows = *popups().front()->findChild<QListView*>(QStringLiteral("filterValuesList"))->model();
        rows.setData(rows.index(row, 0), state, Qt::CheckStateRole);
    }
    Qt::CheckState checkState(int row) const
    {
        const QAbstractItemModel& rows = *popups().front()->findChild<QListView*>(QStringLiteral("filterValuesList"))->model();
        return Qt::CheckState(rows.index(row, 0).data(Qt::CheckStateRole).toInt());
    }
    template <typename T>
    T* cell(int row, int column) const
    {
        QWidget* widget = rules().cellWidget(row, column);
        T* found = qobject_cast<T*>(widget);
        if (!found && widget) found = widget->findChild<T*>();
        return found;
    }
    std::string stored() const
    {
        Data::Playlist record(library.db.get());
        return record.reload(id) ? record.predicateText.value_or("") : "no playlist";
    }

    Testing::LibraryFile library;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<PlaylistPage> page = std::make_shared<PlaylistPage>();
    UndoStack undo;
    std::shared_ptr<FiltersEditorPresenter> presenter;
    std::shared_ptr<Ui::FiltersEditorPanelView> view;
    std::int64_t id = 0;
    int closings = 0;
    // What the last reload told of the page: nothing to edit on it.
    std::optional<bool> nothingToEdit;
};

Data::SmartRuleRow ruleOfKind(Data::SmartRuleValueType kind)
{
    return Data::defaultRuleRow(criterionOfKind(kind), {"FLAC", "MP3"});
}

}  // namespace

TEST(FiltersEditorPanel, EachValueKindGetsItsEditor)
{
    ensureApplication();
    using K = Data::SmartRuleValueType;
    struct Case {
        K kind;
        const char* editor;
    };
    const Case cases[] = {{K::integer, "ruleIntegerField"}, {K::string, "ruleTextField"},   {K::date, "ruleDatePicker"},
                          {K::dateFromToday, "ruleIntegerField"}, {K::singleChoice, "ruleChoicePopup"},
                          {K::multipleChoice, "ruleChoiceList"}};
    std::vector<Data::SmartRuleRow> rows;
    for (const Case& c : cases) rows.push_back(ruleOfKind(c.kind));
    Panel panel(rows);
    ASSERT_EQ(panel.rules().rowCount(), int(rows.size()) + 1) << "the rules and the add row";
    for (std::size_t index = 0; index < rows.size(); ++index) {
        QWidget* value = panel.rules().cellWidget(int(index), 3);
        ASSERT_NE(value, nullptr) << cases[index].editor;
        const bool named = value->objectName() == QLatin1String(cases[index].editor) ||
                           value->findChild<QWidget*>(QLatin1String(cases[index].editor)) != nullptr;
        EXPECT_TRUE(named) << cases[index].editor;
    }
    // The choice list's row is 100 high; the others are the table's rows.
    EXPECT_EQ(panel.rules().rowHeight(5), 104);
    EXPECT_EQ(panel.rules().rowHeight(0), 24);
}

TEST(FiltersEditorPanel, AnEditIsWrittenOnceAsOneUndoStep)
{
    ensureApplication();
    const auto text = ruleOfKind(Data::SmartRuleValueType::string);
    const auto number = ruleOfKind(Data::SmartRuleValueType::integer);
    struct Case {
        const char* behaviour;
        std::function<void(Panel&)> edit;
        std::size_t steps;
    };
    const Case cases[] = {
        {"a text typed and Return pressed",
         [](Panel& p) {
             auto* field = p.cell<QLineEdit>(0, 3);
             field->setText(QStringLiteral("Rock"));
             field->editingFinished();
         },
         1},
        {"the same text again writes nothing",
         [text](Panel& p) {
             auto* field = p.cell<QLineEdit>(0, 3);
             field->setText(QString::fromStdString(text.stringValue));
             field->editingFinished();
         },
         0},
        {"another criterion rebuilds the row and writes it once",
         [number](Panel& p) { p.cell<QComboBox>(0, 1)->activated(int(number.criteriaIndex)); }, 1},
        {"a rule added", [](Panel& p) { p.cell<QPushButton>(1, 0)->click(); }, 1},
        {"the rule removed", [](Panel& p) { p.cell<QPushButton>(0, 4)->click(); }, 1},
        {"the compound switched to any",
         [](Panel& p) { p.view->widget()->findChild<QAbstractButton*>(QStringLiteral("rulesOrButton"))->click(); }, 1},
    };
    for (const Case& c : cases) {
        Panel panel({text});
        const std::string before = panel.stored();
        c.edit(panel);
        Panel::settle();
        EXPECT_EQ(panel.undo.undoCount(), c.steps) << c.behaviour;
        EXPECT_EQ(panel.stored() != before, c.steps > 0) << c.behaviour;
        // The table shows the presenter's rows again, and the add row.
        EXPECT_EQ(panel.rules().rowCount(), int(panel.presenter->ruleRows.size()) + 1) << c.behaviour;
        if (c.steps == 0) continue;
        // One undo puts the former rules back.
        EXPECT_TRUE(panel.undo.undo()) << c.behaviour;
        EXPECT_EQ(panel.stored(), before) << c.behaviour;
    }
}

TEST(FiltersEditorPanel, DatesAreShownAndStoredInUtcWhateverTheLocalZone)
{
    ensureApplication();
    auto row = ruleOfKind(Data::SmartRuleValueType::date);
    row.integerValue = 2440588;
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    for (const char* zone : {"Etc/GMT+11", "Etc/GMT-14"}) {
        setenv("TZ", zone, 1);
        tzset();
        // Noon UTC of 1 January 1970 is 1 January at 01:00 in UTC-11 and 2 January at 02:00 in
        // UTC+14: the zone is in force for the local time.
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(43200).date(), QDate(1970, 1, zone[7] == '+' ? 1 : 2)) << zone;
        Panel panel({row});
        auto* picker = panel.cell<QDateEdit>(0, 3);
        ASSERT_NE(picker, nullptr) << zone;
        EXPECT_EQ(picker->date(), QDate(1970, 1, 1)) << zone;
        picker->setDate(QDate(1970, 1, 2));
        picker->editingFinished();
        EXPECT_EQ(panel.presenter->ruleRows.front().integerValue, 2440589) << zone;
    }
    if (before) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(FiltersEditorPanel, TheDockButtonsAndTheCloseButton)
{
    ensureApplication();
    Panel panel({ruleOfKind(Data::SmartRuleValueType::string)});
    auto* left = panel.view->widget()->findChild<QAbstractButton*>(QStringLiteral("filtersDockLeftButton"));
    auto* right = panel.view->widget()->findChild<QAbstractButton*>(QStringLiteral("filtersDockRightButton"));
    panel.view->setPanelDocking(2);
    EXPECT_TRUE(left->isChecked());
    EXPECT_EQ(left->toolTip().toStdString(), "Float the panel over the window");
    left->click();
    EXPECT_EQ(panel.presenter->dockedState, FiltersEditorDocking::floating);
    right->click();
    EXPECT_EQ(panel.presenter->dockedState, FiltersEditorDocking::dockedRight);
    panel.view->widget()->findChild<QAbstractButton*>(QStringLiteral("filtersCloseButton"))->click();
    EXPECT_EQ(panel.presenter->dockedState, FiltersEditorDocking::hidden);
    EXPECT_EQ(panel.closings, 1);
    // Closed, the stored placement is the last one shown.
    EXPECT_EQ(FiltersEditorPresenter::dockingAtStart(*panel.preferences), FiltersEditorDocking::hidden);
    EXPECT_EQ(panel.preferences->getValue("FiltersEditorPanelDockedState"), "3");
}

TEST(FiltersEditorPanel, FilterColumnsAreNumberedAfterTheRulesAndEditThePage)
{
    ensureApplication();
    const auto text = ruleOfKind(Data::SmartRuleValueType::string);
    struct Case {
        const char* behaviour;
        std::function<void(Panel&)> edit;
        std::vector<std::optional<std::int64_t>> criteria;
        std::size_t start;
    };
    const Case cases[] = {
        {"a column added takes the criterion after the last one's",
         [](Panel& p) { qobject_cast<QPushButton*>(p.filters().cellWidget(2, 0))->click(); }, {0, 1, 2}, 2},
        {"the first column removed refilters from the start",
         [](Panel& p) { qobject_cast<QPushButton*>(p.filters().cellWidget(0, 3))->click(); }, {1}, 0},
        {"the second column removed refilters from the first",
         [](Panel& p) { qobject_cast<QPushButton*>(p.filters().cellWidget(1, 3))->click(); }, {0}, 0},
        {"another criterion picked", [](Panel& p) { qobject_cast<QComboBox*>(p.filters().cellWidget(1, 1))->activated(2); },
         {0, 2}, 1},
    };
    for (const Case& c : cases) {
        Panel panel({text, text, text}, {0, 1});
        ASSERT_EQ(panel.filters().rowCount(), 3) << "two columns and the add row";
        EXPECT_EQ(panel.filters().item(0, 0)->text(), QStringLiteral("4"));
        EXPECT_EQ(panel.filters().item(1, 0)->text(), QStringLiteral("5"));
        c.edit(panel);
        Panel::settle();
        std::vector<std::optional<std::int64_t>> criteria;
        for (const auto& column : panel.page->columns) criteria.push_back(column.criteria);
        EXPECT_EQ(criteria, c.criteria) << c.behaviour;
        ASSERT_FALSE(panel.page->starts.empty()) << c.behaviour;
        EXPECT_EQ(panel.page->starts.back(), c.start) << c.behaviour;
        EXPECT_EQ(panel.filters().rowCount(), int(c.criteria.size()) + 1) << c.behaviour;
    }
}

TEST(FiltersEditorPanel, AColumnGivenAnotherCriterionDropsItsChoiceAndShowsAll)
{
    ensureApplication();
    Panel panel({ruleOfKind(Data::SmartRuleValueType::string)}, {0, 1});
    qobject_cast<QPushButton*>(panel.filters().cellWidget(0, 2))->click();
    // The popup lists All, then Rock.
    panel.check(1, Qt::Checked);
    Panel::settle();
    ASSERT_EQ(panel.page->columns.front().selection, (std::vector<std::optional<std::string>>{std::string("rock")}));
    ASSERT_EQ(qobject_cast<QPushButton*>(panel.filters().cellWidget(0, 2))->text(), QStringLiteral("1 chosen"));
    // The first column's criterion becomes the third: what it chose was a value of the old one.
    qobject_cast<QComboBox*>(panel.filters().cellWidget(0, 1))->activated(2);
    Panel::settle();
    EXPECT_EQ(panel.page->columns.front().criteria, std::optional<std::int64_t>(2));
    EXPECT_TRUE(panel.page->columns.front().selection.empty());
    EXPECT_EQ(qobject_cast<QPushButton*>(panel.filters().cellWidget(0, 2))->text(), QStringLiteral("All"));
    // The same criterion picked again changes nothing.
    const auto starts = panel.page->starts.size();
    qobject_cast<QComboBox*>(panel.filters().cellWidget(0, 1))->activated(2);
    Panel::settle();
    EXPECT_EQ(panel.page->starts.size(), starts);
}

// The table's button cell shortens a title wider than itself with an ellipsis and keeps it
// centred; the title takes the text colour only while the button is held.
// A reader walks the filters table's cells, not the controls laid over them: every cell of a
// column's row reads a name, on a page of one criterion (no column to remove) as on one of
// several (each column's remove button).
TEST(FiltersEditorPanel, EveryCellOfAFilterColumnsRowReadsAName)
{
    ensureApplication();
    struct Case {
        const char* behaviour;
        std::vector<Data::FilterCriteriaName> names;
    };
    const Case cases[] = {
        {"a page of one criterion", {{0, "Artist Kind"}}},
        {"a page of three criteria", {{0, "Genre"}, {1, "Composer"}, {2, "Label"}}},
    };
    for (const Case& c : cases) {
        Panel panel({ruleOfKind(Data::SmartRuleValueType::string)}, {0});
        panel.page->criteriaNames = c.names;
        panel.presenter->reload();
        Panel::settle();
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&panel.filters());
        ASSERT_TRUE(read && read->tableInterface()) << c.behaviour;
        for (int column = 0; column < panel.filters().columnCount(); ++column) {
            QAccessibleInterface* cell = read->tableInterface()->cellAt(0, column);
            ASSERT_NE(cell, nullptr) << c.behaviour << ", column " << column;
            EXPECT_FALSE(cell->text(QAccessible::Name).trimmed().isEmpty()) << c.behaviour << ", column " << column;
        }
    }
}

TEST(FiltersEditorPanel, TheTableButtonShortensItsTitleAndCentresIt)
{
    ensureApplication();
    struct Case {
        const char* behaviour;
        QString title;
        int width;
        bool held;
        bool shortened;
    };
    const std::vector<Case> cases = {
        {"a title that fits", QStringLiteral("Rock"), 200, false, false},
        {"a title wider than the cell", QStringLiteral("Progressive Rock and Jazz Fusion"), 60, false, true},
        {"held", QStringLiteral("Rock"), 200, true, false},
    };
    for (const auto& c : cases) {
        Ui::TableButton button(c.title);
        button.resize(c.width, 24);
        button.setDown(c.held);
        const auto drawn = button.drawnTitle();
        const QString text = QString::fromStdString(drawn.text);
        EXPECT_EQ(text.endsWith(QChar(0x2026)), c.shortened) << c.behaviour << ": " << drawn.text;
        EXPECT_EQ(text == c.title, !c.shortened) << c.behaviour;
        EXPECT_GT(drawn.rect.height, 0) << c.behaviour;
        EXPECT_DOUBLE_EQ(drawn.rect.y, (24 - drawn.rect.height) / 2) << c.behaviour;
        EXPECT_EQ(drawn.rect.width, c.width) << c.behaviour;
        EXPECT_EQ(drawn.primaryColour, c.held) << c.behaviour;
        button.grab();  // paints without a fault
    }
}

// The values popup is as high as its rows: four or five of them show whole, the last one too,
// with no scroller.
TEST(FiltersEditorPanel, TheValuesPopupShowsEveryRowWholeWithoutAScroller)
{
    ensureApplication();
    struct Case {
        const char* behaviour;
        std::vector<std::string> moreValues;
        int rows;
    };
    const Case cases[] = {
        {"four rows", {}, 4},
        {"five rows", {"Blues"}, 5},
    };
    for (const Case& c : cases) {
        Panel panel({ruleOfKind(Data::SmartRuleValueType::string)}, {0});
        panel.page->moreValues = c.moreValues;
        panel.presenter->reload();
        Panel::settle();
        auto* button = qobject_cast<QPushButton*>(panel.filters().cellWidget(0, 2));
        ASSERT_NE(button, nullptr) << c.behaviour;
        button->click();
        Panel::settle();
        ASSERT_EQ(panel.popups().size(), 1u) << c.behaviour;
        auto* list = panel.popups().front()->findChild<QListView*>(QStringLiteral("filterValuesList"));
        for (auto* layout : panel.popups().front()->findChildren<QLayout*>()) layout->activate();
        ASSERT_EQ(list->model()->rowCount(), c.rows) << c.behaviour;
        const QRect last = list->visualRect(list->model()->index(c.rows - 1, 0));
        EXPECT_LE(last.bottom(), list->viewport()->rect().bottom()) << c.behaviour << ": the last row cut";
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << c.behaviour << ": a scroller for rows that fit";
    }
}

TEST(FiltersEditorPanel, TheValuesPopupSearchesChecksAndClosesOnAPressOutside)
{
    ensureApplication();
    Panel panel({ruleOfKind(Data::SmartRuleValueType::string)}, {0, 1});
    auto* first = qobject_cast<QPushButton*>(panel.filters().cellWidget(0, 2));
    EXPECT_NE(dynamic_cast<Ui::TableButton*>(first), nullptr) << "the values button is the table's button cell";
    first->click();
    ASSERT_EQ(panel.popups().size(), 1u);
    EXPECT_EQ(panel.popups().front()->width(), first->width());
    EXPECT_EQ(panel.listed(), (std::vector<std::string>{"All", "Rock", "Progressive Rock", "Jazz"}));
    auto* search = panel.popups().front()->findChild<QLineEdit*>(QStringLiteral("filterValuesSearchField"));
    EXPECT_TRUE(search->font().italic());
    search->setText(QStringLiteral("roc"));
    EXPECT_EQ(panel.listed(), (std::vector<std::string>{"Rock", "Progressive Rock"}));

    // Checking Rock chooses it alone; the popup stays and reads the column again.
    panel.check(0, Qt::Checked);
    Panel::settle();
    EXPECT_EQ(panel.page->columns.front().selection, (std::vector<std::optional<std::string>>{std::string("rock")}));
    ASSERT_EQ(panel.popups().size(), 1u);
    EXPECT_EQ(panel.checkState(0), Qt::Checked);
    // Unchecked again, every value is chosen.
    panel.check(0, Qt::Unchecked);
    Panel::settle();
    EXPECT_TRUE(panel.page->columns.front().selection.empty());

    // The second column's button: the first popup closes before the second opens.
    auto* second = qobject_cast<QPushButton*>(panel.filters().cellWidget(1, 2));
    QTest::mouseClick(second, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(panel.popups().size(), 1u);
    EXPECT_EQ(panel.listed().size(), 4u);
    // A press anywhere else in the application closes it.
    QTest::mouseClick(&panel.rules(), Qt::LeftButton);
    EXPECT_TRUE(panel.popups().empty());
}

// Each reload of an editor opened on the page tells whether the page leaves it anything to
// edit: a smart playlist's rules or the page's filter columns; a page with neither (an
// album's) leaves it nothing.
TEST(FiltersEditorPanel, AReloadTellsWhetherThePageLeavesTheEditorNothingToEdit)
{
    ensureApplication();
    struct Case {
        const char* page;
        bool smartPlaylist;
        bool filterColumns;
        bool nothing;
    };
    const Case cases[] = {
        {"a smart playlist's with filter columns", true, true, false},
        {"a smart playlist's without filter columns", true, false, false},
        {"a page with filter columns only", false, true, false},
        {"a page with neither", false, false, true},
    };
    for (const Case& c : cases) {
        Panel panel({ruleOfKind(Data::SmartRuleValueType::string)});
        if (!c.smartPlaylist) panel.page->reference.reset();
        if (!c.filterColumns) panel.page->criteriaNames.clear();
        // Put away and opened again on this page: an editor left open on a smart playlist
        // goes with it.
        panel.presenter->setDockedState(FiltersEditorDocking::hidden);
        panel.nothingToEdit.reset();
        panel.presenter->setDockedState(FiltersEditorDocking::floating);
        Panel::settle();
        ASSERT_TRUE(panel.nothingToEdit.has_value()) << c.page << ": not told";
        EXPECT_EQ(*panel.nothingToEdit, c.nothing) << c.page;
    }
}

// A rule's value, whatever editor its kind takes, is a field a reader hears named "Value" with
// its rule when Tab reaches it, typed into or not; a text value is a text field with its text
// interface reading what was typed, and its cell in the table reads the same name.
TEST(FiltersEditorPanel, ARulesValueIsAFieldNamedWithItsRuleAndATextValueReadsAsText)
{
    ensureApplication();
    using K = Data::SmartRuleValueType;
    struct Case {
        K kind;
        bool text;  // a field to type into
    };
    const Case cases[] = {{K::string, true}, {K::integer, true}, {K::dateFromToday, true},
                          {K::date, false},  {K::singleChoice, false}, {K::multipleChoice, false}};
    std::vector<Data::SmartRuleRow> rows;
    for (const Case& c : cases) rows.push_back(ruleOfKind(c.kind));
    Panel panel(rows);
    QWidget* window = panel.view->widget();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&panel.rules());
    ASSERT_TRUE(table && table->tableInterface());
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const int row = int(index);
        const QString name = QStringLiteral("Value, rule %1").arg(row + 1);
        SCOPED_TRACE(name.toStdString());
        // Tab from the rule's comparison reaches its value.
        panel.rules().cellWidget(row, 2)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Panel::settle();
        QWidget* field = QApplication::focusWidget();
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field == panel.rules().cellWidget(row, 3) || panel.rules().cellWidget(row, 3)->isAncestorOf(field));
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name), name);
        EXPECT_EQ(table->tableInterface()->cellAt(row, 3)->text(QAccessible::Name).left(name.size()), name)
            << "the cell as a walk through the table reads it";
        if (!cases[index].text) continue;
        EXPECT_EQ(read->role(), QAccessible::EditableText);
        ASSERT_NE(read->textInterface(), nullptr) << "no text interface";
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("42"));
        EXPECT_EQ(read->textInterface()->text(0, read->textInterface()->characterCount()), QStringLiteral("42"));
        EXPECT_EQ(read->text(QAccessible::Name), name) << "named by its value once typed into";
    }
}

// The panel by keyboard: Tab walks the compound buttons and then every control of every rule
// and filter column in reading order (the tables are no stops of their own); Return on an add
// button gives the keyboard to the new row's first control; Return on a values button opens
// its popup with the keyboard in its search field, Tab goes to the values, Space checks the
// one the arrows reach, and Escape gives the keyboard back to the button.
TEST(FiltersEditorPanel, EveryRuleAndFilterControlIsReachedAndMadeByKeyboard)
{
    ensureApplication();
    Panel panel({ruleOfKind(Data::SmartRuleValueType::string)}, {0});
    QWidget* window = panel.view->widget();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    auto* first = panel.view->widget()->findChild<QAbstractButton*>(QStringLiteral("rulesAndButton"));
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    const auto tab = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Panel::settle();
        return QApplication::focusWidget();
    };
    const std::vector<QWidget*> wanted = {
        panel.rules().cellWidget(0, 1), panel.rules().cellWidget(0, 2), panel.rules().cellWidget(0, 3),
        panel.rules().cellWidget(0, 4), panel.rules().cellWidget(1, 0), panel.filters().cellWidget(0, 1),
        panel.filters().cellWidget(0, 2), panel.filters().cellWidget(0, 3), panel.filters().cellWidget(1, 0)};
    // The compound buttons are one stop: the arrows choose among them.
    for (std::size_t at = 0; at < wanted.size(); ++at) {
        ASSERT_NE(wanted[at], nullptr) << at;
        EXPECT_EQ(tab(), wanted[at]) << "Tab stop " << at << " is " << wanted[at]->objectName().toStdString();
    }

    // Return on "+ Add Rule": the new rule's criterion has the keyboard.
    panel.rules().cellWidget(1, 0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    Panel::settle();
    ASSERT_EQ(panel.rules().rowCount(), 3);
    EXPECT_EQ(QApplication::focusWidget(), panel.rules().cellWidget(1, 1)) << "the new rule's criterion";
    // Return on "+ Add Filter": the new column's criterion has the keyboard.
    panel.filters().cellWidget(1, 0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    Panel::settle();
    ASSERT_EQ(panel.filters().rowCount(), 3);
    EXPECT_EQ(QApplication::focusWidget(), panel.filters().cellWidget(1, 1)) << "the new column's criterion";

    // The first column's values by keyboard.
    panel.filters().cellWidget(0, 2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    Panel::settle();
    ASSERT_EQ(panel.popups().size(), 1u);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("filterValuesSearchField"));
    EXPECT_EQ(tab()->objectName(), QStringLiteral("filterValuesList"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    Panel::settle();
    EXPECT_EQ(panel.page->columns.front().selection, (std::vector<std::optional<std::string>>{std::string("rock")}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Panel::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.popups().empty());
    EXPECT_EQ(QApplication::focusWidget(), panel.filters().cellWidget(0, 2)) << "the values button again";
}

// The appearance switched while the editor shows: its frame's ground around the panes is the
// new appearance's, as the panes are, in each direction.
TEST(FiltersEditorPanel, TheFramesGroundFollowsTheAppearanceSwitchedWhileItShows)
{
    ensureApplication();
    for (const bool darkFirst : {true, false}) {
        SCOPED_TRACE(darkFirst ? "dark to light" : "light to dark");
        Ui::applyLook(darkFirst ? Ui::Appearance::Dark : Ui::Appearance::Light, false);
        Panel panel({ruleOfKind(Data::SmartRuleValueType::string)});
        panel.view->setPanelDocking(1);
        Panel::settle();
        QWidget* frame = panel.view->widget();
        // The frame's left margin, halfway down: its own ground.
        const QPoint margin(3, frame->height() / 2);
        const QColor before = frame->grab().toImage().pixelColor(margin);
        EXPECT_EQ(before, Ui::qColor(Theme::Colour::panelHeaderBackground));
        Theme::setDarkModeEnabled(!darkFirst);
        Ui::reloadTheme();
        Panel::settle();
        const QColor after = frame->grab().toImage().pixelColor(margin);
        EXPECT_EQ(after, Ui::qColor(Theme::Colour::panelHeaderBackground)) << "the ground of the appearance left";
        EXPECT_NE(after, before);
    }
    Ui::applyLook(Ui::Appearance::Light, false);
    Theme::setDarkModeEnabled(true);
}

// A picture for people to look at (not compared): docked, three rules and two filter columns,
// the first column's values popup open; dark and light.
TEST(FiltersEditorPanel, Screenshots)
{
    ensureApplication();
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    for (const auto appearance : {Ui::Appearance::Light, Ui::Appearance::Dark}) {
        Ui::applyLook(appearance, false);
        Theme::setDarkModeEnabled(appearance == Ui::Appearance::Dark);
        Panel panel({ruleOfKind(Data::SmartRuleValueType::string), ruleOfKind(Data::SmartRuleValueType::integer),
                     ruleOfKind(Data::SmartRuleValueType::date)},
                    {0, 1});
        panel.view->setPanelDocking(3);
        qobject_cast<QPushButton*>(panel.filters().cellWidget(0, 2))->click();
        const std::string name =
            std::string("filters-editor-") + (appearance == Ui::Appearance::Dark ? "dark" : "light") + ".png";
        ASSERT_TRUE(panel.view->widget()->grab().toImage().save(QString::fromStdString((folder / name).string()), "PNG"));
    }
    Ui::applyLook(Ui::Appearance::Light, false);
    Theme::setDarkModeEnabled(true);
}

TEST(FiltersEditorPanel, AReloadAskedOffScreenIsDoneWhenThePanelShowsOrShortlyAfter)
{
    ensureApplication();
    const auto title = ruleOfKind(Data::SmartRuleValueType::string);
    // Shown again before the delay: the owed reload is done as it appears.
    {
        Panel panel({title});
        panel.view->widget()->hide();
        panel.presenter->ruleRows.push_back(title);
        panel.view->reloadView(false);
        Panel::settle();
        EXPECT_EQ(panel.rules().rowCount(), 2) << "nothing is redrawn off screen";
        panel.view->widget()->show();
        EXPECT_EQ(panel.rules().rowCount(), 3);
    }
    // Left off screen: done a short while later anyway.
    {
        Panel panel({title});
        panel.view->widget()->hide();
        panel.presenter->ruleRows.push_back(title);
        panel.view->reloadView(false);
        Panel::settle();
        EXPECT_EQ(panel.rules().rowCount(), 2);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return panel.rules().rowCount() == 3; },
                                                            std::chrono::seconds(60)));
    }
    // Its presenter gone meanwhile, nothing is read: a call of the same delay scheduled after
    // the reload's runs after it.
    {
        Panel panel({title});
        panel.view->widget()->hide();
        panel.presenter->ruleRows.push_back(title);
        panel.view->reloadView(false);
        panel.presenter.reset();
        bool after = false;
        Ui::DelayedPerform later;
        later.schedule(std::chrono::milliseconds(200), [&] { after = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return after; }, std::chrono::seconds(60)));
        EXPECT_EQ(panel.rules().rowCount(), 2);
    }
}

TEST(FiltersEditorPanel, TheRulesPaneTakesItsStoredHeightAndDetachingStoresTheOneItHas)
{
    ensureApplication();
    Panel panel({ruleOfKind(Data::SmartRuleValueType::string)});
    panel.preferences->setValue("FiltersEditorRulesRowHeight", "150");
    auto view = Ui::makeFiltersEditorPanel(nullptr, {panel.presenter, {"FLAC"}, [] {}, [&] { return panel.page; }, {}});
    view->widget()->resize(640, 420);
    view->widget()->show();
    auto* split = view->widget()->findChild<QSplitter*>(QStringLiteral("filtersSplit"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->sizes().front(), 150);
    EXPECT_EQ(split->handleWidth(), 20);
    // The divider draws the split button in its middle.
    {
        Ui::StyleKitRecorder recorder;
        split->handle(1)->grab();
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls.front().drawing, "drawFiltersSplitButton");
        EXPECT_DOUBLE_EQ(recorder.calls.front().frame.width, 20);
        EXPECT_DOUBLE_EQ(recorder.calls.front().frame.height, 20);
    }
    split->setSizes({180, split->height() - 180 - split->handleWidth()});
    panel.presenter->detachView();
    EXPECT_EQ(panel.preferences->getValue("FiltersEditorRulesRowHeight"), "180.00");
    // Let go, the panel is no longer asked.
    panel.preferences->setValue("FiltersEditorRulesRowHeight", "7");
    panel.presenter->detachView();
    EXPECT_EQ(panel.preferences->getValue("FiltersEditorRulesRowHeight"), "7");
}

// The panel is laid out at one size and then given another (its floating window placed, or a
// busy machine's later layout pass): the divider stays where the stored height put it, and
// the height stored at detaching is the one it opened with, never one that grew with the panel.
TEST(FiltersEditorPanel, TheRulesPaneKeepsItsStoredHeightWhenThePanelIsResizedAfterItsFirstLayout)
{
    ensureApplication();
    struct Case {
        int firstHeight;
        int laterHeight;
    };
    for (const Case c : {Case{330, 520}, Case{520, 360}, Case{330, 900}}) {
        Panel panel({ruleOfKind(Data::SmartRuleValueType::string)});
        panel.preferences->setValue("FiltersEditorRulesRowHeight", "150");
        auto view = Ui::makeFiltersEditorPanel(nullptr, {panel.presenter, {"FLAC"}, [] {}, [&] { return panel.page; }, {}});
        view->widget()->resize(640, c.firstHeight);
        view->widget()->show();
        auto* split = view->widget()->findChild<QSplitter*>(QStringLiteral("filtersSplit"));
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(split->sizes().front(), 150) << c.firstHeight;
        view->widget()->resize(640, c.laterHeight);
        QCoreApplication::processEvents();
        EXPECT_EQ(split->sizes().front(), 150) << c.firstHeight << " then " << c.laterHeight;
        panel.presenter->detachView();
        EXPECT_EQ(panel.preferences->getValue("FiltersEditorRulesRowHeight"), "150.00")
            << c.firstHeight << " then " << c.laterHeight;
    }
}


// A rule's choice changed by the keyboard (its criterion, comparison or value, of the only rule
// or of the first, a middle or the last of three), with the editor's write read back before the
// rows are made anew, after it, or a rebuild of the rows arriving besides: the keyboard goes
// from the control to the one in its cell (the same one, or its successor), and never by another
// control: each control the keyboard takes on the way is one a reader is told of, and a reader
// stopped on another rule's criterion or a dock button. Put behind another window meanwhile, the
// panel gives the keyboard to that control once it is active again.
TEST(FiltersEditorPanel, AChoiceChangedKeepsTheKeyboardInItsCellWhateverTheOrderOfTheRebuilds)
{
    ensureApplication();
    const auto choice = ruleOfKind(Data::SmartRuleValueType::singleChoice);
    enum class Order { rebuildThenWriteBack, writeBackThenRebuild, anotherRebuildBesides, rebuildWhileInactive };
    struct Case {
        std::size_t rules;
        int row;
        int column;
        Order order;
    };
    std::vector<Case> cases;
    for (const Order order :
         {Order::rebuildThenWriteBack, Order::writeBackThenRebuild, Order::anotherRebuildBesides, Order::rebuildWhileInactive})
        for (const auto& [rules, row] : {std::pair{std::size_t(1), 0}, std::pair{std::size_t(3), 0},
                                         std::pair{std::size_t(3), 1}, std::pair{std::size_t(3), 2}})
            for (const int column : {1, 2, 3}) cases.push_back({rules, row, column, order});
    QWidget other;
    other.resize(80, 40);
    for (const Case& c : cases) {
        const std::string trace = "rule " + std::to_string(c.row + 1) + " of " + std::to_string(c.rules) +
                                  ", column " + std::to_string(c.column) + ", order " + std::to_string(int(c.order));
        SCOPED_TRACE(trace);
        Panel panel(std::vector<Data::SmartRuleRow>(c.rules, choice));
        QWidget* window = panel.view->widget();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        auto* control = qobject_cast<QComboBox*>(panel.rules().cellWidget(c.row, c.column));
        ASSERT_NE(control, nullptr);
        const int wanted = control->currentIndex() + 1;
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
        // The name of each control the keyboard takes, read then (the old controls go once the
        // rows are made anew).
        std::vector<std::string> taken;
        const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
            if (now) taken.push_back(now->accessibleName().toStdString());
        });
        QTest::keyClick(control, Qt::Key_Down);
        if (c.order == Order::writeBackThenRebuild) panel.presenter->refreshShownPlaylist();
        if (c.order == Order::anotherRebuildBesides) panel.view->reloadView(false);
        if (c.order == Order::rebuildWhileInactive) {
            other.show();
            other.activateWindow();
            QApplication::setActiveWindow(&other);
        }
        Panel::settle();
        if (c.order == Order::rebuildThenWriteBack || c.order == Order::rebuildWhileInactive)
            panel.presenter->refreshShownPlaylist();
        if (c.order == Order::anotherRebuildBesides) panel.view->reloadView(false);
        Panel::settle();
        if (c.order == Order::rebuildWhileInactive) {
            other.hide();
            window->activateWindow();
            QApplication::setActiveWindow(window);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QObject::disconnect(watch);
        auto* now = qobject_cast<QComboBox*>(panel.rules().cellWidget(c.row, c.column));
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->currentIndex(), wanted) << "the item chosen is shown";
        EXPECT_EQ(QApplication::focusWidget(), now) << "the keyboard is in the changed control's cell";
        // The keyboard let go (a reader is told of no focus then) comes back to the control in
        // the cell; a control it took on the way a reader would hear.
        // A rebuild after the one the change made gives it on to the next control of the same cell,
        // read by the same name.
        for (const auto& name : taken) EXPECT_EQ(name, now->accessibleName().toStdString()) << "the keyboard went by it";
    }
}

}  // namespace TestFile_ui_FiltersEditorPanelTest
