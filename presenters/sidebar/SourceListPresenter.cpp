// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/sidebar/SourceListPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "controller/lists/ListModel.h"
#include "controller/playback/PlaybackController.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/log/Log.h"
#include "foundation/records/JsonTypes.h"
#include "foundation/records/NavItemJson.h"
#include "foundation/records/SearchJson.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/playlists/PlaylistRef.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/sidebar/DroppedTracks.h"
#include "presenters/sidebar/RadioStreamEntry.h"
#include "remote/routes/SearchRoutes.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <limits>
#include <strings.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvelane::Controller {

namespace {

// Builds and maintains the sidebar's sections in entries, which the view draws and which
// preferences store between runs. setUp fills My Music and the local library, restores the saved
// texts and listens for library changes. Lookups in m_targets then say whether each pinned
// playlist is found, missing or unknown, and the list is renamed, pruned, stored and redrawn
// accordingly. The rest handles the sources active in a search, tracks dropped on sections and
// radio addresses typed into a popup. Work that comes back later holds weak pointers, so it does
// nothing once the presenter is gone.
constexpr unsigned kRadioEntryAddButton = 0;
// These numbers are positions in the popup's button list, so they must follow its order: add, play
// now, cancel. Cancel is 2, which addRadioUrl ignores because it lies above this constant.
constexpr unsigned kRadioEntryPlayNowButton = 1;
// What the log keeps of a typed text: its start, with control characters made visible.
constexpr std::size_t kRadioEntryLoggedBytes = 256;

// Makes the text valid UTF-8 first, so that the cut at the byte limit works on whole characters,
// and then masks control characters. A pasted "a\nb" is logged as "a?b" and stays on one log line.
std::string radioEntryTextForLog(const std::string& text)
{
    std::string shown = Util::utf8Prefix(Util::ensureUtf8(text), kRadioEntryLoggedBytes);
    // The cast to unsigned matters where char is signed: the bytes of a multi-byte character, such
    // as 0xC3, would otherwise count as negative, fall below 0x20 and turn into question marks.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

void logRefusedRadioEntry(const std::string& text)
{
    ::logMessage("Playqueue Add radio URL, erroneous URL entered: " + radioEntryTextForLog(text), Util::LogError);
}

}  // namespace

namespace {

using Data::NavViewType;
using Data::SourceListItem;
using Data::SourceListKind;
using Data::SourceListSpecialType;
using Util::localizedString;

// The text under this key is a JSON array of sidebar items, in the order they are listed.
constexpr const char* kSidebarShortcutsKey = "SourceListShortcuts";
// The playlists just created that My Music lists below the shortcuts, in the same form.
constexpr const char* kSidebarNewPlaylistsKey = "SourceListNewPlaylists";
// Holds a JSON array of unsigned section keys. An empty array stands for all sections, see
// saveStateAndDetachView.
constexpr const char* kSidebarSearchSourcesKey = "SearchActiveSources";
// A plain decimal number, not JSON. Text that is not entirely a number falls back to
// kDefaultMaxShortcuts.
constexpr const char* kSidebarMaxShortcutsKey = "SourceListMaxShortcuts";

// Identifies a section by its kind and service together, because streaming sections share one
// kind. A section without a service counts as service 0.
std::uint32_t sidebarSectionKey(const SourceListItem& item)
{
    return static_cast<std::uint32_t>(
        Data::sourceListItemKey(item.type, item.service ? static_cast<int>(*item.service) : 0));
}

// An entry of a section: its page named after it, below the section's name.
SourceListItem sidebarEntry(const std::string& name, const std::string& toolTip, NavViewType page,
                            const std::string& rootName)
{
    SourceListItem entry;
    entry.displayName = name;
    entry.tooltip = toolTip;
    entry.navItem.name = name;
    entry.navItem.rootName = rootName;
    entry.navItem.viewType = page;
    // Marks a page that has no database id of its own. Callers that do have one, such as the
    // special local playlists, overwrite it.
    entry.navItem.integerId = -1;
    return entry;
}

// Sidebar texts are stored by this program, but a damaged row must not stop the start-up:
// a text that does not parse counts as nothing stored.
bool parseSidebarText(const std::string& text, rapidjson::Document& document)
{
    // A false result covers both nothing stored and unreadable text. A true result only means
    // valid JSON: the callers still check that it is an array before they walk it.
    if (text.empty()) return false;
    Platform::parseJsonText(document, text);
    return !document.HasParseError();
}

// Compares the table name without regard to case, so "Playlists" counts too. An empty list of rows
// gives false.
bool isPlaylistsTable(const std::vector<Data::DbChange>& rows)
{
    return std::any_of(rows.begin(), rows.end(),
                       [](const Data::DbChange& row) { return strcasecmp(row.table.c_str(), "playlists") == 0; });
}

// Streaming playlists are compared by service and text id, the others by number. The option flag
// tells iTunes ids from library ids, so a library playlist 42 does not match an iTunes playlist
// 42.
bool shortcutMatches(const Data::NavItem& item, const PlaylistRef& playlist)
{
    if (playlist.isStreaming) return item.service == playlist.service && item.stringId == playlist.streamingId;
    return !item.service && item.integerId == playlist.localId && item.option == playlist.isItunes;
}

// Reads a page back into a playlist reference with the same reading of the fields as
// shortcutMatches: a service makes it streaming, the option flag makes it iTunes. Both functions
// have to change together.
PlaylistRef shortcutPlaylistOf(const Data::NavItem& item)
{
    PlaylistRef playlist;
    playlist.localId = item.integerId;
    playlist.streamingId = item.stringId;
    playlist.isStreaming = item.service.has_value();
    if (item.service) playlist.service = *item.service;
    playlist.isItunes = item.option;
    return playlist;
}

// Accepts the text only if all of it is one unsigned number. "12" gives 12, while "12x", "-1", an
// empty text and a number too large for unsigned give nothing. "0" is valid and means that no
// shortcut can be added.
std::optional<unsigned> sidebarMaxShortcuts(const std::string& text)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Builds the lookups that refreshPlaylistShortcuts asks about each pinned playlist. An empty
// ShortcutTarget means unknown and keeps the shortcut, so a lookup may answer missing only when
// its source was really consulted. The lookups hold the controller weakly and fetch the services
// at each call, as those may not exist yet or may be gone.
ShortcutTargets appShortcutTargets(AppController& app)
{
    ShortcutTargets targets;
    std::weak_ptr<AppController> weakApp = app.weakSelf();
    targets.streaming = [weakApp](Streaming::Service service, const std::string& streamingId) -> ShortcutTarget {
        const auto controller = weakApp.lock();
        const auto registry = controller && controller->services ? controller->services->streamingRegistry : nullptr;
        if (!registry) return {};
        // No credentials means the account is gone and its shortcuts with it, but only if the
        // credential store could be asked. Otherwise a locked store would wipe the user's
        // shortcuts.
        if (!registry->hasCredentials(service)) {
            // A credential store that does not answer says nothing about the account.
            if (controller->preferences && !controller->preferences->credentialStoreAnswers(service)) return {};
            return {ShortcutTarget::State::missing, {}};
        }
        const auto client = registry->client(service);
        // Until the user's playlists have been cached, their absence proves nothing, so the answer
        // stays unknown. Only a cached list that lacks the id makes the shortcut missing.
        if (!client || !client->hasCachedUserPlaylists()) return {};
        // Works on a copy, so the iterator found below stays valid whatever happens to the
        // client's cache.
        const auto playlists = client->cachedUserPlaylistsCopy();
        const auto found = std::find_if(playlists.begin(), playlists.end(),
                                        [&](const Data::Playlist& playlist) { return playlist.streamingId == streamingId; });
        if (found == playlists.end()) return {ShortcutTarget::State::missing, {}};
        return {ShortcutTarget::State::found, found->title};
    };
    targets.iTunes = [weakApp](std::int64_t persistentId) -> ShortcutTarget {
        const auto controller = weakApp.lock();
        const auto reader = controller && controller->services ? controller->services->iTunesLibrary : nullptr;
        const auto library = reader ? reader->open() : nullptr;
        // Without the library the shortcut may still be good: only a library that opened
        // and lacks the playlist removes it.
        if (!library) return {};
        for (const auto& playlist : library->playlists)
            if (playlist.persistentId == persistentId) return {ShortcutTarget::State::found, playlist.name};
        return {ShortcutTarget::State::missing, {}};
    };
    // The library's playlists as last read on the database thread since their last change heard,
    // by id: the title, or none for one that is gone. One not read since is unknown, and keeps
    // its shortcut as it is. Main thread.
    using Titles = std::unordered_map<std::int64_t, std::optional<std::string>>;
    // Shared by the three lambdas below: readLocal fills it, local answers from it and forgetLocal
    // empties it. An absent id is unknown, while an id present without a title is a playlist known
    // to be gone.
    const auto read = std::make_shared<Titles>();
    targets.local = [read](std::int64_t playlistId) -> ShortcutTarget {
        const auto found = read->find(playlistId);
        if (found == read->end()) return {};
        if (!found->second) return {ShortcutTarget::State::missing, {}};
        return {ShortcutTarget::State::found, *found->second};
    };
    targets.forgetLocal = [read] { read->clear(); };
    // Looks the ids up on the database thread and hands the titles to the main thread, where then
    // runs after they are merged. Without a database, then runs at once, inside this call, so a
    // caller must have set its own state before calling.
    targets.readLocal = [weakApp, read](std::vector<std::int64_t> playlistIds, std::function<void()> then) {
        const auto controller = weakApp.lock();
        const auto database = controller ? controller->libraryDatabase : nullptr;
        if (!database) return then();
        // The task never keeps the library open by itself.
        database->runAsync([library = std::weak_ptr<Data::LibraryDatabase>(database), read,
                            playlistIds = std::move(playlistIds), then = std::move(then)]() mutable {
            // The task collects into a map of its own, because the shared one belongs to the main
            // thread. It is merged there in one go.
            auto titles = std::make_shared<Titles>();
            try {
                // If the library has closed meanwhile, the map stays empty and every id remains
                // unknown, but then still runs so that the caller is not left waiting.
                if (const auto opened = library.lock()) {
                    for (const auto id : playlistIds) {
                        Data::Playlist playlist(opened.get());
                        // A playlist that cannot be reloaded is recorded as gone, which later
                        // removes its shortcut. That differs from an exception, which discards the
                        // whole batch, including the ids already read.
                        if (playlist.reload(id)) (*titles)[id] = playlist.title;
                        else (*titles)[id] = std::nullopt;
                    }
                }
            } catch (const std::exception& error) {
                // Unknown: the shortcuts stay as they are.
                titles->clear();
                ::logMessage(std::string("Reading the sidebar's shortcuts failed: ") + error.what(), Util::LogError);
            }
            Dispatch::runOnMain([read, titles, then = std::move(then)] {
                for (auto& [id, title] : *titles) (*read)[id] = std::move(title);
                then();
            });
        });
    };
    return targets;
}

}  // namespace

// --- free functions -------------------------------------------------------------------------

std::vector<std::uint32_t> sourceListItemKeys(std::span<const Data::SourceListItem> items)
{
    // One key for each section, in the order of the sections. Used wherever "all sources" has to
    // be spelled out as a list.
    std::vector<std::uint32_t> keys;
    keys.reserve(items.size());
    for (const auto& item : items)
        keys.push_back(sidebarSectionKey(item));
    return keys;
}

// Looks only at entries pinned as shortcuts. A playlist listed because it was just created does
// not count, so it can still be pinned.
bool findPlaylistShortcut(std::span<const Data::SourceListItem> items, const PlaylistRef& playlist)
{
    const auto myMusic = std::find_if(items.begin(), items.end(),
                                      [](const SourceListItem& item) { return item.type == SourceListKind::myMusic; });
    if (myMusic == items.end()) return false;
    return std::any_of(myMusic->children.begin(), myMusic->children.end(), [&](const SourceListItem& child) {
        return child.specialType == SourceListSpecialType::playlistShortcut && shortcutMatches(child.navItem, playlist);
    });
}

// Gives the first section of that kind. That is enough for My Music and the local library, which
// occur once, but it does not tell several streaming sections apart.
std::optional<std::size_t> indexOfTopLevelKind(std::span<const Data::SourceListItem> items, Data::SourceListKind type)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].type == type) return i;
    return std::nullopt;
}

// --- life cycle -------------------------------------------------------------------------------

std::shared_ptr<SourceListPresenter> SourceListPresenter::create(AppController& app, QueueLookup queue)
{
    // The default lookup asks the playback controller at each call instead of keeping the queue,
    // so a queue that is replaced later is picked up. It gives null while the services or the
    // controller are absent, and callers have to expect that.
    if (!queue) {
        std::weak_ptr<AppController> weakApp = app.weakSelf();
        queue = [weakApp]() -> std::shared_ptr<PlayQueue> {
            const auto controller = weakApp.lock();
            if (!controller || !controller->services || !controller->services->playbackController) return nullptr;
            return controller->services->playbackController->playQueue;
        };
    }
    return std::shared_ptr<SourceListPresenter>(new SourceListPresenter(app, std::move(queue)));
}

SourceListPresenter::SourceListPresenter(AppController& app, QueueLookup queue)
    : m_app(app), m_queue(std::move(queue)), m_targets(appShortcutTargets(app))
{
}

// With a view attached, the state is saved and the listener removed by saveStateAndDetachView,
// which clears the flag. The check below therefore acts only if no view was attached. m_app is a
// reference and has to outlive this object.
SourceListPresenter::~SourceListPresenter()
{
    // A destructor must not let an exception out, as that would end the program, so a failing save
    // is only logged.
    try {
        if (m_view) saveStateAndDetachView();
        // A listener left behind would outlive the presenter it reports to.
        if (m_changeListenerRegistered && m_app.libraryDatabase)
            m_app.libraryDatabase->removeChangeListener(m_changeListenerHandle);
    } catch (const std::exception& error) {
        ::logMessage(std::string("Releasing the sidebar failed: ") + error.what(), Util::LogError);
    }
}

// The previous view is cut off before the new one is linked, so two views never report to this
// presenter at once. Null simply detaches the view and, unlike saveStateAndDetachView, saves
// nothing.
void SourceListPresenter::attachView(std::shared_ptr<SourceListView> view)
{
    if (m_view) m_view->setPresenter(nullptr);
    m_view = std::move(view);
    if (m_view) m_view->setPresenter(this);
}

// Call it on a presenter already owned by a shared_ptr, as create returns it: the button actions
// and the listener use weak_from_this, which is empty before that, and they would then do nothing.
void SourceListPresenter::setUp()
{
    auto myMusic = m_buildMyMusic();
    // The shortcuts are restored while the section is still a local value, so it enters entries
    // complete.
    m_restoreShortcuts(myMusic);
    entries.insert(entries.begin(), std::move(myMusic));
    // No reload here, because the forced refresh on the next line draws everything once.
    buildLocalSection(false);
    // No library playlist has been read at this point, so local shortcuts come out as unknown and
    // are kept. The read started next checks them and refreshes again when its answers arrive.
    refreshPlaylistShortcuts(true);
    m_readLocalShortcuts();
    m_restoreSearchSources();
    // The flag keeps a second call from registering another listener, whose handle would overwrite
    // the first and leave that one impossible to remove.
    if (m_app.libraryDatabase && !m_changeListenerRegistered) {
        std::weak_ptr<SourceListPresenter> weak = weak_from_this();
        m_changeListenerHandle = m_app.libraryDatabase->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (const auto self = weak.lock()) self->onLibraryChanged(changes);
        });
        m_changeListenerRegistered = true;
    }
}

// --- sections ----------------------------------------------------------------------------------

Data::SourceListItem SourceListPresenter::m_buildMyMusic() const
{
    SourceListItem section;
    section.displayName = localizedString("SourceListRootMyMusic");
    section.tooltip = localizedString("Tooltip_Sourcelist_Mymusic", true);
    section.searchTooltip = localizedString("Tooltip_Sourcelist_Mymusic_Search", true);
    section.type = SourceListKind::myMusic;
    // Without preferences the section starts expanded.
    section.expanded =
        !m_app.preferences || m_app.preferences->getSourceListItemExpanded(static_cast<int>(SourceListKind::myMusic));
    const std::string& root = section.displayName;
    auto albums = sidebarEntry(localizedString("SourceListAlbums"), localizedString("Tooltip_Sourcelist_Mymusic_Albums", true),
                               NavViewType::albumsFavorites, root);
    auto artists = sidebarEntry(localizedString("SourceListArtists"),
                                localizedString("Tooltip_Sourcelist_Mymusic_Artists", true), NavViewType::artistsFavorites, root);
    auto tracks = sidebarEntry(localizedString("SourceListTracks"), localizedString("Tooltip_Sourcelist_Mymusic_Tracks", true),
                               NavViewType::tracksFavorites, root);
    for (auto* favourite : {&albums, &artists, &tracks})
        favourite->icon = Data::SourceListIcon::favorite;
    auto playlists = sidebarEntry(localizedString("SourceListMyPlaylists"), {}, NavViewType::playlistsBrowse, root);
    playlists.navItem.otherStringId = "root";
    playlists.icon = Data::SourceListIcon::playlists;
    playlists.accessoryButton = Data::SourceListAccessoryButton::plus;
    // The action is stored in an entry that this presenter owns. A strong pointer in it would form
    // a cycle and keep the presenter alive for good.
    std::weak_ptr<const SourceListPresenter> weak = weak_from_this();
    playlists.accessoryAction = [weak] {
        if (const auto self = weak.lock()) const_cast<SourceListPresenter&>(*self).m_createPlaylist();
    };
    // A click on the section itself opens its albums. The page has to be copied here, before
    // albums is moved into the children.
    section.navItem = albums.navItem;
    section.children = {std::move(albums), std::move(artists), std::move(tracks), std::move(playlists)};
    return section;
}

// Builds the section anew each time, so it can also be called to show a changed setting. The
// section is appended at the end and applySourceOrder moves it to its place. With reload false the
// caller has to redraw.
void SourceListPresenter::buildLocalSection(bool reload)
{
    // The old section goes first, as the list would otherwise hold two. This moves the later
    // entries, so pointers into entries taken before the call are no longer valid.
    if (const auto at = indexOfTopLevelKind(entries, SourceListKind::localLibrary))
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*at));
    SourceListItem section;
    section.displayName = localizedString("SourceListLocalLibrary");
    section.tooltip = localizedString("Tooltip_Sourcelist_Local", true);
    section.searchTooltip = localizedString("Tooltip_Sourcelist_Local_Search", true);
    section.type = SourceListKind::localLibrary;
    section.accessoryButton = Data::SourceListAccessoryButton::explorer;
    section.accessoryToolTip = localizedString("Tooltip_Sourcelist_FolderView", true);
    std::weak_ptr<SourceListPresenter> weak = weak_from_this();
    section.accessoryAction = [weak] {
        if (const auto self = weak.lock()) self->m_openFoldersBrowser();
    };
    section.expanded =
        !m_app.preferences || m_app.preferences->getSourceListItemExpanded(static_cast<int>(SourceListKind::localLibrary));
    const std::string& root = section.displayName;
    section.children = {
        sidebarEntry(localizedString("SourceListAlbums"), localizedString("Tooltip_Sourcelist_Local_Albums", true),
                     NavViewType::albumsList, root),
        sidebarEntry(localizedString("SourceListArtists"), localizedString("Tooltip_Sourcelist_Local_Artists", true),
                     NavViewType::artistsList, root),
        sidebarEntry(localizedString("SourceListTracks"), localizedString("Tooltip_Sourcelist_Local_Tracks", true),
                     NavViewType::tracksList, root),
        sidebarEntry(localizedString("SourceListGenres"), localizedString("Tooltip_Sourcelist_Local_Genres", true),
                     NavViewType::localGenresBrowse, root)};
    section.navItem = section.children.front().navItem;
    // The extra playlists need the setting as well as an open database, because their ids come
    // from the database.
    if (m_app.preferences && m_app.preferences->getSourceListShowLocalExtended() && m_app.libraryDatabase) {
        using Kind = Data::LocalSpecialPlaylistKind;
        struct SpecialEntry {
            std::string name;
            std::string toolTip;
            Kind kind;
        };
        const SpecialEntry special[] = {
            {localizedString("SmartPlaylistTitleRecentlyAdded"), localizedString("PlaylistLocalSpecialRecentlyAddedDescription"),
             Kind::recentlyAdded},
            {"Hi-Res", localizedString("Tooltip_Sourcelist_Local_HiRes", true), Kind::hires},
            {"MQA", localizedString("Tooltip_Sourcelist_Local_MQA", true), Kind::mqa},
            {"DSD", localizedString("Tooltip_Sourcelist_Local_DSD", true), Kind::dsd},
            {"CD", localizedString("Tooltip_Sourcelist_Local_CDQuality", true), Kind::cdQuality}};
        for (const auto& entry : special) {
            auto child = sidebarEntry(entry.name, entry.toolTip, NavViewType::playlistDetails, root);
            const auto playlist = Data::Playlist::localSpecialPlaylists(entry.kind, *m_app.libraryDatabase);
            // A special playlist without an id is still listed, with -1 as its page's id.
            child.navItem.integerId = playlist.playlistId.value_or(-1);
            section.children.push_back(std::move(child));
        }
    }
    entries.push_back(std::move(section));
    applySourceOrder(reload);
}

// Sorts by the stored order of kinds. Streaming sections share a rank, so the reference service is
// put first among them. The sort is stable, which leaves the other services in the order they had.
void SourceListPresenter::applySourceOrder(bool reload)
{
    std::vector<SourceListKind> order;
    Streaming::Service reference = Streaming::Service::Qobuz;
    if (m_app.preferences) {
        order = m_app.preferences->getSourceListSorted();
        reference = m_app.preferences->getStreamingReferenceService();
    }
    const auto rank = [&order](const SourceListItem& item) -> unsigned {
        const auto at = std::find(order.begin(), order.end(), item.type);
        if (at != order.end()) return static_cast<unsigned>(at - order.begin());
        // Kinds missing from the stored order come after the listed ones, sorted by their own
        // number. With three kinds stored, the listed ones rank 0 to 2, and an unlisted kind
        // numbered 4 ranks 104.
        return static_cast<unsigned>(static_cast<int>(item.type) + 100);
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const SourceListItem& a, const SourceListItem& b) {
        const unsigned rankA = rank(a);
        const unsigned rankB = rank(b);
        if (rankA != rankB) return rankA < rankB;
        // True only when a is the reference service and b is not. Two sections of that service
        // thus compare as equal, which std::stable_sort needs for a consistent order.
        return a.type == SourceListKind::streaming && a.service == reference && b.service != reference;
    });
    if (reload) reloadOutline();
}

// Remembers the selection even when no view is attached.
void SourceListPresenter::syncSelection(const std::optional<Data::NavItem>& item)
{
    m_selectedNavItem = item;
    reloadOutline();
}

void SourceListPresenter::reloadOutline()
{
    if (m_view) m_view->reloadOutline();
}

void SourceListPresenter::reloadTopLevelItems()
{
    if (m_view) m_view->reloadTopLevelItems();
}

// Null until setUp has inserted the section. The pointer refers into entries, so it must not be
// kept across anything that inserts, erases or sorts sections.
Data::SourceListItem* SourceListPresenter::m_myMusic()
{
    const auto at = indexOfTopLevelKind(entries, SourceListKind::myMusic);
    return at ? &entries[*at] : nullptr;
}

void SourceListPresenter::m_openFoldersBrowser()
{
    const auto navigation = m_app.navigation;
    if (!navigation) return;
    // The button works as a switch: pressed while the folder page is open, it goes back one step
    // instead of opening the page again.
    if (navigation->currentItem().viewType == NavViewType::localFoldersBrowse) {
        navigation->navigateBack(1);
        return;
    }
    Data::NavItem item;
    item.viewType = NavViewType::localFoldersBrowse;
    item.name = localizedString("SourceListFoldersView");
    item.rootName = localizedString("SourceListLocalLibrary");
    item.integerId = -1;
    navigation->navigateTo(std::move(item), true);
}

void SourceListPresenter::m_createPlaylist()
{
    const auto panel = m_app.services ? m_app.services->playlistsPanel : nullptr;
    if (!panel) return;
    panel->setDockedState(m_app.preferences ? m_app.preferences->getPlaylistsPanelDockedState() : 0);
    panel->createPlaylist(PlaylistsPanelPresenter::kPlainPlaylist, std::string(), true);
}

// --- shortcuts -------------------------------------------------------------------------------

void SourceListPresenter::refreshPlaylistShortcuts(bool forceReload)
{
    SourceListItem* myMusic = m_myMusic();
    if (!myMusic) return;
    bool changed = false;
    bool renamed = false;
    auto& children = myMusic->children;
    for (auto child = children.begin(); child != children.end();) {
        // The fixed pages, such as albums or tracks, have no playlist behind them and are skipped.
        if (child->specialType == SourceListSpecialType::none) {
            ++child;
            continue;
        }
        if (child->specialType == SourceListSpecialType::playlistShortcut)
            child->accessoryToolTip = localizedString("Tooltip_Sourcelist_Mymusic_Playlist_Shortcut", true);
        const Data::NavItem& item = child->navItem;
        ShortcutTarget target;
        bool renamesPage = true;
        try {
            // The page's fields decide which lookup to ask: a service means streaming, the option
            // flag means iTunes, anything else is a library playlist. A lookup that is not set
            // leaves the target unknown.
            if (item.service) {
                if (m_targets.streaming) target = m_targets.streaming(*item.service, item.stringId);
            } else if (item.option) {
                // For an iTunes playlist only the displayed name follows a rename. The name in its
                // page stays as stored.
                renamesPage = false;
                if (m_targets.iTunes) target = m_targets.iTunes(item.integerId);
            } else if (m_targets.local) {
                target = m_targets.local(item.integerId);
            }
        } catch (const std::exception& error) {
            ::logMessage(std::string("Checking a sidebar shortcut failed: ") + error.what(), Util::LogError);
            // A failed lookup counts as unknown, so an error can neither remove nor rename a
            // shortcut.
            target = {};
        }
        if (target.state == ShortcutTarget::State::missing) {
            // erase returns the next child, so the loop must not advance again. The item reference
            // taken above is invalid from here on.
            child = children.erase(child);
            changed = true;
            continue;
        }
        if (target.state == ShortcutTarget::State::found && target.title != child->displayName) {
            if (renamesPage) child->navItem.name = target.title;
            child->displayName = target.title;
            changed = true;
            // Only a renamed shortcut calls for sorting. The newly created playlists are listed by
            // age, not by name.
            renamed = renamed || child->specialType == SourceListSpecialType::playlistShortcut;
        }
        ++child;
    }
    // A rename may break the shortcuts' order by name.
    if (renamed) {
        // The shortcuts form one unbroken run among the children, so the range from the first to
        // the next child of another kind covers them all. The sort leaves the fixed pages before
        // and the new playlists after them in place.
        const auto first = std::find_if(children.begin(), children.end(), [](const SourceListItem& child) {
            return child.specialType == SourceListSpecialType::playlistShortcut;
        });
        const auto last = std::find_if(first, children.end(), [](const SourceListItem& child) {
            return child.specialType != SourceListSpecialType::playlistShortcut;
        });
        std::stable_sort(first, last, [](const SourceListItem& a, const SourceListItem& b) {
            return a.displayName < b.displayName;
        });
    }
    // What the library or a service says of the shortcuts' playlists is kept without the window
    // waiting for the database thread.
    if (changed) m_storeShortcuts(true);
    if (changed || forceReload) reloadOutline();
}

// The refresh comes after the removal and gives the service's shortcuts a new check. If its
// credentials are gone too, the lookup reports them missing and they leave My Music.
void SourceListPresenter::removeServiceSection(Streaming::Service service)
{
    SourceListPort::removeServiceSection(service);
    refreshPlaylistShortcuts(true);
}

// Only updated or deleted playlists can rename or remove what a shortcut points to, so other
// changes are ignored. The entries are touched in the task for the main thread, not in the
// listener's own call.
void SourceListPresenter::onLibraryChanged(const Data::DbChangeSet& changes)
{
    if (!isPlaylistsTable(changes.updated) && !isPlaylistsTable(changes.deleted)) return;
    // What was read before the change may be what it replaced; the pinned ones are read again.
    if (m_targets.forgetLocal) m_targets.forgetLocal();
    std::weak_ptr<SourceListPresenter> weak = weak_from_this();
    Dispatch::runOnMain([weak] {
        const auto self = weak.lock();
        if (!self) return;
        // With a reader available, the refresh follows once the new titles are in. Without one,
        // the lookups are asked straight away.
        if (self->m_targets.readLocal) self->m_readLocalShortcuts();
        else self->refreshPlaylistShortcuts(false);
    });
}

// Allows one read at a time. A request made during a read only sets a flag, so any number of
// changes in that time lead to a single further read.
void SourceListPresenter::m_readLocalShortcuts()
{
    if (!m_targets.readLocal) return;
    if (m_readingLocalShortcuts) {
        m_readLocalShortcutsAgain = true;
        return;
    }
    SourceListItem* myMusic = m_myMusic();
    if (!myMusic) return;
    std::vector<std::int64_t> playlistIds;
    // Takes the library's own playlists, both pinned and newly created. Streaming and iTunes
    // entries are left out, as their lookups do not use the database.
    for (const auto& child : myMusic->children)
        if (child.specialType != SourceListSpecialType::none && !child.navItem.service && !child.navItem.option)
            playlistIds.push_back(child.navItem.integerId);
    if (playlistIds.empty()) return;
    // Has to be set before readLocal is called: without a database that call runs the callback at
    // once, and a flag set afterwards would stay on and block every later read.
    m_readingLocalShortcuts = true;
    std::weak_ptr<SourceListPresenter> weak = weak_from_this();
    m_targets.readLocal(std::move(playlistIds), [weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->m_readingLocalShortcuts = false;
        self->refreshPlaylistShortcuts(false);
        // The exchange clears the request before the next read starts, so a change heard during
        // that read can set it again.
        if (std::exchange(self->m_readLocalShortcutsAgain, false)) self->m_readLocalShortcuts();
    });
}

// Returns true only if the entry was added. A playlist already pinned is turned down silently, and
// this is checked before the limit, so a duplicate does not bring up the popup about too many
// shortcuts.
bool SourceListPresenter::addPlaylistShortcut(Data::SourceListItem entry)
{
    SourceListItem* myMusic = m_myMusic();
    if (!myMusic) return false;
    if (findPlaylistShortcut(entries, shortcutPlaylistOf(entry.navItem))) return false;
    auto& children = myMusic->children;
    const auto count = static_cast<std::size_t>(std::count_if(children.begin(), children.end(), [](const SourceListItem& child) {
        return child.specialType == SourceListSpecialType::playlistShortcut;
    }));
    // Missing preferences, an empty value and an unreadable value all lead to the default.
    const unsigned maximum =
        sidebarMaxShortcuts(m_app.preferences ? m_app.preferences->getValue(kSidebarMaxShortcutsKey) : std::string())
            .value_or(kDefaultMaxShortcuts);
    // With a maximum of 10 and 10 shortcuts present, the eleventh is refused. Newly created
    // playlists are not counted.
    if (count >= maximum) {
        m_app.showPopup(localizedString("SourceListTooManyShortcutsAlertTitle"),
                        localizedString("SourceListTooManyShortcutsAlterText"), {localizedString("CancelButton")},
                        [](int) {});
        return false;
    }
    entry.accessoryToolTip = localizedString("Tooltip_Sourcelist_Mymusic_Playlist_Shortcut", true);
    entry.specialType = SourceListSpecialType::playlistShortcut;
    // Finds a place that keeps the shortcuts together: after the first shortcut if there is one,
    // otherwise before the new playlists, or at the end if there are none. The exact place within
    // the run does not matter, as the run is sorted next.
    auto at = std::find_if(children.begin(), children.end(),
                           [](const SourceListItem& child) { return child.specialType != SourceListSpecialType::none; });
    if (at != children.end() && at->specialType == SourceListSpecialType::playlistShortcut) ++at;
    children.insert(at, std::move(entry));
    const auto first = std::find_if(children.begin(), children.end(), [](const SourceListItem& child) {
        return child.specialType == SourceListSpecialType::playlistShortcut;
    });
    const auto last = std::find_if(first, children.end(), [](const SourceListItem& child) {
        return child.specialType != SourceListSpecialType::playlistShortcut;
    });
    // Compares plain characters, so capitals sort before small letters: "Zoo" comes before
    // "ambient".
    std::stable_sort(first, last, [](const SourceListItem& a, const SourceListItem& b) { return a.displayName < b.displayName; });
    m_storeShortcuts();
    reloadOutline();
    return true;
}

// Removes the shortcut that shows the same page as entry, which may therefore be a copy. Nothing
// is stored if none matches, but the outline is redrawn either way.
void SourceListPresenter::removePlaylistShortcut(const Data::SourceListItem& entry, bool refreshPanel)
{
    SourceListItem* myMusic = m_myMusic();
    if (!myMusic) return;
    auto& children = myMusic->children;
    const auto at = std::find_if(children.begin(), children.end(), [&](const SourceListItem& child) {
        return child.specialType == SourceListSpecialType::playlistShortcut && samePage(child.navItem, entry.navItem);
    });
    if (at != children.end()) {
        children.erase(at);
        m_storeShortcuts();
    }
    reloadOutline();
    if (refreshPanel && m_app.services && m_app.services->playlistsPanel) m_app.services->playlistsPanel->buildPlaylistsTree();
}

// Keeps at most the two newest playlists, the older one first. They are appended after the
// shortcuts and are stored at once.
void SourceListPresenter::addNewlyCreatedPlaylist(Data::SourceListItem entry)
{
    SourceListItem* myMusic = m_myMusic();
    if (!myMusic) return;
    entry.specialType = SourceListSpecialType::newlyCreatedPlaylist;
    auto& children = myMusic->children;
    const auto first = std::find_if(children.begin(), children.end(), [](const SourceListItem& child) {
        return child.specialType == SourceListSpecialType::newlyCreatedPlaylist;
    });
    // With two already listed, the second moves to the first place and the new one takes the
    // second. A list of A and B becomes B and C when C arrives.
    if (first != children.end() && std::next(first) != children.end() &&
        std::next(first)->specialType == SourceListSpecialType::newlyCreatedPlaylist) {
        *first = std::move(*std::next(first));
        *std::next(first) = std::move(entry);
    } else {
        children.push_back(std::move(entry));
    }
    m_storeShortcuts();
    reloadOutline();
}

// --- search sources ---------------------------------------------------------------------------

void SourceListPresenter::showSearchSources(const std::vector<std::uint32_t>& keys)
{
    m_showsSearchSources = true;
    activeSearchSources = keys.empty() ? sourceListItemKeys(entries) : keys;
    reloadTopLevelItems();
}

// Switches one source of the search on or off, then passes the result to the search page if it is
// open. With solo, the source becomes the only active one.
void SourceListPresenter::setSearchSourceActive(int type, std::optional<int> service, bool active, bool solo)
{
    // Has to give the same number as the keys that sourceListItemKeys puts in the list, or the
    // search below finds nothing. Type 3 with service 2 gives 3002, and no service counts as 0.
    const auto key = static_cast<std::uint32_t>(type * 1000 + service.value_or(0));
    if (active && solo) {
        activeSearchSources = {key};
        reloadTopLevelItems();
    }
    // Searched only after the solo case has replaced the list, which would have invalidated an
    // earlier iterator. After solo the key is found here, so it is not added twice.
    const auto at = std::find(activeSearchSources.begin(), activeSearchSources.end(), key);
    if (!active) {
        if (at != activeSearchSources.end()) {
            activeSearchSources.erase(at);
            // The list never stays empty: switching off the last source switches all of them on
            // again. From 1000 and 3002, removing 3002 leaves 1000, and removing 1000 as well
            // brings back every section.
            if (activeSearchSources.empty()) {
                activeSearchSources = sourceListItemKeys(entries);
                reloadTopLevelItems();
            }
        }
    } else if (at == activeSearchSources.end()) {
        activeSearchSources.push_back(key);
    }
    // A copy, so that the search model and the page's text below get the same sources even if the
    // reload should lead to another change of the member.
    const auto sources = activeSearchSources;
    const auto navigation = m_app.navigation;
    if (!navigation || navigation->currentItem().viewType != NavViewType::globalSearch) return;
    if (const auto& page = navigation->presenter()) {
        const auto lists = page->sectionLists();
        if (!lists.empty() && lists.front() && lists.front()->contentKind() == 8) {
            if (auto* search = dynamic_cast<Remote::RemoteSearchModel*>(lists.front().get())) {
                search->setActiveSources(sources);
                lists.front()->reload(false);
            }
        }
    }
    // Writes the sources into the current page's text together with its query, so the page's entry
    // in the navigation matches what is shown. Text that holds no readable query is treated as an
    // empty one.
    const auto shown = Data::searchQueryFromText(navigation->currentItem().stringId);
    navigation->setCurrentStringId(Data::searchQueryText(
        Data::SearchQuery{shown ? shown->query : std::string(),
                          std::vector<Data::SourceListItemKey>(sources.begin(), sources.end())}));
}

// --- saved state --------------------------------------------------------------------------------

void SourceListPresenter::m_restoreShortcuts(Data::SourceListItem& myMusic) const
{
    if (!m_app.preferences) return;
    // The shortcuts, then the playlists just created, each kind in its stored order.
    for (const auto& [key, kind] : {std::pair{kSidebarShortcutsKey, SourceListSpecialType::playlistShortcut},
                                    std::pair{kSidebarNewPlaylistsKey, SourceListSpecialType::newlyCreatedPlaylist}}) {
        rapidjson::Document document;
        // A text that is missing, damaged or not an array skips only its own kind. The other one
        // is still restored.
        if (!parseSidebarText(m_app.preferences->getValue(key), document) || !document.IsArray()) continue;
        for (const auto& element : document.GetArray()) {
            if (!element.IsObject()) continue;
            try {
                SourceListItem item = Data::sourceListItemFromJson(element);
                // Entries from the second text get their kind set here. Those from the first keep
                // the kind that was read from their JSON.
                if (kind == SourceListSpecialType::newlyCreatedPlaylist) item.specialType = kind;
                myMusic.children.push_back(std::move(item));
            } catch (const std::exception&) {
                // One unreadable entry is dropped; the others are kept.
            }
        }
    }
}

// Leaves the list empty if nothing usable is stored, which showSearchSources callers can pass on
// to mean all sections. Elements that are not unsigned numbers are skipped.
void SourceListPresenter::m_restoreSearchSources()
{
    activeSearchSources.clear();
    if (!m_app.preferences) return;
    rapidjson::Document document;
    if (!parseSidebarText(m_app.preferences->getValue(kSidebarSearchSourcesKey), document) || !document.IsArray()) return;
    for (const auto& element : document.GetArray())
        if (element.IsUint()) activeSearchSources.push_back(element.GetUint());
}

// Writes both lists as JSON. The texts are made here in either case, so the delayed write needs
// neither the entries nor this presenter. With behind set, the writing goes to the database
// thread, or happens at once if there is no database.
void SourceListPresenter::m_storeShortcuts(bool behind)
{
    const SourceListItem* myMusic = m_myMusic();
    if (!m_app.preferences || !myMusic) return;
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartArray();
    const auto& children = myMusic->children;
    // Writes the run from the first shortcut to the next child of another kind. A shortcut placed
    // outside that run would not be saved.
    auto child = std::find_if(children.begin(), children.end(), [](const SourceListItem& item) {
        return item.specialType == SourceListSpecialType::playlistShortcut;
    });
    for (; child != children.end() && child->specialType == SourceListSpecialType::playlistShortcut; ++child)
        Data::sourceListItemToJson(*child, writer);
    writer.EndArray();
    // The playlists just created are listed again at the next start, also after a kill.
    rapidjson::StringBuffer created;
    Data::JsonWriter createdWriter(created);
    createdWriter.StartArray();
    for (const SourceListItem& item : children)
        if (item.specialType == SourceListSpecialType::newlyCreatedPlaylist) Data::sourceListItemToJson(item, createdWriter);
    createdWriter.EndArray();
    // Each store takes a new number from a counter shared with the waiting tasks. If a delayed
    // store took 5 and an immediate one then took 6, the delayed one finds 6 when it runs and
    // leaves the newer texts alone.
    const std::uint64_t store = ++*m_shortcutStores;
    if (!behind || !m_app.libraryDatabase) {
        m_app.preferences->setValue(kSidebarShortcutsKey, buffer.GetString());
        m_app.preferences->setValue(kSidebarNewPlaylistsKey, created.GetString());
        return;
    }
    // Written on the database thread, in one task with its check: a store asked later (at
    // once or behind) holds the newer texts, and this one then writes nothing.
    m_app.libraryDatabase->runAsync([preferences = std::weak_ptr<Data::LibraryPreferences>(m_app.preferences),
                                     stores = m_shortcutStores, store, shortcuts = std::string(buffer.GetString()),
                                     newlyCreated = std::string(created.GetString())] {
        // Only weak or shared copies are captured, so the task can run after the presenter is
        // gone. If the preferences are gone as well, nothing is written.
        const auto kept = preferences.lock();
        if (!kept || stores->load() != store) return;
        kept->setValue(kSidebarShortcutsKey, shortcuts);
        kept->setValue(kSidebarNewPlaylistsKey, newlyCreated);
    });
}

// Stops listening, saves the state and lets go of the view, in that order. Entries and preferences
// are still complete while the state is written. The flag and the emptied m_view make a later call
// skip what is already done.
void SourceListPresenter::saveStateAndDetachView()
{
    if (m_changeListenerRegistered) {
        if (m_app.libraryDatabase) m_app.libraryDatabase->removeChangeListener(m_changeListenerHandle);
        m_changeListenerRegistered = false;
    }
    const auto preferences = m_app.preferences;
    if (preferences) {
        // Stored at once rather than behind. This also takes a newer number, so a delayed store
        // still waiting does not overwrite it.
        m_storeShortcuts();
        // Every section active is stored as "all", so that sections added later take part.
        const auto keys = sourceListItemKeys(entries);
        const std::set<std::uint32_t> all(keys.begin(), keys.end());
        const std::set<std::uint32_t> active(activeSearchSources.begin(), activeSearchSources.end());
        // The comparison uses sets, so neither order nor duplicates matter. The cleared list is
        // written as an empty array.
        if (active == all) activeSearchSources.clear();
        rapidjson::StringBuffer buffer;
        Data::JsonWriter writer(buffer);
        writer.StartArray();
        for (const auto key : activeSearchSources)
            writer.Uint(key);
        writer.EndArray();
        preferences->setValue(kSidebarSearchSourcesKey, buffer.GetString());
        // The expanded state is saved only while a view is attached. Streaming sections are stored
        // under their service's word, the others under the number of their kind, so that services
        // do not share one value.
        if (m_view)
            for (const auto& item : entries) {
                const std::string name =
                    item.service ? "StreamingBrowseExpanded" + std::string(Streaming::serviceWord(*item.service))
                                 : "SourceListItemExpanded_" + std::to_string(static_cast<int>(item.type));
                preferences->setValue(name, item.expanded ? "1" : "0");
            }
    }
    // m_view is emptied before the view is told, so a call back from the view finds no view
    // attached.
    if (auto view = std::exchange(m_view, nullptr)) view->setPresenter(nullptr);
}

// --- drops ------------------------------------------------------------------------------------

bool SourceListPresenter::validateDrop(const SourceListItem& target, const std::string& tracksJson)
{
    if (target.type == SourceListKind::playQueue) return true;
    if (target.type != SourceListKind::myMusic) return false;
    if (target.navItem.viewType == NavViewType::playlistsBrowse) return true;
    if (target.navItem.viewType != NavViewType::playlistDetails) return false;
    const auto panel = m_app.services ? m_app.services->playlistsPanel : nullptr;
    return panel && panel->validateTracksDrop(shortcutPlaylistOf(target.navItem), tracksJson);
}

// Repeats the case distinction of validateDrop, so a target added to one has to be added to the
// other. My Music passes the tracks to the playlists panel; the play queue decodes them and adds
// them itself.
void SourceListPresenter::acceptDrop(const SourceListItem& target, const std::string& tracksJson)
{
    if (target.type == SourceListKind::myMusic) {
        const auto panel = m_app.services ? m_app.services->playlistsPanel : nullptr;
        if (!panel) return;
        if (target.navItem.viewType == NavViewType::playlistDetails) {
            panel->acceptTracksDrop(shortcutPlaylistOf(target.navItem), tracksJson);
        } else if (target.navItem.viewType == NavViewType::playlistsBrowse) {
            panel->setDockedState(m_app.preferences ? m_app.preferences->getPlaylistsPanelDockedState() : 0);
            panel->createPlaylistWithTracks(tracksJson);
        }
        return;
    }
    if (target.type != SourceListKind::playQueue) return;
    auto queue = m_queue();
    auto* local = dynamic_cast<LocalPlayQueue*>(queue.get());
    // The cast gives null both for no queue and for a queue of another kind, so one test covers
    // them. The iTunes queue takes no dropped tracks. This is checked before decoding, so that no
    // files are imported for nothing.
    if (!local || local->isITunesQueue()) return;
    const auto database = m_app.libraryDatabase;
    if (!database) return;
    std::weak_ptr<SourceListPresenter> weak = weak_from_this();
    std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
    decodeDroppedTracksImportingFiles(
        tracksJson, database.get(), m_app.services ? m_app.services->folderSync : nullptr,
        [weak, weakDatabase](std::vector<Data::Track> tracks) {
            // Decoding may import files, so presenter, database and queue are all looked up again.
            // If any is gone by then, the drop ends here without a change.
            const auto self = weak.lock();
            const auto database = weakDatabase.lock();
            if (!self || !database || tracks.empty()) return;
            // The queue as it is once the files are read.
            auto queue = self->m_queue();
            auto* local = dynamic_cast<LocalPlayQueue*>(queue.get());
            if (!local || local->isITunesQueue()) return;
            std::vector<Data::Track> collected;
            for (auto& track : tracks) {
                // A track from outside the library joins it first; one that cannot be saved
                // is not queued.
                if (!track.track_id && !track.save(database.get())) continue;
                // A track still without an id after saving is left out too: everything that
                // reaches the queue has a library id.
                if (!track.track_id) continue;
                collected.push_back(std::move(track));
            }
            if (collected.empty()) return;
            // All tracks go in with a single call, in the order they were dropped.
            local->appendTracks(std::move(collected), Util::localizedString("PlayQueuePaste"), false);
        });
}

void SourceListPresenter::showRadioUrlEntry()
{
    m_showRadioUrlEntry("https://");
}

void SourceListPresenter::m_showRadioUrlEntry(const std::string& initialText)
{
    // No entry is offered while the iTunes queue is in use, as addRadioUrl could not add to it. A
    // missing queue does not stop the popup here; it is checked again when the text arrives.
    const auto queue = m_queue();
    if (queue && queue->isITunesQueue()) return;
    std::weak_ptr<SourceListPresenter> weak = weak_from_this();
    // A text-input popup is the window's alone: remote clients are not shown it.
    m_app.showFilledPopup(
        ModalPopupType::textInput,
        [&initialText](ModalPopupPresenter& popup) {
            popup.title = Util::localizedString("RadioUrlInputTitle");
            popup.message = Util::localizedString("RadioUrlInputText");
            popup.inputText = initialText;
            popup.buttons = {Util::localizedString("RadioUrlEnterButton"),
                             Util::localizedString("RadioUrlPlayNowButton"), Util::localizedString("CancelButton")};
        },
        [weak](int index, const std::string& text) {
            const auto self = weak.lock();
            // A negative index is no button and is dropped before the cast, which would turn it
            // into a huge number.
            if (!self || index < 0) return;
            self->addRadioUrl(static_cast<unsigned>(index), text);
        });
}

// Handles the popup's answer. An address that is not accepted is logged and the popup opens again
// with the text as typed, so the user can correct it instead of starting over. An accepted one is
// added to the local queue or replaces its content.
void SourceListPresenter::addRadioUrl(unsigned button, const std::string& text)
{
    // Cancel arrives here as button 2 and ends without a message, as does an empty text.
    if (button > kRadioEntryPlayNowButton || text.empty()) return;
    const auto address = radioStreamAddress(text);
    if (!address) {
        logRefusedRadioEntry(text);
        m_showRadioUrlEntry(text);
        return;
    }
    try {
        Data::Track track = radioStreamTrack(*address);
        auto queue = m_queue();
        auto* local = dynamic_cast<LocalPlayQueue*>(queue.get());
        // A good address still leads to nothing if the local queue is not the one in use by now.
        if (!local || local->isITunesQueue()) return;
        std::vector<Data::Track> tracks{std::move(track)};
        // Play now replaces the queue's tracks with the stream, starting at index 0. Add puts it
        // behind those already there.
        if (button == kRadioEntryPlayNowButton)
            local->setTracks(std::move(tracks), 0, true, Util::localizedString("PlayQueueUndoSetTracks"));
        else if (button == kRadioEntryAddButton)
            local->appendTracks(std::move(tracks), Util::localizedString("AddRadioUrlUndo"), false);
    } catch (const std::exception&) {
        logRefusedRadioEntry(text);
    }
}

}  // namespace Corvelane::Controller
