// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The base of the browsers that show a tree beside a list (the local folders and genres
// browsers): the tree of folder or genre nodes, the selected node, and the content list of
// that node, rebuilt at each selection. The tree operations serve the outline, the remote and
// the concrete browsers, which keep the expanded nodes and the selection in their preferences.
// Main thread.

#include "controller/lists/ListModel.h"
#include "foundation/records/JsonTypes.h"
#include "presenters/lists/FolderLocation.h"
#include "presenters/pages/StackSection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryDatabase;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class FoldersBrowseViewPort;
class ListViewFactory;

// One node of the tree: a folder, or a genre.
struct FolderTreeItem {
    FolderLocation folderId;
    std::string name;
    bool expanded = false;
    // The selected folder lies on or below this node.
    bool childSelected = false;
    std::vector<FolderTreeItem> children;
};

// The stored forms of the browsers' state: a location as {"deviceUuid", "relPath"} (the empty
// text for none), a list of them as an array, and the pane width as a number with one
// decimal, written and read without the C locale. A text that does not give a location, an
// element of the array that is not one, or a width that is no number is dropped (the width
// then reads as 150). Any thread.
std::string folderLocationJsonText(const std::optional<FolderLocation>& location);
std::string folderLocationsJsonText(const std::vector<FolderLocation>& locations);
std::optional<FolderLocation> folderLocationFromText(const std::string& text);
std::vector<FolderLocation> folderLocationsFromText(const std::string& text);
double treeViewWidthFromText(const std::string& text);
std::string treeViewWidthText(double width);

// One tree node as {"name", "folderId": {"deviceUuid", "relPath"}, "children": [...]}.
void writeFolderItemJson(const FolderTreeItem& item, Data::JsonWriter& writer);

class FolderItemsListModel : public ListModel {
public:
    // Makes the content list of a section; the default asks makeListModel with this model's
    // controller and mode.
    using ContentMaker = std::function<std::shared_ptr<ListModel>(const Data::StackSection&)>;
    // 1 a list of tracks, 2 a grid of albums.
    enum ContentMode : int { contentTracks = 1, contentAlbums = 2 };

    // The database is the one whose change listener the concrete class registers; it may be
    // null (nothing listens).
    FolderItemsListModel(AppController* appController, ListModelMode mode,
                         std::shared_ptr<Data::LibraryDatabase> database);
    ~FolderItemsListModel() override;

    // Closes the content list too and stops listening to the library; tree, selection and
    // content list are kept.
    void close(bool saveState) override;
    bool isEmpty() const override { return false; }
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    void setItemSize(bool liveResizing, double size) override;
    void updatePlayingItem(std::optional<bool> favorite) override;
    std::size_t firstVisibleItem() const override { return 0; }
    // The selection belongs to the content list.
    bool hasSelection() const override { return false; }
    bool canSelectPrevious() const override { return false; }
    bool canSelectNext() const override { return false; }
    void selectNext() override {}
    void selectPrevious() override {}
    std::vector<std::size_t> selectedIndexes() const override { return {}; }
    void setSelectedIndexes(const std::vector<std::size_t>&) override {}
    // The page's view from viewFactory; destroyView stores the outline's width and lets the
    // view go. reloadView's flag keeps the outline as it is and only swaps the content pane.
    void createView() override;
    void destroyView() override;
    void reloadView(std::size_t value, bool keepTree) override;

    virtual double treeViewWidth() const = 0;
    virtual void setTreeViewWidth(double width) = 0;
    // Registers the library change listener once, keeping its handle in changeListener.
    virtual void startObservingLibrary() = 0;
    // The section of the content list for the selected node.
    virtual Data::StackSection contentSection() const = 0;

    // Selects a folder or genre and shows its content; the selected one again changes nothing.
    void reloadFolderItems(const FolderLocation& location);
    // The same for a location from outside (a remote client): refused (false) unless it is a
    // node of the tree.
    bool selectTreeFolder(const FolderLocation& location);
    // Whether `location` is a node of the tree.
    bool holdsFolder(const FolderLocation& location) const;
    // Sets the expanded flag of the first node (depth first, below `parent` or in the whole
    // tree) whose location is `location`; false when none is.
    bool findItem(const FolderLocation& location, bool expanded, FolderTreeItem* parent = nullptr);
    // Sets the expanded flag of every node below `parent`, or of the whole tree.
    void setSubtreeExpanded(bool expanded, FolderTreeItem* parent = nullptr);
    // The expanded nodes below `parent` (or in the whole tree), in pre-order; a collapsed
    // node hides its whole subtree.
    std::vector<FolderLocation> collectExpandedFolders(const FolderTreeItem* parent = nullptr) const;
    // The list or grid button of the page header: the content list is rebuilt for `mode`.
    void setContentMode(int mode);

    std::vector<FolderTreeItem> tree;
    std::shared_ptr<ListModel> content;
    std::optional<std::uint64_t> changeListener;
    int contentMode = contentTracks;
    std::optional<FolderLocation> selected;

    ContentMaker makeContent;
    // The window's views: the page of the browser (made at open in App mode) and, through the
    // same factory, the content list's table or grid. Both absent without a window.
    std::shared_ptr<ListViewFactory> viewFactory;
    std::shared_ptr<FoldersBrowseViewPort> foldersView;
    // Given by a main stack presenter: the page's saved sort goes to every section's list,
    // which reloads the content. Without one the content list reloads by itself.
    std::function<void()> revertSortChanges;
    // Given by a sort editor showing the page: it reads the page again.
    std::function<void()> reloadSortEditor;

protected:
    // Whether a row of the change set belongs to a table `watched` accepts; it is given the
    // table's name in lower case.
    static bool touchesTables(const Data::DbChangeSet& changes, const std::function<bool(const std::string&)>& watched);
    // The whole tree as one page of `objectType`, whatever the offset and limit: built first
    // when it is not loaded yet or marked stale (headless: no stored state, no content list,
    // so a page is always answered here, in the order asked).
    void m_writeTreePage(const char* objectType, const PageReply& reply, bool reset);
    // One posted reload (never inside the delivery) when a row of the change set belongs to a
    // table `watched` accepts; it is given the table's name in lower case.
    void m_reloadOnTables(const Data::DbChangeSet& changes, const std::function<bool(const std::string&)>& watched);
    // A reload that only builds the tree for a page.
    bool m_answeringPage = false;
    // The content section of `kind` for the selected node: its device and path as the ids.
    Data::StackSection m_selectedContentSection(Data::StackContentKind kind) const;

    // The marks of the tree move from `previous` to the current selection.
    void m_markSelectedPath(const std::optional<FolderLocation>& previous);
    // Closes the content list and makes the one of contentSection, forwarding its breadcrumb.
    void m_replaceContent();

    std::shared_ptr<Data::LibraryDatabase> m_database;
};

}  // namespace Corvelane::Controller
