// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/LocalFoldersBrowseListModel.h"

#include "controller/app/AppController.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/FolderTree.h"
#include "library/sync/WatchedFolder.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/NoMusicFolderPopup.h"


#include <algorithm>

namespace Corvelane::Controller {

namespace {

constexpr const char* kFoldersSelectionKey = "SavedFolderSelected";
constexpr const char* kFoldersExpandedKey = "SavedFoldersExpanded";
constexpr const char* kFoldersTreeWidthKey = "FoldersTreeViewWidth";


bool isExpandedFolder(const std::vector<FolderLocation>& expanded, const FolderLocation& location)
{
    return std::find(expanded.begin(), expanded.end(), location) != expanded.end();
}

// The relative path of a folder below `parent`.
std::string childFolderPath(const std::string& parent, const std::string& name)
{
    if (parent.empty()) return name;
    return parent.back() == '/' ? parent + name : parent + "/" + name;
}

// The location of the sub-folder `name` of `parent`. A plain name below a path that is
// already normal gives a normal path: only other names are normalised, which is costly.
FolderLocation treeChildLocation(const FolderLocation& parent, const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return FolderLocation(parent.deviceUuid, childFolderPath(parent.relativePath, name));
    FolderLocation child;
    child.deviceUuid = parent.deviceUuid;
    child.relativePath = parent.relativePath.empty() ? name : parent.relativePath + "/" + name;
    return child;
}

// Marks and expands one node and its children from the sub-folder tree; true when the
// selection is this node or one below it.
bool fillFolderNode(FolderTreeItem& item, const std::vector<Data::FolderTreeNode>& children,
                    const std::optional<FolderLocation>& selected, const std::vector<FolderLocation>& expanded)
{
    bool found = selected && *selected == item.folderId;
    item.childSelected = selected && selected->liesIn(item.folderId);
    item.expanded = isExpandedFolder(expanded, item.folderId);
    for (const Data::FolderTreeNode& node : children) {
        FolderTreeItem child;
        child.name = node.name;
        child.folderId = treeChildLocation(item.folderId, node.name);
        found = fillFolderNode(child, node.children, selected, expanded) || found;
        item.children.push_back(std::move(child));
    }
    return found;
}

}  // namespace

LocalFoldersBrowseListModel::LocalFoldersBrowseListModel(AppController* appController, ListModelMode mode,
                                                         std::shared_ptr<Data::LibraryDatabase> database,
                                                         std::shared_ptr<Data::LibraryPreferences> preferences)
    : FolderItemsListModel(appController, mode, std::move(database)), m_preferences(std::move(preferences))
{
    if (m_preferences) showDeepFetchedContents = m_preferences->getFolderShowDeepFetchedContents();
}

struct LocalFoldersBrowseListModel::FoldersRead {
    std::vector<Data::WatchedFolder> folders;
    std::vector<Data::FolderTreeNode> nodes;
};

LocalFoldersBrowseListModel::FoldersRead LocalFoldersBrowseListModel::readFolders(Data::LibraryDatabase& database)
{
    FoldersRead read;
    read.folders = Data::WatchedFolders::load(&database);
    std::sort(read.folders.begin(), read.folders.end(), [](const Data::WatchedFolder& a, const Data::WatchedFolder& b) {
        return Data::folderTreeLess(a.fullPath(), b.fullPath());
    });
    read.nodes = Data::folderTrees(read.folders, database);
    return read;
}

bool LocalFoldersBrowseListModel::m_fillTree(const FoldersRead& read, const std::vector<FolderLocation>& expanded)
{
    tree.clear();
    const auto& folders = read.folders;
    const auto& nodes = read.nodes;
    bool found = false;
    for (std::size_t i = 0; i < folders.size() && i < nodes.size(); ++i) {
        const Data::WatchedFolder& folder = folders[i];
        const Data::FolderTreeNode& node = nodes[i];
        FolderTreeItem root;
        root.name = folder.fullPath();
        root.folderId = FolderLocation(folder.device_uuid, folder.relative_path);
        found = fillFolderNode(root, node.children, selected, expanded) || found;
        tree.push_back(std::move(root));
    }
    return found;
}

void LocalFoldersBrowseListModel::reload(bool notify)
{
    if (m_preferences) contentMode = m_preferences->getFoldersBrowseViewType() == 1 ? contentTracks : contentAlbums;
    std::vector<FolderLocation> expanded;
    if (!m_loaded) {
        startObservingLibrary();
        if (m_preferences) {
            expanded = folderLocationsFromText(m_preferences->getValue(kFoldersExpandedKey));
            selected = folderLocationFromText(m_preferences->getValue(kFoldersSelectionKey));
        }
        if (selected) {
            m_replaceContent();
            if (content) content->reload(false);
        }
        m_loaded = true;
    } else if (readsTheTree()) {
        // The tree shown is not yet the one asked for (the first, restored from the stored
        // state, say): the folders it is to open are those asked.
        expanded = m_expandedAsked;
    } else {
        expanded = collectExpandedFolders();
    }
    // The window's tree, which follows the library: read on the database thread, so that a
    // click while it is busy (the start's check, a synchronisation's batch) waits for nothing;
    // the tree shown stays until the answer. A page asked for by a remote client is written
    // once the tree is read.
    if (m_database && changeListener && !m_answeringPage) {
        const std::uint64_t asked = ++m_treeAsked;
        m_expandedAsked = expanded;
        std::weak_ptr<ListModel> weak = weak_from_this();
        auto task = [weak, asked, expanded, notify, library = std::weak_ptr<Data::LibraryDatabase>(m_database)] {
            auto read = std::make_shared<FoldersRead>();
            bool ok = false;
            try {
                if (const auto database = library.lock()) {
                    *read = readFolders(*database);
                    ok = true;
                }
            } catch (const std::exception& error) {
                logMessage(std::string("The watched folders were not read: ") + error.what(), Util::LogWarning);
            }
            Dispatch::runOnMain([weak, asked, expanded, notify, read, ok] {
                const auto self = std::static_pointer_cast<LocalFoldersBrowseListModel>(weak.lock());
                // Only the latest reading: a reload asked since answers for the tree.
                if (!self || asked != self->m_treeAsked) return;
                self->m_treeAnswered = asked;
                // Closed meanwhile, or unreadable now: the tree stays as shown.
                if (!ok || !self->changeListener) return;
                // The folders open as the outline has them now: one the user opened or closed
                // while the reading was on its way stays so. Before any tree is shown, those the
                // reading was asked to open (the restored ones).
                self->m_showTree(*read, self->tree.empty() ? expanded : self->collectExpandedFolders(), notify);
            });
        };
        try {
            m_database->runAsync(std::move(task));
        } catch (const std::exception&) {
            m_treeAnswered = asked;
        }
        return;
    }
    m_showTree(m_database ? readFolders(*m_database) : FoldersRead(), expanded, notify);
}

void LocalFoldersBrowseListModel::m_showTree(const FoldersRead& read, const std::vector<FolderLocation>& expanded,
                                             bool notify)
{
    const bool found = m_fillTree(read, expanded);
    // A page request only needs the tree.
    if (m_answeringPage) return;
    if (!found) {
        if (tree.empty()) {
            // Nothing to select, so no stale folder is stored back on close.
            selected.reset();
            if (content) content->close(true);
            content.reset();
            // A headless browser asks nobody anything.
            if (mode == ListModelMode::App && appController) showNoMusicFolderPopup(*appController);
            return;
        }
        tree.front().childSelected = true;
        reloadFolderItems(tree.front().folderId);
    }
    reloadView(0, false);
    buildMoreMenu();
    if (notify) onItemsChanged(!tree.empty());
}

void LocalFoldersBrowseListModel::buildMoreMenu()
{
    moreMenu.clear();
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto withModel = [weak](std::function<void(LocalFoldersBrowseListModel&)> action) {
        return [weak, action = std::move(action)] {
            if (auto self = weak.lock()) action(static_cast<LocalFoldersBrowseListModel&>(*self));
        };
    };
    moreMenu.emplace_back(Util::localizedString("MoreMenuFoldersExpandAll"), withModel([](LocalFoldersBrowseListModel& model) {
                              model.setSubtreeExpanded(true);
                              model.reloadView(0, false);
                          }));
    moreMenu.emplace_back(Util::localizedString("MoreMenuFoldersCollapseAll"),
                          withModel([](LocalFoldersBrowseListModel& model) {
                              model.setSubtreeExpanded(false);
                              model.reloadView(0, false);
                          }));
    if (showDeepFetchedContents)
        moreMenu.emplace_back(Util::localizedString("MoreMenuFoldersShowOnlyFolderContents"),
                              withModel([](LocalFoldersBrowseListModel& model) { model.m_setDeepContents(false); }));
    else
        moreMenu.emplace_back(Util::localizedString("MoreMenuFoldersShowAllSubFoldersContents"),
                              withModel([](LocalFoldersBrowseListModel& model) { model.m_setDeepContents(true); }));
}

void LocalFoldersBrowseListModel::m_setDeepContents(bool deep)
{
    if (m_preferences) m_preferences->setFolderShowDeepFetchedContents(deep);
    showDeepFetchedContents = deep;
    if (content) content->reload(false);
    buildMoreMenu();
}

void LocalFoldersBrowseListModel::writePageJson(std::size_t, std::size_t, PageReply reply, bool reset)
{
    m_writeTreePage("folder", reply, reset);
}

void LocalFoldersBrowseListModel::close(bool saveState)
{
    if (saveState && m_preferences) {
        m_preferences->setValue(kFoldersSelectionKey, folderLocationJsonText(selected));
        m_preferences->setValue(kFoldersExpandedKey, folderLocationsJsonText(collectExpandedFolders()));
    }
    FolderItemsListModel::close(saveState);
}

double LocalFoldersBrowseListModel::treeViewWidth() const
{
    return treeViewWidthFromText(m_preferences ? m_preferences->getValue(kFoldersTreeWidthKey) : std::string());
}

void LocalFoldersBrowseListModel::setTreeViewWidth(double width)
{
    const std::string text = treeViewWidthText(width);
    if (m_preferences && !text.empty()) m_preferences->setValue(kFoldersTreeWidthKey, text);
}

void LocalFoldersBrowseListModel::startObservingLibrary()
{
    if (mode == ListModelMode::RemoteRequest || changeListener || !m_database) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto self = weak.lock()) static_cast<LocalFoldersBrowseListModel&>(*self).onDatabaseChanges(changes);
    });
}

void LocalFoldersBrowseListModel::onDatabaseChanges(const Data::DbChangeSet& changes)
{
    m_reloadOnTables(changes, [](const std::string& table) { return table == "albums" || table == "watched_folders"; });
}

Data::StackSection LocalFoldersBrowseListModel::contentSection() const
{
    return m_selectedContentSection(contentMode == contentTracks ? 50 : 51);
}

}  // namespace Corvelane::Controller
