// SPDX-License-Identifier: GPL-3.0-or-later
// The panel presenter's life and its view, the panel's state and selection, and the sidebar
// shortcuts to its playlists.

#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/rapidjson/JsonParse.h"
#include "presenters/playlists/PlaylistsPanelPresenterParts.h"
#include "presenters/playlists/SelectedPlaylistBox.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <strings.h>

namespace Corvelane::Playlists {

namespace {

using Data::PlaylistType;
using Util::localizedString;

// "LibrarySavedSourceListExpandedRows": objects of a service and an id, or of a library id.
std::vector<PlaylistRef> readExpandedRows(const std::string& text)
{
    // Reading is lenient: an empty text, broken JSON or a top level that is no array gives no
    // rows, and a bad element is skipped without losing the others. For example,
    // [{"Id":12},{"Id":"7"}] yields the library playlist 12 alone, since "7" is a string.
    std::vector<PlaylistRef> refs;
    if (text.empty()) return refs;
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsArray()) return refs;
    for (const auto& element : document.GetArray()) {
        if (!element.IsObject()) continue;
        const auto service = element.FindMember("StreamingService");
        // An integer "StreamingService" settles that the element is a service's row. When its id
        // is missing or its service unknown, the element is dropped, not read again as a library
        // row through "Id".
        if (service != element.MemberEnd() && service->value.IsInt()) {
            const auto id = element.FindMember("StreamingId");
            const auto known = Streaming::serviceFromNumber(service->value.GetInt());
            if (id != element.MemberEnd() && id->value.IsString() && known)
                refs.push_back(Controller::makeStreamingPlaylistRef(*known, id->value.GetString()));
            continue;
        }
        const auto id = element.FindMember("Id");
        if (id == element.MemberEnd() || !id->value.IsInt64()) continue;
        // A missing "IsItunes", or one that is not true, means the library's own playlist.
        const auto iTunes = element.FindMember("IsItunes");
        refs.push_back(localPlaylistRef(id->value.GetInt64(), iTunes != element.MemberEnd() && iTunes->value.IsTrue()));
    }
    return refs;
}

// True when a row of `table` was inserted, updated or deleted. Names are compared whole and
// without regard to case, so "Playlists" matches "playlists" but "playlists_tracks" does not.
bool changesTable(const Data::DbChangeSet& changes, const char* table)
{
    for (const auto* rows : {&changes.inserted, &changes.updated, &changes.deleted})
        for (const auto& row : *rows)
            if (strcasecmp(row.table.c_str(), table) == 0) return true;
    return false;
}

bool changesPlaylistsTable(const Data::DbChangeSet& changes)
{
    // Since names match whole, tracks added to a playlist ("playlists_tracks") do not count here,
    // and onDatabaseChanged does not rebuild the tree for them alone.
    return changesTable(changes, "playlists");
}

// A change to the library's tracks or to what a playlist holds: the selected playlist's count
// and length may have changed with it.
bool changesPlaylistContents(const Data::DbChangeSet& changes)
{
    return changesTable(changes, "tracks") || changesTable(changes, "playlists_tracks");
}

}  // namespace

// --- the presenter ------------------------------------------------------------------------------

std::shared_ptr<PlaylistsPanelPresenter> PlaylistsPanelPresenter::create(Controller::AppController& app)
{
    // The constructor is private, which std::make_shared could not reach. A shared_ptr must own
    // the presenter, as its callbacks take weak_from_this().
    return std::shared_ptr<PlaylistsPanelPresenter>(new PlaylistsPanelPresenter(app));
}

PlaylistsPanelPresenter::PlaylistsPanelPresenter(Controller::AppController& app) : m_app(app) {}

PlaylistsPanelPresenter::~PlaylistsPanelPresenter()
{
    // An exception leaving a destructor would end the program, and detachView writes preferences
    // and calls the database, so failures are logged here instead.
    try {
        detachView();
    } catch (const std::exception& error) {
        logMessage(std::string("Releasing the playlists panel failed: ") + error.what(), Util::LogError);
    }
}

void PlaylistsPanelPresenter::detachView()
{
    // The listener goes first, then the state is saved while `roots` still holds it. Resetting the
    // id makes a second call, such as the destructor's after an explicit detach, skip the removal.
    if (m_changeListener && m_app.libraryDatabase) m_app.libraryDatabase->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    // Before initialize() the tree is still empty, and saving it would replace the stored expanded
    // rows with none.
    if (m_initialized && m_app.preferences) {
        const auto& preferences = *m_app.preferences;
        preferences.setLibrarySavedSourceListExpandedRows(collectExpandedRefs());
        for (const auto& root : roots) {
            if (root.type != PlaylistType::sourceGroup) continue;
            // Each source root has its own key: a service's ends in its word, the library's is
            // "PlaylistsSourceExpandedLocal".
            const std::string suffix = root.ref.isStreaming ? std::string(Streaming::serviceWord(root.ref.service)) : "Local";
            preferences.setValue("PlaylistsSourceExpanded" + suffix, root.expanded ? "1" : "0");
        }
        const auto iTunes = std::find_if(roots.begin(), roots.end(),
                                         [](const PlaylistTreeNode& root) { return root.type == PlaylistType::iTunesRoot; });
        // The iTunes root's state is written only once a synchronization is on record; otherwise
        // the stored value stays as it was.
        if (iTunes != roots.end() && preferences.getLibraryLastiTunesSynchronization())
            preferences.setValue("iTunesPlaylistsExpanded", iTunes->expanded ? "1" : "0");
        // Visibility is kept apart from the docked place: a hidden panel writes "0" here and
        // leaves "PlaylistsPanelDockedState" alone.
        preferences.setValue("PlaylistsPanelVisible", dockedState != 0 ? "1" : "0");
    }
    m_view.reset();
}

void PlaylistsPanelPresenter::m_reload()
{
    // The view pulls what it shows from the presenter, so `roots` and `selection` must be up to
    // date before this call. Without a view there is nothing to redraw.
    if (!m_view) return;
    m_view->reloadOutline();
    m_view->reloadSelectedPlaylistBox();
}

void PlaylistsPanelPresenter::initialize()
{
    if (!m_changeListener && m_app.libraryDatabase) {
        // The listener holds the presenter weakly. A strong reference would let the database keep
        // it alive, and the destructor that removes the listener would not run. This cannot move
        // to the constructor, where weak_from_this() is still empty.
        std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
        m_changeListener = m_app.libraryDatabase->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (const auto self = weak.lock()) self->onDatabaseChanged(changes);
        });
    }
    m_initialized = true;
    buildPlaylistsTree();
    // Expanding marks nodes that exist already, so it has to follow the building of the tree and
    // come before the redraw.
    if (m_app.preferences) expandSavedRows(readExpandedRows(m_app.preferences->getValue("LibrarySavedSourceListExpandedRows")));
    m_reload();
    const std::string visible = m_app.preferences ? m_app.preferences->getValue("PlaylistsPanelVisible") : std::string();
    // A text that is empty, "0" or no number leaves the panel hidden (0). A non-empty text can
    // only have come from the preferences, so the pointer needs no second check in the branch
    // below.
    dockedState = !visible.empty() && std::strtol(visible.c_str(), nullptr, 10) != 0
                      ? m_app.preferences->getPlaylistsPanelDockedState()
                      : 0;
}

void PlaylistsPanelPresenter::onDatabaseChanged(const Data::DbChangeSet& changes)
{
    // Changes that touch the playlists table are left to the tree's rebuild below; this path
    // serves those that alter tracks or playlist contents alone. The flag folds a burst into one
    // turn: fifty change sets heard before the posted block runs cause one reading.
    if (!m_boxReloadPosted && selection && !changesPlaylistsTable(changes) && changesPlaylistContents(changes)) {
        // Only the box counts what its playlist holds; the tree is left as it is. The figures
        // are read off the main thread, which an import's every batch would otherwise hold.
        m_boxReloadPosted = true;
        std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
        Dispatch::runOnMain([weak] {
            const auto self = weak.lock();
            if (!self) return;
            // Cleared before the checks, so that a change heard from here on posts a new reading
            // even when this one ends early.
            self->m_boxReloadPosted = false;
            const auto ref = self->selection;
            // While a playlist is being created the box holds its editor, which the figures must
            // not overwrite.
            if (!self->m_view || self->creatingPlaylist || !ref || ref->isStreaming || ref->isItunes) return;
            const std::uint64_t asked = ++self->m_boxFiguresAsked;
            // The database is captured as a shared pointer and the playlist by value: the
            // background block touches neither the presenter nor its members, which belong to the
            // main thread.
            Dispatch::runAsync([weak, ref = *ref, asked, database = self->m_app.libraryDatabase] {
                if (!database) return;
                Data::Playlist record(database.get());
                // The box shows the library's own kinds alone, as it does when filled whole.
                if (!record.reload(ref.localId) ||
                    (record.type != PlaylistType::normal && record.type != PlaylistType::smart &&
                     record.type != PlaylistType::folder))
                    return;
                auto figures = readSelectedBoxFigures(record);
                Dispatch::runOnMain([weak, ref, asked, figures = std::move(figures)] {
                    // The selection may have moved during the reading, and a newer reading may
                    // have been asked for. With readings 4 and 5 under way, `m_boxFiguresAsked` is
                    // 5 and the answer to 4 is dropped, whichever arrives first.
                    const auto self = weak.lock();
                    // Only the latest reading, for the playlist still chosen.
                    if (!self || asked != self->m_boxFiguresAsked || !self->m_view || self->creatingPlaylist ||
                        !self->selection || !(*self->selection == ref))
                        return;
                    self->m_view->showSelectedPlaylistInfo(selectedBoxInfoText(*self, figures), true);
                });
            });
        });
    }
    if (m_rebuildPosted || !changesPlaylistsTable(changes)) return;
    m_rebuildPosted = true;
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        const auto self = weak.lock();
        if (!self) return;
        // Cleared before the tree follows, so that a change arriving during that work posts
        // another rebuild and is not lost.
        self->m_rebuildPosted = false;
        self->m_followPlaylistsChange();
    });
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
    // The cut comes after the source's name is filled in, so the limit holds for the finished text
    // and not for the name alone.
    return Util::utf8Prefix(Util::fillPlaceholders(localizedString("PlaylistsRootNameString"), {sourceName}), kRootNameBytes);
}

std::optional<Data::NavItem> makePlaylistNavItem(const PlaylistRef& playlist, const std::string& name,
                                                 Data::LibraryDatabase* database)
{
    Data::NavItem item;
    item.viewType = Data::NavViewType::playlistDetails;
    item.name = name;
    if (playlist.isStreaming) {
        // A service's playlist has no other identity than its id, so without one there is no page
        // to open.
        if (playlist.streamingId.empty()) return std::nullopt;
        item.service = playlist.service;
        item.stringId = playlist.streamingId;
        item.rootName = playlistsRootName(serviceRootName(playlist.service));
        return item;
    }
    item.integerId = playlist.localId;
    if (playlist.isItunes) {
        // Library and iTunes playlists both use `integerId`; `option` tells them apart. Without
        // it, iTunes playlist 12 and library playlist 12 would give the same id, and openNode
        // compares both fields.
        item.option = true;
        item.rootName = playlistsRootName(iTunesPlaylistsRootName());
        return item;
    }
    Data::Playlist row(database);
    if (!database || !row.reload(playlist.localId)) return std::nullopt;
    // The stored title takes the place of `name`, which the caller may have read before a rename.
    return libraryPlaylistNavItem(playlist, row.title);
}

Data::NavItem libraryPlaylistNavItem(const PlaylistRef& playlist, const std::string& title)
{
    // `service` and `option` keep their defaults, which marks the page as the library's own;
    // openNode's check of the page shown relies on that.
    Data::NavItem item;
    item.viewType = Data::NavViewType::playlistDetails;
    item.integerId = playlist.localId;
    item.name = title;
    item.rootName = localizedString("SourceListMyPlaylists");
    return item;
}

bool PlaylistsPanelPresenter::addPlaylistShortcut(const PlaylistTreeNode& node)
{
    const auto sidebar =
        m_app.services ? std::dynamic_pointer_cast<Controller::SourceListPresenter>(m_app.services->sourceList) : nullptr;
    // For a library playlist this reads its row, so one deleted since the tree was built gives no
    // item and the shortcut is refused.
    const auto item = makePlaylistNavItem(node.ref, node.name, m_app.libraryDatabase.get());
    if (!sidebar || !item) return false;
    Data::SourceListItem entry;
    entry.displayName = node.name;
    entry.type = Data::SourceListKind::myMusic;
    entry.specialType = Data::SourceListSpecialType::playlistShortcut;
    entry.service = item->service;
    entry.navItem = *item;
    if (!sidebar->addPlaylistShortcut(std::move(entry))) return false;
    // Redrawn only after the sidebar took the entry; a refusal changes nothing the panel shows.
    m_reload();
    return true;
}

void PlaylistsPanelPresenter::removePlaylistShortcut(const PlaylistTreeNode& node)
{
    const auto sidebar =
        m_app.services ? std::dynamic_pointer_cast<Controller::SourceListPresenter>(m_app.services->sourceList) : nullptr;
    if (const auto item = makePlaylistNavItem(node.ref, node.name, m_app.libraryDatabase.get()); sidebar && item) {
        Data::SourceListItem entry;
        // The page is the only part filled in, unlike in addPlaylistShortcut: the entry serves to
        // name the shortcut to remove, not to be shown.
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
    // Hiding is not stored as a place. Docking right and then hiding leaves "3" under this key,
    // while `dockedState` is 0.
    if (state != 0 && m_app.preferences) m_app.preferences->setValue("PlaylistsPanelDockedState", std::to_string(state));
}

std::optional<Data::Playlist> PlaylistsPanelPresenter::selectedPlaylistRecord() const
{
    if (!selection) return std::nullopt;
    if (selection->isStreaming) {
        const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
        const auto client = registry ? registry->client(selection->service) : nullptr;
        if (!client) return std::nullopt;
        // A service's playlist is looked up in the client's cached list; one the list does not
        // hold counts as not found.
        for (auto& record : client->cachedUserPlaylistsCopy())
            if (record.streamingId == selection->streamingId) return record;
        return std::nullopt;
    }
    if (!m_app.libraryDatabase) return std::nullopt;
    Data::Playlist record(m_app.libraryDatabase.get());
    if (!record.reload(selection->localId)) return std::nullopt;
    // A row of another kind is treated as no selection, even though it exists.
    if (record.type != PlaylistType::normal && record.type != PlaylistType::smart && record.type != PlaylistType::folder)
        return std::nullopt;
    return record;
}

void PlaylistsPanelPresenter::selectPlaylist(const std::optional<PlaylistRef>& playlist)
{
    if (selection == playlist) return;
    selection = playlist;
    // The lookup reads `selection`, so the new value must be set first and is taken back when
    // nothing is found. Choosing a missing playlist therefore clears the selection and still
    // redraws.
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
    // from_chars skips no leading spaces and stops at the first character that is no digit: "0"
    // and "0abc" are collapsed, "12abc" is expanded, and " 0" or "abc" is no number and so
    // expanded.
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // Read as far as it is a number, as the stored text always was.
    if (error == std::errc::invalid_argument || at == text.data()) return true;
    // A number too large for long long reports an error and leaves `value` at 0, so the error is
    // tested too: being out of range, it is certainly not 0 and means expanded.
    return error != std::errc() || value != 0;
}

bool PlaylistsPanelPresenter::selectedBoxExpanded() const
{
    // Without preferences the box is expanded, as it is for an empty stored text.
    return !m_app.preferences || selectedBoxExpandedFromText(m_app.preferences->getValue("PlaylistsSelectedBoxExpanded"));
}

void PlaylistsPanelPresenter::setSelectedBoxExpanded(bool expanded)
{
    if (m_app.preferences) m_app.preferences->setValue("PlaylistsSelectedBoxExpanded", expanded ? "1" : "0");
}

void PlaylistsPanelPresenter::setNodeExpanded(const PlaylistRef& playlist, bool expanded)
{
    // The search is confined to one root, picked by the playlist's source, so that rows of the
    // other roots are not walked.
    const auto root = std::find_if(roots.begin(), roots.end(), [&](const PlaylistTreeNode& node) {
        return playlist.isItunes ? node.type == PlaylistType::iTunesRoot
                                 : node.type == PlaylistType::sourceGroup && !node.ref.isStreaming;
    });
    if (root == roots.end()) return;
    // A lambda cannot name itself, so it is handed itself as `self` to descend into the children.
    // It goes depth first and stops at the first match. Nothing is redrawn, as the view has
    // already opened or closed the row.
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
    // The row chosen stays chosen while another way (the sidebar, a link) shows another page:
    // a click on it then opens its page again.
    const auto shown = [&node](const Data::NavItem& item) {
        if (item.viewType != Data::NavViewType::playlistDetails) return false;
        if (node.ref.isStreaming) return item.service == node.ref.service && item.stringId == node.ref.streamingId;
        // An item with a service is turned down even when its integer id happens to match, and
        // `option` must agree so that an iTunes page does not pass for a library one.
        return !item.service && item.integerId == node.ref.localId && item.option == node.ref.isItunes;
    };
    // With the row chosen and its page shown, only the box is refreshed and no second page is
    // opened. Without navigation there is no page to compare, so the choice alone decides.
    if (selection && *selection == node.ref && (!m_app.navigation || shown(m_app.navigation->currentItem()))) {
        m_showBoxOf(node, true);
        return;
    }
    // A library playlist's page opens under the name the tree last read: its record is read
    // with the page, off the main thread, and a playlist gone meanwhile leaves with the tree's
    // next reading.
    const bool ofTheLibrary = !node.ref.isStreaming && !node.ref.isItunes && m_app.libraryDatabase;
    auto item = ofTheLibrary ? libraryPlaylistNavItem(node.ref, node.name)
                             : makePlaylistNavItem(node.ref, node.name, m_app.libraryDatabase.get());
    if (!item) return;
    // Set before navigating: if the new page leads to selectPlaylist with this playlist, it finds
    // the same selection and returns at once. The box needs it too, since boxAwaited() answers
    // only for the selected playlist.
    selection = node.ref;
    if (m_app.navigation) m_app.navigation->navigateTo(std::move(*item), true);
    m_showBoxOf(node, false);
}

void PlaylistsPanelPresenter::m_showBoxOf(const PlaylistTreeNode& node, bool showsItAlready)
{
    if (!m_view) return;
    const auto database = m_app.libraryDatabase;
    if (node.ref.isStreaming || node.ref.isItunes || !database) {
        // Dropping the awaited box also disowns a library reading still under way, whose answer
        // then finds nothing waiting and leaves this node's box alone.
        m_boxAwaited.reset();
        m_view->reloadSelectedPlaylistBox();
        return;
    }
    // Shown at once as the tree knows the playlist (a box that shows it already stays as it
    // is), and whole once the library has answered.
    m_boxAwaited = AwaitedBox{node.ref, node.name, node.type, ++m_boxReadsAsked, showsItAlready};
    if (!showsItAlready) m_view->reloadSelectedPlaylistBox();
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    // The queued reading holds the database weakly so as not to prolong its life; if it is gone,
    // the reading stays empty and the box is still reloaded.
    database->runAsync([weak, ref = node.ref, asked = m_boxReadsAsked, library = std::weak_ptr<Data::LibraryDatabase>(database)] {
        auto reading = std::make_shared<std::optional<SelectedBoxReading>>();
        try {
            if (const auto opened = library.lock()) *reading = readSelectedBox(*opened, ref);
        } catch (const std::exception& error) {
            logMessage(std::string("The chosen playlist was not read: ") + error.what(), Util::LogWarning);
        }
        Dispatch::runOnMain([weak, asked, reading] {
            const auto self = weak.lock();
            if (!self || !self->m_boxAwaited || self->m_boxAwaited->asked != asked) return;
            // Ended before the reload, or the view would find boxAwaited() set and go on showing
            // the provisional name and kind.
            self->m_boxAwaited.reset();
            if (!self->m_view) return;
            // A read that failed leaves the box to read for itself.
            self->m_boxReadAhead = std::move(*reading);
            self->m_view->reloadSelectedPlaylistBox();
            self->m_boxReadAhead.reset();
        });
    });
}

}  // namespace Corvelane::Playlists
