// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders browser of the local library: one root per watched folder, below it the
// folders that hold library tracks, beside the tracks or albums of the selected folder. The
// selection, the expanded folders and the pane width survive a restart; the remote reads the
// whole tree as one page. Main thread.

#include "presenters/lists/FolderItemsListModel.h"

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

    // Called with whether the tree has roots after a reload asked to notify.
    std::function<void(bool)> onItemsChanged = [](bool) {};
    bool showDeepFetchedContents = true;

private:
    // Fills the tree; true when the selection is one of its nodes.
    bool m_fillTree(const std::vector<FolderLocation>& expanded);
    void m_setDeepContents(bool deep);

    std::shared_ptr<Data::LibraryPreferences> m_preferences;
};

}  // namespace Corvelane::Controller
