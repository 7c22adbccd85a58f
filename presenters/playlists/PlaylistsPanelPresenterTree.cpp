// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists tree: the library's playlists, the iTunes library's and each service's, each
// level sorted by name, with the rows the user left expanded opened again.

#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/text/TextFolding.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/playlists/PlaylistsPanelPresenterParts.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Corvelane::Playlists {

// Fills `roots` from three sources and keeps it current. buildPlaylistsTree reads the library rows
// while its caller waits, m_followPlaylistsChange reads them in the background, and both hand them
// to m_buildTree. That notes the open rows, clears `roots` and fills it again from the library
// rows, the iTunes library and, through addStreamingPlaylists, the services. `selectionFound`
// travels by reference through these steps, which only turn it to true, so that a selected local
// playlist that none of them met can be dropped at the end. Callbacks that wait for the new tree
// run after it is in place.
PlaylistRef localPlaylistRef(std::int64_t id, bool iTunes)
{
    PlaylistRef ref;
    ref.localId = id;
    ref.isItunes = iTunes;
    return ref;
}

PlaylistRef serviceRootRef(Streaming::Service service)
{
    // An empty streaming id marks the service's own row; the playlists below it carry the id of
    // their record.
    return Controller::makeStreamingPlaylistRef(service, std::string());
}

std::string serviceRootName(Streaming::Service service)
{
    return std::string(Streaming::serviceDisplayName(service));
}

namespace {

using Data::PlaylistType;
using Util::localizedString;

bool containsPlaylistRef(const std::vector<PlaylistRef>& refs, const PlaylistRef& ref)
{
    return std::find(refs.begin(), refs.end(), ref) != refs.end();
}

// The order of `count` names (`nameAt(i)`) by their collation keys, compared bytewise with the
// shorter first on a common start; pinned indexes first. Each key is made once.
template <class NameAt>
std::vector<std::size_t> playlistNameOrder(std::size_t count, NameAt nameAt, const Platform::IcuCollator* collator,
                                           const std::function<bool(std::size_t)>& pinned = {})
{
    // Keys are paired with the original index, so the caller can reorder its own data, or keep
    // only the order, without the names being moved here.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = nameAt(i);
        keys.emplace_back(name.empty() ? std::string() : Util::collationKey(name, collator), i);
    }
    // Two pinned or two unpinned entries fall through to the key comparison, which keeps this a
    // strict ordering as std::sort requires. std::sort is not stable, so entries with equal keys
    // come in no particular order.
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (pinned) {
            const bool aPinned = pinned(a.second);
            const bool bPinned = pinned(b.second);
            if (aPinned != bPinned) return aPinned;
        }
        return a.first < b.first;
    });
    std::vector<std::size_t> order;
    order.reserve(count);
    for (const auto& key : keys) order.push_back(key.second);
    return order;
}

// By name as above; the node of a pinned id first.
void sortPlaylistNodesByName(std::vector<PlaylistTreeNode>& nodes, const Platform::IcuCollator* collator,
                             std::optional<std::int64_t> pinned = std::nullopt)
{
    std::function<bool(std::size_t)> isPinned;
    // Looks into `nodes` by original index, which holds because the sort is finished before the
    // first node is moved out below.
    if (pinned) isPinned = [&](std::size_t i) { return nodes[i].ref.localId == *pinned; };
    const auto order = playlistNameOrder(
        nodes.size(), [&](std::size_t i) -> const std::string& { return nodes[i].name; }, collator, isPinned);
    std::vector<PlaylistTreeNode> sorted;
    sorted.reserve(nodes.size());
    for (const auto i : order) sorted.push_back(std::move(nodes[i]));
    nodes = std::move(sorted);
}

// The iTunes/Music playlists below `parent` (the top level without one), each level sorted
// with its master playlist first.
std::vector<PlaylistTreeNode> iTunesPlaylistChildren(const Platform::ITunesLibrary& library,
                                                     std::optional<std::int64_t> parent, const Platform::IcuCollator* collator,
                                                     const std::optional<PlaylistRef>& selection, bool& selectionFound,
                                                     const std::vector<PlaylistRef>& expanded, int depth = 0)
{
    // Collects one level by scanning the whole playlist list for entries whose parent is `parent`,
    // then calls itself for each folder found. A playlist below a folder that is itself skipped is
    // therefore not reached either.
    std::vector<PlaylistTreeNode> nodes;
    std::optional<std::int64_t> pinned;
    // A file whose folders point at each other would otherwise never end.
    if (depth > 64) return nodes;
    for (const auto& playlist : library.playlists) {
        if (!playlist.isVisible || playlist.parentId != parent || playlist.distinguishedKind != 0) continue;
        PlaylistTreeNode node;
        node.ref = localPlaylistRef(playlist.persistentId, true);
        node.name = playlist.name;
        node.expanded = containsPlaylistRef(expanded, node.ref);
        if (playlist.kind == Platform::ITunesPlaylistKind::folder) {
            node.type = PlaylistType::iTunesFolder;
            // The same `selectionFound` goes down into every level, so a selected playlist deep in
            // a folder is still reported to the outermost caller.
            node.children = iTunesPlaylistChildren(library, playlist.persistentId, collator, selection, selectionFound,
                                                   expanded, depth + 1);
        } else {
            node.type = PlaylistType::iTunesNormal;
        }
        // Only the id is kept here, because the position of the node is not settled until the
        // level is sorted.
        if (playlist.isMaster) pinned = playlist.persistentId;
        if (selection && *selection == node.ref) selectionFound = true;
        nodes.push_back(std::move(node));
    }
    sortPlaylistNodesByName(nodes, collator, pinned);
    return nodes;
}

}  // namespace

std::vector<PlaylistTreeNode> PlaylistsPanelPresenter::m_libraryTree(std::vector<Data::PlaylistOutlineRow>& rows,
                                                                      bool& selectionFound,
                                                                      const std::vector<PlaylistRef>& expanded) const
{
    // The rows come grouped by folder: each folder's run of rows, found by its id.
    std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> runs;
    // Half-open ranges of row indexes. With rows whose parents are none, none, 7, 7, 7, the loop
    // sets `topLevel` to {0, 2} and the run of folder 7 to {2, 5}. Without rows it stays {0, 0}
    // and the tree is empty.
    std::pair<std::size_t, std::size_t> topLevel{0, 0};
    for (std::size_t begin = 0, end; begin < rows.size(); begin = end) {
        const auto parent = rows[begin].parentId;
        // Stops at the first row with another parent, which is where the next run begins. This
        // relies on the rows of a folder standing next to each other; `emplace` would keep only
        // the first of two separate runs.
        for (end = begin + 1; end < rows.size() && rows[end].parentId == parent; ++end) {}
        if (parent)
            runs.emplace(*parent, std::make_pair(begin, end));
        else
            topLevel = {begin, end};
    }
    // A set of plain ids, so that each folder is looked up once instead of searching the whole
    // list of references. Streaming and iTunes references are left out because their `localId`
    // does not name a library playlist.
    std::unordered_set<std::int64_t> expandedIds;
    for (const auto& ref : expanded)
        if (!ref.isStreaming && !ref.isItunes) expandedIds.insert(ref.localId);
    // Each row has one parent, so the rows reached from the top level form a tree: a folder
    // is visited once, whatever its rows say.
    const auto build = [&](const auto& self, std::pair<std::size_t, std::size_t> run) -> std::vector<PlaylistTreeNode> {
        std::vector<PlaylistTreeNode> nodes;
        nodes.reserve(run.second - run.first);
        for (std::size_t i = run.first; i < run.second; ++i) {
            auto& row = rows[i];
            if (row.type != PlaylistType::folder && row.type != PlaylistType::normal && row.type != PlaylistType::smart)
                continue;
            PlaylistTreeNode& node = nodes.emplace_back();
            node.ref = localPlaylistRef(row.playlistId);
            // The titles are moved out of the rows, so `rows` is used up by this call and cannot
            // serve for a second tree.
            node.name = std::move(row.title);
            node.type = row.type;
            if (row.type == PlaylistType::folder) {
                node.expanded = expandedIds.count(row.playlistId) != 0;
                // A folder without a run is an empty folder and keeps an empty list of children.
                if (const auto below = runs.find(row.playlistId); below != runs.end())
                    node.children = self(self, below->second);
            }
            if (selection && *selection == node.ref) selectionFound = true;
        }
        return nodes;
    };
    return build(build, topLevel);
}

void PlaylistsPanelPresenter::buildPlaylistsTree()
{
    // Before the panel is initialized the request turns into the initialization itself, and
    // nothing below runs.
    if (!m_initialized) return initialize();
    std::vector<Data::PlaylistOutlineRow> rows;
    bool read = false;
    // The whole local tree from one statement on the database thread, put together here.
    if (const auto database = m_app.libraryDatabase)
        read = database->runSync([&] { return Data::Playlist::loadOutline(*database, rows); });
    // A read still on its way began before this one: its answer is older.
    m_outlineAnswered = m_outlineAsked;
    // Null tells m_buildTree that there are no library rows: the local group is then still added,
    // but without children.
    m_buildTree(read ? &rows : nullptr);
    if (!treeRebuildPending()) m_treeFollowed();
}

void PlaylistsPanelPresenter::whenTreeFollows(const void* key, std::function<void()> then)
{
    // Runs `then` at once when no rebuild is pending. Otherwise it waits, with one callback for
    // each key: a second call with the same key replaces the first and keeps its place in the
    // queue.
    if (!treeRebuildPending()) return then();
    for (auto& [waiting, call] : m_whenTreeFollows)
        if (waiting == key) {
            call = std::move(then);
            return;
        }
    m_whenTreeFollows.emplace_back(key, std::move(then));
}

void PlaylistsPanelPresenter::m_treeFollowed()
{
    // The list is emptied before the first call, so a callback that registers again through
    // whenTreeFollows adds to the new list and does not disturb this loop.
    for (auto& [key, call] : std::exchange(m_whenTreeFollows, {})) call();
}

void PlaylistsPanelPresenter::m_followPlaylistsChange()
{
    const auto database = m_app.libraryDatabase;
    if (!m_initialized || !database) return buildPlaylistsTree();
    // The number identifies this request. If requests 4 and 5 are both under way, the answer to 4
    // finds `m_outlineAsked` at 5 and is dropped, so only the latest request can change the tree.
    const std::uint64_t asked = ++m_outlineAsked;
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    // The box shown again with the tree reads its library playlist ahead, in the same task.
    std::optional<PlaylistRef> boxed;
    // Copied here on the calling side, since the task must not touch the presenter's members from
    // the database thread.
    if (m_view && !creatingPlaylist && selection && !selection->isStreaming && !selection->isItunes) boxed = selection;
    // The task never keeps the library open by itself.
    database->runAsync([weak, asked, boxed, library = std::weak_ptr<Data::LibraryDatabase>(database)] {
        // Shared pointers let the task fill the results and the block sent to the main thread keep
        // them alive after the task has ended.
        auto rows = std::make_shared<std::vector<Data::PlaylistOutlineRow>>();
        auto box = std::make_shared<std::optional<SelectedBoxReading>>();
        bool read = false;
        try {
            if (const auto opened = library.lock()) {
                read = Data::Playlist::loadOutline(*opened, *rows);
                if (read && boxed) *box = readSelectedBox(*opened, *boxed);
            }
        } catch (const std::exception& error) {
            // The outline may already have been read when reading the box throws, so `read` has to
            // be put back to false. The exception ends here, and the main thread still gets its
            // answer.
            read = false;
            logMessage(std::string("The playlists were not read again: ") + error.what(), Util::LogWarning);
        }
        Dispatch::runOnMain([weak, asked, rows, box, read] {
            const auto self = weak.lock();
            // The presenter may be gone by now, or a newer request may have taken over; that
            // request then answers for the waiting callbacks too.
            if (!self || asked != self->m_outlineAsked) return;
            self->m_outlineAnswered = asked;
            // A read that failed leaves the tree as it was last read.
            if (read) {
                // The box read ahead is there only while m_buildTree runs and is cleared right
                // after it, so a later rebuild cannot pick up an old reading.
                self->m_boxReadAhead = std::move(*box);
                self->m_buildTree(rows.get());
                self->m_boxReadAhead.reset();
            }
            // Reached after a failed read as well; otherwise callbacks waiting in
            // `m_whenTreeFollows` would not be run by this answer.
            if (!self->treeRebuildPending()) self->m_treeFollowed();
        });
    });
}

void PlaylistsPanelPresenter::m_buildTree(std::vector<Data::PlaylistOutlineRow>* rows)
{
    // Has to come before `roots.clear()`, because the open rows are known only from the old nodes.
    const auto expanded = collectExpandedRefs();
    roots.clear();
    bool selectionFound = false;
    const auto& preferences = m_app.preferences;

    PlaylistTreeNode local;
    // Group rows have no playlist of their own and carry the id -1; itemNode uses the same value
    // for an item without an id.
    local.ref = localPlaylistRef(-1);
    local.name = localizedString("SourceListMyPlaylists");
    local.type = PlaylistType::sourceGroup;
    // The group rows take their open state from the preferences, open when there are none, and not
    // from the references collected above.
    local.expanded = !preferences || preferences->getPlaylistsSourceExpanded();
    if (rows) local.children = m_libraryTree(*rows, selectionFound, expanded);
    roots.push_back(std::move(local));

    if (preferences && preferences->getLibraryLastiTunesSynchronization()) {
        PlaylistTreeNode iTunes;
        iTunes.ref = localPlaylistRef(-1, true);
        iTunes.name = iTunesPlaylistsRootName();
        iTunes.type = PlaylistType::iTunesRoot;
        iTunes.expanded = preferences->getValue("iTunesPlaylistsExpanded") != "0";
        const auto reader = m_app.services ? m_app.services->iTunesLibrary : nullptr;
        // Without a reader, or when the library cannot be opened, the iTunes row is still shown,
        // just with nothing below it.
        if (const auto library = reader ? reader->open() : nullptr)
            iTunes.children = iTunesPlaylistChildren(*library, std::nullopt,
                                                     m_app.libraryDatabase ? m_app.libraryDatabase->sortCollator() : nullptr,
                                                     selection, selectionFound, expanded);
        roots.push_back(std::move(iTunes));
    }

    const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
    if (registry) {
        const auto reference = preferences ? preferences->getStreamingReferenceService() : Streaming::Service::Qobuz;
        // The reference service comes first and the others follow in display order. The check in
        // the loop keeps it from being listed twice.
        std::vector<Streaming::Service> order{reference};
        for (const auto service : kServiceDisplayOrder)
            if (service != reference) order.push_back(service);
        for (const auto service : order) {
            const auto client = registry->client(service);
            // Only services with credentials and a logged-in client get a row.
            if (!registry->hasCredentials(service) || !client || !client->isLoggedIn()) continue;
            PlaylistTreeNode root;
            root.ref = serviceRootRef(service);
            root.name = serviceRootName(service);
            root.type = PlaylistType::sourceGroup;
            root.expanded = !preferences || preferences->getPlaylistsSourceExpanded(service);
            // The root goes in before addStreamingPlaylists is called, which looks it up by
            // service and fills its children. With `batched` set that call does not reload the
            // view, so the one m_reload below serves all services.
            roots.push_back(std::move(root));
            addStreamingPlaylists(*client, selectionFound, true);
        }
    }
    m_reload();

    // A library playlist that went away takes its page along; a streaming one may come back
    // with the next refresh of its service.
    if (!selectionFound && selection && !selection->isStreaming) {
        // A copy, because the selection is cleared before the page is compared with it.
        const PlaylistRef removed = *selection;
        selection.reset();
        // Only while its page shows: the page may have left already, and leaving twice would
        // take the page before it away too.
        const auto shows = [&removed](const Data::NavItem& item) {
            // The id alone is not enough: `option` tells an iTunes playlist from a library
            // playlist, and a page with a service is a streaming one.
            return item.viewType == Data::NavViewType::playlistDetails && !item.service &&
                   item.integerId == removed.localId && item.option == removed.isItunes;
        };
        if (m_app.navigation && shows(m_app.navigation->currentItem())) m_app.navigation->leaveRemovedPage();
    }
}

void PlaylistsPanelPresenter::addStreamingPlaylists(Streaming::StreamingServiceClient& client, bool& selectionFound,
                                                    bool batched)
{
    const auto service = client.serviceId();
    // The client's list itself, shared: nothing of it is copied but what the rows show. A list
    // the client has not replaced since the last time keeps the order found then.
    const auto cached = client.cachedUserPlaylists();
    const auto* collator = m_app.libraryDatabase ? m_app.libraryDatabase->sortCollator() : nullptr;
    auto& sorted = m_sortedServiceLists[service];
    // The stored list is held weakly and compared by identity. Once it is freed, `lock()` gives
    // null, so a new list at the same address is not taken for the old one. A service seen for the
    // first time has an empty entry and is sorted here. A changed collator or a different number
    // of playlists also forces a new sort.
    if (sorted.list.lock() != cached || sorted.collator != collator || sorted.order.size() != cached->size()) {
        sorted.order = playlistNameOrder(
            cached->size(), [&](std::size_t i) -> const std::string& { return (*cached)[i].title; }, collator);
        sorted.list = cached;
        sorted.collator = collator;
    }
    std::vector<PlaylistTreeNode> nodes;
    nodes.reserve(cached->size());
    for (const auto i : sorted.order) {
        const auto& record = (*cached)[i];
        PlaylistTreeNode& node = nodes.emplace_back();
        node.ref = Controller::makeStreamingPlaylistRef(service, record.streamingId);
        node.name = record.title;
        node.type = record.type;
        if (selection && *selection == node.ref) selectionFound = true;
    }
    // In a refresh of a single service the root usually stands already. Replacing only its
    // children keeps its place and whether it is open.
    const auto root = std::find_if(roots.begin(), roots.end(), [&](const PlaylistTreeNode& node) {
        return node.type == PlaylistType::sourceGroup && node.ref.isStreaming && node.ref.service == service;
    });
    if (root != roots.end()) {
        root->children = std::move(nodes);
    } else {
        PlaylistTreeNode added;
        added.ref = serviceRootRef(service);
        added.name = serviceRootName(service);
        added.type = PlaylistType::sourceGroup;
        added.expanded = !m_app.preferences || m_app.preferences->getPlaylistsSourceExpanded(service);
        added.children = std::move(nodes);
        // A root added outside a full build goes to the end; the next m_buildTree puts it in the
        // order of the services.
        roots.push_back(std::move(added));
    }
    if (!batched) m_reload();
}

std::vector<PlaylistRef> PlaylistsPanelPresenter::collectExpandedRefs(const PlaylistTreeNode* node) const
{
    // Lists a parent before its children and does not go below a closed row. An open folder inside
    // a closed one is therefore not listed, and it comes back closed after a rebuild. With a
    // `node` only the rows below it are looked at, not the node itself.
    std::vector<PlaylistRef> refs;
    const auto walk = [&refs](const auto& self, const std::vector<PlaylistTreeNode>& nodes) -> void {
        for (const auto& child : nodes) {
            if (!child.expanded) continue;
            refs.push_back(child.ref);
            self(self, child.children);
        }
    };
    walk(walk, node ? node->children : roots);
    return refs;
}

void PlaylistsPanelPresenter::expandSavedRows(const std::vector<PlaylistRef>& refs, PlaylistTreeNode* node)
{
    // Goes down only through rows that are listed, which matches how collectExpandedRefs gathers
    // them. It opens rows but never closes one, so a row that is open and not listed stays open.
    const auto walk = [&refs](const auto& self, std::vector<PlaylistTreeNode>& nodes) -> void {
        for (auto& child : nodes) {
            if (!containsPlaylistRef(refs, child.ref)) continue;
            child.expanded = true;
            self(self, child.children);
        }
    };
    walk(walk, node ? node->children : roots);
}

}  // namespace Corvelane::Playlists
