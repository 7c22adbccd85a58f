#include "presenters/lists/FolderItemsListModel.h"

#include "library/db/LibraryDatabase.h"
#include "presenters/lists/ListModelFactory.h"

namespace Corvelane::Controller {

FolderItemsListModel::FolderItemsListModel(AppController* appController, ListModelMode mode,
                                           std::shared_ptr<Data::LibraryDatabase> database)
    : ListModel(appController, mode), m_database(std::move(database))
{
}

FolderItemsListModel::~FolderItemsListModel()
{
    // A model dropped without close still stops listening: the listener must not outlive it.
    if (changeListener && m_database) m_database->removeChangeListener(*changeListener);
}

void FolderItemsListModel::close(bool saveState)
{
    if (content) content->close(saveState);
    if (changeListener) {
        if (m_database) m_database->removeChangeListener(*changeListener);
        changeListener.reset();
    }
    ListModel::close(saveState);
}

void FolderItemsListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    if (content) content->setSortCriteria(criteria);
}

void FolderItemsListModel::setItemSize(bool liveResizing, double size)
{
    if (content) content->setItemSize(liveResizing, size);
}

void FolderItemsListModel::updatePlayingItem(std::optional<bool> favorite)
{
    if (content) content->updatePlayingItem(favorite);
}

void FolderItemsListModel::m_markSelectedPath(const std::optional<FolderLocation>& previous)
{
    moveFolderMarks(previous, selected, tree, &FolderTreeItem::folderId, [](const FolderTreeItem&) {});
}

void FolderItemsListModel::m_replaceContent()
{
    if (content) content->close(true);
    const Data::StackSection section = contentSection();
    std::shared_ptr<ListModel> next = makeContent ? makeContent(section) : makeListModel(appController, mode, section);
    content = std::move(next);
    if (content) {
        // The content list must not keep its browser alive: the browser holds it.
        std::weak_ptr<ListModel> weak = weak_from_this();
        content->onBreadcrumbChanged = [weak](std::vector<std::string> titles) {
            if (auto self = weak.lock()) self->onBreadcrumbChanged(titles);
        };
        content->open(itemSize);
    }
    reloadView(0, false);
}

void FolderItemsListModel::reloadFolderItems(const FolderLocation& location)
{
    if (selected && *selected == location) return;
    const std::optional<FolderLocation> previous = selected;
    selected = location;
    m_markSelectedPath(previous);
    m_replaceContent();
    if (view && markOutline) markOutline(previous, location);
    if (revertSortChanges)
        revertSortChanges();
    else if (content)
        content->reload(false);
    if (reloadSortEditor) reloadSortEditor();
}

namespace {

bool findFolderTreeItem(std::vector<FolderTreeItem>& items, const FolderLocation& location, bool expanded)
{
    for (FolderTreeItem& item : items) {
        if (item.folderId == location) {
            item.expanded = expanded;
            return true;
        }
        if (findFolderTreeItem(item.children, location, expanded)) return true;
    }
    return false;
}

void setFolderTreeExpanded(std::vector<FolderTreeItem>& items, bool expanded)
{
    for (FolderTreeItem& item : items) {
        item.expanded = expanded;
        setFolderTreeExpanded(item.children, expanded);
    }
}

void collectExpandedFolderTreeItems(const std::vector<FolderTreeItem>& items, std::vector<FolderLocation>& out)
{
    for (const FolderTreeItem& item : items) {
        if (!item.expanded) continue;
        out.push_back(item.folderId);
        collectExpandedFolderTreeItems(item.children, out);
    }
}

}  // namespace

bool FolderItemsListModel::findItem(const FolderLocation& location, bool expanded, FolderTreeItem* parent)
{
    return findFolderTreeItem(parent ? parent->children : tree, location, expanded);
}

void FolderItemsListModel::setSubtreeExpanded(bool expanded, FolderTreeItem* parent)
{
    setFolderTreeExpanded(parent ? parent->children : tree, expanded);
}

std::vector<FolderLocation> FolderItemsListModel::collectExpandedFolders(const FolderTreeItem* parent) const
{
    std::vector<FolderLocation> folders;
    collectExpandedFolderTreeItems(parent ? parent->children : tree, folders);
    return folders;
}

void FolderItemsListModel::setContentMode(int mode)
{
    contentMode = mode;
    m_replaceContent();
    if (content) content->reload(false);
    reloadView(0, false);
}

}  // namespace Corvelane::Controller
