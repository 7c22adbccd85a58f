// SPDX-License-Identifier: GPL-3.0-or-later
// The folders browser over two watched folders of a small library: the tree order with
// numbers by value, the marks of the selected path, the state restored from and stored to the
// preferences (malformed texts included), a selection whose folder went away, the remote page,
// the pane width whatever the locale, and a remote selection that is no node of the tree.

#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/WatchedFolder.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/LocalFoldersBrowseListModel.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>

namespace TestFile_presenters_lists_LocalFoldersBrowseListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// A content list that only records the section it was made for.
class RecordedContent final : public ListModel {
public:
    using ListModel::ListModel;
    int contentKind() const override { return kind; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return true; }
    void reload(bool) override {}
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    // Set by the factory in make() from the section's kind, so a list made by the model reports
    // the kind it was asked for.
    int kind = 0;
};

// Each test gets a library file of its own with two watched roots and five folders holding one
// track each. The member order matters: database and preferences are both built from library.db,
// so library has to be declared before them.
struct FoldersBrowser : ::testing::Test {
    LibraryFile library;
    // Borrowed: the empty deleter leaves the database to library, which would otherwise see it
    // freed twice.
    std::shared_ptr<Data::LibraryDatabase> database{library.db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    // The sections asked of makeContent, in call order, for the models that make() built in this
    // test.
    std::vector<Data::StackSection> made;

    FoldersBrowser()
    {
        // The test thread plays the main thread, because reload() drains this queue itself.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // Music 10 is saved first, and plain text order would put it first too, so the expected 2
        // before 10 can only come from comparing the numbers.
        watch("Music 10");
        watch("Music 2");
        for (const char* folder : {"Music 2/2", "Music 2/10", "Music 2/a_b", "Music 2/a_b/deep", "Music 10/x"}) track(folder);
    }
    // The queue is one instance that outlives the fixture; work left in it could reach members
    // that are gone.
    ~FoldersBrowser() override { Dispatch::MainQueue::instance().clear(); }

    // A helper returning void, since ASSERT_TRUE cannot stand in a constructor. It leaves only
    // this function on failure. The tree shows a root as mount point and path joined:
    // "/media/disk/Music 2".
    void watch(const std::string& path)
    {
        Data::WatchedFolder folder;
        folder.database = library.db.get();
        folder.device_uuid = "vol";
        folder.mount_point = "/media/disk";
        folder.relative_path = path;
        ASSERT_TRUE(folder.save());
    }
    void track(const std::string& folder)
    {
        // The row is then given the device id of the watched roots and its folder, which place it
        // in the tree. The folder goes into the SQL unescaped, so it must hold no single quote.
        const auto id = insertTrack(*library.db, "t", std::nullopt, 0, folder + "/t.flac");
        execSql(*library.db, "UPDATE tracks SET location_dev_or_strmid = 'vol', parent_folder = '" + folder +
                                 "' WHERE track_id = " + std::to_string(id));
    }
    std::shared_ptr<LocalFoldersBrowseListModel> make(ListModelMode mode = ListModelMode::App)
    {
        auto model = std::make_shared<LocalFoldersBrowseListModel>(nullptr, mode, database, preferences);
        // Captures the fixture, so a model must not make content after its test has ended.
        model->makeContent = [this](const Data::StackSection& section) {
            made.push_back(section);
            auto content = std::make_shared<RecordedContent>(nullptr, ListModelMode::App);
            content->kind = section.kind;
            return content;
        };
        return model;
    }
    // A reload of the window's tree, read on the database thread, once it is shown.
    static void reload(LocalFoldersBrowseListModel& model)
    {
        // Runs queued main-thread work until the read is over; the limit turns a read that never
        // ends into a failure instead of a hang.
        model.reload(false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model.readsTheTree(); },
                                                             std::chrono::minutes(1)));
    }
    std::string stored(const std::string& key)
    {
        // Reads the row and not the preferences object, so the tests see what reached the file.
        // They take an empty text to mean that no row is stored.
        return queryText(*library.db, "SELECT value FROM preferences WHERE name = '" + key + "'");
    }
};

// "name[*](children)" per node: * for a node on the selected path, + for an expanded one.
std::string shape(const std::vector<FolderTreeItem>& items)
{
    // Collapsed nodes list their children too, so the text covers the whole tree and not just the
    // visible rows. A selected "a_b" over a selected "deep" gives "a_b*(deep*)".
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ",";
        text += item.name + (item.childSelected ? "*" : "") + (item.expanded ? "+" : "");
        if (!item.children.empty()) text += "(" + shape(item.children) + ")";
    }
    return text;
}

}  // namespace

TEST_F(FoldersBrowser, RootsAndFoldersComeInFileBrowserOrderWithTheSelectedPathMarked)
{
    preferences->setValue("SavedFolderSelected", R"({"deviceUuid":"vol","relPath":"Music 2/a_b/deep"})");
    // Only the third entry is usable: the others are a number, an object without relPath and a
    // plain text. They must be skipped without losing the good one, so Music 2 alone gets a +
    // below.
    preferences->setValue("SavedFoldersExpanded",
                          R"([7,{"deviceUuid":"vol"},{"deviceUuid":"vol","relPath":"Music 2"},"x"])");
    auto model = make();
    reload(*model);
    EXPECT_EQ(shape(model->tree), "/media/disk/Music 2*+(2,10,a_b*(deep*)),/media/disk/Music 10(x)");
    ASSERT_TRUE(model->selected);
    EXPECT_EQ(model->selected->relativePath, "Music 2/a_b/deep");
    // Restoring one selection asks for one content list, with the device in stringId and the
    // relative path in otherStringId.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front().kind, 50);
    EXPECT_EQ(made.front().stringId, "vol");
    EXPECT_EQ(made.front().otherStringId, "Music 2/a_b/deep");
    EXPECT_EQ(model->tree.front().children[1].folderId, FolderLocation("vol", "Music 2/10"));

    // Choosing another folder moves the marks; the albums view makes an album grid.
    preferences->setValue("FoldersBrowseViewType", "2");
    reload(*model);
    ASSERT_TRUE(model->selectTreeFolder(FolderLocation("vol", "Music 2/10")));
    EXPECT_EQ(shape(model->tree), "/media/disk/Music 2*+(2,10*,a_b(deep)),/media/disk/Music 10(x)");
    EXPECT_EQ(made.back().kind, 51);
    // A folder from outside that is no node of the tree is refused.
    EXPECT_FALSE(model->selectTreeFolder(FolderLocation("vol", "Music 2/1")));
    // "Music 2/1" above is the beginning of a real path, and here the path is real but the device
    // is not: both parts must match in full. A refusal leaves the selection alone, as the next
    // line checks.
    EXPECT_FALSE(model->selectTreeFolder(FolderLocation("other", "Music 2/10")));
    EXPECT_EQ(model->selected->relativePath, "Music 2/10");
}

TEST_F(FoldersBrowser, UnreadableOrVanishedSavedStateFallsBackToTheFirstRoot)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a folder no longer in the library", R"({"deviceUuid":"vol","relPath":"Music 9"})"},
        {"not an object", "[1,2]"},
        {"a member missing", R"({"deviceUuid":"vol"})"},
        {"a member of the wrong type", R"({"deviceUuid":"vol","relPath":3})"},
        {"malformed", R"({"deviceUuid":)"},
        {"nothing stored", ""},
    };
    for (const auto& [why, text] : cases) {
        preferences->setValue("SavedFolderSelected", text);
        // Broken in each case, so no node may come out expanded, and the selection must still find
        // its fallback.
        preferences->setValue("SavedFoldersExpanded", "{not json");
        auto model = make();
        reload(*model);
        ASSERT_TRUE(model->selected) << why;
        // The first root is the first in tree order, not in the order saved: Music 10 was saved
        // earlier.
        EXPECT_EQ(*model->selected, FolderLocation("vol", "Music 2")) << why;
        EXPECT_EQ(shape(model->tree), "/media/disk/Music 2*(2,10,a_b(deep)),/media/disk/Music 10(x)") << why;
    }
}

TEST_F(FoldersBrowser, ClosingStoresTheSelectionAndTheExpandedFoldersOnlyWhenAsked)
{
    auto model = make();
    reload(*model);
    // Asked with true, Music 2 ends up in the stored list of expanded folders, while Music 10/x
    // does not, because its root stays collapsed.
    ASSERT_TRUE(model->findItem(FolderLocation("vol", "Music 2"), true));
    ASSERT_TRUE(model->findItem(FolderLocation("vol", "Music 10/x"), true));  // below a collapsed root
    // Closing with false ends the following of the library but writes nothing; the model keeps its
    // state, so the later close(true) can still store it.
    model->close(false);
    EXPECT_EQ(stored("SavedFolderSelected"), "");
    EXPECT_FALSE(model->changeListener);
    model->close(true);
    EXPECT_EQ(stored("SavedFolderSelected"), R"({"deviceUuid":"vol","relPath":"Music 2"})");
    EXPECT_EQ(stored("SavedFoldersExpanded"), R"([{"deviceUuid":"vol","relPath":"Music 2"}])");

    // Without a selection, closing removes the stored one.
    model->selected.reset();
    // A selection was stored just above, so the empty text shows that the row was removed.
    model->close(true);
    EXPECT_EQ(stored("SavedFolderSelected"), "");
}

TEST_F(FoldersBrowser, TheRemotePageIsTheWholeTree)
{
    auto model = make(ListModelMode::RemoteRequest);
    std::vector<std::string> replies;
    // Offset 50 and limit 10 are not honoured: the reply gives offset 0 and, as limit and total,
    // the two roots. It arrives without the queue being run.
    model->writePageJson(50, 10, [&](const std::string& text) { replies.push_back(text); }, false);
    ASSERT_EQ(replies.size(), 1u);
    const std::string& page = replies.front();
    EXPECT_NE(page.find(R"("objectType":"folder","offset":0,"limit":2,"totalItems":2,"items":[)"), std::string::npos)
        << page;
    // A folder without subfolders writes an empty children array and does not leave the member
    // out.
    EXPECT_NE(page.find(R"({"name":"10","folderId":{"deviceUuid":"vol","relPath":"Music 2/10"},"children":[]})"),
              std::string::npos)
        << page;
    // A headless request neither restores the stored state nor follows the library.
    EXPECT_FALSE(model->changeListener);
    EXPECT_TRUE(made.empty());
}

TEST_F(FoldersBrowser, ThePaneWidthIsWrittenWithAPointWhateverTheLocale)
{
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    auto model = make();
    model->setTreeViewWidth(150.0);
    EXPECT_EQ(stored("FoldersTreeViewWidth"), "");  // the default: no row
    model->setTreeViewWidth(212.25);
    // One decimal is kept; 212.25 lies exactly between two and goes to the even digit, 212.2. A
    // comma here would mean the locale had leaked in.
    EXPECT_EQ(stored("FoldersTreeViewWidth"), "212.2");
    EXPECT_DOUBLE_EQ(model->treeViewWidth(), 212.2);
    // The locale belongs to the whole process, so it is put back before other tests can meet it.
    std::setlocale(LC_NUMERIC, before.c_str());
    if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed: checked in the C locale only";
    // The number at the start of the text counts: "180,5" stops at the comma and gives 180. A text
    // with no number at its start, such as ",5", gives the default of 150.
    const std::vector<std::pair<std::string, double>> texts = {{"", 150.0}, {"wide", 150.0}, {",5", 150.0}, {"180,5", 180.0}};
    for (const auto& [text, width] : texts) {
        preferences->setValue("FoldersTreeViewWidth", text);
        EXPECT_DOUBLE_EQ(make()->treeViewWidth(), width) << text;
    }
}

TEST_F(FoldersBrowser, TheMenuOffersTheSwitchThatChangesTheContents)
{
    auto model = make();
    reload(*model);
    ASSERT_EQ(model->moreMenu.size(), 3u);
    // Entry 0 expands each node, leaves included.
    model->moreMenu[0].action();
    EXPECT_EQ(shape(model->tree), "/media/disk/Music 2*+(2+,10+,a_b+(deep+)),/media/disk/Music 10+(x+)");
    // Entry 2 turns the switch over and stores it. It is fetched from the menu again for the way
    // back, after the size is checked anew.
    model->moreMenu[2].action();
    EXPECT_FALSE(model->showDeepFetchedContents);
    EXPECT_EQ(stored("FolderShowDeepFetchedContents"), "0");
    ASSERT_EQ(model->moreMenu.size(), 3u);
    model->moreMenu[2].action();
    EXPECT_TRUE(model->showDeepFetchedContents);
}

}  // namespace TestFile_presenters_lists_LocalFoldersBrowseListModelTest
