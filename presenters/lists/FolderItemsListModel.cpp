// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/FolderItemsListModel.h"

#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/PageJson.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/ports/FoldersBrowseViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "foundation/records/JsonAccess.h"
#include "foundation/records/JsonTypes.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace Corvelane::Controller {

// Drives a folder browser: a tree of folders beside a nested list model, `content`, that lists the
// selected folder. A selection enters through selectTreeFolder or reloadFolderItems, which moves
// the marks, replaces the content list, updates the view and then has the content loaded. Sorting,
// item size and playing-item updates are passed on to the current content. Database changes to
// watched tables are turned into a reload on the main thread. The functions at the end convert
// folder locations, the tree width and tree items to text or JSON.
FolderItemsListModel::FolderItemsListModel(AppController* appController, ListModelMode mode,
                                           std::shared_ptr<Data::LibraryDatabase> database)
    : ListModel(appController, mode), m_database(std::move(database))
{
}

FolderItemsListModel::~FolderItemsListModel()
{
    // A model dropped without close still stops listening: the listener must not outlive it.
    if (changeListener && m_database) m_database->removeChangeListener(*changeListener);
    // The view was made with a reference to this model, so it is detached before the model goes
    // away.
    if (foldersView) foldersView->detach();
}

void FolderItemsListModel::close(bool saveState)
{
    if (content) content->close(saveState);
    // Clearing the id after removal keeps the destructor, or a second close, from removing the
    // same listener again.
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

void FolderItemsListModel::createView()
{
    // A repeated call keeps the existing view, and without a factory the model simply runs without
    // one.
    if (!foldersView && viewFactory) foldersView = viewFactory->makeFoldersBrowseView(*this);
}

void FolderItemsListModel::destroyView()
{
    if (!foldersView) return;
    // The width must be read while the view still exists; after the reset there is nothing left to
    // ask.
    setTreeViewWidth(foldersView->treeWidth());
    foldersView->detach();
    foldersView.reset();
}

// The index is ignored because the view reloads as a whole; the flag only tells it whether to keep
// its tree.
void FolderItemsListModel::reloadView(std::size_t, bool keepTree)
{
    if (foldersView) foldersView->reload(keepTree);
}

void FolderItemsListModel::m_markSelectedPath(const std::optional<FolderLocation>& previous)
{
    // The new location is read from `selected`, so the caller must have assigned it already and
    // pass the old one separately.
    moveFolderMarks(previous, selected, tree, &FolderTreeItem::folderId, [](const FolderTreeItem&) {});
}

void FolderItemsListModel::m_replaceContent()
{
    // The old list is closed with its state saved before its successor is made, and `content` may
    // end up null if none is made.
    if (content) content->close(true);
    const Data::StackSection section = contentSection();
    // A `makeContent` callback, when set, takes precedence over the general factory.
    std::shared_ptr<ListModel> next = makeContent ? makeContent(section) : makeListModel(appController, mode, section);
    content = std::move(next);
    if (content && viewFactory) setListViewFactory(*content, viewFactory);
    if (content) {
        // The content list must not keep its browser alive: the browser holds it.
        std::weak_ptr<ListModel> weak = weak_from_this();
        content->onBreadcrumbChanged = [weak](std::vector<std::string> titles) {
            if (auto self = weak.lock()) self->onBreadcrumbChanged(titles);
        };
        // Loading is not requested here: reloadFolderItems and setContentMode each see to that
        // after this method returns.
        content->open(itemSize);
    }
    reloadView(0, false);
}

void FolderItemsListModel::reloadFolderItems(const FolderLocation& location)
{
    // Choosing the folder that is already selected changes nothing, so its content list is neither
    // rebuilt nor reloaded.
    if (selected && *selected == location) return;
    // The old location is copied before it is overwritten, because both the tree marks and the
    // view need it to know what to unmark.
    const std::optional<FolderLocation> previous = selected;
    selected = location;
    m_markSelectedPath(previous);
    m_replaceContent();
    if (foldersView) foldersView->moveMarks(previous, location);
    // Just one of the two runs. With the callback set, loading the new content is left to it;
    // otherwise the content is reloaded directly.
    if (revertSortChanges)
        revertSortChanges();
    else if (content)
        content->reload(false);
    if (reloadSortEditor) reloadSortEditor();
}

namespace {

// Searches depth first and stops at the first match. Only the matching item's flag changes: its
// ancestors stay as they are, so a folder expanded under a collapsed parent remains hidden. False
// means no item has this location.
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

// A collapsed item ends the walk for its whole subtree. If A is expanded, its child B collapsed
// and B's child C expanded, the result holds A alone. Parents come before their children.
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
    // With a parent given, only its descendants are searched, not the parent itself; null searches
    // the whole tree.
    return findFolderTreeItem(parent ? parent->children : tree, location, expanded);
}

void FolderItemsListModel::setSubtreeExpanded(bool expanded, FolderTreeItem* parent)
{
    // The parent's own flag is left alone; the change covers everything below it, including items
    // under collapsed folders.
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
    // The mode is stored first so that contentSection, which m_replaceContent asks, can already
    // see it. There is no test for an unchanged mode: setting the same one again also rebuilds the
    // content.
    contentMode = mode;
    m_replaceContent();
    if (content) content->reload(false);
    // m_replaceContent reloaded the view before the content was asked to load, so it is reloaded
    // once more afterwards.
    reloadView(0, false);
}

void FolderItemsListModel::m_writeTreePage(const char* objectType, const PageReply& reply, bool reset)
{
    // The first page, or one after `reloadNeeded` was set, reloads before answering. The flags are
    // settled before the call, and `m_answeringPage` is true only while it runs, so reload can
    // tell that a page is waiting. The tree is written straight afterwards, so only what reload
    // has put there by its return gets into the answer.
    if (!m_loaded || reloadNeeded) {
        m_loaded = true;
        reloadNeeded = false;
        m_answeringPage = true;
        reload(false);
        m_answeringPage = false;
    } else if (reset) {
        tree.clear();
    }
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    // The tree is not paged: the answer starts at 0 and gives the tree's size as both the page
    // count and the total. Those counts cover top-level folders only, with the rest nested inside
    // them. The array and object ended below are the ones this call leaves open.
    writePageHead(writer, *this, objectType, 0, tree.size(), tree.size());
    for (const FolderTreeItem& item : tree) writeFolderItemJson(item, writer);
    writer.EndArray();
    writer.EndObject();
    reply(std::string(buffer.GetString(), buffer.GetSize()));
}

Data::StackSection FolderItemsListModel::m_selectedContentSection(Data::StackContentKind kind) const
{
    Data::StackSection section;
    section.kind = kind;
    // A folder is identified by device and relative path together, which travel in the two text
    // ids. Without a selection both keep their defaults.
    if (selected) {
        section.stringId = selected->deviceUuid;
        section.otherStringId = selected->relativePath;
    }
    section.integerId = -1;
    section.otherIntegerId = -1;
    section.allowCollapsedDisplay = true;
    return section;
}

bool FolderItemsListModel::touchesTables(const Data::DbChangeSet& changes,
                                         const std::function<bool(const std::string&)>& watched)
{
    const auto touches = [&](const std::vector<Data::DbChange>& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const Data::DbChange& row) {
            std::string lower(row.table);
            // Table names reach `watched` in lower case, so it must compare with lower-case names:
            // "Tracks" is passed as "tracks". The cast matters because std::tolower is undefined
            // for a negative char.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return watched(lower);
        });
    };
    return touches(changes.inserted) || touches(changes.updated) || touches(changes.deleted);
}

void FolderItemsListModel::m_reloadOnTables(const Data::DbChangeSet& changes,
                                            const std::function<bool(const std::string&)>& watched)
{
    // The change set is examined before anything is queued, so unrelated changes cost the main
    // thread nothing. A matching set queues one reload however many rows match.
    if (!touchesTables(changes, watched)) return;
    // The queued task holds only a weak pointer: a model destroyed before it runs is skipped
    // instead of being kept alive.
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        if (auto self = weak.lock()) self->reload(false);
    });
}

bool FolderItemsListModel::holdsFolder(const FolderLocation& location) const
{
    // Walks the tree with its own stack instead of recursion and looks into collapsed folders too.
    // The pointers refer into `tree`, which must not change during the walk.
    std::vector<const FolderTreeItem*> pending;
    for (const auto& item : tree) pending.push_back(&item);
    while (!pending.empty()) {
        const FolderTreeItem* item = pending.back();
        pending.pop_back();
        if (item->folderId == location) return true;
        for (const auto& child : item->children) pending.push_back(&child);
    }
    return false;
}

bool FolderItemsListModel::selectTreeFolder(const FolderLocation& location)
{
    // A location the tree does not hold is refused and the selection stays. True is also returned
    // when the folder was already selected, although reloadFolderItems then does nothing.
    if (!holdsFolder(location)) return false;
    reloadFolderItems(location);
    return true;
}

namespace {

constexpr double kDefaultFolderTreeWidth = 150.0;

void writeStoredFolderLocation(const FolderLocation& location, Data::JsonWriter& writer)
{
    writer.StartObject();
    Data::writeJsonKey(writer, "deviceUuid");
    Data::writeJsonText(writer, location.deviceUuid);
    Data::writeJsonKey(writer, "relPath");
    Data::writeJsonText(writer, location.relativePath);
    writer.EndObject();
}

// Both members must be present as strings, otherwise there is no location. They are copied, so the
// result does not depend on the parsed document.
std::optional<FolderLocation> storedFolderLocation(const rapidjson::Value& value)
{
    if (!value.IsObject()) return std::nullopt;
    const auto device = Data::jsonString(Data::jsonMember(value, "deviceUuid"));
    const auto path = Data::jsonString(Data::jsonMember(value, "relPath"));
    if (!device || !path) return std::nullopt;
    return FolderLocation(std::string(*device), std::string(*path));
}

}  // namespace

std::string folderLocationJsonText(const std::optional<FolderLocation>& location)
{
    // No location gives an empty text, not a JSON null; the list version below writes an empty
    // array for an empty list.
    if (!location) return {};
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writeStoredFolderLocation(*location, writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string folderLocationsJsonText(const std::vector<FolderLocation>& locations)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartArray();
    for (const auto& location : locations) writeStoredFolderLocation(location, writer);
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<FolderLocation> folderLocationFromText(const std::string& text)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError()) return std::nullopt;
    return storedFolderLocation(document);
}

// Unreadable text, or JSON that is not an array, gives an empty list. An element that is not a
// valid location is skipped and the others are kept: three elements, one without "relPath", give
// two locations.
std::vector<FolderLocation> folderLocationsFromText(const std::string& text)
{
    std::vector<FolderLocation> locations;
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsArray()) return locations;
    for (const auto& element : document.GetArray())
        if (auto location = storedFolderLocation(element)) locations.push_back(std::move(*location));
    return locations;
}

double treeViewWidthFromText(const std::string& text)
{
    // The text "212.5" gives 212.5 and "212,5" gives 212, while an empty text or one that starts
    // with a letter such as "x" gives the default of 150.
    double width = kDefaultFolderTreeWidth;
    // from_chars reads the point whatever the locale says.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    // A comma written by a locale-following writer ends the number there.
    if (error != std::errc() || end == text.data()) return kDefaultFolderTreeWidth;
    return width;
}

std::string treeViewWidthText(double width)
{
    char text[64];
    // Written with one decimal, so 212.46 becomes "212.5". to_chars adds no terminator, hence the
    // string is built up to `end`. A number too long for the buffer gives an empty text, which
    // treeViewWidthFromText reads as the default width.
    const auto [end, error] = std::to_chars(text, text + sizeof text, width, std::chars_format::fixed, 1);
    if (error != std::errc()) return {};
    return std::string(text, end);
}

// Recurses through the children, so one call writes the whole subtree, collapsed folders included.
// The expanded state is not written.
void writeFolderItemJson(const FolderTreeItem& item, Data::JsonWriter& writer)
{
    writer.StartObject();
    Data::writeJsonKey(writer, "name");
    Data::writeJsonText(writer, item.name);
    Data::writeJsonKey(writer, "folderId");
    writer.StartObject();
    Data::writeJsonKey(writer, "deviceUuid");
    Data::writeJsonText(writer, item.folderId.deviceUuid);
    Data::writeJsonKey(writer, "relPath");
    Data::writeJsonText(writer, item.folderId.relativePath);
    writer.EndObject();
    Data::writeJsonKey(writer, "children");
    writer.StartArray();
    for (const FolderTreeItem& child : item.children) writeFolderItemJson(child, writer);
    writer.EndArray();
    writer.EndObject();
}

}  // namespace Corvelane::Controller
