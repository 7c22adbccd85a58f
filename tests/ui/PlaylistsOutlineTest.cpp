// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists panel's outline under Qt's offscreen platform, over the real panel presenter
// and a small library: the cells' shift into the triangle's room, the rows and open folders as
// the presenter keeps them, a rename typed into a row written to the library, the arrow keys
// skipping the group rows, and each row's own context menu (whose Rename still finds its row
// when the tree was rebuilt while the menu was open). Drops: tracks dropped on a playlist
// row join that playlist, a playlist dragged onto a folder moves into it (or is copied with
// Ctrl), and what the outline must refuse (rows that take nothing, the dragged row's own
// subtree, data of another kind or size, a playlist drag that did not start here) changes
// nothing and leaves no mark.

#include "controller/lists/Pasteboard.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/playlists/SelectedPlaylistBox.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "presenters/theme/Palette.h"
#include "tests/presenters/playlists/PanelTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/ui/OffscreenApplication.h"
#include "foundation/strings/InfoLines.h"
#include "ui/controls/BorderView.h"
#include "ui/controls/EnclosedTextField.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/playlists/PlaylistsOutline.h"
#include "ui/playlists/PlaylistsPane.h"
#include "ui/playlists/SelectedPlaylistBoxView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QFocusEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QApplication>
#include <QLineEdit>
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestFile_ui_PlaylistsOutlineTest {

using namespace Corvelane;
using Data::PlaylistType;
using Playlists::PlaylistsPanelPresenter;

namespace {

std::string droppedTracks(std::int64_t id)
{
    return R"([{"objectSourceIntId":0,"type":1,"track_id":)" + std::to_string(id) + R"(,"totalTime":60}])";
}

QMimeData* tracksData(const std::string& text)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(Controller::kDraggedTracksType), QByteArray::fromStdString(text));
    return data;
}

struct Outline : Testing::PanelApp {
    std::unique_ptr<Ui::PlaylistsOutline> outline;

    Outline() { Testing::ensureOffscreenApplication(); }
    ~Outline()
    {
        outline.reset();
        release();
    }
    void start()
    {
        panel = PlaylistsPanelPresenter::create(*app);
        outline = std::make_unique<Ui::PlaylistsOutline>();
        outline->resize(260, 400);
        panel->attachView(std::shared_ptr<Playlists::PlaylistsPanelView>(outline.get(), [](auto*) {}));
        panel->initialize();
        outline->setPresenter(panel);
        outline->show();
    }
    QModelIndex row(const std::string& name) const
    {
        const auto found = outline->model()->match(outline->model()->index(0, 0), Qt::DisplayRole,
                                                   QString::fromStdString(name), 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.front();
    }
    std::string titleOf(std::int64_t id)
    {
        Data::Playlist playlist(library.db.get());
        return playlist.reload(id) ? playlist.title : "(gone)";
    }
    void settle()
    {
        QCoreApplication::processEvents();
        followPlaylists();
        QCoreApplication::processEvents();
        // A rebuilt tree opens only the rows it kept open: every row is wanted on screen here.
        outline->expandAll();
    }
    // `name` typed over the row editor's text and Return: the rename reaches the library.
    void typeName(QLineEdit& editor, const char* name)
    {
        QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&editor, name);
        QTest::keyClick(&editor, Qt::Key_Return);
        // The editor hands its text over on the next turn, the rename one turn later.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        Dispatch::MainQueue::instance().runPending();
    }
    QPoint on(const std::string& name) const
    {
        const QRect place = outline->visualRect(row(name));
        EXPECT_FALSE(place.isEmpty()) << name << " is not on screen";
        return place.center();
    }

    // The pointer moves over `name` with `data` and the given keys: whether the move is taken
    // and with which action.
    Qt::DropAction over(const std::string& name, const QMimeData& data, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QDragEnterEvent enter(on(name), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(outline->viewport(), &enter);
        if (!enter.isAccepted()) return Qt::IgnoreAction;
        QDragMoveEvent move(on(name), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(outline->viewport(), &move);
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    bool drop(const std::string& name, const QMimeData& data, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        over(name, data, keys);
        QDropEvent dropped(QPointF(on(name)), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(outline->viewport(), &dropped);
        settle();
        return dropped.isAccepted();
    }
    std::string marked() const
    {
        const QModelIndex row = outline->dropTargetRow();
        return row.isValid() ? row.data().toString().toStdString() : std::string();
    }
    std::int64_t count(const std::string& sql) { return Testing::queryInt(*library.db, sql); }
};

}  // namespace

TEST(PlaylistsOutline, CellsMoveIntoTheTrianglesRoomButNeverLeftOfEight)
{
    struct Case {
        int x, shift;
    };
    for (const Case c : {Case{20, 9}, Case{17, 9}, Case{16, 8}, Case{12, 4}, Case{8, 0}, Case{5, 0}, Case{0, 0}})
        EXPECT_EQ(Ui::playlistsCellShift(c.x), c.shift) << c.x;
}

TEST(PlaylistsOutline, ShowsThePresentersTreeAndRenamesARowInTheLibrary)
{
    Outline o;
    const auto folder = o.save("Work", PlaylistType::folder);
    o.save("Mix", PlaylistType::normal, folder);
    const auto evening = o.save("Evening");
    o.start();
    ASSERT_TRUE(o.row("Evening").isValid());
    ASSERT_TRUE(o.row("Work").isValid());
    EXPECT_TRUE(o.row("Mix").isValid()) << "a folder's playlists are rows below it";
    EXPECT_FALSE(o.outline->rootIsDecorated());
    // A double click edits the row; the name typed and Return write it.
    const QModelIndex index = o.row("Evening");
    o.outline->setCurrentIndex(index);
    o.outline->edit(index);
    auto* editor = o.outline->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "a row editor is open";
    o.typeName(*editor, "Night");
    EXPECT_EQ(o.titleOf(evening), "Night");
    EXPECT_TRUE(o.row("Night").isValid()) << "the tree shows the new name";
}

TEST(PlaylistsOutline, ArrowKeysSkipGroupRowsAndControlJumpsToTheEnds)
{
    Outline o;
    o.save("Alpha");
    o.save("Beta");
    o.save("Gamma");
    o.start();
    const auto selectable = [&o](const QModelIndex& index) {
        const auto* node = o.outline->nodeAt(index);
        return node && Playlists::isSelectableRow(node->type);
    };
    // Control-Up: the first row that is no group.
    QTest::keyClick(o.outline.get(), Qt::Key_Up, Qt::ControlModifier);
    const QModelIndex first = o.outline->currentIndex();
    ASSERT_TRUE(selectable(first));
    QTest::keyClick(o.outline.get(), Qt::Key_Down);
    const QModelIndex second = o.outline->currentIndex();
    EXPECT_TRUE(selectable(second));
    EXPECT_NE(second, first);
    QTest::keyClick(o.outline.get(), Qt::Key_Down, Qt::ControlModifier);
    const QModelIndex last = o.outline->currentIndex();
    ASSERT_TRUE(last.isValid());
    EXPECT_FALSE(o.outline->indexBelow(last).isValid()) << "Control-Down: the last row";
    // Up from the first playlist stays: the group row above it is not chosen.
    o.outline->setCurrentIndex(first);
    QTest::keyClick(o.outline.get(), Qt::Key_Up);
    EXPECT_EQ(o.outline->currentIndex(), first);
}

// A reader presses each playlist row, at the top and inside a folder, as its walk of the tree
// finds it: its press chooses the playlist a click on the row chooses (the toolkit's toggle, a
// row's one action, only selected the row, and selected another row for one inside a folder).
TEST(PlaylistsOutline, AReadersPressOnEachPlaylistChoosesWhatAClickChooses)
{
    Outline o;
    const auto folder = o.save("Work", PlaylistType::folder);
    o.save("Mix", PlaylistType::normal, folder);
    o.save("Notes", PlaylistType::normal, folder);
    o.save("Evening");
    o.save("Morning");
    o.start();
    o.settle();
    const auto click = [&o](const std::string& name) {
        QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, o.on(name));
        o.settle();
        return o.panel->selection;
    };
    for (const std::string name : {"Evening", "Morning", "Mix", "Notes"}) {
        const auto clicked = click(name);
        ASSERT_TRUE(clicked.has_value()) << name;
        ASSERT_NE(click(name == "Evening" ? "Morning" : "Evening"), clicked) << name;
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(o.outline.get());
        ASSERT_NE(tree, nullptr);
        const QPoint middle = o.outline->viewport()->mapToGlobal(o.on(name));
        QAccessibleInterface* item = nullptr;
        for (int index = 0; index < tree->childCount() && !item; ++index)
            if (QAccessibleInterface* child = tree->child(index);
                child && child->text(QAccessible::Name).toStdString() == name && child->rect().contains(middle))
                item = child;
        ASSERT_NE(item, nullptr) << name;
        ASSERT_NE(item->actionInterface(), nullptr) << name;
        const QStringList actions = item->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty()) << name;
        item->actionInterface()->doAction(actions.front());
        o.settle();
        EXPECT_EQ(o.panel->selection, clicked) << name << " (" << actions.join(',').toStdString() << ")";
        EXPECT_EQ(o.outline->currentIndex(), o.row(name)) << name;
    }
}

TEST(PlaylistsOutline, EachRowHasItsOwnMenuAndNoRowNone)
{
    Outline o;
    o.save("Evening");
    o.start();
    std::unique_ptr<QMenu> menu(o.outline->rowContextMenu(o.row("Evening")));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(o.outline->rowContextMenu(QModelIndex()), nullptr);
    // A picture for people.
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(o.outline->grab().save(QString::fromStdString((folder / "playlists-outline.png").string())));
}

TEST(PlaylistsOutline, RenameFromTheMenuEditsTheRowAfterTheTreeWasRebuiltUnderTheOpenMenu)
{
    Outline o;
    const auto evening = o.save("Evening");
    o.start();
    const QModelIndex row = o.row("Evening");
    auto* menu = o.outline->rowContextMenu(row);
    ASSERT_TRUE(menu);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(o.outline->viewport()->mapToGlobal(o.outline->visualRect(row).center()));
    ASSERT_EQ(QApplication::activePopupWidget(), menu);
    // While the menu is open another playlist arrives: the library's change rebuilds the tree.
    o.save("Noon");
    o.settle();
    ASSERT_TRUE(o.row("Noon").isValid()) << "the tree was rebuilt";
    ASSERT_EQ(QApplication::activePopupWidget(), menu) << "the menu is still open";
    const QString renameTitle = QString::fromStdString(Util::localizedString("PlaylistsUndoRenamePlaylist"));
    QAction* rename = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == renameTitle) rename = action;
    ASSERT_NE(rename, nullptr);
    // Chosen from the open menu as a user does with the keyboard.
    menu->setActiveAction(rename);
    QTest::keyClick(menu, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu closed";
    QLineEdit* editor = nullptr;
    for (auto* shown : o.outline->viewport()->findChildren<QLineEdit*>())
        if (shown->isVisible()) editor = shown;
    ASSERT_NE(editor, nullptr) << "Rename opened no editor";
    EXPECT_EQ(editor->text(), QStringLiteral("Evening"));
    o.typeName(*editor, "Night");
    EXPECT_EQ(o.titleOf(evening), "Night");
}


// The drawings a repaint of the outline asks for, in order.
std::vector<std::string> drawingsOf(Ui::PlaylistsOutline& outline)
{
    Ui::StyleKitRecorder recorder;
    outline.viewport()->repaint();
    std::vector<std::string> drawings;
    for (const auto& call : recorder.calls) drawings.push_back(call.drawing);
    return drawings;
}

bool drew(const std::vector<std::string>& drawings, const std::string& name)
{
    return std::find(drawings.begin(), drawings.end(), name) != drawings.end();
}

TEST(PlaylistsOutline, RowsShowTheIconOfTheirKindAtTheirHeight)
{
    Outline o;
    const auto folder = o.save("Work", PlaylistType::folder);
    o.save("Inner", PlaylistType::normal, folder);
    o.save("Mix");
    o.save("Rules", PlaylistType::smart);
    o.start();
    QCoreApplication::processEvents();
    const auto drawings = drawingsOf(*o.outline);
    for (const char* icon : {"drawSourceMyMusic", "drawPlaylistsFolderClosedIcon", "drawPlaylistsNormalIcon",
                             "drawPlaylistsSmartIcon", "drawPlaylistDisclosure"})
        EXPECT_TRUE(drew(drawings, icon)) << icon;
    EXPECT_FALSE(drew(drawings, "drawPlaylistsFolderOpenIcon")) << "the folder is closed";
    // No row is under the pointer: no row shows its buttons.
    EXPECT_FALSE(drew(drawings, "drawPlaylistsDelete"));
    // The group 18, the first row below it 20, the others 18.
    const QModelIndex group = o.outline->model()->index(0, 0);
    EXPECT_EQ(o.outline->visualRect(group).height(), 18);
    EXPECT_EQ(o.outline->visualRect(o.outline->model()->index(0, 0, group)).height(), 20);
    EXPECT_EQ(o.outline->visualRect(o.outline->model()->index(1, 0, group)).height(), 18);
    // With the large font, the next rebuild makes every row taller.
    Theme::setLargeFontEnabled(true);
    o.panel->buildPlaylistsTree();
    Dispatch::MainQueue::instance().runPending();
    QCoreApplication::processEvents();
    const QModelIndex largeGroup = o.outline->model()->index(0, 0);
    EXPECT_EQ(o.outline->visualRect(largeGroup).height(), 24);
    EXPECT_EQ(o.outline->visualRect(o.outline->model()->index(0, 0, largeGroup)).height(), 27);
    EXPECT_EQ(o.outline->visualRect(o.outline->model()->index(1, 0, largeGroup)).height(), 24);
    Theme::setLargeFontEnabled(false);
    EXPECT_EQ(o.row("Mix").data(Qt::AccessibleDescriptionRole).toString().toStdString(),
              Util::localizedString("Tooltip_PlaylistEditor_Browser_Playlist", true));
    EXPECT_EQ(o.row("Work").data(Qt::AccessibleDescriptionRole).toString().toStdString(),
              Util::localizedString("Tooltip_PlaylistEditor_Browser_Folder", true));
}

TEST(PlaylistsOutline, AFolderOpensAndClosesByItsDisclosureButtonAndADoubleClickRenamesIt)
{
    Outline o;
    const auto folder = o.save("Work", PlaylistType::folder);
    o.save("Inner", PlaylistType::normal, folder);
    const auto evening = o.save("Evening");
    o.start();
    QCoreApplication::processEvents();
    const QModelIndex work = o.row("Work");
    ASSERT_FALSE(o.outline->isExpanded(work));
    const auto folderNode = [&]() -> const Playlists::PlaylistTreeNode* { return o.outline->nodeAt(o.row("Work")); };
    const QRect cell = o.outline->visualRect(work);
    const auto places = Ui::playlistRowPlaces(cell, false, true, false);
    const QPoint disclosure = places.disclosure.center().toPoint();

    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, disclosure);
    EXPECT_TRUE(o.outline->isExpanded(work)) << "the disclosure button opens the folder";
    EXPECT_TRUE(folderNode()->expanded) << "and the presenter keeps it open";
    EXPECT_TRUE(drew(drawingsOf(*o.outline), "drawPlaylistsFolderOpenIcon"));
    EXPECT_FALSE(o.panel->selection) << "a click on the button chooses no row";
    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, disclosure);
    EXPECT_FALSE(o.outline->isExpanded(work)) << "and closes it again";
    EXPECT_FALSE(folderNode()->expanded);

    // A double click (a press and release, then the double click, as the window system sends
    // them) on the folder's title starts renaming it, as on any row that can be renamed; the
    // folder stays closed.
    const auto doubleClick = [&](const QPoint& at) {
        QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(o.outline->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(places.title.center().toPoint());
    EXPECT_FALSE(o.outline->isExpanded(o.row("Work")));
    auto* folderEditor = o.outline->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(folderEditor, nullptr) << "a folder's double click opens its editor";
    o.typeName(*folderEditor, "Office");
    EXPECT_EQ(o.titleOf(folder), "Office");
    Dispatch::MainQueue::instance().runPending();
    QCoreApplication::processEvents();

    // A playlist's double click still renames it. The folder's editor, closed, may not be
    // deleted yet: the open one is the shown one.
    const QRect row = o.outline->visualRect(o.row("Evening"));
    doubleClick(Ui::playlistRowPlaces(row, false, false, false).title.center().toPoint());
    QLineEdit* editor = nullptr;
    for (auto* shown : o.outline->viewport()->findChildren<QLineEdit*>())
        if (shown->isVisible()) editor = shown;
    ASSERT_NE(editor, nullptr) << "a playlist's double click opens its editor";
    o.typeName(*editor, "Night");
    EXPECT_EQ(o.titleOf(evening), "Night");
}

TEST(PlaylistsOutline, ARowsEditorStaysOpenWithItsTextThroughARebuildOfTheTree)
{
    Outline o;
    o.save("Morning");
    const auto evening = o.save("Evening");
    o.start();
    o.settle();
    // On a busy machine both clicks wait in the window system's queue and are taken together:
    // the double click opens the editor before the page the first click opened rebuilds the
    // tree. A library change rebuilds it the same way.
    const QPoint title =
        Ui::playlistRowPlaces(o.outline->visualRect(o.row("Evening")), false, false, false).title.center().toPoint();
    const auto shownEditor = [&]() -> QLineEdit* {
        for (auto* shown : o.outline->viewport()->findChildren<QLineEdit*>())
            if (shown->isVisible()) return shown;
        return nullptr;
    };
    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, title);
    QTest::mouseDClick(o.outline->viewport(), Qt::LeftButton, {}, title);
    ASSERT_NE(shownEditor(), nullptr) << "the double click opened the editor";
    o.settle();
    ASSERT_TRUE(o.panel->selection) << "the first click opened the playlist";
    QTest::keyClicks(shownEditor(), "Ni");
    const QString typed = shownEditor()->text();
    const int cursor = shownEditor()->cursorPosition();
    ASSERT_TRUE(typed.endsWith(QStringLiteral("Ni")));
    // The new row sorts first: every row below it moved down by one.
    o.save("Afternoon");
    o.settle();
    ASSERT_TRUE(o.row("Afternoon").isValid()) << "the tree was rebuilt";
    QLineEdit* editor = shownEditor();
    ASSERT_NE(editor, nullptr) << "the rebuild closed the editor the keys typed next are for";
    EXPECT_EQ(o.outline->indexAt(editor->geometry().center()), o.row("Evening")) << "the editor is on its own row";
    EXPECT_EQ(editor->text(), typed) << "what was typed so far is kept";
    EXPECT_EQ(editor->cursorPosition(), cursor);
    EXPECT_TRUE(editor->hasFocus());
    o.typeName(*editor, "Night");
    EXPECT_EQ(o.titleOf(evening), "Night");
}

// Whatever row's name is being typed, a playlist renamed or one being made (a playlist or a
// folder), a library change that rebuilds the tree, once or twice, before a key or after a few,
// leaves the editor open on its row with the keyboard, what was typed, the cursor and the
// selection; the name then typed is the one written. On a busy machine the start's own changes
// rebuild the tree just after a new playlist's row offered its title.
TEST(PlaylistsOutline, ANameBeingTypedKeepsItsEditorThroughEveryRebuildOfTheTree)
{
    struct Case {
        const char* name;
        std::optional<PlaylistType> made;  // none: the existing "Evening" renamed
        const char* typed;                 // before the rebuilds; empty: none
        int rebuilds;
    };
    const Case cases[] = {
        {"rename, after a few keys", std::nullopt, "Ni", 1},
        {"rename, twice rebuilt", std::nullopt, "Ni", 2},
        {"new playlist, before a key", PlaylistType::normal, "", 1},
        {"new playlist, after a few keys", PlaylistType::normal, "Ni", 1},
        {"new playlist, twice rebuilt", PlaylistType::normal, "Ni", 2},
        {"new folder, before a key", PlaylistType::folder, "", 1},
        {"new folder, after a few keys", PlaylistType::folder, "Ni", 2},
    };
    // Each case on its own: one whose editor closed still leaves the others to run.
    const auto run = [](const Case& c) {
        Outline o;
        o.save("Morning");
        const auto evening = o.save("Evening");
        o.start();
        o.settle();
        const auto shownEditor = [&]() -> QLineEdit* {
            // Editors of rows a rebuild took away may linger until deleted: the one shown is the row's.
            for (auto* shown : o.outline->viewport()->findChildren<QLineEdit*>())
                if (shown->isVisible()) return shown;
            return nullptr;
        };
        if (c.made) {
            o.panel->startCreation("", *c.made, true);
        } else {
            o.outline->setFocus();
            o.outline->setCurrentIndex(o.row("Evening"));
            o.outline->edit(o.row("Evening"));
        }
        ASSERT_NE(shownEditor(), nullptr) << "the row offers its name";
        const QString rowName = QString::fromStdString(c.made ? o.panel->pendingTitle : std::string("Evening"));
        ASSERT_TRUE(o.row(rowName.toStdString()).isValid());
        if (*c.typed) {
            QTest::keyClick(shownEditor(), Qt::Key_End);
            QTest::keyClicks(shownEditor(), c.typed);
        }
        const QString text = shownEditor()->text();
        const int cursor = shownEditor()->cursorPosition();
        const QString selected = shownEditor()->selectedText();
        for (int rebuild = 0; rebuild < c.rebuilds; ++rebuild) {
            o.save("Afternoon " + std::to_string(rebuild));
            o.settle();
            ASSERT_TRUE(o.row("Afternoon " + std::to_string(rebuild)).isValid()) << "the tree was rebuilt";
        }
        QLineEdit* editor = shownEditor();
        ASSERT_NE(editor, nullptr) << "the rebuild closed the editor the keys typed next are for";
        const QModelIndex under = o.outline->indexAt(editor->geometry().center());
        EXPECT_EQ(under.data().toString(), rowName) << "the editor is on its own row";
        EXPECT_EQ(editor->text(), text) << "what was typed so far is kept";
        EXPECT_EQ(editor->cursorPosition(), cursor);
        EXPECT_EQ(editor->selectedText(), selected);
        EXPECT_TRUE(editor->hasFocus());
        o.typeName(*editor, "Night");
        o.settle();
        if (c.made) {
            EXPECT_FALSE(o.panel->creatingPlaylist) << "the creation is over";
            EXPECT_EQ(Testing::queryText(*o.library.db, "SELECT group_concat(type) FROM playlists WHERE title = 'Night'"),
                      std::to_string(static_cast<int>(*c.made)))
                << "one playlist of the kind made, under the name typed";
        } else {
            EXPECT_EQ(o.titleOf(evening), "Night");
        }
        EXPECT_TRUE(o.row("Night").isValid());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// The name editor sits over the outline in the panel, not on the outline's own viewport, so
// nothing clips it there: a row being renamed that the outline scrolls out of sight must take
// its editor out of sight too, never leave it drawn over the box below the outline, and the
// name typed once the row is scrolled back in still renames it.
TEST(PlaylistsOutline, ARowsEditorScrolledOutOfTheOutlineIsNotDrawnOverThePanelBelowIt)
{
    Outline o;
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(o.save("List " + std::string(i < 10 ? "0" : "") + std::to_string(i)));
    o.panel = PlaylistsPanelPresenter::create(*o.app);
    Ui::PlaylistsPane pane;
    pane.resize(260, 420);
    o.panel->attachView(std::shared_ptr<Playlists::PlaylistsPanelView>(pane.outline(), [](auto*) {}));
    o.panel->initialize();
    pane.setPresenter(o.panel);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    Ui::PlaylistsOutline& outline = *pane.outline();
    outline.expandAll();
    QCoreApplication::processEvents();
    QScrollBar& bar = *outline.verticalScrollBar();
    ASSERT_GT(bar.maximum(), 3) << "the rows overflow the outline";
    const QRect port(outline.viewport()->mapTo(&pane, QPoint(0, 0)), outline.viewport()->size());
    // Everything of the panel below the outline's rows: the separator and the selected box.
    const QRect below(0, port.bottom() + 1, pane.width(), pane.height() - port.bottom() - 1);
    ASSERT_GT(below.height(), 60);
    const auto belowShown = [&] { return pane.grab().toImage().copy(below); };
    const auto shownEditor = [&]() -> QLineEdit* {
        for (auto* editor : pane.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
            if (editor->isVisible()) return editor;
        return nullptr;
    };
    const int up = 2;
    bar.setValue(bar.maximum() - up);
    QCoreApplication::processEvents();
    const QImage plain = belowShown();

    // The lowest row wholly in sight, renamed.
    bar.setValue(bar.maximum());
    QCoreApplication::processEvents();
    QModelIndex last;
    for (QModelIndex index = outline.model()->index(0, 0); index.isValid(); index = outline.indexBelow(index))
        if (outline.viewport()->rect().contains(outline.visualRect(index))) last = index;
    ASSERT_TRUE(last.isValid());
    const std::string name = last.data().toString().toStdString();
    const auto renamed = std::find_if(ids.begin(), ids.end(), [&](std::int64_t id) { return o.titleOf(id) == name; });
    ASSERT_NE(renamed, ids.end());
    outline.setFocus();
    outline.edit(last);
    QLineEdit* editor = shownEditor();
    ASSERT_NE(editor, nullptr) << "a row editor is open";
    ASSERT_TRUE(port.contains(editor->geometry())) << "the editor is on its row, inside the outline";
    QTest::keyClicks(editor, "X");

    // A little way back up: the row is now below the outline's last one shown.
    bar.setValue(bar.maximum() - up);
    QCoreApplication::processEvents();
    ASSERT_GT(outline.visualRect(last).top(), outline.viewport()->height()) << "the row left the outline";
    EXPECT_TRUE(belowShown() == plain) << "the editor of a row scrolled out of the outline shows over the panel below";
    EXPECT_TRUE(editor->hasFocus()) << "scrolling keeps the name being typed";

    // Back down, the name is finished and handed over.
    bar.setValue(bar.maximum());
    QCoreApplication::processEvents();
    ASSERT_EQ(shownEditor(), editor);
    EXPECT_TRUE(port.contains(editor->geometry()));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Night");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(o.titleOf(*renamed), "Night") << name << " is renamed";
}

TEST(PlaylistsOutline, ANameHandedOverGoesToItsPlaylistWhenARowIsAddedAboveBeforeTheRenameLands)
{
    Outline o;
    o.save("Morning");
    const auto evening = o.save("Evening");
    o.start();
    o.settle();
    const QModelIndex index = o.row("Evening");
    o.outline->setCurrentIndex(index);
    o.outline->edit(index);
    auto* editor = o.outline->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Night");
    QTest::keyClick(editor, Qt::Key_Return);
    // The name is handed over and the rename waits for the next turn; meanwhile another
    // playlist is made, which sorts first, and the tree is rebuilt with every row moved down.
    const auto afternoon = o.save("Afternoon");
    o.followPlaylists();
    ASSERT_TRUE(o.row("Afternoon").isValid()) << "the tree was rebuilt before the rename";
    o.settle();
    EXPECT_EQ(o.titleOf(evening), "Night");
    EXPECT_EQ(o.titleOf(afternoon), "Afternoon");
}

TEST(PlaylistsOutline, TheRowUnderThePointerShowsItsButtonsAndItsDeleteButtonAsksFirst)
{
    Outline o;
    const auto mix = o.save("Mix");
    o.save("Other");
    o.start();
    QCoreApplication::processEvents();
    const QRect cell = o.outline->visualRect(o.row("Mix"));
    QTest::mouseMove(o.outline->viewport(), cell.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(o.outline->hoveredRow(), o.row("Mix"));
    const auto drawings = drawingsOf(*o.outline);
    EXPECT_TRUE(drew(drawings, "drawPlaylistsDelete")) << "the hovered row shows its delete button";
    EXPECT_TRUE(drew(drawings, "drawPlaylistsShortcut"));
    // A rebuild of the tree under a still pointer keeps the buttons shown.
    QCursor::setPos(o.outline->viewport()->mapToGlobal(cell.center()));
    const QPersistentModelIndex before = o.row("Mix");
    o.panel->buildPlaylistsTree();
    Dispatch::MainQueue::instance().runPending();
    QCoreApplication::processEvents();
    ASSERT_FALSE(before.isValid()) << "the rows were made anew";
    EXPECT_EQ(o.outline->hoveredRow(), o.row("Mix"))
        << "the new row under the pointer shows its buttons, not " << o.outline->hoveredRow().data().toString().toStdString();
    const auto places = Ui::playlistRowPlaces(cell, false, false, true);

    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, places.remove.center().toPoint());
    ASSERT_FALSE(o.display->calls.empty()) << "the delete button asks first";
    EXPECT_EQ(o.display->calls.back().rfind("modal:", 0), 0u) << o.display->calls.back();
    EXPECT_EQ(o.titleOf(mix), "Mix") << "nothing is deleted before the answer";
    ASSERT_TRUE(o.app->currentPopup);
    o.app->currentPopup->onButton(1, "");
    o.followPlaylists();
    QCoreApplication::processEvents();
    EXPECT_EQ(o.titleOf(mix), "(gone)") << "the answer deletes the playlist";
    EXPECT_FALSE(o.row("Mix").isValid());
    EXPECT_TRUE(o.row("Other").isValid());
}

TEST(PlaylistsOutline, TheShortcutButtonOfARowPinsItsPlaylistToTheSidebar)
{
    Outline o;
    const auto mix = o.save("Mix");
    auto sidebar = Controller::SourceListPresenter::create(*o.app, [] { return nullptr; });
    sidebar->setShortcutTargets({});
    sidebar->setUp();
    o.app->services->sourceList = sidebar;
    const auto localRef = [](std::int64_t id) {
        Controller::PlaylistRef ref;
        ref.localId = id;
        return ref;
    };
    o.start();
    QCoreApplication::processEvents();
    const QRect cell = o.outline->visualRect(o.row("Mix"));
    QTest::mouseMove(o.outline->viewport(), cell.center());
    const auto places = Ui::playlistRowPlaces(cell, false, false, true);
    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, places.shortcut.center().toPoint());
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(o.panel->hasPlaylistShortcut(localRef(mix))) << "pinned";
    QCoreApplication::processEvents();
    const QRect again = o.outline->visualRect(o.row("Mix"));
    QTest::mouseMove(o.outline->viewport(), again.center());
    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {},
                      Ui::playlistRowPlaces(again, false, false, true).shortcut.center().toPoint());
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(o.panel->hasPlaylistShortcut(localRef(mix))) << "a second click unpins it";
}

TEST(PlaylistsOutline, APlaylistBeingNamedHasNoUsableButtons)
{
    Outline o;
    o.save("Mix");
    o.start();
    o.panel->startCreation("", PlaylistType::folder, true);
    Dispatch::MainQueue::instance().runPending();
    QCoreApplication::processEvents();
    ASSERT_TRUE(o.panel->creatingPlaylist);
    const QModelIndex pending = o.row(o.panel->pendingTitle);
    ASSERT_TRUE(pending.isValid()) << "the placeholder row";
    // Closed before it holds anything, the pending folder shows the closed folder.
    Ui::StyleKitRecorder recorder;
    o.outline->viewport()->repaint();
    EXPECT_TRUE(std::any_of(recorder.calls.begin(), recorder.calls.end(),
                            [](const auto& call) { return call.drawing == "drawPlaylistsFolderClosedIcon"; }));
    const QRect cell = o.outline->visualRect(pending);
    QTest::mouseMove(o.outline->viewport(), cell.center());
    const auto places = Ui::playlistRowPlaces(cell, false, true, true);
    const std::size_t asked = o.display->calls.size();
    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, places.remove.center().toPoint());
    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, places.shortcut.center().toPoint());
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(o.display->calls.size(), asked) << "its delete button asks nothing";
    EXPECT_TRUE(o.panel->creatingPlaylist) << "and the creation is still pending";

    // The name typed into the row writes the new folder.
    o.outline->edit(o.row(o.panel->pendingTitle));
    QLineEdit* editor = nullptr;
    // Editors of rows a rebuild took away may linger until deleted: the one shown is the row's.
    for (auto* each : o.outline->viewport()->findChildren<QLineEdit*>())
        if (each->isVisible()) editor = each;
    ASSERT_NE(editor, nullptr) << "the placeholder row takes its name in place";
    o.typeName(*editor, "Evenings");
    EXPECT_FALSE(o.panel->creatingPlaylist);
    const auto made = Testing::queryText(*o.library.db, "SELECT type FROM playlists WHERE title = 'Evenings'");
    EXPECT_EQ(made, "2") << "a folder, the pending kind";
    // The tree shows it once read again on the database thread.
    o.settle();
    EXPECT_TRUE(o.row("Evenings").isValid());
}

// A playlist just made keeps the keyboard on its row, not chosen (its page not opened); F2 renames
// it to a name that sorts it above another: the rebuild leaves the keyboard on its row where it now
// is, so Down goes on to the row below it rather than from the top.
TEST(PlaylistsOutline, APlaylistRenamedByF2KeepsTheKeyboardOnItsRowWhereItsNameSortsIt)
{
    Outline o;
    o.save("Mix");
    o.start();
    o.outline->setFocus();
    const auto shownEditor = [&o]() -> QLineEdit* {
        // Editors of rows a rebuild took away may linger until deleted: the one shown is the row's.
        for (auto* each : o.outline->viewport()->findChildren<QLineEdit*>())
            if (each->isVisible()) return each;
        return nullptr;
    };
    o.panel->startCreation("", PlaylistType::normal, true);
    ASSERT_NE(shownEditor(), nullptr) << "the new playlist's row takes its name in place";
    o.typeName(*shownEditor(), "Zebra");
    o.settle();
    ASSERT_EQ(o.outline->currentIndex(), o.row("Zebra")) << "the keyboard on the playlist made";
    ASSERT_FALSE(o.panel->selection) << "which is not chosen";

    QTest::keyClick(o.outline.get(), Qt::Key_F2);
    ASSERT_NE(shownEditor(), nullptr) << "F2 opens the row's name";
    o.typeName(*shownEditor(), "Aardvark");
    o.settle();
    ASSERT_TRUE(o.row("Aardvark").isValid());
    EXPECT_LT(o.row("Aardvark").row(), o.row("Mix").row()) << "the new name sorts above Mix";
    EXPECT_EQ(o.outline->currentIndex(), o.row("Aardvark")) << "the keyboard stays on the renamed playlist";
    QTest::keyClick(o.outline.get(), Qt::Key_Down);
    EXPECT_EQ(o.outline->currentIndex(), o.row("Mix")) << "Down goes on to the row below it";
}

TEST(PlaylistsOutline, TheLibrarysGroupRowMakesANewPlaylistByItsCreateButtonAndASecondClickCancelsIt)
{
    Outline o;
    o.save("Mix");
    o.start();
    QCoreApplication::processEvents();
    const auto createButton = [&] {
        const QModelIndex group = o.outline->model()->index(0, 0);
        return Ui::playlistRowPlaces(o.outline->visualRect(group), false, true, false, true).create.center().toPoint();
    };
    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, createButton());
    Dispatch::MainQueue::instance().runPending();
    QCoreApplication::processEvents();
    ASSERT_TRUE(o.panel->creatingPlaylist) << "a new playlist is pending";
    EXPECT_EQ(o.panel->pendingKind, PlaylistType::normal);
    EXPECT_TRUE(o.row(o.panel->pendingTitle).isValid()) << "its row shows";
    EXPECT_EQ(o.row(o.panel->pendingTitle).parent(), o.outline->model()->index(0, 0)) << "in the library's group";
    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {}, createButton());
    Dispatch::MainQueue::instance().runPending();
    QCoreApplication::processEvents();
    EXPECT_FALSE(o.panel->creatingPlaylist) << "a second click cancels it";
    EXPECT_EQ(Testing::queryText(*o.library.db, "SELECT count(*) FROM playlists WHERE type IN (0, 1, 2)"), "1")
        << "nothing was written";
}

// The group's create button, as the header's add buttons do, makes the new playlist beside the
// selection: inside the selected folder.
TEST(PlaylistsOutline, TheGroupRowsCreateButtonMakesTheNewPlaylistInTheSelectedFolder)
{
    Outline o;
    const auto shelf = o.save("Shelf", PlaylistType::folder);
    o.start();
    o.panel->selection = Controller::PlaylistRef{shelf, {}, Streaming::Service::Qobuz, false, false};
    o.settle();
    const QModelIndex group = o.outline->model()->index(0, 0);
    QTest::mouseClick(o.outline->viewport(), Qt::LeftButton, {},
                      Ui::playlistRowPlaces(o.outline->visualRect(group), false, true, false, true).create.center().toPoint());
    Dispatch::MainQueue::instance().runPending();
    QCoreApplication::processEvents();
    ASSERT_TRUE(o.panel->creatingPlaylist);
    ASSERT_TRUE(o.panel->pendingParent);
    EXPECT_EQ(o.panel->pendingParent->localId, shelf);
    EXPECT_EQ(o.row(o.panel->pendingTitle).parent(), o.row("Shelf")) << "its row shows in the folder";
}

TEST(SelectedPlaylistBoxView, ShowsTheSelectedPlaylistAndItsPictureAndItsDeleteButtonAsks)
{
    Outline o;
    const auto folder = o.save("Work", PlaylistType::folder);
    o.save("Inner", PlaylistType::normal, folder);
    const auto mix = o.save("Mix");
    o.save("Rules", PlaylistType::smart);
    o.panel = PlaylistsPanelPresenter::create(*o.app);
    Ui::PlaylistsPane pane;
    pane.resize(260, 500);
    o.panel->attachView(std::shared_ptr<Playlists::PlaylistsPanelView>(pane.outline(), [](auto*) {}));
    o.panel->initialize();
    pane.setPresenter(o.panel);
    pane.show();
    auto* box = pane.selectedBox();
    const auto node = [&](const char* name) {
        const auto found = pane.outline()->model()->match(pane.outline()->model()->index(0, 0), Qt::DisplayRole,
                                                          QString::fromLatin1(name), 1,
                                                          Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : pane.outline()->nodeAt(found.front());
    };
    auto* name = box->findChild<QLineEdit*>("playlistName");
    auto* info = box->findChild<QLabel*>("selPlaylistInfosLabel");
    auto* picture = box->findChild<QLabel*>("playlistImage");
    auto* remove = box->findChild<QAbstractButton*>("deleteButton");
    ASSERT_TRUE(name && info && picture && remove);
    EXPECT_TRUE(name->text().isEmpty()) << "no selection: the empty box";
    // The name is an enclosed field on its bottom rule: the rule lights up while the name has
    // the keyboard and goes back when it lets go.
    ASSERT_TRUE(dynamic_cast<Ui::EnclosedTextField*>(name));
    auto* rule = dynamic_cast<Ui::BorderView*>(name->parentWidget());
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->objectName(), QStringLiteral("playlistNameBorder"));
    EXPECT_TRUE(rule->bottomOnly);
    for (const auto& [type, colour] : {std::pair{QEvent::FocusIn, Theme::Colour::controlHighlighted},
                                       std::pair{QEvent::FocusOut, Theme::Colour::tertiaryText}}) {
        QFocusEvent focus(type, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(name, &focus);
        EXPECT_EQ(rule->borderColor(), Ui::qColor(colour)) << (type == QEvent::FocusIn ? "editing" : "left");
    }
    EXPECT_FALSE(remove->isEnabled());

    ASSERT_TRUE(node("Mix"));
    o.panel->openNode(*node("Mix"));
    o.followPlaylists();
    QCoreApplication::processEvents();
    EXPECT_EQ(name->text().toStdString(), "Mix");
    EXPECT_FALSE(info->isHidden());
    EXPECT_EQ(info->text().toStdString(), Util::infoLineTracks(0));
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(picture->pixmap().isNull()) << "no picture yet";

    // The name typed in the box and Return rename the playlist; the description is written
    // when the user leaves it.
    name->setFocus();
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, "Mixed");
    QTest::keyClick(name, Qt::Key_Return);
    QCoreApplication::processEvents();
    o.followPlaylists();
    QCoreApplication::processEvents();
    EXPECT_EQ(o.titleOf(mix), "Mixed");
    EXPECT_EQ(name->text().toStdString(), "Mixed") << "the box shows the new name";
    auto* description = box->findChild<QPlainTextEdit*>("descriptionTextView");
    ASSERT_TRUE(description);
    EXPECT_FALSE(description->isReadOnly());
    description->setPlainText(QStringLiteral("For the evening"));
    QFocusEvent left(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(description, &left);
    Dispatch::MainQueue::instance().runPending();
    Data::Playlist written(o.library.db.get());
    ASSERT_TRUE(written.reload(mix));
    EXPECT_EQ(written.description, "For the evening");

    // A picture chosen for it shows in the box, stored within its size limit.
    QImage wide(3000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && wide.save(&buffer, "PNG"));
    box->choosePicture(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    QCoreApplication::processEvents();
    ASSERT_FALSE(picture->pixmap().isNull()) << "the box shows the picture";
    const auto stored = o.panel->selectedBoxState();
    ASSERT_TRUE(stored);
    QImage image;
    ASSERT_TRUE(image.loadFromData(stored->picture.data(), int(stored->picture.size())));
    EXPECT_EQ(image.width(), 2000);

    // Its delete button asks, and the answer deletes the playlist and empties the box.
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(o.app->currentPopup) << "the box's delete button asks first";
    EXPECT_EQ(o.titleOf(mix), "Mixed") << "nothing is deleted before the answer";
    o.app->currentPopup->onButton(1, "");
    o.followPlaylists();
    QCoreApplication::processEvents();
    EXPECT_EQ(o.titleOf(mix), "(gone)");
    EXPECT_TRUE(name->text().isEmpty()) << "the box is empty again";

    // A folder tells how many rows lie below it, and the box folds away and stays folded.
    ASSERT_TRUE(node("Work"));
    o.panel->openNode(*node("Work"));
    o.followPlaylists();
    QCoreApplication::processEvents();
    EXPECT_EQ(name->text().toStdString(), "Work");
    EXPECT_NE(info->text().toStdString().find(Util::infoLinePlaylists(1)), std::string::npos) << info->text().toStdString();
    auto* filter = box->findChild<QAbstractButton*>("filterEditorButton");
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->isHidden()) << "a folder has no rules";

    // A smart playlist's filter button shows the filters editor.
    int filtersShown = 0;
    box->showFiltersEditor = [&filtersShown] { ++filtersShown; };
    ASSERT_TRUE(node("Rules"));
    o.panel->openNode(*node("Rules"));
    o.followPlaylists();
    QCoreApplication::processEvents();
    ASSERT_FALSE(filter->isHidden());
    ASSERT_TRUE(filter->isEnabled());
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_EQ(filtersShown, 1);

    box->setExpanded(false, true);
    EXPECT_FALSE(o.panel->selectedBoxExpanded());
    EXPECT_FALSE(name->isVisible()) << "the editor is folded away";
}

TEST(SelectedPlaylistBoxView, APictureFileLargerThanAnyPictureIsNotReadAtAll)
{
    Testing::TempDir dir;
    struct Case {
        const char* name;
        std::uint64_t size;
        bool read;
    };
    const std::vector<Case> cases = {
        {"empty", 0, true},
        {"a picture's size", 4096, true},
        {"at the limit", Ui::kPictureFileLimit, true},
        {"one byte over", Ui::kPictureFileLimit + 1, false},
    };
    for (const auto& c : cases) {
        // Sparse: the large files take no room on the disk.
        const std::string path = dir.file(std::string(c.name) + ".jpg");
        std::ofstream(path).close();
        std::filesystem::resize_file(path, c.size);
        const auto bytes = Ui::readPictureFile(path);
        EXPECT_EQ(bytes.has_value(), c.read) << c.name;
        if (bytes) {
            EXPECT_EQ(bytes->size(), c.size) << c.name;
        }
    }
    EXPECT_FALSE(Ui::readPictureFile(dir.file("missing.jpg"))) << "a file that is not there";
}

TEST(PlaylistsOutlineDrops, TracksDroppedOnAPlaylistRowJoinItAndRowsThatTakeNoneRefuse)
{
    Outline o;
    const auto plain = o.save("Evening");
    o.save("Smart", PlaylistType::smart);
    o.save("Work", PlaylistType::folder);
    const auto track = Testing::insertTrack(*o.library.db, "t0");
    o.start();
    o.outline->expandAll();
    const std::unique_ptr<QMimeData> tracks(tracksData(droppedTracks(track)));

    struct Case {
        const char* row;
        bool taken;
    };
    for (const Case c : {Case{"Smart", false}, Case{"Work", false}, Case{"Evening", true}}) {
        EXPECT_EQ(o.over(c.row, *tracks), c.taken ? Qt::CopyAction : Qt::IgnoreAction) << c.row;
        EXPECT_EQ(o.marked(), c.taken ? c.row : "") << c.row << ": the mark shows only where the drop is taken";
    }
    EXPECT_TRUE(o.drop("Evening", *tracks));
    EXPECT_EQ(o.marked(), "") << "the mark goes with the drop";
    EXPECT_EQ(o.count("SELECT COUNT(*) FROM playlists_tracks WHERE playlist_id = " + std::to_string(plain) +
                      " AND track_id = " + std::to_string(track)),
              1);

    // The playlist on show takes no drop: its own table does.
    o.panel->selection = o.outline->nodeAt(o.row("Evening"))->ref;
    EXPECT_EQ(o.over("Evening", *tracks), Qt::IgnoreAction);
    EXPECT_FALSE(o.drop("Evening", *tracks));
    EXPECT_EQ(o.count("SELECT COUNT(*) FROM playlists_tracks"), 1);
}

TEST(PlaylistsOutlineDrops, DataOfAnotherKindOrTooLargeOrAPlaylistFromElsewhereIsRefusedUnread)
{
    Outline o;
    const auto plain = o.save("Evening");
    const auto folder = o.save("Work", PlaylistType::folder);
    const auto other = o.save("Mix");
    const auto track = Testing::insertTrack(*o.library.db, "t0");
    o.start();
    o.outline->expandAll();
    QMimeData foreign;
    foreign.setText(QString::fromStdString(droppedTracks(1)));
    EXPECT_EQ(o.over("Evening", foreign), Qt::IgnoreAction);
    // Well-formed and naming a real track, but padded past what a drag of tracks can hold.
    const std::string fits = droppedTracks(track);
    const std::unique_ptr<QMimeData> huge(tracksData(std::string(17 * 1024 * 1024, ' ') + fits));
    const std::unique_ptr<QMimeData> padded(tracksData(std::string(1024, ' ') + fits));
    EXPECT_EQ(o.over("Evening", *padded), Qt::CopyAction) << "the same tracks, within the cap";
    EXPECT_EQ(o.over("Evening", *huge), Qt::IgnoreAction);
    EXPECT_FALSE(o.drop("Evening", *huge));
    // A playlist dragged from elsewhere (the sidebar) is not a drag of this outline.
    const std::unique_ptr<QMimeData> fromSidebar(o.outline->rowDragData(o.row("Mix")));
    ASSERT_NE(fromSidebar, nullptr);
    EXPECT_EQ(o.over("Work", *fromSidebar), Qt::IgnoreAction);
    EXPECT_FALSE(o.drop("Work", *fromSidebar));
    EXPECT_EQ(o.count("SELECT COUNT(*) FROM playlists WHERE parent_id = " + std::to_string(folder)), 0);
    EXPECT_EQ(o.count("SELECT COUNT(*) FROM playlists_tracks"), 0);
    EXPECT_EQ(o.marked(), "");
    (void)plain;
    (void)other;
}

TEST(PlaylistsOutlineDrops, APlaylistDraggedOntoAFolderMovesIntoItAndWithControlIsCopied)
{
    Outline o;
    const auto work = o.save("Work", PlaylistType::folder);
    const auto old = o.save("Old", PlaylistType::folder, work);
    const auto mix = o.save("Mix");
    o.start();
    o.outline->expandAll();
    const auto parentOf = [&o](std::int64_t id) {
        return o.count("SELECT COALESCE(parent_id, -1) FROM playlists WHERE playlist_id = " + std::to_string(id));
    };

    // Mix onto Work: moved.
    std::unique_ptr<QMimeData> dragged(o.outline->beginRowDrag(o.row("Mix")));
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(o.over("Work", *dragged), Qt::MoveAction);
    EXPECT_EQ(o.marked(), "Work");
    EXPECT_TRUE(o.drop("Work", *dragged));
    o.outline->endRowDrag();
    EXPECT_EQ(parentOf(mix), work);

    // A folder onto its own sub-folder, or onto itself: refused, nothing moves.
    dragged.reset(o.outline->beginRowDrag(o.row("Work")));
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(o.over("Old", *dragged), Qt::IgnoreAction);
    EXPECT_EQ(o.over("Work", *dragged), Qt::IgnoreAction);
    EXPECT_FALSE(o.drop("Old", *dragged));
    o.outline->endRowDrag();
    EXPECT_EQ(parentOf(old), work);
    EXPECT_EQ(parentOf(work), -1);

    // Mix with Ctrl onto Old: a copy goes there, Mix stays in Work.
    o.settle();
    const auto before = o.count("SELECT COUNT(*) FROM playlists WHERE title = 'Mix'");
    dragged.reset(o.outline->beginRowDrag(o.row("Mix")));
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(o.over("Old", *dragged, Qt::ControlModifier), Qt::CopyAction);
    EXPECT_TRUE(o.drop("Old", *dragged, Qt::ControlModifier));
    o.outline->endRowDrag();
    EXPECT_EQ(o.count("SELECT COUNT(*) FROM playlists WHERE title = 'Mix'"), before + 1);
    EXPECT_EQ(o.count("SELECT COUNT(*) FROM playlists WHERE title = 'Mix' AND parent_id = " + std::to_string(old)), 1);
    EXPECT_EQ(parentOf(mix), work);
    EXPECT_EQ(o.marked(), "");
}

}  // namespace TestFile_ui_PlaylistsOutlineTest
