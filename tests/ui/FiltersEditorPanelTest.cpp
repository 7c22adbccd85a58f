// The filters editor panel under Qt's offscreen platform over the real presenter and a small
// library file: the editor each value kind takes, a value edited and a criterion changed each
// written once as one undo step, the compound buttons, the dock buttons, and dates shown and
// stored in UTC whatever the local zone. A picture of the panel goes to the build folder.

#include "controller/app/UndoStack.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/filters/RulesPanelRules.h"
#include "presenters/pages/StackPage.h"
#include "presenters/theme/Palette.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "ui/filters/FiltersEditorPanel.h"
#include "ui/kit/Look.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace TestFile_ui_FiltersEditorPanelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) new QApplication(argc, argv);
}

class PlaylistPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::playlistDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::playlist; }
    void buildSections(std::function<void()> completion) override { completion(); }
    std::optional<PlaylistRef> playlistRef() const override { return reference; }
    std::optional<PlaylistRef> reference;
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
    explicit Panel(std::vector<Data::SmartRuleRow> rows)
    {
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
        view = Ui::makeFiltersEditorPanel(nullptr, {presenter, {"FLAC", "MP3"}, [this] { ++closings; }});
        presenter->onReloadView = [this](bool, bool, bool) { view->reloadView(); };
        presenter->dockedState = FiltersEditorDocking::floating;
        presenter->reload();
        settle();
        view->widget()->resize(640, 420);
        view->widget()->show();
    }
    static void settle() { QCoreApplication::sendPostedEvents(); }
    QTableWidget& rules() const { return *view->widget()->findChild<QTableWidget*>(QStringLiteral("rulesTable")); }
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
         [](Panel& p) { p.view->widget()->findChild<QPushButton*>(QStringLiteral("rulesOrButton"))->click(); }, 1},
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
    auto* left = panel.view->widget()->findChild<QPushButton*>(QStringLiteral("filtersDockLeftButton"));
    auto* right = panel.view->widget()->findChild<QPushButton*>(QStringLiteral("filtersDockRightButton"));
    panel.view->setPanelDocking(2);
    EXPECT_TRUE(left->isChecked());
    EXPECT_EQ(left->toolTip().toStdString(), "Float the panel over the window");
    left->click();
    EXPECT_EQ(panel.presenter->dockedState, FiltersEditorDocking::floating);
    right->click();
    EXPECT_EQ(panel.presenter->dockedState, FiltersEditorDocking::dockedRight);
    panel.view->widget()->findChild<QPushButton*>(QStringLiteral("filtersCloseButton"))->click();
    EXPECT_EQ(panel.presenter->dockedState, FiltersEditorDocking::hidden);
    EXPECT_EQ(panel.closings, 1);
    // Closed, the stored placement is the last one shown.
    EXPECT_EQ(FiltersEditorPresenter::dockingAtStart(*panel.preferences), FiltersEditorDocking::hidden);
    EXPECT_EQ(panel.preferences->getValue("FiltersEditorPanelDockedState"), "3");
}

// A picture for people to look at (not compared): three rules, dark and light.
TEST(FiltersEditorPanel, Screenshots)
{
    ensureApplication();
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    for (const auto appearance : {Ui::Appearance::Light, Ui::Appearance::Dark}) {
        Ui::applyLook(appearance, false);
        Theme::setDarkModeEnabled(appearance == Ui::Appearance::Dark);
        Panel panel({ruleOfKind(Data::SmartRuleValueType::string), ruleOfKind(Data::SmartRuleValueType::integer),
                     ruleOfKind(Data::SmartRuleValueType::date)});
        const std::string name =
            std::string("filters-editor-") + (appearance == Ui::Appearance::Dark ? "dark" : "light") + ".png";
        ASSERT_TRUE(panel.view->widget()->grab().toImage().save(QString::fromStdString((folder / name).string()), "PNG"));
    }
    Ui::applyLook(Ui::Appearance::Light, false);
    Theme::setDarkModeEnabled(true);
}

}  // namespace TestFile_ui_FiltersEditorPanelTest
