// SPDX-License-Identifier: GPL-3.0-or-later
// The folder-items base: the "selected below" marks, the expanded-node walks and the content
// list rebuilt at each selection.

#include "presenters/lists/FolderItemsListModel.h"

#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_FolderItemsListModelTest {

using namespace Corvelane::Controller;
using Corvelane::Data::StackSection;

// A content list that records what reaches it.
class RecordingContent final : public ListModel {
public:
    // The log is held by reference and belongs to the browser under test, so a list kept longer
    // than that browser must not be asked to log again.
    explicit RecordingContent(std::vector<std::string>& log) : ListModel(nullptr, ListModelMode::RemoteRequest), m_log(log) {}
    int contentKind() const override { return 39; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    // The size is cut to a whole number, so an item size of 150.0 is recorded as "open 150".
    void open(double size) override { m_log.push_back("open " + std::to_string(static_cast<int>(size))); }
    // The flag picks the text, so a test can tell which value the browser passed on.
    void close(bool save) override { m_log.push_back(save ? "close" : "close unsaved"); }
    void reload(bool) override { m_log.push_back("reload"); }
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override
    {
        m_log.push_back("sort " + std::to_string(criteria.size()));
    }
    void updatePlayingItem(std::optional<bool>) override { m_log.push_back("playing"); }
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply reply, bool) override { reply({}); }

private:
    std::vector<std::string>& m_log;
};

class TestBrowser final : public FolderItemsListModel {
public:
    // Without a database the browser works on its tree alone, which is enough for the selection
    // and expansion tests.
    explicit TestBrowser(std::shared_ptr<Corvelane::Data::LibraryDatabase> database = nullptr)
        : FolderItemsListModel(nullptr, ListModelMode::RemoteRequest, std::move(database))
    {
        // Every list made here writes to the one log, so the entries of a replaced list and of its
        // successor stand in the order they happened. The sections show how often a list was asked
        // for and for which folder. The lambda holds this object's address, so the browser must
        // not be copied or moved.
        makeContent = [this](const StackSection& section) {
            sections.push_back(section);
            auto list = std::make_shared<RecordingContent>(log);
            // The extra reference keeps a replaced list alive until the browser goes, so a late
            // call to it would still show up in the log.
            contents.push_back(list);
            return list;
        };
    }
    int contentKind() const override { return 50; }
    bool isLocalContent() const override { return true; }
    void reload(bool) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply reply, bool) override { reply({}); }
    double treeViewWidth() const override { return width; }
    void setTreeViewWidth(double value) override { width = value; }
    void startObservingLibrary() override {}
    StackSection contentSection() const override
    {
        // Tracks mode asks for kind 53, anything else for 51. With nothing selected both texts
        // stay empty, so the empty selection is never read through.
        StackSection section;
        section.kind = contentMode == contentTracks ? 53 : 51;
        section.stringId = selected ? selected->deviceUuid : "";
        section.otherStringId = selected ? selected->relativePath : "";
        return section;
    }

    double width = 0;
    std::vector<std::string> log;
    std::vector<StackSection> sections;
    std::vector<std::shared_ptr<ListModel>> contents;
};

// Children come by value and are moved in, so nested calls can build a whole branch in one
// expression.
FolderTreeItem node(const char* device, const char* path, bool expanded, std::vector<FolderTreeItem> children = {})
{
    return FolderTreeItem{FolderLocation(device, path), path, expanded, false, std::move(children)};
}

// Volume v1: /m/a (holding /m/a/b, holding /m/a/b/c) and /m/ab; volume v2: the same paths.
std::vector<FolderTreeItem> twoVolumes()
{
    // Tests index the result directly: 0 is /m/a of v1, 1 its /m/ab, 2 and 3 the same two for v2.
    // Changing the order here changes what those tests look at.
    std::vector<FolderTreeItem> roots;
    for (const char* device : {"v1", "v2"}) {
        // The collapsed /m/a/b sits above an expanded child. That tells a walk which stops at
        // collapsed nodes from one that merely reads each node's own flag.
        roots.push_back(node(device, "/m/a", true, {node(device, "/m/a/b", false, {node(device, "/m/a/b/c", true)})}));
        roots.push_back(node(device, "/m/ab", true));
    }
    return roots;
}

// The marked nodes in pre-order, as "device:path".
void collectMarked(const std::vector<FolderTreeItem>& items, std::vector<std::string>& out)
{
    for (const auto& item : items) {
        // The item is added before its children, which gives the pre-order. The descent goes on
        // below unmarked items too, so a stray mark left deep in a branch is still reported.
        if (item.childSelected) out.push_back(item.folderId.deviceUuid + ":" + item.folderId.relativePath);
        collectMarked(item.children, out);
    }
}

std::vector<std::string> marked(const std::vector<FolderTreeItem>& items)
{
    std::vector<std::string> out;
    collectMarked(items, out);
    return out;
}

TEST(FolderItemsListModel, SelectionsMoveTheMarksAlongWholePathComponents)
{
    struct Step {
        const char* device;
        const char* path;
        std::vector<std::string> marks;
    };
    // Each step selects after the one before it.
    const std::vector<Step> steps = {
        // "/m/ab" is not below "/m/a": nothing of that branch is marked.
        {"v1", "/m/ab", {"v1:/m/ab"}},
        {"v1", "/m/a/b/c", {"v1:/m/a", "v1:/m/a/b", "v1:/m/a/b/c"}},
        {"v1", "/m/a/b", {"v1:/m/a", "v1:/m/a/b"}},
        // Another volume: the old path is cleared, only nodes of the new one are marked.
        {"v2", "/m/a/b/c", {"v2:/m/a", "v2:/m/a/b", "v2:/m/a/b/c"}},
        {"v2", "/m/ab/", {"v2:/m/ab"}},
    };
    // One browser runs through all the steps, because clearing the old path depends on the
    // selection left by the step before.
    TestBrowser browser;
    browser.tree = twoVolumes();
    for (const Step& step : steps) {
        browser.reloadFolderItems(FolderLocation(step.device, step.path));
        EXPECT_EQ(marked(browser.tree), step.marks) << step.device << step.path;
    }
    // Each step names a different folder from the one before, so five steps must ask for five
    // content lists.
    EXPECT_EQ(browser.sections.size(), steps.size());
}

TEST(FolderItemsListModel, EachNewSelectionReplacesTheContentListAndTheSameOneDoesNothing)
{
    auto owner = std::make_shared<TestBrowser>();
    TestBrowser& browser = *owner;
    browser.tree = twoVolumes();
    browser.itemSize = 150;
    std::vector<std::string> breadcrumb;
    browser.onBreadcrumbChanged = [&](std::vector<std::string> titles) { breadcrumb = std::move(titles); };

    browser.reloadFolderItems(FolderLocation("v1", "/m/a"));
    // The new list is opened with the browser's item size first and reloaded after that.
    EXPECT_EQ(browser.log, (std::vector<std::string>{"open 150", "reload"}));
    ASSERT_EQ(browser.sections.size(), 1u);
    EXPECT_EQ(browser.sections[0].kind, 53);
    EXPECT_EQ(browser.sections[0].otherStringId, "/m/a");

    // The trailing slash names the folder already selected, so no section is added and the log
    // keeps its two entries.
    browser.reloadFolderItems(FolderLocation("v1", "/m/a/"));
    EXPECT_EQ(browser.sections.size(), 1u);
    EXPECT_EQ(browser.log.size(), 2u);

    // The content list's breadcrumb becomes the browser's.
    browser.content->onBreadcrumbChanged({"Folders", "a"});
    EXPECT_EQ(breadcrumb, (std::vector<std::string>{"Folders", "a"}));

    // A change of mode rebuilds the list for the unchanged folder. The old list is closed with a
    // true flag before the new one opens, and the new one gets the same item size.
    browser.setContentMode(FolderItemsListModel::contentAlbums);
    EXPECT_EQ(browser.sections.back().kind, 51);
    EXPECT_EQ(browser.log, (std::vector<std::string>{"open 150", "reload", "close", "open 150", "reload"}));

    // The delegating operations reach the current content list only.
    browser.setSortCriteria({{2, true}});
    browser.updatePlayingItem(std::nullopt);
    // Both lists share the log. Had the closed one been called as well, the log would end in two
    // "playing" entries and the one before the last would not be "sort 1".
    EXPECT_EQ(browser.log.back(), "playing");
    EXPECT_EQ(browser.log[browser.log.size() - 2], "sort 1");

    // A main stack presenter reverts the page's sort in place of the plain reload.
    int reverted = 0;
    browser.revertSortChanges = [&] { ++reverted; };
    // With the callback set, the browser opens the new list but does not reload it, so "open 150"
    // stays the last entry.
    browser.reloadFolderItems(FolderLocation("v1", "/m/ab"));
    EXPECT_EQ(reverted, 1);
    EXPECT_EQ(browser.log.back(), "open 150");
}

TEST(FolderItemsListModel, TheBreadcrumbForwardingDoesNotKeepTheBrowserAlive)
{
    // Declared outside the block so that the content list outlives the browser.
    std::shared_ptr<ListModel> content;
    std::weak_ptr<TestBrowser> weak;
    {
        auto browser = std::make_shared<TestBrowser>();
        weak = browser;
        browser->tree = twoVolumes();
        browser->reloadFolderItems(FolderLocation("v1", "/m/a"));
        content = browser->content;
    }
    // The list and its callback are still held here, so a callback that owned the browser would
    // have kept it alive.
    EXPECT_TRUE(weak.expired());
    // The callback has to cope with a browser that is gone. Nothing else is called on the list,
    // since its log went with the browser.
    content->onBreadcrumbChanged({"gone"});
}

TEST(FolderItemsListModel, ExpandedNodesAreCollectedInPreOrderSkippingCollapsedSubtrees)
{
    TestBrowser browser;
    browser.tree = twoVolumes();
    // /m/a/b/c is expanded but lies below the collapsed /m/a/b.
    auto names = [](const std::vector<FolderLocation>& folders) {
        std::vector<std::string> out;
        for (const auto& folder : folders) out.push_back(folder.deviceUuid + ":" + folder.relativePath);
        return out;
    };
    EXPECT_EQ(names(browser.collectExpandedFolders()),
              (std::vector<std::string>{"v1:/m/a", "v1:/m/ab", "v2:/m/a", "v2:/m/ab"}));

    // The first match in depth-first order only.
    EXPECT_TRUE(browser.findItem(FolderLocation("v2", "/m/a/b"), true));
    EXPECT_FALSE(browser.tree[0].children[0].expanded);
    EXPECT_EQ(names(browser.collectExpandedFolders()),
              (std::vector<std::string>{"v1:/m/a", "v1:/m/ab", "v2:/m/a", "v2:/m/a/b", "v2:/m/a/b/c", "v2:/m/ab"}));
    EXPECT_FALSE(browser.findItem(FolderLocation("v3", "/m/a"), true));
    // A walk given a start node reports what lies below it, not the node itself.
    EXPECT_EQ(names(browser.collectExpandedFolders(&browser.tree[2])),
              (std::vector<std::string>{"v2:/m/a/b", "v2:/m/a/b/c"}));

    // The start node keeps its own state, while the collapse reaches two levels down to /m/a/b/c.
    // Without a start node the whole tree is covered, roots included.
    browser.setSubtreeExpanded(false, &browser.tree[2]);
    EXPECT_TRUE(browser.tree[2].expanded);
    EXPECT_FALSE(browser.tree[2].children[0].children[0].expanded);
    browser.setSubtreeExpanded(false);
    EXPECT_TRUE(browser.collectExpandedFolders().empty());
}

TEST(FolderItemsListModel, DelegatingOperationsWithoutContentDoNothing)
{
    // Nothing has been selected, so there is no content list to delegate to. Even then isEmpty
    // answers false.
    TestBrowser browser;
    browser.setSortCriteria({{1, true}});
    browser.setItemSize(false, 200);
    browser.updatePlayingItem(true);
    browser.close(true);
    EXPECT_TRUE(browser.log.empty());
    EXPECT_FALSE(browser.isEmpty());
    EXPECT_FALSE(browser.hasSelection());
}

TEST(FolderItemsListModel, CloseHandsItsFlagToTheContentAndStopsListening)
{
    // Change sets are delivered through the main queue, so this thread has to take that role and
    // run the queue itself.
    Corvelane::Dispatch::MainQueue::instance().bindToCurrentThread();
    Corvelane::Testing::LibraryFile library;
    // The library fixture keeps ownership; the empty deleter lets the browser share the pointer
    // without freeing the database a second time.
    std::shared_ptr<Corvelane::Data::LibraryDatabase> database(library.db.get(), [](auto*) {});
    int heard = 0;
    // A listener nobody removes shows that each insert below is published.
    int control = 0;
    const auto controlListener = database->addChangeListener([&](const Corvelane::Data::DbChangeSet&) { ++control; });
    auto browser = std::make_shared<TestBrowser>(database);
    browser->tree = twoVolumes();
    browser->reloadFolderItems(FolderLocation("v1", "/m/a"));
    // The test browser's own startObservingLibrary is empty, so the listener is put in place by
    // hand, where close and the destructor are expected to find it.
    browser->changeListener = database->addChangeListener([&](const Corvelane::Data::DbChangeSet&) { ++heard; });
    browser->close(false);
    EXPECT_EQ(browser->log.back(), "close unsaved");
    EXPECT_FALSE(browser->changeListener);
    // Tree, selection and content list stay.
    EXPECT_TRUE(browser->content && browser->selected);
    Corvelane::Testing::insertArtist(*library.db, "Heard by nobody");
    Corvelane::Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(heard, 0);

    // Dropped without a close, it stops listening all the same.
    browser->changeListener = database->addChangeListener([&](const Corvelane::Data::DbChangeSet&) { ++heard; });
    browser.reset();
    Corvelane::Testing::insertArtist(*library.db, "Heard by nobody either");
    // Zero heard sets prove something only once both inserts have been delivered, and the control
    // listener's count of two shows that.
    ASSERT_TRUE(Corvelane::Dispatch::MainQueue::instance().runUntil([&] { return control >= 2; },
                                                                    std::chrono::minutes(1)));
    EXPECT_EQ(heard, 0);
    // The control listener writes to a local that ends before the library does, so it is removed
    // first.
    database->removeChangeListener(controlListener);
}

}  // namespace TestFile_presenters_lists_FolderItemsListModelTest
