// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn controls from the keyboard and through a screen reader's interfaces, under Qt's
// offscreen platform: the order Tab takes through a window's regions (round at the ends, hidden,
// disabled and untabbable widgets passed by, a region inside another left to its own turn), a
// slider's keys (one whole move per key, never past the range, nothing while it cannot move),
// the ring that marks the control with the keyboard in both appearances, the value a reader reads of a slider and sets through it, a drawn text read as a label named by
// its text, Return pressing a drawn button and opening a search result, which a reader sees as a
// named list item, the keys that open a list's menu asking for its current row's, an Alt press
// handed on late after its chord's shortcut ran taken for no new press. (What a listening reader is told is read on the
// accessibility bus by the keyboard program test: offscreen, Qt has no bridge to tell.)

#include "tests/ui/OffscreenApplication.h"
#include "ui/controls/PositionSlider.h"
#include "ui/controls/ScrollingTextField.h"
#include "ui/controls/SearchResultTile.h"
#include "ui/controls/VolumeControls.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/Button.h"
#include "ui/kit/Look.h"
#include "ui/kit/MenuItems.h"
#include "ui/kit/ThemeAdapters.h"
#include "presenters/theme/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

namespace TestFile_ui_KeyboardControlsTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

QPushButton* stop(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(QString::fromLatin1(name), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

std::vector<std::string> names(const std::vector<QWidget*>& widgets)
{
    std::vector<std::string> found;
    for (const QWidget* w : widgets) found.push_back(w->objectName().toStdString());
    return found;
}

// A window of three bands: a header row, a page (whose inner panel is a region of its own,
// listed after the page) and a bar; the page's widgets are placed out of their making order.
struct RegionWindow {
    RegionWindow()
    {
        auto* column = new QVBoxLayout(&window);
        header = new QWidget(&window);
        auto* row = new QHBoxLayout(header);
        row->addWidget(stop(header, "back"));
        row->addWidget(stop(header, "forward"));
        hidden = stop(header, "hidden");
        row->addWidget(hidden);
        hidden->hide();
        auto* off = stop(header, "disabled");
        off->setEnabled(false);
        row->addWidget(off);
        auto* untabbable = stop(header, "untabbable");
        untabbable->setFocusPolicy(Qt::ClickFocus);
        row->addWidget(untabbable);
        search = new QLineEdit(header);
        search->setObjectName(QStringLiteral("search"));
        row->addWidget(search);
        page = new QWidget(&window);
        auto* pageColumn = new QVBoxLayout(page);
        auto* lower = stop(page, "grid");
        auto* upper = stop(page, "sort");
        pageColumn->addWidget(upper);
        pageColumn->addWidget(lower);
        panel = new QWidget(page);
        auto* panelRow = new QHBoxLayout(panel);
        panelRow->addWidget(stop(panel, "panelButton"));
        pageColumn->addWidget(panel);
        bar = new QWidget(&window);
        auto* barRow = new QHBoxLayout(bar);
        barRow->addWidget(stop(bar, "play"));
        barRow->addWidget(stop(bar, "next"));
        column->addWidget(header);
        column->addWidget(page);
        column->addWidget(bar);
        window.resize(600, 400);
        window.show();
        for (auto* layout : window.findChildren<QLayout*>()) layout->activate();
    }
    std::vector<QWidget*> cycle() const
    {
        return tabCycle({{header, ReadingOrder::acrossFirst},
                         {page, ReadingOrder::downFirst},
                         {panel, ReadingOrder::downFirst},
                         {bar, ReadingOrder::acrossFirst}});
    }
    QWidget window;
    QWidget* header = nullptr;
    QWidget* hidden = nullptr;
    QLineEdit* search = nullptr;
    QWidget* page = nullptr;
    QWidget* panel = nullptr;
    QWidget* bar = nullptr;
};

class RecordingButton final : public Button {
public:
    using Button::Button;

protected:
    void drawButton(QPainter&) override {}
};

}  // namespace

TEST(KeyboardControls, TabGoesRegionByRegionInReadingOrderAndRound)
{
    Testing::ensureOffscreenApplication();
    RegionWindow w;
    const auto cycle = w.cycle();
    EXPECT_EQ(names(cycle), (std::vector<std::string>{"back", "forward", "search", "sort", "grid", "panelButton", "play",
                                                      "next"}));
    struct Case {
        const char* behaviour;
        const char* from;
        bool forward;
        const char* to;
    };
    const std::vector<Case> cases{
        {"the next stop in the band", "back", true, "forward"},
        {"from the header's last stop into the page", "search", true, "sort"},
        {"the page's inner region after the page", "grid", true, "panelButton"},
        {"from the bar's last stop round to the header", "next", true, "back"},
        {"back from the first stop round to the bar's last", "back", false, "next"},
        {"back from the page into the header", "sort", false, "search"},
        {"from no stop at all, forward: the first", "", true, "back"},
        {"from no stop at all, back: the last", "", false, "next"},
    };
    for (const Case& c : cases) {
        QWidget* from = *c.from ? w.window.findChild<QWidget*>(QString::fromLatin1(c.from)) : nullptr;
        QWidget* to = nextTabStop(cycle, from, c.forward);
        ASSERT_NE(to, nullptr) << c.behaviour;
        EXPECT_EQ(to->objectName().toStdString(), c.to) << c.behaviour;
    }
    // A widget inside a stop (the field's own clear button) counts as the stop.
    auto* inner = new QWidget(w.search);
    EXPECT_EQ(nextTabStop(cycle, inner, true)->objectName().toStdString(), "sort");
    // Shown again, the hidden button takes its place in the band; nothing empty gives a stop.
    w.hidden->show();
    EXPECT_EQ(names(w.cycle())[2], "hidden");
    EXPECT_EQ(nextTabStop({}, w.search, true), nullptr);
    // The focus follows a Tab given as the window's.
    focusByTab(*cycle[3], true);
    EXPECT_TRUE(cycle[3]->hasFocus() || !w.window.isActiveWindow());
}

// A page's Tab order is its layout's, row by row and each row left to right, whatever the
// page is scrolled to: a header row of controls of differing heights (the first, shorter, stands
// lower) over sections that scroll under it, scrolled so far that the tracks' top lies above
// the sections' top.
TEST(KeyboardControls, APagesTabOrderIsItsLayoutsWhereverItIsScrolled)
{
    Testing::ensureOffscreenApplication();
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* header = new QWidget(&page);
    auto* row = new QHBoxLayout(header);
    for (const char* name : {"playAll", "shuffle", "sortPopup"}) {
        auto* b = stop(header, name);
        b->setFixedSize(std::string(name) == "playAll" ? QSize(80, 18) : QSize(40, 40));
        row->addWidget(b);
    }
    row->addStretch(1);
    column->addWidget(header);
    auto* scroll = new QScrollArea(&page);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(150);
    auto* sections = new QWidget;
    auto* sectionColumn = new QVBoxLayout(sections);
    stop(sections, "tracks")->setFixedHeight(400);
    sectionColumn->addWidget(sections->findChild<QWidget*>(QStringLiteral("tracks")));
    sectionColumn->addWidget(stop(sections, "moreByArtist"));
    scroll->setWidget(sections);
    column->addWidget(scroll);
    page.resize(500, 260);
    page.show();
    for (auto* layout : page.findChildren<QLayout*>()) layout->activate();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_GT(scroll->verticalScrollBar()->value(), 100);
    const std::vector<std::string> order{"playAll", "shuffle", "sortPopup", "tracks", "moreByArtist"};
    EXPECT_EQ(names(tabStops(page, ReadingOrder::downFirst)), order);
    // A scrolling page that is a stop itself comes first and holds no row of its own.
    scroll->setFocusPolicy(Qt::TabFocus);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    const std::vector<std::string> withPage{"playAll", "shuffle", "sortPopup", "pageScroll", "tracks", "moreByArtist"};
    EXPECT_EQ(names(tabStops(page, ReadingOrder::downFirst)), withPage);
}

TEST(KeyboardControls, ASlidersKeysMoveItAStepAtATimeWithinItsRange)
{
    Testing::ensureOffscreenApplication();
    struct Case {
        const char* behaviour;
        double from;
        std::vector<int> keys;
        double to;
        int moves;
    };
    const std::vector<Case> cases{
        {"right steps up a hundredth of the range", 0.5, {Qt::Key_Right}, 0.51, 1},
        {"up does as right", 0.5, {Qt::Key_Up}, 0.51, 1},
        {"left and down step down", 0.5, {Qt::Key_Left, Qt::Key_Down}, 0.48, 2},
        {"page up goes ten steps", 0.5, {Qt::Key_PageUp}, 0.6, 1},
        {"page down goes ten steps", 0.5, {Qt::Key_PageDown}, 0.4, 1},
        {"home goes to the minimum", 0.5, {Qt::Key_Home}, 0.0, 1},
        {"end goes to the maximum", 0.5, {Qt::Key_End}, 1.0, 1},
        {"never past the maximum", 0.995, {Qt::Key_Right, Qt::Key_Right}, 1.0, 2},
        {"never below the minimum", 0.0, {Qt::Key_Down}, 0.0, 1},
        {"other keys move nothing", 0.5, {Qt::Key_A, Qt::Key_Space}, 0.5, 0},
    };
    for (const Case& c : cases) {
        VolumeSlider slider;
        slider.setFocusPolicy(Qt::TabFocus);
        slider.setDoubleValue(c.from);
        int moves = 0;
        std::vector<double> ends;
        slider.valueChanged = [&](double) { ++moves; };
        slider.trackingEnded = [&](double v) { ends.push_back(v); };
        for (int key : c.keys) QTest::keyClick(&slider, Qt::Key(key));
        EXPECT_NEAR(slider.doubleValue(), c.to, 1e-9) << c.behaviour;
        EXPECT_EQ(moves, c.moves) << c.behaviour;
        EXPECT_EQ(int(ends.size()), c.moves) << c.behaviour << ": each key a whole move";
    }
    // A slider that cannot move (disabled, or a position slider with nothing to seek) takes no key.
    PositionSlider position;
    position.setMaximum(-1);
    int seeks = 0;
    position.trackingEnded = [&](double) { ++seeks; };
    QTest::keyClick(&position, Qt::Key_Right);
    VolumeSlider off;
    off.setEnabled(false);
    off.trackingEnded = [&](double) { ++seeks; };
    QTest::keyClick(&off, Qt::Key_Right);
    EXPECT_EQ(seeks, 0);
}

TEST(KeyboardControls, AReaderReadsADrawnSlidersValueInItsWordsAndSetsIt)
{
    Testing::ensureOffscreenApplication();
    VolumeSlider slider;
    slider.setAccessibleName(QStringLiteral("Volume"));
    slider.setDoubleValue(0.4);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Slider);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Volume"));
    EXPECT_EQ(reader->text(QAccessible::Description), QStringLiteral("40 %")) << "the place in the range by default";
    slider.valueText = [](double v) { return QStringLiteral("at %1").arg(v); };
    EXPECT_EQ(reader->text(QAccessible::Value), QStringLiteral("at 0.4"));
    QAccessibleValueInterface* value = reader->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 0.01);
    std::vector<double> ends;
    slider.trackingEnded = [&](double v) { ends.push_back(v); };
    value->setCurrentValue(0.7);
    EXPECT_EQ(ends, std::vector<double>{0.7}) << "a reader's change is the user's";
    slider.setEnabled(false);
    value->setCurrentValue(0.2);
    EXPECT_EQ(ends.size(), 1u) << "not while disabled";
}

TEST(KeyboardControls, ADrawnTextReadsAsALabelNamedByItsText)
{
    Testing::ensureOffscreenApplication();
    ScrollingTextField title;
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&title);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::StaticText);
    title.setStringValue(QStringLiteral("Song of the Sea"));
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Song of the Sea"));
    title.setStringValue(QStringLiteral("Another Song"));
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Another Song"));
}

TEST(KeyboardControls, ReturnPressesTheDrawnButtonThatHasTheKeyboard)
{
    Testing::ensureOffscreenApplication();
    for (const bool enabled : {true, false}) {
        RecordingButton button;
        int clicks = 0;
        QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
        button.setEnabled(enabled);
        QTest::keyClick(&button, Qt::Key_Return);
        QTest::keyClick(&button, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(&button, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(clicks, enabled ? 2 : 0) << "Return and Enter without a modifier press it, only while enabled";
    }
}

TEST(KeyboardControls, ASearchResultIsANamedListItemThatReturnOpens)
{
    Testing::ensureOffscreenApplication();
    SearchResultTile tile;
    tile.setAccessibleName(itemAccessibleName(QStringLiteral("Blue Train"), QStringLiteral("John Coltrane")));
    int opened = 0;
    tile.searchResultPressed = [&] { ++opened; };
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&tile);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::ListItem);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Blue Train, John Coltrane"));
    EXPECT_TRUE(tile.focusPolicy() & Qt::TabFocus);
    QTest::keyClick(&tile, Qt::Key_Return);
    QTest::keyClick(&tile, Qt::Key_A);
    QTest::keyClick(&tile, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(itemAccessibleName(QStringLiteral("Blue Train"), {}), QStringLiteral("Blue Train"));
}

TEST(KeyboardControls, TheControlWithTheKeyboardIsRingedInBothAppearances)
{
    Testing::ensureOffscreenApplication();
    // Pixels near the ring's colour in a grab of the widget.
    const auto ringPixels = [](QWidget& widget) {
        const QImage image = widget.grab().toImage();
        const QColor ring = qColor(Theme::Colour::controlHighlighted);
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                found += std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) +
                             std::abs(c.blue() - ring.blue()) < 40;
            }
        return found;
    };
    for (const Appearance look : {Appearance::Dark, Appearance::Light}) {
        applyLook(look, false);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* button = new RecordingButton(ButtonType::momentaryPush, &window);
        button->setFixedSize(30, 30);
        button->setFocusPolicy(Qt::TabFocus);
        auto* slider = new VolumeSlider(&window);
        slider->setFixedSize(80, 20);
        slider->setFocusPolicy(Qt::TabFocus);
        // The keyboard is elsewhere while a control is seen without it.
        auto* elsewhere = new QLineEdit(&window);
        row->addWidget(button);
        row->addWidget(slider);
        row->addWidget(elsewhere);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (QWidget* control : std::initializer_list<QWidget*>{button, slider}) {
            elsewhere->setFocus(Qt::TabFocusReason);
            const int before = ringPixels(*control);
            control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control->hasFocus());
            EXPECT_GT(ringPixels(*control), before + 20) << (look == Appearance::Dark ? "dark " : "light ")
                                                         << (control == button ? "button" : "slider");
        }
    }
    applyLook(Appearance::Dark, false);
}

// Tab into a table whose current cell holds a button (which covers the cell's mark of the
// keyboard) puts the keyboard on that row's first cell that shows its own content; a current
// cell of the table's own stays where it is.
TEST(KeyboardControls, TabIntoATableLandsOnACellThatShowsTheKeyboard)
{
    Testing::ensureOffscreenApplication();
    struct Case {
        const char* behaviour;
        int row;
        int column;
        int expectedColumn;
    };
    const std::vector<Case> cases{
        {"from a button's cell to the row's first", 1, 2, 0},
        {"from the other button's cell", 0, 3, 0},
        {"a cell of the table's own stays", 1, 1, 1},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* elsewhere = new QLineEdit(&window);
        auto* table = new QTableWidget(2, 4, &window);
        column->addWidget(elsewhere);
        column->addWidget(table);
        for (int row = 0; row < 2; ++row) {
            table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("/music/%1").arg(row)));
            table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("Synchronised")));
            table->setCellWidget(row, 2, new QPushButton(QStringLiteral("Synchronise")));
            table->setCellWidget(row, 3, new QPushButton(QStringLiteral("-")));
        }
        window.show();
        table->setCurrentCell(c.row, c.column);
        elsewhere->setFocus();
        focusByTab(*table, true);
        EXPECT_EQ(table->currentRow(), c.row) << c.behaviour;
        EXPECT_EQ(table->currentColumn(), c.expectedColumn) << c.behaviour;
    }
}

// A table that notes the row under each menu it is asked for, as the track table and the
// playlists outline find the row their menus act on.
class MenuRowsTable final : public QTableView {
public:
    using QTableView::QTableView;
    std::vector<int> rows;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override { rows.push_back(indexAt(event->pos()).row()); }
};

// Shift+F10 and the menu key ask a list for the menu of the row the keyboard is on, and without
// one for the list's own menu (no row): the menu key's point, the text cursor the toolkit gives
// it, is in the list's coordinates, not its viewport's under the header, and nothing is at the
// list's middle but a row the keyboard was never on.
TEST(KeyboardControls, TheKeysThatOpenAMenuAskAListForTheMenuOfTheRowTheKeyboardIsOn)
{
    Testing::ensureOffscreenApplication();
    const std::unique_ptr<QObject> menus(installKeyboardMenus());
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QStandardItemModel model(40, 3);
    auto* table = new MenuRowsTable(&window);
    table->setModel(&model);
    column->addWidget(table);
    window.resize(400, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(table->hasFocus());
    struct Case {
        const char* what;
        int current;  // -1: none
        bool menuKey;
        int row;      // the row the menu is asked for; -1: none
    };
    const Case cases[] = {
        {"Shift+F10 on the sixth row", 5, false, 5},
        {"the menu key on the sixth row", 5, true, 5},
        {"Shift+F10 on the first row", 0, false, 0},
        {"the menu key on the first row", 0, true, 0},
        {"Shift+F10 without a current row", -1, false, -1},
        {"the menu key without a current row", -1, true, -1},
    };
    for (const Case& c : cases) {
        table->rows.clear();
        table->setCurrentIndex(c.current >= 0 ? model.index(c.current, 1) : QModelIndex());
        if (c.menuKey) {
            // As the toolkit's window sends it for the menu key: to the focus widget, at its text cursor.
            const QPoint at = table->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent asked(QContextMenuEvent::Keyboard, at, table->mapToGlobal(at));
            QApplication::sendEvent(table, &asked);
        } else {
            QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
        }
        EXPECT_EQ(table->rows, std::vector<int>{c.row}) << c.what;
    }
}

// A table whose row menu is a track row's: two entries, a submenu of playlists, one entry after.
class RowMenuTable final : public QTableView {
public:
    using QTableView::QTableView;
    QPointer<QMenu> menu;
    std::vector<std::string> chosen;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const auto choose = [this](std::string title) { return [this, title] { chosen.push_back(title); }; };
        Controller::MenuItem playlists;
        playlists.title = "Add to Playlist";
        playlists.children = {{"Alpha Keys", choose("Alpha Keys")}, {"Beta Keys", choose("Beta Keys")}};
        menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillMenu(*menu, {{"Play Next", choose("Play Next")}, {"Add to Play Queue", choose("Add to Play Queue")}, playlists,
                         {"Analyse", choose("Analyse")}});
        menu->popup(event->globalPos());
    }
};

// The name of the item of the open menus that has the keyboard (the innermost menu's active
// item), as the menus' own items say; empty where no menu shows.
std::string keyboardItemOfMenus()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->activeAction()) return {};
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(menu);
    const int index = int(menu->actions().indexOf(menu->activeAction()));
    QAccessibleInterface* item = read && index >= 0 ? read->child(index) : nullptr;
    if (!item || !item->state().focused) return "(no item says it is focused)";
    return item->text(QAccessible::Name).toStdString();
}

// The row menu's keys from the keyboard, each moving the keyboard exactly one step, which the
// menu's items say to a reader's tree (the item alone says it is focused), whether the main
// thread takes each key as it comes or finds them all waiting at once, the menu key among them:
// Down and Up (round the ends), Right on the submenu's item opens it with the keyboard on its
// first entry, Right on a plain item moves nothing, Left closes the submenu back onto its item,
// Return runs the entry the keyboard is on and closes the menus.
TEST(KeyboardControls, EveryKeyOfARowMenuMovesItsKeyboardOneStepAtAnyDelay)
{
    Testing::ensureOffscreenApplication();
    const std::unique_ptr<QObject> menus(installKeyboardMenus());
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QStandardItemModel model(6, 2);
    auto* table = new RowMenuTable(&window);
    table->setModel(&model);
    column->addWidget(table);
    window.resize(400, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        const char* what;
        std::vector<Qt::Key> keys;  // after the menu key
        std::string at;             // the item with the keyboard after them; empty: the menus closed
        std::string chosen;         // the entry run, if any
    };
    const Case cases[] = {
        {"nothing", {}, "Play Next", ""},
        {"Down", {Qt::Key_Down}, "Add to Play Queue", ""},
        {"Down twice", {Qt::Key_Down, Qt::Key_Down}, "Add to Playlist", ""},
        {"Down round the end", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, "Play Next", ""},
        {"Up round the top", {Qt::Key_Up}, "Analyse", ""},
        {"Up back", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, "Add to Play Queue", ""},
        {"Right on the submenu's item", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right}, "Alpha Keys", ""},
        {"Down in the submenu", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down}, "Beta Keys", ""},
        {"Left out of the submenu", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left}, "Add to Playlist", ""},
        {"Right on a plain item", {Qt::Key_Down, Qt::Key_Right}, "Add to Play Queue", ""},
        {"Return in the submenu", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}, "", "Beta Keys"},
        {"Return on a plain item", {Qt::Key_Up, Qt::Key_Return}, "", "Analyse"},
    };
    for (const bool atOnce : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (atOnce ? ", all keys waiting at once" : ", each key as it comes"));
            table->chosen.clear();
            table->setFocus(Qt::TabFocusReason);
            table->setCurrentIndex(model.index(2, 0));
            QCoreApplication::processEvents();
            // Each key reaches whatever menu shows when the main thread comes to it, as the
            // window system's keys do.
            const auto press = [table](Qt::Key key) {
                QWidget* to = QApplication::activePopupWidget();
                if (!to) to = table;
                QTest::keyClick(to, key);
            };
            const auto menuKey = [table] {
                const QPoint at = table->visualRect(table->currentIndex()).center();
                QContextMenuEvent asked(QContextMenuEvent::Keyboard, at, table->viewport()->mapToGlobal(at));
                QApplication::sendEvent(table->viewport(), &asked);
            };
            if (atOnce) {
                QTimer::singleShot(0, table, menuKey);
                for (Qt::Key key : c.keys) QTimer::singleShot(0, table, [press, key] { press(key); });
                // Everything waiting ran, and whatever it put off.
                for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
            } else {
                menuKey();
                QCoreApplication::processEvents();
                for (Qt::Key key : c.keys) {
                    press(key);
                    QCoreApplication::processEvents();
                }
            }
            EXPECT_EQ(keyboardItemOfMenus(), c.at);
            EXPECT_EQ(table->chosen, c.chosen.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.chosen});
            while (QWidget* open = QApplication::activePopupWidget()) {
                open->close();
                QCoreApplication::processEvents();
            }
        }
    }
}

// A key press as a screen reader's bridge hands it on, round the reader's registry: a copy,
// to the window, after whatever the keys that came behind it ran as shortcuts in the meantime.
void handedOnLate(QWidget& window, QEvent::Type type, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent late(type, Qt::Key_Alt, modifiers);
    QCoreApplication::sendEvent(window.windowHandle(), &late);
}

// The press of Alt a chord's shortcut already ran on, come late (a reader's bridge holds every
// key press for a round trip while a shortcut runs at once): the Edit menu Alt+E opened stays
// open, and after Alt+Left the keyboard stays where Back left it, not in the menu bar. A new
// press of Alt, once the first was let go, still closes the menu.
// A window with an Edit menu in its menu bar, Back on Alt+Left, and a button with the keyboard.
struct MenuBarWindow {
    QMainWindow window;
    QMenu* edit = nullptr;
    QPushButton* row = nullptr;
    int backs = 0;

    MenuBarWindow()
    {
        edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
        edit->addAction(QStringLiteral("Play Next"));
        auto* back = new QAction(&window);
        back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
        window.addAction(back);
        QObject::connect(back, &QAction::triggered, &window, [this] { ++backs; });
        row = new QPushButton(QStringLiteral("row"), &window);
        window.setCentralWidget(row);
        window.resize(400, 300);
        window.show();
    }
    bool ready()
    {
        if (!QTest::qWaitForWindowExposed(&window)) return false;
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) return false;
        row->setFocus(Qt::TabFocusReason);
        return row->hasFocus();
    }
};

TEST(KeyboardControls, AnAltPressComeLateAfterItsChordsShortcutIsNoNewPress)
{
    Testing::ensureOffscreenApplication();
    const std::unique_ptr<QObject> guard(installLateAltGuard());
    {
        // Alt+E, its Alt handed on after the letter opened the menu.
        MenuBarWindow w;
        ASSERT_TRUE(w.ready());
        QTest::simulateEvent(w.row, true, Qt::Key_E, Qt::AltModifier, QStringLiteral("e"), false);
        ASSERT_TRUE(QTest::qWaitFor([&w] { return w.edit->isVisible(); }));
        handedOnLate(w.window, QEvent::KeyPress, Qt::AltModifier);
        handedOnLate(w.window, QEvent::KeyRelease, Qt::NoModifier);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.edit->isVisible()) << "the late Alt closed the menu Alt+E opened";
        // Pressed anew, Alt closes the menu as it always did.
        if (w.edit->isVisible()) {
            handedOnLate(w.window, QEvent::KeyPress, Qt::AltModifier);
            handedOnLate(w.window, QEvent::KeyRelease, Qt::NoModifier);
            EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.edit->isVisible(); })) << "a new press of Alt left the menu open";
        }
        w.edit->hide();
    }
    {
        // Alt+Left, its Alt handed on and let go after Back ran.
        MenuBarWindow w;
        ASSERT_TRUE(w.ready());
        QTest::simulateEvent(w.row, true, Qt::Key_Left, Qt::AltModifier, QString(), false);
        EXPECT_EQ(w.backs, 1);
        handedOnLate(w.window, QEvent::KeyPress, Qt::AltModifier);
        handedOnLate(w.window, QEvent::KeyRelease, Qt::NoModifier);
        QCoreApplication::processEvents();
        const QWidget* now = QApplication::focusWidget();
        EXPECT_EQ(now, w.row) << "after Alt+Left the keyboard went to " << (now ? now->metaObject()->className() : "nothing");
    }
}

}  // namespace TestFile_ui_KeyboardControlsTest
