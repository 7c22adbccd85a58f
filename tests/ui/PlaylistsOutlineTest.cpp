// The playlists panel's outline under Qt's offscreen platform, over the real panel presenter
// and a small library: the cells' shift into the triangle's room, the rows and open folders as
// the presenter keeps them, a rename typed into a row written to the library, the arrow keys
// skipping the group rows, and each row's own context menu.

#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "tests/presenters/playlists/PanelTestSupport.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/playlists/PlaylistsOutline.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QCoreApplication>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

namespace TestFile_ui_PlaylistsOutlineTest {

using namespace Corvelane;
using Data::PlaylistType;
using Playlists::PlaylistsPanelPresenter;

namespace {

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
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Night");
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor hands its text over on the next turn, the rename one turn later.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    Dispatch::MainQueue::instance().runPending();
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

}  // namespace TestFile_ui_PlaylistsOutlineTest
