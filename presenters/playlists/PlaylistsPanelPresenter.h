// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlists panel's presenter: the tree of the library's playlists and folders, the
// iTunes/Music playlists and each signed-in service's playlists, kept in step with the
// library; the expanded rows kept between runs; and the creation and renaming of playlists,
// each with its undo.

#include "controller/app/PresenterPorts.h"
#include "foundation/records/NavItem.h"
#include "library/playlistfiles/PlaylistItem.h"
#include "library/playlists/Playlist.h"
#include "library/playlists/PlaylistRef.h"
#include "presenters/playlists/SelectedPlaylistBox.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class PlaylistFile;
class PlaylistItemClients;
struct DbChangeSet;
class Track;
}

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Platform {
class IcuCollator;
}

namespace Corvelane::Controller {
class AppController;
class ModalPopupPresenter;
class UndoStack;
}

namespace Corvelane::Playlists {

using Controller::PlaylistRef;
struct SelectedPlaylistBoxState;

// One row of the tree: its identity, the text shown, its kind and its rows below.
struct PlaylistTreeNode {
    PlaylistRef ref;
    std::string name;
    Data::PlaylistType type = Data::PlaylistType::normal;
    bool expanded = false;
    std::vector<PlaylistTreeNode> children;
};

// A library playlist with everything below it, as stored at one moment: what an undo needs
// to delete it and write it back.
struct PlaylistTreeSnapshot {
    Data::Playlist record;
    // A manual playlist's tracks, in position order.
    std::vector<std::int64_t> trackIds;
    std::vector<PlaylistTreeSnapshot> children;

    // The playlist `id` and its subtree; none without such a row. Any thread (waits).
    static std::optional<PlaylistTreeSnapshot> take(Data::LibraryDatabase& database, std::int64_t id);
    // Writes the subtree back as new rows below `parentId` (the top level without one, or
    // when that folder is gone); the new id of its root. Any thread (waits).
    std::optional<std::int64_t> restore(Data::LibraryDatabase& database, std::optional<std::int64_t> parentId) const;
};

// Deletes playlist `id` with its subtree; what was deleted, none when the row is gone (or is
// a service's). Any thread (waits).
std::optional<PlaylistTreeSnapshot> removePlaylistTree(Data::LibraryDatabase& database, std::int64_t id);

// Writes a deleted subtree back and records the inverse, which deletes it again. Run by an
// undo or redo. Any thread (waits).
void restorePlaylistTreeWithUndo(std::weak_ptr<Data::LibraryDatabase> database, Controller::UndoStack& undo,
                                 const PlaylistTreeSnapshot& snapshot);

// Deletes playlist `id` with its subtree and records the inverse, which writes it back,
// whose inverse deletes it again. False when the row is gone. Any thread (waits).
bool deletePlaylistTreeWithUndo(std::weak_ptr<Data::LibraryDatabase> database, Controller::UndoStack& undo,
                                std::int64_t id);

// The title proposed among `titles`: `base` when none is it, else `base` with the next number
// after the highest " NN" any has after it. Any thread.
std::string uniqueTitleAmong(const std::string& base, const std::vector<std::string>& titles);
// The title proposed for a new playlist: `base` when no playlist has it, else `base` with the
// next number after the highest " NN" any playlist has after it. Database thread.
std::string uniquePlaylistTitle(Data::LibraryDatabase& database, const std::string& base);

// The page of a playlist: a service's (none without its id), the iTunes library's, or the
// library's under its stored title (none once it is gone). Main thread (waits).
std::optional<Data::NavItem> makePlaylistNavItem(const PlaylistRef& playlist, const std::string& name,
                                                 Data::LibraryDatabase* database);
// The page of the library's playlist `playlist` under `title`, read nowhere. Any thread.
Data::NavItem libraryPlaylistNavItem(const PlaylistRef& playlist, const std::string& title);
// The iTunes/Music root's name: the panel's text with its first "iTunes" read as "Music".
std::string iTunesPlaylistsRootName();
// A page's root name: the pages' own text around the source's name, cut to kRootNameBytes.
std::string playlistsRootName(const std::string& sourceName);
constexpr std::size_t kRootNameBytes = 127;

// The stored "PlaylistsSelectedBoxExpanded" text read as the box's state: a base-10 number
// other than 0 is expanded, 0 collapsed; an empty text or one that is no number is expanded.
bool selectedBoxExpandedFromText(const std::string& text);

// The panel view. It reads the presenter's tree (`roots`) and box state (`selectedBoxState()`)
// when told to reload. Main thread.
class PlaylistsPanelView {
public:
    virtual ~PlaylistsPanelView() = default;
    virtual void reloadOutline() = 0;
    virtual void reloadSelectedPlaylistBox() = 0;
    // Only the box's line of the selected playlist's count and length, without touching what
    // is being typed in its name or description.
    virtual void showSelectedPlaylistInfo(const std::string& info, bool shown) = 0;
    // The box's editable title while a creation is pending.
    virtual void showNewPlaylistEditor(const std::string& title, std::size_t trackCount, double seconds) = 0;
    // The pending creation took another kind (`pendingKind`): its row shows it, and the title
    // typed so far stays in its editor.
    virtual void showPendingKind() {}
    // A playlist written at once under the panel's own proposed title: its row's name editor
    // opens with the keyboard in it, the title offered for typing over.
    virtual void editPlaylistTitle(const PlaylistRef& playlist) { (void)playlist; }
};

class PlaylistsPanelPresenter final : public Controller::PlaylistsPanelPresenter,
                                      public std::enable_shared_from_this<PlaylistsPanelPresenter> {
public:
    // The order of the service roots after the reference service.
    static constexpr Streaming::Service kServiceDisplayOrder[] = {Streaming::Service::Qobuz, Streaming::Service::TIDAL,
                                                                  Streaming::Service::HRA};

    // `app` outlives the presenter. Main thread.
    static std::shared_ptr<PlaylistsPanelPresenter> create(Controller::AppController& app);
    ~PlaylistsPanelPresenter() override;
    PlaylistsPanelPresenter(const PlaylistsPanelPresenter&) = delete;
    PlaylistsPanelPresenter& operator=(const PlaylistsPanelPresenter&) = delete;

    void attachView(std::shared_ptr<PlaylistsPanelView> view) { m_view = std::move(view); }
    const std::shared_ptr<PlaylistsPanelView>& view() const { return m_view; }
    // Stores the expanded rows, stops following the library and lets the view go.
    void detachView();

    // The first start: follows the library, builds the tree, expands the saved rows.
    void initialize();
    // --- the port ---
    void setDockedState(std::int64_t state) override { setDockedStateAndRemember(static_cast<std::int32_t>(state)); }
    // A new item of `kind` at the top level; with `immediate` it is written at once, named
    // `name` or, without one, the proposed title.
    void createPlaylist(int kind, const std::string& name, bool immediate) override;
    // Rebuilds the whole tree, keeping expanded rows and the selection where they still are.
    // The library's playlists are read at once (the caller waits for the database thread).
    void buildPlaylistsTree() override;
    // True from a change of the library's playlists the panel heard until its tree is read again
    // (on the database thread, behind whatever waits there, and put together on the main
    // thread once it answers): meanwhile `roots` may lack what changed.
    bool treeRebuildPending() const { return m_rebuildPosted || m_outlineAsked != m_outlineAnswered; }
    // Calls `then` once the tree has followed the change it heard (at once when none is
    // pending); a later call with the same `key` before then replaces it. Main thread.
    void whenTreeFollows(const void* key, std::function<void()> then);
    // A plain library playlist takes dropped library tracks, files, service tracks, radios
    // and episodes; the user's own playlist of a service, as the service last listed it, that
    // service's tracks and library tracks that came from it; nothing else takes a drop.
    bool validateTracksDrop(const PlaylistRef& playlist, const std::string& tracksJson) override;
    // Adds what the playlist takes through the adding below, which asks about tracks it
    // holds already before writing. Files, service tracks, radios and episodes dropped on a
    // library playlist join the library only once the user has answered.
    void acceptTracksDrop(const PlaylistRef& playlist, const std::string& tracksJson) override;
    void createPlaylistWithTracks(const std::string& tracksJson) override
    {
        startCreation(tracksJson, Data::PlaylistType::normal, true);
    }

    // Puts one service's cached playlists under its root (appended when it has none yet);
    // `batched` leaves the redraw to the caller.
    void addStreamingPlaylists(Streaming::StreamingServiceClient& client, bool& selectionFound, bool batched);
    // The expanded rows below `node` (the roots without one), in pre-order; nothing below a
    // collapsed row.
    std::vector<PlaylistRef> collectExpandedRefs(const PlaylistTreeNode* node = nullptr) const;
    void expandSavedRows(const std::vector<PlaylistRef>& refs, PlaylistTreeNode* node = nullptr);
    // The library's change listener: a change of the playlists table rebuilds the tree once
    // on a later turn of the main queue, however many change sets came meanwhile.
    void onDatabaseChanged(const Data::DbChangeSet& changes);

    // --- creating and renaming ---
    // Opens a pending creation of `type` with the tracks of `tracksJson` (a track array) and a
    // proposed unique title; below the selected folder (or the selected playlist's folder)
    // unless `atTopLevel`.
    void startCreation(const std::string& tracksJson, Data::PlaylistType type, bool atTopLevel);
    // Opens a pending creation under a signed-in service's root (added when missing), with
    // a title no playlist listed there has.
    void createStreamingPlaylist(Streaming::Service service);
    // Times the service's list is fetched again while it does not list a new playlist yet.
    static constexpr std::uint64_t kNewPlaylistRetriesMs[] = {200, 700};
    // Gives the pending creation up: its row goes and the box shows the selection again.
    void cancelPendingCreation();
    // The pending creation becomes one of `type` while its title is still edited; nothing for
    // a service's node, nor once tracks are pending (a playlist made of tracks stays plain).
    void changePendingKind(const PlaylistTreeNode& node, Data::PlaylistType type);
    // Ends a title edit: the pending creation is written with `text`, or else `node` is
    // renamed to it. True when a row was written, or a library row's rename was handed to the
    // database thread (written there without the window waiting; its undo is recorded, or the
    // tree shown again when the row refuses it, once it answers).
    bool renameOrCreate(const PlaylistTreeNode& node, const std::string& text);
    // True while a library row's rename has not answered.
    bool renameAwaited() const { return m_renamesAsked != m_renamesAnswered; }

    // --- deleting ---
    // Removes the row's playlist: a library playlist or folder (asked first unless the user
    // said not to ask again) with its undo; the user's own service playlist, or the
    // subscription to a shared one, at the service after asking. Other rows: nothing.
    void deletePlaylist(const PlaylistTreeNode& node);
    // Deletes the library playlist and records its undo; the playlists browse page deletes
    // through it too, so both share one undo step. False when the row is gone.
    bool deleteLocalPlaylist(std::int64_t playlistId) override;
    // The confirmation's text: the name in the key's text, cut to kConfirmationBytes.
    static std::string confirmationText(const char* key, const std::string& name);
    static constexpr std::size_t kConfirmationBytes = 299;

    // --- moving and copying ---
    // A library playlist or folder moves to the top level (no destination) or into a folder
    // that is neither itself nor below it; a service playlist never moves.
    bool canMovePlaylist(std::int64_t playlistId, bool isStreaming, std::optional<std::int64_t> destination);
    // True when the playlist is in the destination now (also when it already was). The undo
    // puts back the folder alone, so edits made since stay.
    bool movePlaylist(std::int64_t playlistId, bool isStreaming, std::optional<std::int64_t> destination);
    // A plain or smart library playlist copies into any other place, a service playlist into
    // any; a folder never.
    bool canCopyPlaylist(std::int64_t playlistId, bool isStreaming, std::optional<std::int64_t> destination);
    // A copy of a library playlist (same title, rules or tracks in order) with its undo. A
    // service playlist is asked for page by page and written, once whole, as a plain library
    // playlist of its tracks (which join the library), its picture kept only at a web
    // address; its undo deletes the copy. True when made or asked for.
    bool copyPlaylist(const PlaylistRef& playlist, std::optional<std::int64_t> destination);

    // --- sidebar shortcuts ---
    // Pins the row's playlist to the sidebar's My Music; false when the sidebar refuses it
    // (already there, too many) or the playlist is gone.
    bool addPlaylistShortcut(const PlaylistTreeNode& node);
    void removePlaylistShortcut(const PlaylistTreeNode& node);
    // Whether the sidebar's My Music holds a shortcut to the playlist.
    bool hasPlaylistShortcut(const PlaylistRef& playlist) const;
    // --- description ---
    // A library playlist's description, with an undo that puts back the description alone;
    // the user's own service playlist's at its service, without one. Nothing when unchanged.
    void setPlaylistDescription(const PlaylistTreeNode& node, const std::string& text);

    // --- picture ---
    // A library playlist's picture: the encoded picture `bytes`, stored as JPEG in a new row,
    // or none when empty; its undo points the playlist at the picture it had again, whose row
    // was kept. Bytes that are no picture change nothing. True when written.
    bool setPlaylistImage(const PlaylistTreeNode& node, const std::vector<std::uint8_t>& bytes);
    // The longest side a stored playlist picture keeps, in pixels; a larger one is scaled down.
    static constexpr unsigned kPictureMaxSize = 2000;

    // --- adding tracks ---
    // Appends library tracks to a plain library playlist, with its undo. Tracks it holds
    // already are asked about first (add all, skip those, cancel); true when appended or
    // asked. False for a playlist that is gone or not a plain one.
    bool addTracksToPlaylist(std::int64_t playlistId, const std::vector<std::int64_t>& trackIds);
    // Appends service tracks to the user's service playlist, asking on the main thread about
    // tracks it holds already; no service thread waits for the answer. True when the request
    // went out.
    bool addTracksToStreamingPlaylist(const PlaylistRef& playlist, const std::vector<std::string>& trackIds);
    // The info line's text, cut to kMessageBytes.
    static std::string addedTracksText(const char* oneKey, const char* manyKey, std::size_t count, const std::string& title);
    static constexpr std::size_t kMessageBytes = 249;
    static constexpr double kInfoLineSeconds = 4;

    // --- playlist files ---
    // Writes a plain or smart library playlist to `path` as M3U (M3U8 by its extension): a
    // smart one, or any while manual playlists are shown sorted, in the library's track
    // order, else in its own. Other rows write nothing (false). Main thread (waits).
    bool exportPlaylist(std::int64_t playlistId, const std::string& path, bool relativePaths, bool includeImage);
    // Imports the files as new playlists, one after the other, behind a progress popup whose
    // Cancel stops the import; false, and nothing done, while an import runs. Main thread.
    bool importPlaylists(std::vector<std::string> paths);
    // The import's task. Background thread (waits for the main thread at each file).
    static void importPlaylistFiles(std::vector<std::string> paths, std::weak_ptr<PlaylistsPanelPresenter> weak,
                                    std::shared_ptr<std::atomic<bool>> cancel);
    // The entries of one imported file that were not found.
    struct MissedImportEntries {
        std::string playlistName;
        std::vector<Data::PlaylistItem> entries;
    };
    // The end report's texts: above the result, the result, below it.
    struct ImportReport {
        std::string above;
        std::string result;
        std::string bottom;
    };
    static ImportReport importReport(const std::vector<MissedImportEntries>& missed);
    static constexpr std::size_t kImportTextBytes = 511;
    static constexpr std::size_t kImportSubtitleBytes = 255;
    // True from an import's start to its end report.
    std::atomic<bool> importRunning{false};
    std::shared_ptr<Data::PlaylistFile> playlistFileHelper;

    // --- panel state and selection ---
    // Where the panel is shown: 0 hidden, 1 floating, 2 docked left, 3 docked right. A shown
    // state is kept for the next showing. The window moves the panel first (`movePanel`).
    void setDockedStateAndRemember(std::int32_t state);
    // Puts the panel at the new state in the window, while `dockedState` is still the old
    // one; none without a window.
    std::function<void(std::int32_t state)> movePanel;
    // The selection follows the page shown; a playlist that cannot be found leaves none.
    void selectPlaylist(const std::optional<PlaylistRef>& playlist);
    std::optional<Data::Playlist> selectedPlaylistRecord() const;
    // What the selected-playlist box shows for the selection as it is now; none while a
    // creation is pending (the box keeps the new playlist's editor). The view reads it on
    // each reload of the box. Main thread (waits for the database thread).
    std::optional<SelectedPlaylistBoxState> selectedBoxState() const;
    // What was read ahead for the selected library playlist's box while the tree is rebuilt
    // after a change, and the box shown again; none at any other time.
    const SelectedBoxReading* boxReadAhead() const
    {
        return m_boxReadAhead && selection && *selection == m_boxReadAhead->playlist ? &*m_boxReadAhead : nullptr;
    }
    // A library playlist chosen in the tree whose box waits for the library's answer: shown
    // meanwhile as the tree knows it (its name and kind).
    struct AwaitedBox {
        PlaylistRef playlist;
        std::string name;
        Data::PlaylistType type = Data::PlaylistType::normal;
        std::uint64_t asked = 0;
        // The box shows that playlist already, as last read: it keeps it meanwhile.
        bool shownAlready = false;
    };
    const AwaitedBox* boxAwaited() const
    {
        return m_boxAwaited && selection && *selection == m_boxAwaited->playlist ? &*m_boxAwaited : nullptr;
    }
    // Whether the selected-playlist box shows its editor, as the user last left it.
    bool selectedBoxExpanded() const;
    void setSelectedBoxExpanded(bool expanded);
    // The view disclosed or collapsed a folder row.
    void setNodeExpanded(const PlaylistRef& playlist, bool expanded);
    // The outline's selection changed: the playlist becomes the selection and its page opens.
    void openNode(const PlaylistTreeNode& node);

    std::vector<PlaylistTreeNode> roots;
    std::optional<PlaylistRef> selection;
    std::int32_t dockedState = 0;
    bool creatingPlaylist = false;
    std::optional<PlaylistRef> pendingParent;
    std::string pendingTitle;
    Data::PlaylistType pendingKind = Data::PlaylistType::normal;
    std::vector<std::int64_t> pendingTrackIds;
    double pendingSeconds = 0;
    bool initialized() const { return m_initialized; }

private:
    explicit PlaylistsPanelPresenter(Controller::AppController& app);
    // Renames handed to the database thread, and those answered.
    std::uint64_t m_renamesAsked = 0;
    std::uint64_t m_renamesAnswered = 0;
    // The library's folders and playlists from their outline rows (their titles are moved
    // into the nodes), the expanded folders among `expanded` open.
    std::vector<PlaylistTreeNode> m_libraryTree(std::vector<Data::PlaylistOutlineRow>& rows, bool& selectionFound,
                                                const std::vector<PlaylistRef>& expanded) const;
    // The pending state of startCreation, without showing it; false when the creation went to
    // a service or ended.
    bool m_beginCreation(const std::string& tracksJson, Data::PlaylistType type, bool atTopLevel);
    // The new playlist's id, or none when it could not be written.
    std::optional<std::int64_t> m_commitCreation(const std::string& title);
    // A smart playlist just made: its page opens and the filters editor shows its empty rules.
    void m_openNewSmartPlaylist(std::int64_t id, const std::string& title);
    bool m_commitStreamingCreation(const std::string& title);
    // Fetches the service's list until it holds `streamingId` (or the tries run out), then
    // shows it and lists it in the sidebar. The waits are main-queue timers.
    static void awaitNewStreamingPlaylist(std::weak_ptr<PlaylistsPanelPresenter> weak,
                                          std::shared_ptr<Streaming::StreamingServiceClient> client,
                                          std::string streamingId, std::string title, std::size_t attempt);
    bool m_appendTracksWithUndo(const Data::Playlist& playlist, const std::vector<Data::Track>& tracks);
    // Asks about tracks the plain playlist holds already, then appends; tracks without a
    // library row are saved only then.
    bool m_addTracksAsking(std::int64_t playlistId, std::vector<Data::Track> tracks);
    void m_reload();
    // The tree rebuilt from the library's outline rows, or with no library playlists when
    // none could be read.
    void m_buildTree(std::vector<Data::PlaylistOutlineRow>* rows);
    // A change of the library's playlists: the outline is read on the database thread and
    // the tree rebuilt once it answers, so the window never waits for a database kept busy by
    // the start's check or a synchronisation. Only the latest answer is taken.
    void m_followPlaylistsChange();
    // The box of the node just chosen: a library playlist's read on the database thread, and
    // shown as the tree knows it until then; any other's read at once.
    void m_showBoxOf(const PlaylistTreeNode& node, bool showsItAlready);
    struct StreamingCopy;
    bool m_copyStreamingPlaylist(const PlaylistRef& playlist, std::optional<std::int64_t> destination);
    // Asks for the next page; each page is taken once. Any thread.
    static void fetchStreamingCopyPage(std::weak_ptr<PlaylistsPanelPresenter> weak,
                                       std::shared_ptr<Streaming::StreamingServiceClient> client,
                                       std::shared_ptr<StreamingCopy> copy);
    void m_storeStreamingCopy(StreamingCopy& copy);
    Data::PlaylistFile& m_playlistFile();
    void m_showImportSubtitle(std::size_t number, std::size_t count, const std::string& name);
    void m_showImportProgress(int phase, std::uint64_t entries, std::uint64_t resolved, std::uint64_t missing);
    void m_finishImport(std::size_t count, const std::vector<MissedImportEntries>& missed, bool cancelled);
    // The import's own popup while it is the one shown; none once another replaced it, whose
    // texts and buttons the import then leaves alone.
    std::shared_ptr<Controller::ModalPopupPresenter> m_shownImportPopup() const;
    std::weak_ptr<Controller::ModalPopupPresenter> m_importPopup;
    // What turns an import's entries into tracks besides the library: the services.
    std::shared_ptr<Data::PlaylistItemClients> m_itemClients;
    // After the service confirmed an edit of one of its playlists: its cached list is fetched
    // again, then its part of the tree and the sidebar's shortcuts follow. Any thread.
    static void refreshAfterServiceEdit(std::weak_ptr<PlaylistsPanelPresenter> weak,
                                        std::shared_ptr<Streaming::StreamingServiceClient> client);

    // Each service's cached list as last shown and the order of its rows by name then: a list
    // the client has not replaced since is not sorted again. Main thread.
    struct SortedServiceList {
        std::weak_ptr<const std::vector<Data::Playlist>> list;
        const Platform::IcuCollator* collator = nullptr;
        std::vector<std::size_t> order;
    };
    std::map<Streaming::Service, SortedServiceList> m_sortedServiceLists;

    Controller::AppController& m_app;
    std::shared_ptr<PlaylistsPanelView> m_view;
    std::optional<std::uint64_t> m_changeListener;
    bool m_initialized = false;
    bool m_rebuildPosted = false;
    // The outline reads asked and the last one answered (or overtaken by a read of the
    // caller's own). Main thread.
    std::uint64_t m_outlineAsked = 0;
    std::uint64_t m_outlineAnswered = 0;
    std::optional<SelectedBoxReading> m_boxReadAhead;
    std::vector<std::pair<const void*, std::function<void()>>> m_whenTreeFollows;
    void m_treeFollowed();
    std::optional<AwaitedBox> m_boxAwaited;
    std::uint64_t m_boxReadsAsked = 0;
    bool m_boxReloadPosted = false;
    std::uint64_t m_boxFiguresAsked = 0;
};

}  // namespace Corvelane::Playlists
