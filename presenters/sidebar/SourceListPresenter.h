// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar's presenter: its sections and their entries, the order the sections come in,
// the playlist shortcuts of My Music, the search sources of the global search, the state kept
// between runs, and what the entries' buttons do.

#include "controller/app/SourceListPort.h"
#include "foundation/records/NavItem.h"
#include "foundation/records/SourceListItem.h"
#include "foundation/records/StreamingService.h"

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
}

namespace Corvelane::Controller {

class AppController;
class PlayQueue;
class SourceListPresenter;
struct PlaylistRef;

// The sidebar view. It reads the presenter's sections when told to reload. Main thread.
class SourceListView {
public:
    virtual ~SourceListView() = default;
    // Rebuilds every entry and selects the one whose page is the presenter's selection.
    virtual void reloadOutline() = 0;
    // Rebuilds the sections alone (their search toggles).
    virtual void reloadTopLevelItems() = 0;
    // The presenter the view calls back; none once the presenter lets the view go.
    virtual void setPresenter(SourceListPresenter* presenter) = 0;
};

// What the check of a shortcut learned of its playlist. `unknown` (no registry, a service
// whose playlists are not fetched yet, a library or credential store that does not answer)
// keeps the shortcut as it is: only a playlist known to be gone removes it.
struct ShortcutTarget {
    enum class State { unknown, missing, found };
    State state = State::unknown;
    std::string title;
};

// Where the shortcuts' playlists are looked up. Each may be empty: every answer is then
// unknown. Main thread.
struct ShortcutTargets {
    std::function<ShortcutTarget(Streaming::Service service, const std::string& streamingId)> streaming;
    std::function<ShortcutTarget(std::int64_t persistentId)> iTunes;
    std::function<ShortcutTarget(std::int64_t playlistId)> local;
    // Reads the library playlists `playlistIds` off the main thread and calls `then` on it once
    // `local` answers for them as read; until then `local` answers for them as last read
    // (unknown since forgetLocal). None: `local` answers at once.
    std::function<void(std::vector<std::int64_t> playlistIds, std::function<void()> then)> readLocal;
    // The library's playlists changed: `local` answers unknown for every playlist until
    // readLocal has read it since. A title read before a rename would otherwise take the new
    // one back from a shortcut pinned later, which no read follows.
    std::function<void()> forgetLocal;
};

class SourceListPresenter : public SourceListPort, public std::enable_shared_from_this<SourceListPresenter> {
public:
    // The queue entries go to, asked for at each use (none while no player exists).
    using QueueLookup = std::function<std::shared_ptr<PlayQueue>()>;

    // Shortcuts allowed when "SourceListMaxShortcuts" holds no number.
    static constexpr unsigned kDefaultMaxShortcuts = 3;

    // `app` outlives the presenter. Without `queue`, the playback controller's queue. The
    // sections are empty until `setUp`. Main thread.
    static std::shared_ptr<SourceListPresenter> create(AppController& app, QueueLookup queue = {});
    // Stores the state and lets the view go when one is still attached.
    ~SourceListPresenter() override;
    SourceListPresenter(const SourceListPresenter&) = delete;
    SourceListPresenter& operator=(const SourceListPresenter&) = delete;

    // The start-up's set-up, once: My Music with the saved shortcuts, Local Library, the
    // check of the shortcuts, the saved search sources and the library change listener.
    // Main thread.
    void setUp();
    // Where shortcuts are checked; the start-up's are the library, the iTunes library reader
    // and the streaming registry of `app`. Main thread.
    void setShortcutTargets(ShortcutTargets targets) { m_targets = std::move(targets); }
    // The sidebar view; it is told of this presenter. Main thread.
    void attachView(std::shared_ptr<SourceListView> view);
    const std::shared_ptr<SourceListView>& view() const { return m_view; }

    // --- sections ---
    void buildLocalSection(bool reload) override;
    void applySourceOrder(bool reload) override;
    void refreshPlaylistShortcuts(bool forceReload) override;
    void removeServiceSection(Streaming::Service service) override;
    void syncSelection(const std::optional<Data::NavItem>& item) override;
    void saveStateAndDetachView() override;
    // Redraw the view, when one is attached.
    void reloadOutline();
    void reloadTopLevelItems();
    const std::optional<Data::NavItem>& selectedNavItem() const { return m_selectedNavItem; }

    // The library's change listener: a change of the playlists table checks the shortcuts
    // on a later turn of the main queue. Main thread.
    void onLibraryChanged(const Data::DbChangeSet& changes);

    // --- shortcuts and newly created playlists of My Music ---
    // Pins the entry's playlist to My Music, the shortcuts kept sorted by name. False when
    // it is pinned already, when there is no My Music, or (with an alert) when the maximum
    // of "SourceListMaxShortcuts" is reached.
    bool addPlaylistShortcut(Data::SourceListItem entry);
    // Unpins the shortcut opening the entry's page. `refreshPanel` also redraws the
    // playlists panel.
    void removePlaylistShortcut(const Data::SourceListItem& entry, bool refreshPanel);
    // Lists a playlist just created below the shortcuts; the two newest stay.
    void addNewlyCreatedPlaylist(Data::SourceListItem entry);

    // --- search sources ---
    // The sidebar shows its sections as search sources, `keys` active (all when empty).
    void showSearchSources(const std::vector<std::uint32_t>& keys);
    // Switches a source on or off, or (`solo`) makes it the only one; a global search page
    // being shown searches again with the new sources.
    void setSearchSourceActive(int type, std::optional<int> service, bool active, bool solo);
    bool showsSearchSources() const { return m_showsSearchSources; }
    void setShowsSearchSources(bool shown) { m_showsSearchSources = shown; }

    // --- drops of dragged tracks ---
    // Whether the entry takes a drop of `tracksJson` (the text of a JSON array of track
    // objects): the play queue always, the playlists entry always, a playlist entry as the
    // playlists panel decides, nothing else. Main thread.
    bool validateDrop(const Data::SourceListItem& target, const std::string& tracksJson);
    // The drop: the play queue appends the tracks (undo "PlayQueuePaste"), a playlist entry
    // hands them to the playlists panel, the playlists entry starts a new playlist with them.
    // Main thread (waits for the database thread).
    void acceptDrop(const Data::SourceListItem& target, const std::string& tracksJson);

    // --- the radio stream entry ---
    // The Radios entry's add button: asks for a stream address in a text popup whose buttons
    // add it to the queue (0), play it at once (1) or cancel (2). Nothing while the queue
    // mirrors the external player. Main thread.
    void showRadioUrlEntry();
    // That popup's answer. A text that is no http or https stream address shows the popup
    // again with the text; cancel and an empty text do nothing. Main thread.
    void addRadioUrl(unsigned button, const std::string& text);

private:
    SourceListPresenter(AppController& app, QueueLookup queue);
    void m_showRadioUrlEntry(const std::string& initialText);
    Data::SourceListItem m_buildMyMusic() const;
    void m_restoreShortcuts(Data::SourceListItem& myMusic) const;
    // Stores the shortcuts as they are now: a pin, an unpin or a playlist gone is kept even
    // when the program never reaches its ordinary quit. `behind`: queued on the database
    // thread rather than waited for.
    void m_storeShortcuts(bool behind = false);
    void m_restoreSearchSources();
    Data::SourceListItem* m_myMusic();
    void m_openFoldersBrowser();
    void m_createPlaylist();
    // The library shortcuts' playlists read again off the main thread (readLocal), and the
    // shortcuts checked once they answer; asked again meanwhile, read once more after.
    void m_readLocalShortcuts();

    AppController& m_app;
    QueueLookup m_queue;
    ShortcutTargets m_targets;
    std::optional<Data::NavItem> m_selectedNavItem;
    std::shared_ptr<SourceListView> m_view;
    std::uint64_t m_changeListenerHandle = 0;
    bool m_changeListenerRegistered = false;
    bool m_showsSearchSources = false;
    bool m_readingLocalShortcuts = false;
    // The stores of the shortcuts asked so far; one queued behind writes only while it is the
    // latest.
    std::shared_ptr<std::atomic<std::uint64_t>> m_shortcutStores = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool m_readLocalShortcutsAgain = false;
};

// One key per section, in order: kind × 1000, plus the service's number for a section
// with a service.
std::vector<std::uint32_t> sourceListItemKeys(std::span<const Data::SourceListItem> items);

// Whether My Music has a shortcut to the playlist: a streaming one by service and streaming
// id, any other by library id and whether it is the iTunes library's.
bool findPlaylistShortcut(std::span<const Data::SourceListItem> items, const PlaylistRef& playlist);

// The position of the first section of `type`; none when the sidebar has none.
std::optional<std::size_t> indexOfTopLevelKind(std::span<const Data::SourceListItem> items, Data::SourceListKind type);

}  // namespace Corvelane::Controller
