// SPDX-License-Identifier: GPL-3.0-or-later
// The folders and genres browsers' page under Qt's offscreen platform, over a browser model
// with a small fixed tree: the outline's keys, its own disclosure buttons, the rows' sizes in
// both font sizes, the icons of the genres browser, the outline's own selections never taken
// for the user's, a reload asked before the page shows done when it does, and the outline's
// width read at creation and stored back; over a real library, every way the keyboard opens
// and chooses a folder, with the outline's tree read at rest or still being read when the keys
// come, is what the outline shows, what the model keeps and what it stores at close.

#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/WatchedFolder.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/FolderItemsListModel.h"
#include "presenters/lists/LocalFoldersBrowseListModel.h"
#include "presenters/lists/ports/FoldersBrowseViewPort.h"
#include "presenters/theme/Palette.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/browsers/FolderOutlineRules.h"
#include "ui/browsers/FoldersBrowserView.h"
#include "ui/kit/Look.h"
#include "ui/kit/StyleKitCalls.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <variant>
#include <string>
#include <vector>

namespace TestFile_ui_FoldersBrowserViewTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

FolderTreeItem node(const std::string& device, const std::string& path, const std::string& name,
                    std::vector<FolderTreeItem> children = {})
{
    FolderTreeItem item;
    item.folderId = FolderLocation(device, path);
    item.name = name;
    item.children = std::move(children);
    return item;
}

// Music (Alpha (Deep), Beta) on one volume, Other on a second one.
std::vector<FolderTreeItem> fixtureTree()
{
    return {node("vol-a", "", "Music", {node("vol-a", "Alpha", "Alpha", {node("vol-a", "Alpha/Deep", "Deep")}),
                                        node("vol-a", "Beta", "Beta")}),
            node("vol-b", "", "Other")};
}

// A browser over the fixed tree: the first root chosen at the first reload; no content lists.
class FixedBrowser final : public FolderItemsListModel {
public:
    explicit FixedBrowser(int kind) : FolderItemsListModel(nullptr, ListModelMode::App, nullptr), m_kind(kind)
    {
        makeContent = [this](const Data::StackSection&) -> std::shared_ptr<ListModel> {
            ++contentsMade;
            return nullptr;
        };
    }
    int contentKind() const override { return m_kind; }
    bool isLocalContent() const override { return true; }
    void reload(bool) override
    {
        if (tree.empty()) tree = fixtureTree();
        if (!selected) {
            selected = tree.front().folderId;
            tree.front().childSelected = true;
        }
        reloadView(0, false);
    }
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    double treeViewWidth() const override { return 180; }
    void setTreeViewWidth(double width) override { storedWidths.push_back(width); }
    void startObservingLibrary() override {}
    Data::StackSection contentSection() const override { return {}; }

    int contentsMade = 0;
    std::vector<double> storedWidths;

private:
    int m_kind;
};

// The page of a browser, shown in a window of its own.
struct Shown {
    explicit Shown(int kind = 49) : model(std::make_shared<FixedBrowser>(kind))
    {
        Testing::ensureOffscreenApplication();
        view = Ui::makeFoldersBrowseView(*model);
        model->foldersView = view;
        page = Ui::foldersBrowseWidget(*view);
        page->resize(800, 400);
        page->show();
        model->reload(false);
        QCoreApplication::processEvents();
        outline = page->findChild<QTreeView*>(QStringLiteral("foldersOutline"));
    }
    ~Shown() { model->destroyView(); }

    // The rows from the top, each "name", "+name" when open, "*name" when chosen.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> shown;
        for (QModelIndex at = outline->model()->index(0, 0); at.isValid(); at = outline->indexBelow(at)) {
            std::string row = at.data().toString().toStdString();
            if (outline->isExpanded(at)) row = "+" + row;
            if (outline->selectionModel()->isSelected(at)) row = "*" + row;
            shown.push_back(row);
        }
        return shown;
    }
    QModelIndex rowNamed(const std::string& name) const
    {
        for (QModelIndex at = outline->model()->index(0, 0); at.isValid(); at = outline->indexBelow(at))
            if (at.data().toString().toStdString() == name) return at;
        return {};
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(outline, key, modifiers);
        // A choice reaches the model on the next turn of the event loop.
        QCoreApplication::processEvents();
    }

    std::shared_ptr<FixedBrowser> model;
    std::shared_ptr<FoldersBrowseViewPort> view;
    QWidget* page = nullptr;
    QTreeView* outline = nullptr;
};

std::set<std::string> expandedInModel(const std::vector<FolderTreeItem>& items)
{
    std::set<std::string> open;
    for (const auto& item : items) {
        if (item.expanded) open.insert(item.name);
        for (const auto& name : expandedInModel(item.children)) open.insert(name);
    }
    return open;
}

}  // namespace

TEST(FolderOutlineRules, TheCellMovesNinePointsLeftButNeverLeftOfEight)
{
    const struct {
        double left;
        double shifted;
    } cases[] = {{0, 0}, {8, 8}, {8.5, 8}, {12, 8}, {16.9, 8}, {17, 8}, {33, 24}, {100, 91}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Ui::shiftedCellLeft(c.left), c.shifted) << c.left;
}

TEST(FoldersBrowserView, ArrowKeysChooseOneRowAndOpenOrCloseTheChosenOne)
{
    const FolderLocation music("vol-a", ""), alpha("vol-a", "Alpha"), other("vol-b", "");
    const struct {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        std::vector<std::string> rows;
        FolderLocation choice;
        std::set<std::string> openInModel;
    } cases[] = {
        {"starts on the first root", {}, {"*Music", "Other"}, music, {}},
        {"down skips a closed folder's children", {{Qt::Key_Down, Qt::NoModifier}}, {"Music", "*Other"}, other, {}},
        {"up from the first row does nothing", {{Qt::Key_Up, Qt::NoModifier}}, {"*Music", "Other"}, music, {}},
        {"left on a closed folder does nothing", {{Qt::Key_Left, Qt::NoModifier}}, {"*Music", "Other"}, music, {}},
        {"right opens the chosen folder and keeps it chosen",
         {{Qt::Key_Right, Qt::NoModifier}},
         {"*+Music", "Alpha", "Beta", "Other"},
         music,
         {"Music"}},
        {"right then down chooses the first child",
         {{Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Down, Qt::NoModifier}},
         {"+Music", "*Alpha", "Beta", "Other"},
         alpha,
         {"Music"}},
        {"left closes an open folder",
         {{Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Left, Qt::NoModifier}},
         {"*Music", "Other"},
         music,
         {}},
        {"right on a leaf does nothing",
         {{Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Right, Qt::NoModifier}},
         {"Music", "*Other"},
         other,
         {}},
        {"control-down takes the last row",
         {{Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Down, Qt::ControlModifier}},
         {"+Music", "Alpha", "Beta", "*Other"},
         other,
         {"Music"}},
        {"control-up takes the first row",
         {{Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Down, Qt::ControlModifier}, {Qt::Key_Up, Qt::ControlModifier}},
         {"*+Music", "Alpha", "Beta", "Other"},
         music,
         {"Music"}},
        {"control-shift-up moves one row up",
         {{Qt::Key_Right, Qt::NoModifier},
          {Qt::Key_Down, Qt::ControlModifier},
          {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier}},
         {"+Music", "Alpha", "*Beta", "Other"},
         FolderLocation("vol-a", "Beta"),
         {"Music"}},
        {"shift-down moves one row and never widens the choice",
         {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Up, Qt::ShiftModifier}},
         {"*Music", "Other"},
         music,
         {}},
    };
    for (const auto& c : cases) {
        Shown shown;
        for (const auto& [key, modifiers] : c.keys) shown.key(key, modifiers);
        EXPECT_EQ(shown.rows(), c.rows) << c.name;
        EXPECT_EQ(shown.model->selected, c.choice) << c.name;
        EXPECT_EQ(expandedInModel(shown.model->tree), c.openInModel) << c.name;
        EXPECT_EQ(shown.outline->selectionModel()->selectedRows().size(), 1) << c.name;
    }
}

TEST(FoldersBrowserView, AnEmptyOutlineIgnoresEveryMove)
{
    Shown shown;
    shown.model->tree.clear();
    shown.model->selected.reset();
    shown.model->reloadView(0, false);
    const int made = shown.model->contentsMade;
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) shown.key(key);
    shown.key(Qt::Key_Down, Qt::ControlModifier);
    shown.key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_TRUE(shown.rows().empty());
    EXPECT_FALSE(shown.model->selected);
    EXPECT_EQ(shown.model->contentsMade, made);
}

TEST(FoldersBrowserView, TheRowButtonOpensOneRowAndTellsTheModelWithoutChoosingIt)
{
    Shown shown;
    int redrawn = 0;
    std::vector<std::string> redrawnRows;
    QObject::connect(shown.outline->model(), &QAbstractItemModel::dataChanged, shown.outline,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         ++redrawn;
                         redrawnRows.push_back(from.data().toString().toStdString());
                         EXPECT_EQ(from, to);
                     });
    const int made = shown.model->contentsMade;
    // Music's button sits at the left of its row; Other, a leaf, has none.
    const QRect music = shown.outline->visualRect(shown.rowNamed("Music"));
    const QRect other = shown.outline->visualRect(shown.rowNamed("Other"));
    QTest::mouseClick(shown.outline->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(music.x() + 14, music.center().y()));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.rows(), (std::vector<std::string>{"*+Music", "Alpha", "Beta", "Other"}));
    EXPECT_EQ(expandedInModel(shown.model->tree), std::set<std::string>{"Music"});
    EXPECT_EQ(redrawn, 1);
    EXPECT_EQ(redrawnRows, std::vector<std::string>{"Music"});
    EXPECT_EQ(shown.model->contentsMade, made);

    // The same place on a leaf chooses the row.
    QTest::mouseClick(shown.outline->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(other.x() + 14, shown.outline->visualRect(shown.rowNamed("Other")).center().y()));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.model->selected, FolderLocation("vol-b", ""));
    EXPECT_EQ(shown.model->contentsMade, made + 1);
}

TEST(FoldersBrowserView, TheOutlinesOwnChoicesNeverReachTheModelButTheUsersDo)
{
    Shown shown;
    // A reload rebuilds the outline and chooses the model's row again: nothing asked of it.
    const int made = shown.model->contentsMade;
    for (int again = 0; again < 5; ++again) {
        shown.model->reloadView(0, false);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(shown.model->contentsMade, made);
    EXPECT_EQ(shown.rows(), (std::vector<std::string>{"*Music", "Other"}));
    // The first choice of the user after them reaches it.
    shown.key(Qt::Key_Down);
    EXPECT_EQ(shown.model->contentsMade, made + 1);
    EXPECT_EQ(shown.model->selected, FolderLocation("vol-b", ""));
    // Marks follow: Music is no longer on the chosen path.
    EXPECT_FALSE(shown.model->tree.front().childSelected);
    EXPECT_TRUE(shown.model->tree.back().childSelected);
}

// A reader presses each folder of the outline, every one open, as its walk finds them, before and
// after the outline was built again: the press loads the folder a click on its name loads, at
// every depth (the toolkit took an entry's place among its parent's for a place among all rows).
TEST(FoldersBrowserView, AReadersPressOnEachFolderLoadsWhatAClickLoadsBeforeAndAfterARebuild)
{
    Shown shown;
    std::function<void(std::vector<FolderTreeItem>&)> openAll = [&openAll](std::vector<FolderTreeItem>& items) {
        for (auto& item : items) {
            item.expanded = !item.children.empty();
            openAll(item.children);
        }
    };
    openAll(shown.model->tree);
    shown.model->reloadView(0, false);
    QCoreApplication::processEvents();
    const std::vector<std::string> names = {"Music", "Alpha", "Deep", "Beta", "Other"};
    ASSERT_EQ(shown.rows().size(), names.size());
    for (const std::string moment : {"as built", "after a rebuild"}) {
        if (moment == "after a rebuild") {
            shown.model->reloadView(0, false);
            QCoreApplication::processEvents();
        }
        for (const std::string& name : names) {
            const std::string where = moment + ", the folder " + name;
            const QModelIndex at = shown.rowNamed(name);
            ASSERT_TRUE(at.isValid()) << where;
            const QRect row = shown.outline->visualRect(at);
            // What a click on its name loads, from another folder chosen.
            QTest::mouseClick(shown.outline->viewport(), Qt::LeftButton, {}, row.center());
            QCoreApplication::processEvents();
            ASSERT_TRUE(shown.model->selected.has_value()) << where;
            const FolderLocation clicked = *shown.model->selected;
            const std::string away = name == "Other" ? "Music" : "Other";
            QTest::mouseClick(shown.outline->viewport(), Qt::LeftButton, {}, shown.outline->visualRect(shown.rowNamed(away)).center());
            QCoreApplication::processEvents();
            ASSERT_NE(shown.model->selected, clicked) << where;
            QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(shown.outline);
            ASSERT_NE(tree, nullptr) << where;
            const QPoint middle = shown.outline->viewport()->mapToGlobal(shown.outline->visualRect(shown.rowNamed(name)).center());
            QAccessibleInterface* item = nullptr;
            for (int index = 0; index < tree->childCount() && !item; ++index)
                if (QAccessibleInterface* child = tree->child(index);
                    child && child->text(QAccessible::Name).toStdString() == name && child->rect().contains(middle))
                    item = child;
            ASSERT_NE(item, nullptr) << where;
            ASSERT_NE(item->actionInterface(), nullptr) << where;
            const QStringList actions = item->actionInterface()->actionNames();
            ASSERT_FALSE(actions.isEmpty()) << where;
            item->actionInterface()->doAction(actions.front());
            QCoreApplication::processEvents();
            const auto text = [](const std::optional<FolderLocation>& at) {
                return at ? at->deviceUuid + ":" + at->relativePath : std::string("none");
            };
            EXPECT_EQ(text(shown.model->selected), text(clicked)) << where << " (" << actions.join(',').toStdString() << ")";
            const std::vector<std::string> rows = shown.rows();
            EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r[0] == '*'; }), 1) << where;
        }
    }
}

TEST(FoldersBrowserView, RowsAreSizedByTheFontSetting)
{
    const struct {
        bool large;
        int top;
        int nested;
        double nameSize;
    } cases[] = {{false, 18, 21, 11.5}, {true, 24, 26, 15.5}};
    for (const auto& c : cases) {
        Testing::ensureOffscreenApplication();
        Ui::applyLook(Ui::Appearance::Light, c.large);
        Shown shown;
        shown.key(Qt::Key_Right);
        EXPECT_EQ(shown.outline->visualRect(shown.rowNamed("Music")).height(), c.top) << c.large;
        EXPECT_EQ(shown.outline->visualRect(shown.rowNamed("Alpha")).height(), c.nested) << c.large;
        EXPECT_DOUBLE_EQ(Ui::folderRowSizes(c.large).nameFontSize, c.nameSize);
    }
    Ui::applyLook(Ui::Appearance::Light, false);
}

TEST(FoldersBrowserView, TheGenresBrowserDrawsGenreIconsAndHasNoMoreMenu)
{
    const struct {
        int kind;
        bool moreButton;
        std::multiset<std::string> icons;
        const char* readerName;
    } cases[] = {
        {49, true, {"drawFolderBrowseOpen", "drawFolderBrowseClosed"}, "Folders"},
        {52, false, {"drawGenreBrowse", "drawGenreBrowse"}, "Genres"},
    };
    for (const auto& c : cases) {
        Shown shown(c.kind);
        EXPECT_EQ(shown.outline->accessibleName().toStdString(), c.readerName) << "the outline a reader hears";
        auto* more = shown.page->findChild<QToolButton*>(QStringLiteral("foldersMoreButton"));
        ASSERT_NE(more, nullptr);
        EXPECT_EQ(more->isVisible(), c.moreButton) << c.kind;
        std::multiset<std::string> icons;
        int disclosures = 0;
        {
            Ui::StyleKitRecorder recorder;
            shown.outline->viewport()->grab();
            for (const auto& call : recorder.calls) {
                if (call.drawing == "drawDisclosure") ++disclosures;
                else icons.insert(call.drawing);
            }
        }
        // Two rows: the chosen Music (drawn open) and Other; only Music has children.
        EXPECT_EQ(icons, c.icons) << c.kind;
        EXPECT_EQ(disclosures, 1) << c.kind;
    }
}

TEST(FoldersBrowserView, AReloadAskedBeforeThePageShowsIsDoneWhenItDoes)
{
    Testing::ensureOffscreenApplication();
    auto model = std::make_shared<FixedBrowser>(49);
    auto view = Ui::makeFoldersBrowseView(*model);
    model->foldersView = view;
    QWidget* page = Ui::foldersBrowseWidget(*view);
    model->reload(false);
    auto* outline = page->findChild<QTreeView*>(QStringLiteral("foldersOutline"));
    EXPECT_EQ(outline->model()->rowCount(), 0);
    page->resize(600, 300);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(outline->model()->rowCount(), 2);
    EXPECT_TRUE(outline->selectionModel()->isSelected(outline->model()->index(0, 0)));
    model->destroyView();
}

TEST(FoldersBrowserView, TheOutlineTakesItsStoredWidthAndStoresTheOneItHasWhenItGoes)
{
    Shown shown;
    auto* split = shown.page->findChild<QSplitter*>(QStringLiteral("foldersSplit"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->sizes().front(), 180);
    EXPECT_DOUBLE_EQ(shown.view->treeWidth(), 180);
    split->setSizes({260, 800 - 260 - split->handleWidth()});
    // The model lets its view go at close: the width it had is stored, the view detached.
    shown.model->destroyView();
    EXPECT_EQ(shown.model->storedWidths, std::vector<double>{260});
    EXPECT_EQ(shown.model->foldersView, nullptr);
}

namespace {

// The folders browser of a library whose one watched folder, Music, holds tracks in Alpha,
// Beta and Beta/Deep, its tree read on the database thread as the window's is; the database
// thread can be held, so that a reading asked meanwhile is answered only once it goes on.
struct LibraryBrowser {
    Testing::LibraryFile library;
    std::shared_ptr<Data::LibraryDatabase> database{library.db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    std::shared_ptr<LocalFoldersBrowseListModel> model;
    std::shared_ptr<FoldersBrowseViewPort> view;
    QWidget* page = nullptr;
    QTreeView* outline = nullptr;
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;

    LibraryBrowser()
    {
        Testing::ensureOffscreenApplication();
        Dispatch::MainQueue::instance().bindToCurrentThread();
        Data::WatchedFolder folder;
        folder.database = library.db.get();
        folder.device_uuid = "vol";
        folder.mount_point = "/media/disk";
        folder.relative_path = "Music";
        EXPECT_TRUE(folder.save());
        for (const char* parent : {"Music/Alpha", "Music/Beta", "Music/Beta/Deep"}) {
            const auto id = Testing::insertTrack(*library.db, "t", std::nullopt, 0, std::string(parent) + "/t.flac");
            Testing::execSql(*library.db, "UPDATE tracks SET location_dev_or_strmid = 'vol', parent_folder = '" +
                                              std::string(parent) + "' WHERE track_id = " + std::to_string(id));
        }
        open();
    }
    ~LibraryBrowser()
    {
        release();
        answered();
        model->close(false);
        model->destroyView();
        Dispatch::MainQueue::instance().clear();
    }

    // The page opened on the library, from what the preferences hold.
    void open()
    {
        model = std::make_shared<LocalFoldersBrowseListModel>(nullptr, ListModelMode::App, database, preferences);
        model->makeContent = [](const Data::StackSection&) -> std::shared_ptr<ListModel> { return nullptr; };
        view = Ui::makeFoldersBrowseView(*model);
        model->foldersView = view;
        page = Ui::foldersBrowseWidget(*view);
        page->resize(800, 400);
        page->show();
        outline = page->findChild<QTreeView*>(QStringLiteral("foldersOutline"));
        model->reload(false);
        EXPECT_TRUE(answered());
    }
    // The page closed, its state stored, and opened again as the next start does.
    void reopen()
    {
        model->close(true);
        model->destroyView();
        open();
    }

    // Whatever the database thread runs next waits until release().
    void hold()
    {
        {
            std::lock_guard lock(mutex);
            held = true;
        }
        database->runAsync([this] {
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return !held; });
        });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        released.notify_all();
    }
    // Both loops turned until the tree asked last is shown.
    bool answered()
    {
        return Dispatch::MainQueue::instance().runUntil(
            [this] {
                QCoreApplication::processEvents();
                return !model->readsTheTree();
            },
            std::chrono::minutes(1));
    }
    void key(Qt::Key key)
    {
        QTest::keyClick(outline, key);
        // A choice reaches the model on the next turn of the event loop.
        QCoreApplication::processEvents();
        Dispatch::MainQueue::instance().runPending();
    }
    void type(const char* text)
    {
        QTest::keyClicks(outline, QString::fromUtf8(text));
        QCoreApplication::processEvents();
        Dispatch::MainQueue::instance().runPending();
    }
    // As Shown::rows: "name", "+name" when open, "*name" when chosen.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> shown;
        for (QModelIndex at = outline->model()->index(0, 0); at.isValid(); at = outline->indexBelow(at)) {
            std::string row = at.data().toString().toStdString();
            if (outline->isExpanded(at)) row = "+" + row;
            if (outline->selectionModel()->isSelected(at)) row = "*" + row;
            shown.push_back(row);
        }
        return shown;
    }
};

}  // namespace

TEST(FoldersBrowserView, EveryKeyboardWayToAFolderHoldsWhetherTheTreeIsReadBeforeOrAfterTheKeys)
{
    const std::string root = "/media/disk/Music";
    const FolderLocation music("vol", "Music"), alpha("vol", "Music/Alpha"), beta("vol", "Music/Beta"),
        deep("vol", "Music/Beta/Deep");
    const std::string musicOpen = R"([{"deviceUuid":"vol","relPath":"Music"}])";
    // Each key pressed in turn; a text is typed.
    const struct {
        const char* name;
        std::vector<std::variant<Qt::Key, const char*>> keys;
        std::vector<std::string> rows;
        FolderLocation choice;
        std::string storedOpen;
    } cases[] = {
        {"right opens the folder", {Qt::Key_Right}, {"*+" + root, "Alpha", "Beta"}, music, musicOpen},
        {"right then down chooses its first sub-folder", {Qt::Key_Right, Qt::Key_Down}, {"+" + root, "*Alpha", "Beta"},
         alpha, musicOpen},
        {"right, down, down chooses the second", {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down},
         {"+" + root, "Alpha", "*Beta"}, beta, musicOpen},
        {"a sub-folder opened in turn", {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down},
         {"+" + root, "Alpha", "+Beta", "*Deep"}, deep,
         R"([{"deviceUuid":"vol","relPath":"Music"},{"deviceUuid":"vol","relPath":"Music/Beta"}])"},
        {"a typed name chooses its row", {Qt::Key_Right, "be"}, {"+" + root, "Alpha", "*Beta"}, beta, musicOpen},
        {"left closes what right opened", {Qt::Key_Right, Qt::Key_Left}, {"*" + root}, music, "[]"},
        {"down then up comes back to the folder", {Qt::Key_Right, Qt::Key_Down, Qt::Key_Up},
         {"*+" + root, "Alpha", "Beta"}, music, musicOpen},
    };
    // When a change of the library asks for the tree again, its reading waiting behind the held
    // database thread until every key is in: never, before the first key, after it.
    enum class Moment { rest, beforeTheKeys, afterTheFirstKey };
    const std::pair<Moment, const char*> moments[] = {{Moment::rest, "at rest"},
                                                      {Moment::beforeTheKeys, "the tree read from before the keys"},
                                                      {Moment::afterTheFirstKey, "the tree read from after the first key"}};
    for (const auto& c : cases) {
        for (const auto& [moment, when] : moments) {
            const std::string name = std::string(c.name) + ", " + when;
            LibraryBrowser browser;
            ASSERT_EQ(browser.rows(), std::vector<std::string>{"*" + root}) << name;
            const auto askAgain = [&] {
                browser.hold();
                browser.model->reload(false);
                ASSERT_TRUE(browser.model->readsTheTree()) << name;
            };
            if (moment == Moment::beforeTheKeys) askAgain();
            for (std::size_t at = 0; at < c.keys.size(); ++at) {
                if (const auto* key = std::get_if<Qt::Key>(&c.keys[at])) browser.key(*key);
                else browser.type(std::get<const char*>(c.keys[at]));
                if (at == 0 && moment == Moment::afterTheFirstKey) askAgain();
            }
            browser.release();
            ASSERT_TRUE(browser.answered()) << name;
            EXPECT_EQ(browser.rows(), c.rows) << name;
            EXPECT_EQ(browser.model->selected, c.choice) << name;
            // Stored at close, and shown so again at the next start.
            browser.reopen();
            EXPECT_EQ(browser.preferences->getValue("SavedFolderSelected"), folderLocationJsonText(c.choice)) << name;
            EXPECT_EQ(browser.preferences->getValue("SavedFoldersExpanded"), c.storedOpen) << name;
            EXPECT_EQ(browser.rows(), c.rows) << name << ", after the next start";
        }
    }
}

}  // namespace TestFile_ui_FoldersBrowserViewTest
