// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "controller/actions/TrackActions.h"
#include "controller/app/UndoStack.h"
#include "foundation/images/ImageConversion.h"
#include "foundation/log/Log.h"
#include "foundation/records/JsonTypes.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/text/TextFolding.h"
#include "foundation/util/Strings.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageRecord.h"
#include "library/playlistfiles/PlaylistItemResolution.h"
#include "library/predicates/Predicate.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RemoteControl.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/playlists/SelectedPlaylistBox.h"
#include "presenters/sidebar/DroppedTracks.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>

namespace Corvelane::Playlists {

namespace {

using Data::PlaylistType;
using Util::localizedString;

PlaylistRef localPlaylistRef(std::int64_t id, bool iTunes = false)
{
    PlaylistRef ref;
    ref.localId = id;
    ref.isItunes = iTunes;
    return ref;
}

PlaylistRef serviceRootRef(Streaming::Service service)
{
    return Controller::makeStreamingPlaylistRef(service, std::string());
}

std::string serviceRootName(Streaming::Service service)
{
    return std::string(Streaming::serviceDisplayName(service));
}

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
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = nameAt(i);
        keys.emplace_back(name.empty() ? std::string() : Util::collationKey(name, collator), i);
    }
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
            node.children = iTunesPlaylistChildren(library, playlist.persistentId, collator, selection, selectionFound,
                                                   expanded, depth + 1);
        } else {
            node.type = PlaylistType::iTunesNormal;
        }
        if (playlist.isMaster) pinned = playlist.persistentId;
        if (selection && *selection == node.ref) selectionFound = true;
        nodes.push_back(std::move(node));
    }
    sortPlaylistNodesByName(nodes, collator, pinned);
    return nodes;
}

// "LibrarySavedSourceListExpandedRows": objects of a service and an id, or of a library id.
std::vector<PlaylistRef> readExpandedRows(const std::string& text)
{
    std::vector<PlaylistRef> refs;
    if (text.empty()) return refs;
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsArray()) return refs;
    for (const auto& element : document.GetArray()) {
        if (!element.IsObject()) continue;
        const auto service = element.FindMember("StreamingService");
        if (service != element.MemberEnd() && service->value.IsInt()) {
            const auto id = element.FindMember("StreamingId");
            const auto known = Streaming::serviceFromNumber(service->value.GetInt());
            if (id != element.MemberEnd() && id->value.IsString() && known)
                refs.push_back(Controller::makeStreamingPlaylistRef(*known, id->value.GetString()));
            continue;
        }
        const auto id = element.FindMember("Id");
        if (id == element.MemberEnd() || !id->value.IsInt64()) continue;
        const auto iTunes = element.FindMember("IsItunes");
        refs.push_back(localPlaylistRef(id->value.GetInt64(), iTunes != element.MemberEnd() && iTunes->value.IsTrue()));
    }
    return refs;
}

bool changesPlaylistsTable(const Data::DbChangeSet& changes)
{
    for (const auto* rows : {&changes.inserted, &changes.updated, &changes.deleted})
        for (const auto& row : *rows)
            if (strcasecmp(row.table.c_str(), "playlists") == 0) return true;
    return false;
}

// Sets one column of playlist `id` to `to` through `apply` (which may adjust the value it
// was given) and records the inverse, which sets it back to `from`. Only that column
// changes: edits made to the others since stay. Run by an action or its undo.
template <typename Value, typename Apply>
void setPlaylistColumnWithUndo(std::weak_ptr<Data::LibraryDatabase> weakDatabase, Controller::UndoStack& undo,
                               std::int64_t id, Value to, Value from, Apply apply)
{
    const auto database = weakDatabase.lock();
    Data::Playlist row(database.get());
    if (!database || !row.reload(id) || row.service || !apply(*database, row, to) || !row.save()) {
        undo.reportFailure();
        return;
    }
    undo.pushRedo([weakDatabase, &undo, id, to, from, apply] {
        setPlaylistColumnWithUndo(weakDatabase, undo, id, from, to, apply);
    });
}

const auto kSetPlaylistTitle = [](Data::LibraryDatabase&, Data::Playlist& row, std::string& title) {
    row.title = title;
    return true;
};
const auto kSetPlaylistDescription = [](Data::LibraryDatabase&, Data::Playlist& row, std::string& text) {
    row.description = text;
    return true;
};

// The picture a playlist points at; a picture row that has gone meanwhile is pointed at no
// more.
const auto kSetPlaylistImage = [](Data::LibraryDatabase& database, Data::Playlist& row,
                                  std::optional<std::int64_t>& imageId) {
    if (imageId && !Data::ImageRecord(database).load(*imageId)) imageId.reset();
    row.imageId = imageId;
    return true;
};

}  // namespace

// --- snapshots --------------------------------------------------------------------------------

std::optional<PlaylistTreeSnapshot> PlaylistTreeSnapshot::take(Data::LibraryDatabase& database, std::int64_t id)
{
    PlaylistTreeSnapshot snapshot;
    snapshot.record = Data::Playlist(&database);
    if (!snapshot.record.reload(id) || snapshot.record.service) return std::nullopt;
    if (snapshot.record.type == PlaylistType::normal) {
        std::vector<Data::Track> tracks;
        if (snapshot.record.tracks(false, tracks))
            for (const auto& track : tracks)
                if (track.track_id) snapshot.trackIds.push_back(*track.track_id);
    }
    std::vector<Data::Playlist> children;
    snapshot.record.children(children);
    for (const auto& child : children)
        if (child.playlistId)
            if (auto below = take(database, *child.playlistId)) snapshot.children.push_back(std::move(*below));
    return snapshot;
}

std::optional<std::int64_t> PlaylistTreeSnapshot::restore(Data::LibraryDatabase& database,
                                                          std::optional<std::int64_t> parentId) const
{
    Data::Playlist row = record;
    row.database = &database;
    row.playlistId.reset();
    // A folder deleted since, or no folder at all, leaves the playlist at the top level.
    if (parentId) {
        Data::Playlist parent(&database);
        if (!parent.reload(*parentId) || parent.type != PlaylistType::folder) parentId.reset();
    }
    row.parentId = parentId;
    if (!row.save() || !row.playlistId) return std::nullopt;
    if (!trackIds.empty()) row.replaceTracks(trackIds);
    for (const auto& child : children) child.restore(database, row.playlistId);
    return row.playlistId;
}

std::optional<PlaylistTreeSnapshot> removePlaylistTree(Data::LibraryDatabase& database, std::int64_t id)
{
    auto snapshot = PlaylistTreeSnapshot::take(database, id);
    if (!snapshot) return std::nullopt;
    Data::Playlist row(&database);
    if (!row.reload(id) || row.service || !row.remove()) return std::nullopt;
    return snapshot;
}

void restorePlaylistTreeWithUndo(std::weak_ptr<Data::LibraryDatabase> weakDatabase, Controller::UndoStack& undo,
                                 const PlaylistTreeSnapshot& snapshot)
{
    const auto database = weakDatabase.lock();
    const auto id = database ? snapshot.restore(*database, snapshot.record.parentId) : std::nullopt;
    if (!id) {
        undo.reportFailure();
        return;
    }
    undo.pushRedo([weakDatabase, &undo, id = *id] {
        if (!deletePlaylistTreeWithUndo(weakDatabase, undo, id)) undo.reportFailure();
    });
}

bool deletePlaylistTreeWithUndo(std::weak_ptr<Data::LibraryDatabase> weakDatabase, Controller::UndoStack& undo,
                                std::int64_t id)
{
    const auto database = weakDatabase.lock();
    auto snapshot = database ? removePlaylistTree(*database, id) : std::nullopt;
    if (!snapshot) return false;
    undo.pushRedo([weakDatabase, &undo, snapshot = std::move(*snapshot)] {
        restorePlaylistTreeWithUndo(weakDatabase, undo, snapshot);
    });
    return true;
}

std::string uniqueTitleAmong(const std::string& base, const std::vector<std::string>& titles)
{
    bool baseTaken = false;
    std::optional<unsigned long> highest;
    for (const auto& title : titles) {
        if (title.compare(0, base.size(), base) != 0) continue;
        if (title.size() == base.size()) {
            baseTaken = true;
            continue;
        }
        // Only "base NN": a space, then digits alone.
        if (title[base.size()] != ' ' || title.size() == base.size() + 1) continue;
        unsigned long number = 0;
        bool digits = true;
        for (std::size_t i = base.size() + 1; i < title.size() && digits; ++i) {
            const char c = title[i];
            if (!std::isdigit(static_cast<unsigned char>(c)) ||
                number > (std::numeric_limits<unsigned long>::max() - 9) / 10)
                digits = false;
            else
                number = number * 10 + static_cast<unsigned long>(c - '0');
        }
        if (digits) highest = std::max(highest.value_or(0), number);
    }
    if (!baseTaken && !highest) return base;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " %02lu", highest.value_or(0) + 1);
    return base + suffix;
}

std::string uniquePlaylistTitle(Data::LibraryDatabase& database, const std::string& base)
{
    // The base's own % and _ are letters here, not patterns.
    std::string pattern;
    for (const char c : base) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    auto statement = database.connection().cachedStatement("SELECT title FROM playlists WHERE title LIKE ? ESCAPE '\\'");
    statement->bindText(1, pattern);
    std::vector<std::string> titles;
    while (statement->stepResult() == Platform::SqliteCode::Row) titles.push_back(statement->columnText(0));
    statement->reset();
    return uniqueTitleAmong(base, titles);
}

// --- the presenter ------------------------------------------------------------------------------

std::shared_ptr<PlaylistsPanelPresenter> PlaylistsPanelPresenter::create(Controller::AppController& app)
{
    return std::shared_ptr<PlaylistsPanelPresenter>(new PlaylistsPanelPresenter(app));
}

PlaylistsPanelPresenter::PlaylistsPanelPresenter(Controller::AppController& app) : m_app(app) {}

PlaylistsPanelPresenter::~PlaylistsPanelPresenter()
{
    try {
        detachView();
    } catch (const std::exception& error) {
        logMessage(std::string("Releasing the playlists panel failed: ") + error.what(), Util::LogError);
    }
}

void PlaylistsPanelPresenter::detachView()
{
    if (m_changeListener && m_app.libraryDatabase) m_app.libraryDatabase->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    if (m_initialized && m_app.preferences) {
        const auto& preferences = *m_app.preferences;
        preferences.setLibrarySavedSourceListExpandedRows(collectExpandedRefs());
        for (const auto& root : roots) {
            if (root.type != PlaylistType::sourceGroup) continue;
            const std::string suffix = root.ref.isStreaming ? std::string(Streaming::serviceWord(root.ref.service)) : "Local";
            preferences.setValue("PlaylistsSourceExpanded" + suffix, root.expanded ? "1" : "0");
        }
        const auto iTunes = std::find_if(roots.begin(), roots.end(),
                                         [](const PlaylistTreeNode& root) { return root.type == PlaylistType::iTunesRoot; });
        if (iTunes != roots.end() && preferences.getLibraryLastiTunesSynchronization())
            preferences.setValue("iTunesPlaylistsExpanded", iTunes->expanded ? "1" : "0");
        preferences.setValue("PlaylistsPanelVisible", dockedState != 0 ? "1" : "0");
    }
    m_view.reset();
}

void PlaylistsPanelPresenter::m_reload()
{
    if (!m_view) return;
    m_view->reloadOutline();
    m_view->reloadSelectedPlaylistBox();
}

void PlaylistsPanelPresenter::initialize()
{
    if (!m_changeListener && m_app.libraryDatabase) {
        std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
        m_changeListener = m_app.libraryDatabase->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (const auto self = weak.lock()) self->onDatabaseChanged(changes);
        });
    }
    m_initialized = true;
    buildPlaylistsTree();
    if (m_app.preferences) expandSavedRows(readExpandedRows(m_app.preferences->getValue("LibrarySavedSourceListExpandedRows")));
    m_reload();
    const std::string visible = m_app.preferences ? m_app.preferences->getValue("PlaylistsPanelVisible") : std::string();
    dockedState = !visible.empty() && std::strtol(visible.c_str(), nullptr, 10) != 0
                      ? m_app.preferences->getPlaylistsPanelDockedState()
                      : 0;
}

void PlaylistsPanelPresenter::onDatabaseChanged(const Data::DbChangeSet& changes)
{
    if (m_rebuildPosted || !changesPlaylistsTable(changes)) return;
    m_rebuildPosted = true;
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->m_rebuildPosted = false;
        self->buildPlaylistsTree();
    });
}

std::vector<PlaylistTreeNode> PlaylistsPanelPresenter::m_libraryTree(std::vector<Data::PlaylistOutlineRow>& rows,
                                                                      bool& selectionFound,
                                                                      const std::vector<PlaylistRef>& expanded) const
{
    // The rows come grouped by folder: each folder's run of rows, found by its id.
    std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> runs;
    std::pair<std::size_t, std::size_t> topLevel{0, 0};
    for (std::size_t begin = 0, end; begin < rows.size(); begin = end) {
        const auto parent = rows[begin].parentId;
        for (end = begin + 1; end < rows.size() && rows[end].parentId == parent; ++end) {}
        if (parent)
            runs.emplace(*parent, std::make_pair(begin, end));
        else
            topLevel = {begin, end};
    }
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
            node.name = std::move(row.title);
            node.type = row.type;
            if (row.type == PlaylistType::folder) {
                node.expanded = expandedIds.count(row.playlistId) != 0;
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
    if (!m_initialized) return initialize();
    const auto expanded = collectExpandedRefs();
    roots.clear();
    bool selectionFound = false;
    const auto& preferences = m_app.preferences;

    PlaylistTreeNode local;
    local.ref = localPlaylistRef(-1);
    local.name = localizedString("SourceListMyPlaylists");
    local.type = PlaylistType::sourceGroup;
    local.expanded = !preferences || preferences->getPlaylistsSourceExpanded();
    // The whole local tree from one statement on the database thread, put together here.
    if (const auto database = m_app.libraryDatabase) {
        std::vector<Data::PlaylistOutlineRow> rows;
        if (database->runSync([&] { return Data::Playlist::loadOutline(*database, rows); }))
            local.children = m_libraryTree(rows, selectionFound, expanded);
    }
    roots.push_back(std::move(local));

    if (preferences && preferences->getLibraryLastiTunesSynchronization()) {
        PlaylistTreeNode iTunes;
        iTunes.ref = localPlaylistRef(-1, true);
        iTunes.name = iTunesPlaylistsRootName();
        iTunes.type = PlaylistType::iTunesRoot;
        iTunes.expanded = preferences->getValue("iTunesPlaylistsExpanded") != "0";
        const auto reader = m_app.services ? m_app.services->iTunesLibrary : nullptr;
        if (const auto library = reader ? reader->open() : nullptr)
            iTunes.children = iTunesPlaylistChildren(*library, std::nullopt,
                                                     m_app.libraryDatabase ? m_app.libraryDatabase->sortCollator() : nullptr,
                                                     selection, selectionFound, expanded);
        roots.push_back(std::move(iTunes));
    }

    const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
    if (registry) {
        const auto reference = preferences ? preferences->getStreamingReferenceService() : Streaming::Service::Qobuz;
        std::vector<Streaming::Service> order{reference};
        for (const auto service : kServiceDisplayOrder)
            if (service != reference) order.push_back(service);
        for (const auto service : order) {
            const auto client = registry->client(service);
            if (!registry->hasCredentials(service) || !client || !client->isLoggedIn()) continue;
            PlaylistTreeNode root;
            root.ref = serviceRootRef(service);
            root.name = serviceRootName(service);
            root.type = PlaylistType::sourceGroup;
            root.expanded = !preferences || preferences->getPlaylistsSourceExpanded(service);
            roots.push_back(std::move(root));
            addStreamingPlaylists(*client, selectionFound, true);
        }
    }
    m_reload();

    // A library playlist that went away takes its page along; a streaming one may come back
    // with the next refresh of its service.
    if (!selectionFound && selection && !selection->isStreaming) {
        const PlaylistRef removed = *selection;
        selection.reset();
        // Only while its page shows: the page may have left already, and leaving twice would
        // take the page before it away too.
        const auto shows = [&removed](const Data::NavItem& item) {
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
        roots.push_back(std::move(added));
    }
    if (!batched) m_reload();
}

std::vector<PlaylistRef> PlaylistsPanelPresenter::collectExpandedRefs(const PlaylistTreeNode* node) const
{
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
    const auto walk = [&refs](const auto& self, std::vector<PlaylistTreeNode>& nodes) -> void {
        for (auto& child : nodes) {
            if (!containsPlaylistRef(refs, child.ref)) continue;
            child.expanded = true;
            self(self, child.children);
        }
    };
    walk(walk, node ? node->children : roots);
}

// --- creating and renaming ---------------------------------------------------------------------

void PlaylistsPanelPresenter::createPlaylist(int kind, const std::string& name, bool immediate)
{
    const auto type = kind == kSmartPlaylist ? PlaylistType::smart : kind == 2 ? PlaylistType::folder : PlaylistType::normal;
    startCreation(std::string(), type, true);
    if (!immediate) return;
    if (!m_commitCreation(name.empty() ? pendingTitle : name))
        logMessage("Creating the playlist \"" + (name.empty() ? pendingTitle : name) + "\" failed", Util::LogError);
}

void PlaylistsPanelPresenter::startCreation(const std::string& tracksJson, Data::PlaylistType type, bool atTopLevel)
{
    creatingPlaylist = true;
    pendingTrackIds.clear();
    pendingSeconds = 0;
    pendingParent.reset();
    const auto database = m_app.libraryDatabase;
    if (!atTopLevel && selection) {
        if (selection->isStreaming) {
            creatingPlaylist = false;
            // Service playlists are not made here from tracks.
            if (tracksJson.empty()) createStreamingPlaylist(selection->service);
            return;
        }
        if (database) {
            Data::Playlist selected(database.get());
            if (selected.reload(selection->localId)) {
                if (selected.type == PlaylistType::folder) {
                    pendingParent = localPlaylistRef(selection->localId);
                } else if (selected.parentId) {
                    Data::Playlist folder(database.get());
                    if (folder.reload(*selected.parentId)) pendingParent = localPlaylistRef(*selected.parentId);
                }
            }
        }
    }
    if (!tracksJson.empty() && database) {
        // Only tracks the library already holds: a payload never writes rows.
        for (const auto& track : Controller::decodeDroppedTracks(tracksJson, database.get())) {
            if (!track.track_id || (track.type != Data::TrackType::libraryTrack &&
                                    track.type != Data::TrackType::libraryReference))
                continue;
            pendingTrackIds.push_back(*track.track_id);
            pendingSeconds += track.totalTime;
        }
    }
    pendingKind = type;
    if (database)
        pendingTitle = database->runSync([&] { return uniquePlaylistTitle(*database, localizedString("PlaylistsNewPlaylist")); });
    if (m_view) {
        m_view->reloadOutline();
        m_view->showNewPlaylistEditor(pendingTitle, pendingTrackIds.size(), pendingSeconds);
    }
}

void PlaylistsPanelPresenter::cancelPendingCreation()
{
    creatingPlaylist = false;
    pendingParent.reset();
    pendingTrackIds.clear();
    pendingSeconds = 0;
    pendingTitle.clear();
    m_reload();
}

void PlaylistsPanelPresenter::changePendingKind(const PlaylistTreeNode& node, Data::PlaylistType type)
{
    if (node.ref.isStreaming) return;
    // A playlist made of tracks stays a plain one.
    if (creatingPlaylist && pendingTrackIds.empty()) pendingKind = type;
}

bool PlaylistsPanelPresenter::m_commitCreation(const std::string& title)
{
    creatingPlaylist = false;
    const auto database = m_app.libraryDatabase;
    if (!database) return false;
    Data::Playlist record(database.get());
    record.title = title;
    if (pendingParent) record.parentId = pendingParent->localId;
    record.type = pendingKind;
    if (pendingKind == PlaylistType::smart)
        record.predicateText = Data::Predicate::toJsonText(Data::Predicate(2, std::vector<Data::Predicate>{}));
    if (!record.save() || !record.playlistId) return false;
    const std::int64_t id = *record.playlistId;
    if (!pendingTrackIds.empty() && !record.replaceTracks(pendingTrackIds))
        logMessage("Filling the new playlist \"" + title + "\" failed", Util::LogError);
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        undo->push(localizedString(pendingKind == PlaylistType::folder ? "PlaylistsUndoAddFolder" : "PlaylistsUndoAddPlaylist"),
                   [weakDatabase, undo, id] {
                       if (!deletePlaylistTreeWithUndo(weakDatabase, *undo, id)) undo->reportFailure();
                   });
    }
    if (auto sidebar = m_app.services ? std::dynamic_pointer_cast<Controller::SourceListPresenter>(m_app.services->sourceList)
                                      : nullptr) {
        Data::SourceListItem entry;
        entry.displayName = title;
        entry.type = Data::SourceListKind::myMusic;
        entry.navItem.viewType = Data::NavViewType::playlistDetails;
        entry.navItem.name = title;
        entry.navItem.rootName = localizedString("SourceListMyPlaylists");
        entry.navItem.integerId = id;
        sidebar->addNewlyCreatedPlaylist(std::move(entry));
    }
    pendingParent.reset();
    pendingTrackIds.clear();
    pendingSeconds = 0;
    if (m_view) m_view->reloadSelectedPlaylistBox();
    return true;
}

bool PlaylistsPanelPresenter::renameOrCreate(const PlaylistTreeNode& node, const std::string& text)
{
    if (creatingPlaylist) {
        if (pendingParent && pendingParent->isStreaming) return m_commitStreamingCreation(text);
        return m_commitCreation(text);
    }
    if (node.name == text) return false;
    if (node.type == PlaylistType::streamingNormal && node.ref.isStreaming && !node.ref.streamingId.empty()) {
        // The user's own service playlist is renamed at its service, without an undo.
        const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
        const auto client = registry ? registry->client(node.ref.service) : nullptr;
        if (!client) return false;
        std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
        client->renamePlaylist(node.ref.streamingId, text, [weak, client](bool ok, std::optional<std::int64_t>) {
            if (ok) refreshAfterServiceEdit(weak, client);
        });
        return true;
    }
    if (node.type != PlaylistType::normal && node.type != PlaylistType::smart && node.type != PlaylistType::folder)
        return false;
    const auto database = m_app.libraryDatabase;
    if (!database) return false;
    Data::Playlist record(database.get());
    if (!record.reload(node.ref.localId) || record.title == text || record.service) return false;
    const std::string former = record.title;
    record.title = text;
    if (!record.save()) return false;
    // The undo puts back the title alone: other columns may have been edited since.
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        const std::int64_t id = node.ref.localId;
        undo->push(localizedString("PlaylistsUndoRenamePlaylist"), [weakDatabase, undo, id, former, text] {
            setPlaylistColumnWithUndo(weakDatabase, *undo, id, former, text, kSetPlaylistTitle);
        });
    }
    return true;
}

// --- service edits ---------------------------------------------------------------------------

void PlaylistsPanelPresenter::refreshAfterServiceEdit(std::weak_ptr<PlaylistsPanelPresenter> weak,
                                                      std::shared_ptr<Streaming::StreamingServiceClient> client)
{
    // The service's list is fetched again; the tree and the shortcuts follow on the main thread.
    client->refreshUserLibrary([](bool) {}, [weak, client](bool) {
        Dispatch::runOnMain([weak, client] {
            const auto self = weak.lock();
            if (!self) return;
            bool found = true;
            self->addStreamingPlaylists(*client, found, false);
            if (self->m_app.services && self->m_app.services->sourceList)
                self->m_app.services->sourceList->refreshPlaylistShortcuts(false);
        });
    });
}

// --- deleting --------------------------------------------------------------------------------

std::string PlaylistsPanelPresenter::confirmationText(const char* key, const std::string& name)
{
    return Util::utf8Prefix(Util::fillPlaceholders(localizedString(key), {name}), kConfirmationBytes);
}

bool PlaylistsPanelPresenter::deleteLocalPlaylist(std::int64_t playlistId)
{
    const auto database = m_app.libraryDatabase;
    auto snapshot = database ? removePlaylistTree(*database, playlistId) : std::nullopt;
    if (!snapshot) return false;
    // Recorded once the rows are gone: a deletion that failed has nothing to undo.
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        undo->push(localizedString("PlaylistsUndoDeletePlaylist"), [weakDatabase, undo, snapshot = std::move(*snapshot)] {
            restorePlaylistTreeWithUndo(weakDatabase, *undo, snapshot);
        });
    }
    return true;
}

void PlaylistsPanelPresenter::deletePlaylist(const PlaylistTreeNode& node)
{
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    if (node.type == PlaylistType::normal || node.type == PlaylistType::smart || node.type == PlaylistType::folder) {
        if (node.ref.isStreaming || node.ref.isItunes) return;
        const std::int64_t id = node.ref.localId;
        if (m_app.preferences && m_app.preferences->getWarningIgnoreDeleteLocalPlaylist()) {
            deleteLocalPlaylist(id);
            return;
        }
        m_app.showPopupWithValue(localizedString("LocalPlaylistDeleteConfirmTitle"),
                                 confirmationText("PlaylistDeleteConfirmText", node.name),
                                 {localizedString("CancelButton"), localizedString("PlaylistDeleteConfirmButton")}, true,
                                 [weak, id](int button, bool dontAskAgain) {
                                     const auto self = weak.lock();
                                     if (!self) return;
                                     if (dontAskAgain && self->m_app.preferences)
                                         self->m_app.preferences->setValue("WarningIgnoreDeleteLocalPlaylist", "1");
                                     if (button == 1) self->deleteLocalPlaylist(id);
                                 });
        return;
    }
    const bool own = node.type == PlaylistType::streamingNormal;
    if ((!own && node.type != PlaylistType::streamingShared) || !node.ref.isStreaming || node.ref.streamingId.empty())
        return;
    const auto service = node.ref.service;
    const std::string streamingId = node.ref.streamingId;
    m_app.showPopup(localizedString(own ? "StrmPlaylistDeleteConfirmTitle" : "StrmPlaylistUnsubsConfirmTitle"),
                    confirmationText(own ? "PlaylistDeleteConfirmText" : "StrmPlaylistUnsubsConfirmText", node.name),
                    {localizedString("CancelButton"),
                     localizedString(own ? "PlaylistDeleteConfirmButton" : "StrmPlaylistUnsubsConfirmButton")},
                    [weak, own, service, streamingId](int button) {
                        const auto self = weak.lock();
                        if (!self || button != 1) return;
                        const auto registry = self->m_app.services ? self->m_app.services->streamingRegistry : nullptr;
                        const auto client = registry ? registry->client(service) : nullptr;
                        if (!client) return;
                        // Once the service's list is fetched again, its part of the tree and
                        // the sidebar's shortcuts follow, on the main thread.
                        auto done = [weak, client](bool ok) {
                            if (ok) refreshAfterServiceEdit(weak, client);
                        };
                        if (own)
                            client->deletePlaylist(streamingId, std::move(done));
                        else
                            client->unsubscribePlaylist(streamingId, std::move(done));
                    });
}

// --- moving and copying ----------------------------------------------------------------------

namespace {

// A library folder, loaded; none for anything else.
std::optional<Data::Playlist> loadPlaylistFolder(Data::LibraryDatabase& database, std::int64_t id)
{
    Data::Playlist folder(&database);
    if (!folder.reload(id) || folder.type != PlaylistType::folder || folder.service) return std::nullopt;
    return folder;
}

// Puts a playlist into folder `to`: the top level without one, or when that folder is gone
// or now lies below the playlist.
const auto kSetPlaylistFolder = [](Data::LibraryDatabase& database, Data::Playlist& row, std::optional<std::int64_t>& to) {
    if (to) {
        const auto folder = loadPlaylistFolder(database, *to);
        if (!folder || folder->isInSubtreeOf(row)) to.reset();
    }
    row.parentId = to;
    return true;
};

}  // namespace

bool PlaylistsPanelPresenter::canMovePlaylist(std::int64_t playlistId, bool isStreaming,
                                              std::optional<std::int64_t> destination)
{
    if (isStreaming) return false;
    if (!destination) return true;
    const auto database = m_app.libraryDatabase;
    if (!database) return false;
    Data::Playlist moved(database.get());
    if (!moved.reload(playlistId)) return false;
    const auto folder = loadPlaylistFolder(*database, *destination);
    return folder && !folder->isInSubtreeOf(moved);
}

bool PlaylistsPanelPresenter::movePlaylist(std::int64_t playlistId, bool isStreaming,
                                           std::optional<std::int64_t> destination)
{
    const auto database = m_app.libraryDatabase;
    if (isStreaming || !database) return false;
    Data::Playlist moved(database.get());
    if (!moved.reload(playlistId) || moved.service) return false;
    const auto former = moved.parentId;
    if (former == destination) return true;
    if (destination) {
        const auto folder = loadPlaylistFolder(*database, *destination);
        if (!folder || folder->isInSubtreeOf(moved) || !folder->moveIntoFolder({playlistId})) return false;
    } else {
        moved.parentId.reset();
        if (!moved.save()) return false;
    }
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        undo->push(localizedString("PlaylistsUndoMovePlaylist"), [weakDatabase, undo, playlistId, former, destination] {
            setPlaylistColumnWithUndo(weakDatabase, *undo, playlistId, former, destination, kSetPlaylistFolder);
        });
    }
    return true;
}

bool PlaylistsPanelPresenter::canCopyPlaylist(std::int64_t playlistId, bool isStreaming,
                                              std::optional<std::int64_t> destination)
{
    // A service playlist always copies into the library tree.
    if (isStreaming) return true;
    if (!m_app.libraryDatabase) return false;
    Data::Playlist source(m_app.libraryDatabase.get());
    if (!source.reload(playlistId)) return false;
    return source.parentId != destination && (source.type == PlaylistType::normal || source.type == PlaylistType::smart);
}

bool PlaylistsPanelPresenter::copyPlaylist(const PlaylistRef& playlist, std::optional<std::int64_t> destination)
{
    const auto database = m_app.libraryDatabase;
    if (playlist.isStreaming) return m_copyStreamingPlaylist(playlist, destination);
    if (!database || !canCopyPlaylist(playlist.localId, false, destination)) return false;
    if (destination && !loadPlaylistFolder(*database, *destination)) return false;
    Data::Playlist source(database.get());
    if (!source.reload(playlist.localId)) return false;
    Data::Playlist copy(database.get());
    copy.type = source.type;
    copy.title = source.title;
    copy.description = source.description;
    copy.imageId = source.imageId;
    copy.filterBrowser = source.filterBrowser;
    copy.isFilterBrowserExpanded = source.isFilterBrowserExpanded;
    copy.parentId = destination;
    std::vector<std::int64_t> trackIds;
    if (source.type == PlaylistType::smart)
        copy.predicateText = source.predicateText;
    else
        for (const auto& entry : source.trackEntries()) trackIds.push_back(entry.trackId);
    if (!copy.save() || !copy.playlistId) return false;
    if (!trackIds.empty() && !copy.replaceTracks(trackIds)) {
        // A copy without its tracks is no copy.
        copy.remove();
        return false;
    }
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        undo->push(localizedString("PlaylistsUndoCopyPlaylist"), [weakDatabase, undo, id = *copy.playlistId] {
            if (!deletePlaylistTreeWithUndo(weakDatabase, *undo, id)) undo->reportFailure();
        });
    }
    return true;
}

struct PlaylistsPanelPresenter::StreamingCopy {
    std::string streamingId;
    std::optional<std::int64_t> destination;
    std::string title;
    std::string description;
    std::vector<std::string> imageUrls;
    std::int64_t trackCount = 0;
    std::vector<Data::Track> tracks;
};

bool PlaylistsPanelPresenter::m_copyStreamingPlaylist(const PlaylistRef& playlist,
                                                     std::optional<std::int64_t> destination)
{
    const auto database = m_app.libraryDatabase;
    if (!database || playlist.streamingId.empty() || !Streaming::serviceFromNumber(static_cast<int>(playlist.service)))
        return false;
    if (destination && !loadPlaylistFolder(*database, *destination)) return false;
    const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
    const auto client = registry ? registry->client(playlist.service) : nullptr;
    if (!client) return false;
    auto copy = std::make_shared<StreamingCopy>();
    copy->streamingId = playlist.streamingId;
    copy->destination = destination;
    fetchStreamingCopyPage(weak_from_this(), client, copy);
    return true;
}

void PlaylistsPanelPresenter::fetchStreamingCopyPage(std::weak_ptr<PlaylistsPanelPresenter> weak,
                                                     std::shared_ptr<Streaming::StreamingServiceClient> client,
                                                     std::shared_ptr<StreamingCopy> copy)
{
    // Page by page as the service hands them out, so that no track beyond a page's limit is
    // lost; the list is written on the main thread once it is whole.
    const std::int64_t limit = std::max<std::int64_t>(client->maxItemCount(), 1);
    const auto answered = std::make_shared<std::atomic<bool>>(false);
    const auto offset = static_cast<std::int64_t>(copy->tracks.size());
    client->getPlaylist(copy->streamingId, offset, limit,
                        [weak, client, copy, limit, answered](bool ok, const Data::Playlist* found) {
                            if (answered->exchange(true) || !ok || !found || weak.expired()) return;
                            try {
                                if (copy->tracks.empty()) {
                                    copy->title = found->title;
                                    copy->description = found->description;
                                    copy->imageUrls = found->imageUrls(600);
                                    copy->trackCount = found->trackCount;
                                }
                                const std::size_t page = found->streamingTracks ? found->streamingTracks->size() : 0;
                                if (page > 0)
                                    copy->tracks.insert(copy->tracks.end(), found->streamingTracks->begin(),
                                                        found->streamingTracks->end());
                                const bool more = page == static_cast<std::size_t>(limit) &&
                                                  (copy->trackCount <= 0 ||
                                                   copy->tracks.size() < static_cast<std::size_t>(copy->trackCount));
                                if (more) return fetchStreamingCopyPage(weak, client, copy);
                            } catch (const std::exception&) {
                                return;
                            }
                            Dispatch::runOnMain([weak, copy] {
                                if (const auto self = weak.lock()) self->m_storeStreamingCopy(*copy);
                            });
                        });
}

void PlaylistsPanelPresenter::m_storeStreamingCopy(StreamingCopy& copy)
{
    const auto database = m_app.libraryDatabase;
    if (!database) return;
    // The folder may have gone while the service answered: the copy then lands at the top.
    if (copy.destination && !loadPlaylistFolder(*database, *copy.destination)) copy.destination.reset();
    std::vector<std::int64_t> trackIds;
    for (auto& track : copy.tracks)
        if (track.save(database.get()) && track.track_id) trackIds.push_back(*track.track_id);
    Data::Playlist record(database.get());
    record.type = PlaylistType::normal;
    record.title = copy.title;
    record.description = copy.description;
    record.parentId = copy.destination;
    // Only a web address is kept as the picture: a service's text is no file or data of ours.
    if (copy.imageUrls.size() == 1 && Data::isWebAddress(copy.imageUrls[0])) {
        Data::ImageRecord image(*database);
        image.setData(copy.imageUrls[0]);
        if (image.save()) record.imageId = image.image_id;
    }
    if (!record.save() || !record.playlistId) return;
    if (!trackIds.empty() && !record.replaceTracks(trackIds)) {
        record.remove();
        return;
    }
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        undo->push(localizedString("PlaylistsUndoCopyPlaylist"), [weakDatabase, undo, id = *record.playlistId] {
            if (!deletePlaylistTreeWithUndo(weakDatabase, *undo, id)) undo->reportFailure();
        });
    }
}

// --- sidebar shortcuts ---------------------------------------------------------------------------

std::string iTunesPlaylistsRootName()
{
    // The player whose library is read has been called Music for years: its first "iTunes"
    // reads so.
    std::string name = localizedString("PlaylistsItunes");
    if (const auto at = name.find("iTunes"); at != std::string::npos) name.replace(at, 6, "Music");
    return name;
}

std::string playlistsRootName(const std::string& sourceName)
{
    return Util::utf8Prefix(Util::fillPlaceholders(localizedString("PlaylistsRootNameString"), {sourceName}), kRootNameBytes);
}

std::optional<Data::NavItem> makePlaylistNavItem(const PlaylistRef& playlist, const std::string& name,
                                                 Data::LibraryDatabase* database)
{
    Data::NavItem item;
    item.viewType = Data::NavViewType::playlistDetails;
    item.name = name;
    if (playlist.isStreaming) {
        if (playlist.streamingId.empty()) return std::nullopt;
        item.service = playlist.service;
        item.stringId = playlist.streamingId;
        item.rootName = playlistsRootName(serviceRootName(playlist.service));
        return item;
    }
    item.integerId = playlist.localId;
    if (playlist.isItunes) {
        item.option = true;
        item.rootName = playlistsRootName(iTunesPlaylistsRootName());
        return item;
    }
    Data::Playlist row(database);
    if (!database || !row.reload(playlist.localId)) return std::nullopt;
    item.name = row.title;
    item.rootName = localizedString("SourceListMyPlaylists");
    return item;
}

bool PlaylistsPanelPresenter::addPlaylistShortcut(const PlaylistTreeNode& node)
{
    const auto sidebar =
        m_app.services ? std::dynamic_pointer_cast<Controller::SourceListPresenter>(m_app.services->sourceList) : nullptr;
    const auto item = makePlaylistNavItem(node.ref, node.name, m_app.libraryDatabase.get());
    if (!sidebar || !item) return false;
    Data::SourceListItem entry;
    entry.displayName = node.name;
    entry.type = Data::SourceListKind::myMusic;
    entry.specialType = Data::SourceListSpecialType::playlistShortcut;
    entry.service = item->service;
    entry.navItem = *item;
    if (!sidebar->addPlaylistShortcut(std::move(entry))) return false;
    m_reload();
    return true;
}

void PlaylistsPanelPresenter::removePlaylistShortcut(const PlaylistTreeNode& node)
{
    const auto sidebar =
        m_app.services ? std::dynamic_pointer_cast<Controller::SourceListPresenter>(m_app.services->sourceList) : nullptr;
    if (const auto item = makePlaylistNavItem(node.ref, node.name, m_app.libraryDatabase.get()); sidebar && item) {
        Data::SourceListItem entry;
        entry.navItem = *item;
        sidebar->removePlaylistShortcut(entry, false);
    }
    m_reload();
}

bool PlaylistsPanelPresenter::hasPlaylistShortcut(const PlaylistRef& playlist) const
{
    const auto sidebar = m_app.services ? m_app.services->sourceList : nullptr;
    return sidebar && Controller::findPlaylistShortcut(sidebar->entries, playlist);
}

// --- panel state and selection ---------------------------------------------------------------

void PlaylistsPanelPresenter::setDockedStateAndRemember(std::int32_t state)
{
    if (movePanel) movePanel(state);
    dockedState = state;
    if (state != 0 && m_app.preferences) m_app.preferences->setValue("PlaylistsPanelDockedState", std::to_string(state));
}

std::optional<Data::Playlist> PlaylistsPanelPresenter::selectedPlaylistRecord() const
{
    if (!selection) return std::nullopt;
    if (selection->isStreaming) {
        const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
        const auto client = registry ? registry->client(selection->service) : nullptr;
        if (!client) return std::nullopt;
        for (auto& record : client->cachedUserPlaylistsCopy())
            if (record.streamingId == selection->streamingId) return record;
        return std::nullopt;
    }
    if (!m_app.libraryDatabase) return std::nullopt;
    Data::Playlist record(m_app.libraryDatabase.get());
    if (!record.reload(selection->localId)) return std::nullopt;
    if (record.type != PlaylistType::normal && record.type != PlaylistType::smart && record.type != PlaylistType::folder)
        return std::nullopt;
    return record;
}

void PlaylistsPanelPresenter::selectPlaylist(const std::optional<PlaylistRef>& playlist)
{
    if (selection == playlist) return;
    selection = playlist;
    if (!selectedPlaylistRecord()) selection.reset();
    m_reload();
}

std::optional<SelectedPlaylistBoxState> PlaylistsPanelPresenter::selectedBoxState() const
{
    return selectedPlaylistBoxState(*this, m_app);
}

bool selectedBoxExpandedFromText(const std::string& text)
{
    if (text.empty()) return true;
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // Read as far as it is a number, as the stored text always was.
    if (error == std::errc::invalid_argument || at == text.data()) return true;
    return error != std::errc() || value != 0;
}

bool PlaylistsPanelPresenter::selectedBoxExpanded() const
{
    return !m_app.preferences || selectedBoxExpandedFromText(m_app.preferences->getValue("PlaylistsSelectedBoxExpanded"));
}

void PlaylistsPanelPresenter::setSelectedBoxExpanded(bool expanded)
{
    if (m_app.preferences) m_app.preferences->setValue("PlaylistsSelectedBoxExpanded", expanded ? "1" : "0");
}

void PlaylistsPanelPresenter::setNodeExpanded(const PlaylistRef& playlist, bool expanded)
{
    const auto root = std::find_if(roots.begin(), roots.end(), [&](const PlaylistTreeNode& node) {
        return playlist.isItunes ? node.type == PlaylistType::iTunesRoot
                                 : node.type == PlaylistType::sourceGroup && !node.ref.isStreaming;
    });
    if (root == roots.end()) return;
    const auto mark = [&](const auto& self, std::vector<PlaylistTreeNode>& nodes) -> bool {
        for (auto& node : nodes) {
            if (node.ref == playlist) {
                node.expanded = expanded;
                return true;
            }
            if (self(self, node.children)) return true;
        }
        return false;
    };
    mark(mark, root->children);
}

void PlaylistsPanelPresenter::openNode(const PlaylistTreeNode& node)
{
    if (selection && *selection == node.ref) {
        if (m_view) m_view->reloadSelectedPlaylistBox();
        return;
    }
    auto item = makePlaylistNavItem(node.ref, node.name, m_app.libraryDatabase.get());
    if (!item) return;
    selection = node.ref;
    if (m_app.navigation) m_app.navigation->navigateTo(std::move(*item), true);
    if (m_view) m_view->reloadSelectedPlaylistBox();
}

// --- adding tracks -----------------------------------------------------------------------------

namespace {

// The plain library playlist `id`; none for any other.
std::optional<Data::Playlist> loadPlainPlaylist(Data::LibraryDatabase* database, std::int64_t id)
{
    Data::Playlist row(database);
    if (!database || !row.reload(id) || row.type != PlaylistType::normal || row.service || row.predicateText)
        return std::nullopt;
    return row;
}

}  // namespace

std::string PlaylistsPanelPresenter::addedTracksText(const char* oneKey, const char* manyKey, std::size_t count,
                                                     const std::string& title)
{
    const std::string text = count == 1 ? Util::fillPlaceholders(localizedString(oneKey), {title})
                                        : Util::fillPlaceholders(localizedString(manyKey), {std::to_string(count), title});
    return Util::utf8Prefix(text, kMessageBytes);
}

bool PlaylistsPanelPresenter::m_appendTracksWithUndo(const Data::Playlist& playlist,
                                                     const std::vector<Data::Track>& tracks)
{
    if (!playlist.playlistId || tracks.empty()) return false;
    // A track from outside the library gets its library row here, once the user has decided.
    const auto title = Controller::appendToLibraryPlaylist(
        m_app.libraryDatabase.get(), m_app.undoStack.get(), *playlist.playlistId, tracks,
        tracks.size() == 1 ? "Add1TrackToPlaylistUndo" : "AddTracksToPlaylistUndo");
    if (!title) return false;
    m_app.showInfoLine(addedTracksText("PlaylistAdded1Track", "PlaylistAddedTracks", tracks.size(), *title),
                       kInfoLineSeconds);
    return true;
}

bool PlaylistsPanelPresenter::addTracksToPlaylist(std::int64_t playlistId, const std::vector<std::int64_t>& trackIds)
{
    std::vector<Data::Track> tracks;
    for (const auto id : trackIds) {
        Data::Track track(m_app.libraryDatabase.get());
        track.track_id = id;
        tracks.push_back(std::move(track));
    }
    return m_addTracksAsking(playlistId, std::move(tracks));
}

bool PlaylistsPanelPresenter::m_addTracksAsking(std::int64_t playlistId, std::vector<Data::Track> tracks)
{
    const auto playlist = loadPlainPlaylist(m_app.libraryDatabase.get(), playlistId);
    if (!playlist) return false;
    std::vector<std::int64_t> previous;
    for (const auto& entry : playlist->trackEntries()) previous.push_back(entry.trackId);
    const std::set<std::int64_t> present(previous.begin(), previous.end());
    // Only a library track can be there already; one from outside has no row yet.
    const auto isPresent = [&present](const Data::Track& track) {
        return track.track_id && present.count(*track.track_id) > 0;
    };
    const bool duplicates = std::any_of(tracks.begin(), tracks.end(), isPresent);
    if (!duplicates) return m_appendTracksWithUndo(*playlist, tracks);
    std::vector<bool> repeated;
    for (const auto& track : tracks) repeated.push_back(isPresent(track));
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    m_app.showPopup(localizedString("PlaylistAddDupTrTitle"), localizedString("PlaylistAddDupTrText"),
                    {localizedString("AddDupTracksButton"), localizedString("SkipDupTracksButton"),
                     localizedString("CancelButton")},
                    [weak, playlistId, tracks = std::move(tracks), repeated](int button) {
                        const auto self = weak.lock();
                        if (!self || (button != 0 && button != 1)) return;
                        // Read again: the playlist may have gone or changed kind meanwhile.
                        const auto again = loadPlainPlaylist(self->m_app.libraryDatabase.get(), playlistId);
                        if (!again) return;
                        std::vector<Data::Track> adding;
                        for (std::size_t i = 0; i < tracks.size(); ++i)
                            if (button == 0 || !repeated[i]) adding.push_back(tracks[i]);
                        if (!adding.empty()) self->m_appendTracksWithUndo(*again, adding);
                    });
    return true;
}

bool PlaylistsPanelPresenter::validateTracksDrop(const PlaylistRef& playlist, const std::string& tracksJson)
{
    if (playlist.isItunes) return false;
    const auto database = m_app.libraryDatabase;
    if (playlist.isStreaming) {
        const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
        const auto client = registry ? registry->client(playlist.service) : nullptr;
        if (!client || playlist.streamingId.empty()) return false;
        // Only the user's own playlists as the service last listed them take tracks.
        const auto cached = client->cachedUserPlaylists();
        if (!cached) return false;
        const auto found = std::find_if(cached->begin(), cached->end(), [&](const Data::Playlist& candidate) {
            return candidate.streamingId == playlist.streamingId;
        });
        if (found == cached->end() || found->type != PlaylistType::streamingNormal) return false;
        return !Controller::droppedStreamingTrackIds(Controller::decodeDroppedTracks(tracksJson, database.get()),
                                                     playlist.service)
                    .empty();
    }
    if (!database) return false;
    Data::Playlist row(database.get());
    if (!row.reload(playlist.localId) || row.type != PlaylistType::normal || row.service) return false;
    // While dragging, a file counts when it is an existing regular file or folder; it is read
    // only on the drop.
    const Controller::DroppedFileImport fileStandIn = [](const std::string&) {
        Data::Track file;
        file.type = Data::TrackType::fileTrack;
        return std::vector<Data::Track>{file};
    };
    return !Controller::decodeDroppedTracks(tracksJson, database.get(), fileStandIn).empty();
}

void PlaylistsPanelPresenter::acceptTracksDrop(const PlaylistRef& playlist, const std::string& tracksJson)
{
    if (playlist.isItunes) return;
    const auto database = m_app.libraryDatabase;
    if (playlist.isStreaming) {
        if (!validateTracksDrop(playlist, tracksJson)) return;
        addTracksToStreamingPlaylist(
            playlist,
            Controller::droppedStreamingTrackIds(Controller::decodeDroppedTracks(tracksJson, database.get()), playlist.service));
        return;
    }
    if (!database || !loadPlainPlaylist(database.get(), playlist.localId)) return;
    // Library tracks by their rows, and files, service tracks, radios and episodes as records
    // that join the library only once the tracks are appended: nothing is written before the
    // user has answered.
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    const std::int64_t playlistId = playlist.localId;
    Controller::decodeDroppedTracksImportingFiles(
        tracksJson, database.get(), m_app.services ? m_app.services->folderSync : nullptr,
        [weak, playlistId](std::vector<Data::Track> tracks) {
            const auto self = weak.lock();
            if (!self || tracks.empty()) return;
            self->m_addTracksAsking(playlistId, std::move(tracks));
        });
}

bool PlaylistsPanelPresenter::addTracksToStreamingPlaylist(const PlaylistRef& playlist,
                                                           const std::vector<std::string>& trackIds)
{
    if (!playlist.isStreaming) return false;
    const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
    const auto client = registry ? registry->client(playlist.service) : nullptr;
    if (!client) return false;
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    std::weak_ptr<Controller::AppController> weakApp = m_app.weakSelf();
    client->getPlaylist(playlist.streamingId, 0, 0, [weak, weakApp, client, trackIds](bool ok, const Data::Playlist* found) {
        if (!ok || !found) return;
        std::set<std::string> present;
        if (found->streamingTracks)
            for (const auto& track : *found->streamingTracks) present.insert(track.locationDevOrStreamingId);
        const std::string id = found->streamingId;
        const std::string title = found->title;
        const std::int64_t version = found->changeToken;
        // Sends what the user chose; the service's thread has long returned by then.
        auto send = [weakApp, client, id, title, version](std::vector<std::string> adding) {
            if (adding.empty()) return;
            const std::size_t count = adding.size();
            client->addTracksToPlaylist(id, adding, version, true, [weakApp, count, title](bool sent, std::optional<std::int64_t>) {
                if (!sent) return;
                Dispatch::runOnMain([weakApp, count, title] {
                    if (const auto app = weakApp.lock())
                        app->showInfoLine(addedTracksText("PlaylistAdded1Track", "PlaylistAddedTracks", count, title),
                                          kInfoLineSeconds);
                });
            });
        };
        const bool duplicates =
            std::any_of(trackIds.begin(), trackIds.end(), [&](const std::string& track) { return present.count(track) > 0; });
        if (!duplicates) return send(trackIds);
        Dispatch::runOnMain([weak, trackIds, present, send] {
            const auto self = weak.lock();
            if (!self) return;
            self->m_app.showPopup(localizedString("PlaylistAddDupTrTitle"), localizedString("PlaylistAddDupTrText"),
                                  {localizedString("AddDupTracksButton"), localizedString("SkipDupTracksButton"),
                                   localizedString("CancelButton")},
                                  [trackIds, present, send](int button) {
                                      std::vector<std::string> adding;
                                      if (button == 0 || button == 1)
                                          for (const auto& track : trackIds)
                                              if (button == 0 || present.count(track) == 0) adding.push_back(track);
                                      send(std::move(adding));
                                  });
        });
    });
    return true;
}

// --- picture -----------------------------------------------------------------------------------

bool PlaylistsPanelPresenter::setPlaylistImage(const PlaylistTreeNode& node, const std::vector<std::uint8_t>& bytes)
{
    if (node.ref.isStreaming || node.ref.isItunes) return false;
    if (node.type != PlaylistType::normal && node.type != PlaylistType::smart && node.type != PlaylistType::folder)
        return false;
    const auto database = m_app.libraryDatabase;
    if (!database) return false;
    Data::Playlist row(database.get());
    if (!row.reload(node.ref.localId) || row.service) return false;
    // Stored at most 2000 on a side: a camera's picture would weigh on every page and remote
    // client that shows the playlist.
    const auto stored = bytes.empty() ? Util::ImageBytes{} : Util::maxSizeJpegData(bytes, kPictureMaxSize, 0.85f);
    // Bytes that are no picture leave the picture as it is rather than removing it.
    if (!bytes.empty() && stored.empty()) return false;
    const std::optional<std::int64_t> former = row.imageId;
    std::optional<std::int64_t> picture;
    if (!stored.empty()) {
        // A new row each time: the former picture's row stays for the undo.
        Data::ImageRecord image(*database);
        image.data = stored;
        if (!image.save() || !image.image_id) return false;
        picture = image.image_id;
    } else if (!former) {
        return false;
    }
    row.imageId = picture;
    if (!row.save()) return false;
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        undo->push(localizedString("PlaylistsUndoSetImage"), [weakDatabase, undo, id = node.ref.localId, former, picture] {
            setPlaylistColumnWithUndo(weakDatabase, *undo, id, former, picture, kSetPlaylistImage);
        });
    }
    if (m_view && selection && *selection == node.ref) m_view->reloadSelectedPlaylistBox();
    return true;
}

// --- description -------------------------------------------------------------------------------

void PlaylistsPanelPresenter::setPlaylistDescription(const PlaylistTreeNode& node, const std::string& text)
{
    if (node.type == PlaylistType::normal || node.type == PlaylistType::smart || node.type == PlaylistType::folder) {
        const auto database = m_app.libraryDatabase;
        if (node.ref.isStreaming || node.ref.isItunes || !database) return;
        Data::Playlist row(database.get());
        if (!row.reload(node.ref.localId) || row.service || row.description == text) return;
        const std::string former = row.description;
        row.description = text;
        if (!row.save()) return;
        if (auto* undo = m_app.undoStack.get()) {
            std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
            undo->push(localizedString("PlaylistsUndoSetPlaylistDescription"),
                       [weakDatabase, undo, id = node.ref.localId, former, text] {
                           setPlaylistColumnWithUndo(weakDatabase, *undo, id, former, text, kSetPlaylistDescription);
                       });
        }
        return;
    }
    if (node.type != PlaylistType::streamingNormal || !node.ref.isStreaming || node.ref.streamingId.empty()) return;
    const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
    const auto client = registry ? registry->client(node.ref.service) : nullptr;
    if (!client) return;
    const auto cached = client->cachedUserPlaylistsCopy();
    const auto found = std::find_if(cached.begin(), cached.end(),
                                    [&](const Data::Playlist& playlist) { return playlist.streamingId == node.ref.streamingId; });
    if (found == cached.end() || found->description == text) return;
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    client->setPlaylistDescription(node.ref.streamingId, text, [weak, client](bool ok, std::optional<std::int64_t>) {
        if (ok) refreshAfterServiceEdit(weak, client);
    });
}

// --- creating service playlists -----------------------------------------------------------------

void PlaylistsPanelPresenter::createStreamingPlaylist(Streaming::Service service)
{
    const auto findRoot = [&] {
        return std::find_if(roots.begin(), roots.end(), [&](const PlaylistTreeNode& node) {
            return node.type == PlaylistType::sourceGroup && node.ref.isStreaming && node.ref.service == service;
        });
    };
    auto root = findRoot();
    if (root == roots.end()) {
        const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
        const auto client = registry ? registry->client(service) : nullptr;
        if (!client || !client->isLoggedIn()) return;
        PlaylistTreeNode added;
        added.ref = serviceRootRef(service);
        added.name = serviceRootName(service);
        added.type = PlaylistType::sourceGroup;
        added.expanded = !m_app.preferences || m_app.preferences->getPlaylistsSourceExpanded(service);
        roots.push_back(std::move(added));
        // The service roots stay in their order: the reference service first, then by number.
        const auto reference = m_app.preferences ? m_app.preferences->getStreamingReferenceService() : Streaming::Service::Qobuz;
        const auto firstService = std::find_if(roots.begin(), roots.end(), [](const PlaylistTreeNode& node) {
            return node.ref.isStreaming;
        });
        std::stable_sort(firstService, roots.end(), [&](const PlaylistTreeNode& a, const PlaylistTreeNode& b) {
            const auto rank = [&](const PlaylistTreeNode& node) {
                if (!node.ref.isStreaming) return 100;
                return node.ref.service == reference ? -1 : static_cast<int>(node.ref.service);
            };
            return rank(a) < rank(b);
        });
        root = findRoot();
    }
    creatingPlaylist = true;
    pendingTrackIds.clear();
    pendingSeconds = 0;
    pendingKind = PlaylistType::streamingNormal;
    pendingParent = serviceRootRef(service);
    std::vector<std::string> names;
    for (const auto& child : root->children) names.push_back(child.name);
    pendingTitle = uniqueTitleAmong(localizedString("PlaylistsNewPlaylist"), names);
    if (m_view) {
        m_view->reloadOutline();
        m_view->showNewPlaylistEditor(pendingTitle, 0, 0);
    }
}

bool PlaylistsPanelPresenter::m_commitStreamingCreation(const std::string& title)
{
    creatingPlaylist = false;
    const auto service = pendingParent ? pendingParent->service : Streaming::Service::Qobuz;
    pendingParent.reset();
    pendingTrackIds.clear();
    if (m_view) m_view->reloadSelectedPlaylistBox();
    const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
    const auto client = registry ? registry->client(service) : nullptr;
    if (!client) return false;
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    client->createPlaylist(title, std::string(), false, false, [weak, client, title](bool ok, const std::string& id) {
        if (!ok || id.empty()) return;
        awaitNewStreamingPlaylist(weak, client, id, title, 0);
    });
    return true;
}

void PlaylistsPanelPresenter::awaitNewStreamingPlaylist(std::weak_ptr<PlaylistsPanelPresenter> weak,
                                                        std::shared_ptr<Streaming::StreamingServiceClient> client,
                                                        std::string streamingId, std::string title, std::size_t attempt)
{
    if (weak.expired()) return;
    client->getUserPlaylistsCached([weak, client, streamingId, title, attempt](bool ok) {
        if (!ok) return;
        const auto cached = client->cachedUserPlaylistsCopy();
        const bool listed = std::any_of(cached.begin(), cached.end(), [&](const Data::Playlist& playlist) {
            return playlist.streamingId == streamingId;
        });
        Dispatch::runOnMain([weak, client, streamingId, title, attempt, listed] {
            const auto self = weak.lock();
            if (!self) return;
            if (!listed && attempt < std::size(kNewPlaylistRetriesMs)) {
                // Not listed yet: fetched again a little later, no thread held meanwhile.
                Dispatch::runOnMainAfter(std::chrono::milliseconds(kNewPlaylistRetriesMs[attempt]),
                                         [weak, client, streamingId, title, attempt] {
                                             awaitNewStreamingPlaylist(weak, client, streamingId, title, attempt + 1);
                                         });
                return;
            }
            bool found = true;
            self->addStreamingPlaylists(*client, found, false);
            auto& app = self->m_app;
            if (app.services && app.services->sourceList) app.services->sourceList->refreshPlaylistShortcuts(false);
            if (app.remoteControl) app.remoteControl->reloadViewsOfKind(23);
            if (auto sidebar = app.services ? std::dynamic_pointer_cast<Controller::SourceListPresenter>(app.services->sourceList)
                                            : nullptr) {
                Data::SourceListItem entry;
                entry.displayName = title;
                entry.type = Data::SourceListKind::myMusic;
                entry.service = client->serviceId();
                entry.navItem.viewType = Data::NavViewType::playlistDetails;
                entry.navItem.name = title;
                entry.navItem.rootName = localizedString("SourceListMyPlaylists");
                entry.navItem.service = client->serviceId();
                entry.navItem.integerId = -1;
                entry.navItem.stringId = streamingId;
                sidebar->addNewlyCreatedPlaylist(std::move(entry));
            }
        });
    });
}

}  // namespace Corvelane::Playlists
