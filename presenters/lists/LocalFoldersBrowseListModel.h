// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders browser of the local library: one root per watched folder, below it the
// folders that hold library tracks, beside the tracks or albums of the selected folder. The
// selection, the expanded folders and the pane width survive a restart; the remote reads the
// whole tree as one page. Main thread.

#include "presenters/lists/FolderItemsListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class LocalFoldersBrowseListModel final : public FolderItemsListModel {
public:
    static constexpr int kContentKind = 49;

    // Either may be null: no folders, the stored values read as their defaults.
    LocalFoldersBrowseListModel(AppController* appController, ListModelMode mode,
                                std::shared_ptr<Data::LibraryDatabase> database,
                                std::shared_ptr<Data::LibraryPreferences> preferences);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool isComplete() const override { return true; }
    // With saveState the selection and the expanded folders are stored.
    void close(bool saveState) override;
    // Builds the tree again; the first reload also restores the stored state and starts
    // following the library. A selection no longer in the tree moves to the first root; in
    // the window a library without watched folders invites the user to add one.
    void reload(bool notify) override;
    // Expand all, collapse all, and the switch between a folder's own contents and those of
    // its sub-folders too.
    void buildMoreMenu() override;
    // The whole tree, whatever the offset and limit; built first when needed.
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    double treeViewWidth() const override;
    void setTreeViewWidth(double width) override;
    void startObservingLibrary() override;
    Data::StackSection contentSection() const override;

    // One posted reload per change set touching the albums or the watched folders.
    void onDatabaseChanges(const Data::DbChangeSet& changes);
    // True while the window's tree is being read again on the database thread.
    bool readsTheTree() const { return m_treeAsked != m_treeAnswered; }

    // Called with whether the tree has roots after a reload asked to notify.
    std::function<void(bool)> onItemsChanged = [](bool) {};
    bool showDeepFetchedContents = true;

private:
    // The watched folders in tree order and the folders below each. Any thread (waits;
    // inline on the database thread).
    struct FoldersRead;
    static FoldersRead readFolders(Data::LibraryDatabase& database);
    // Fills the tree; true when the selection is one of its nodes.
    bool m_fillTree(const FoldersRead& read, const std::vector<FolderLocation>& expanded);
    // The tree filled, its selection kept or moved to the first root, and shown.
    void m_showTree(const FoldersRead& read, const std::vector<FolderLocation>& expanded, bool notify);
    std::uint64_t m_treeAsked = 0;
    std::uint64_t m_treeAnswered = 0;
    // The expanded folders of the tree last asked for.
    std::vector<FolderLocation> m_expandedAsked;
    void m_setDeepContents(bool deep);

    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

}  // namespace Corvelane::Controller
