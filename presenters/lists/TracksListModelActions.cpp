// SPDX-License-Identifier: GPL-3.0-or-later
// What the user does with the tracks: favourites (the streaming services' ones in a job of
// their own), the selection moved, copying, the edit and more menus, playing, queueing and
// adding to playlists, local or streaming.

#include "presenters/lists/TracksListModel.h"

#include "controller/actions/TrackActions.h"
#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/Services.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/lists/Pasteboard.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/records/FavoriteItemKind.h"
#include "remote/core/RemoteControl.h"
#include "streaming/client/StreamingServiceClient.h"
#include "foundation/strings/LocalizedString.h"
#include "library/tracks/Track.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/analysis/FileQualityPresenter.h"
#include "presenters/lists/MoreMenus.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <algorithm>
#include <unordered_set>

namespace Corvelane::Controller {

// Carries out what the user asks of rows in a track list. Commands name table rows, and
// itemIndexesForRows or trackForRow turn these into indexes into `rows`, since headings make the
// two numberings differ. Queue and playlist commands copy the tracks through m_tracksOfRows, hand
// the copies on and return false when there is nothing to act on. Streaming favourites go through
// three steps: start gathers a job, run sends and waits away from the caller, and finish refreshes
// the lists on the main thread. Menu entries hold the model weakly and look at the selection when
// they run, not when they are built.
bool TracksListModel::isFavoriteAtRow(std::size_t row) const
{
    // A heading can stand for several tracks, so the answer is true only when every one of them is
    // a favourite; the first that is not ends the search.
    const auto indexes = itemIndexesForRows({row});
    if (indexes.empty()) return false;
    for (std::size_t index : indexes) {
        if (index >= rows.size() || !rows[index]) return false;
        const Data::Track& track = *rows[index];
        // A streaming track is looked up in its service's own set of ids. A local track, or a
        // streaming one without a service, goes by its stored date instead.
        if (track.type == Data::TrackType::streamingTrack && track.service) {
            const auto client = serviceClient ? serviceClient(*track.service) : nullptr;
            if (!client) return false;
            // The set is shared with other users of the client, so it is read under its mutex. The
            // lock ends with each pass of the loop and is not held while the next client is looked
            // up.
            std::lock_guard lock(client->favoritesMutex);
            if (!client->favoriteTrackIds.count(track.locationDevOrStreamingId)) return false;
        } else if (!track.favoritedDate) {
            return false;
        }
    }
    return true;
}

// One radio or podcast track under a heading refuses the whole heading, so a favourite command
// never applies to just a part of the row.
bool TracksListModel::canFavoriteAtRow(std::size_t row) const
{
    const auto indexes = itemIndexesForRows({row});
    if (indexes.empty()) return false;
    for (std::size_t index : indexes) {
        if (index >= rows.size() || !rows[index]) return false;
        const auto source = rows[index]->objectSource;
        if (source == Data::ObjectSource::radio || source == Data::ObjectSource::podcast) return false;
    }
    return true;
}

// Copies all that the work needs into the job, so that the asynchronous part does not read the
// model's members. The model is held weakly and may go away meanwhile. Without a client or ids no
// job starts and no message shows.
void TracksListModel::startStreamingFavoriteJob(Streaming::Service service, bool add,
                                                std::vector<std::string> streamingIds, std::size_t clickedRow)
{
    StreamingFavoriteJob job;
    job.model = weak_from_this();
    job.service = service;
    job.add = add;
    job.streamingIds = std::move(streamingIds);
    job.client = serviceClient ? serviceClient(service) : nullptr;
    job.clickedRow = clickedRow;
    job.waitForAnswer = waitForFavoriteAnswer;
    if (!job.client || job.streamingIds.empty()) return;
    Dispatch::runAsync([job = std::move(job)]() mutable { runStreamingFavoriteJob(std::move(job)); });
}

// Sends the ids one after another and blocks its thread for up to kFavoriteAnswerWaitMs on each:
// five ids without an answer take five full waits. It must therefore stay off the main thread,
// where the window would freeze and the error messages queued by the completions could not show.
void TracksListModel::runStreamingFavoriteJob(StreamingFavoriteJob job)
{
    if (!job.client) return;
    // Atomic and shared, because a completion may run on another thread and even after this
    // function has returned.
    auto anySucceeded = std::make_shared<std::atomic<bool>>(false);
    for (const std::string& id : job.streamingIds) {
        auto answered = std::make_shared<xplatform::Semaphore>();
        // Shared with the completion: an answer after the wait gave up still finds both.
        auto done = [weak = job.model, answered, anySucceeded](bool ok) {
            if (ok) {
                *anySucceeded = true;
            } else {
                Dispatch::runOnMain([weak] {
                    auto self = weak.lock();
                    if (self && self->appController)
                        self->appController->showInfoLine(Util::localizedString("ErrorSettingTrackFavorite"), 4.0);
                });
            }
            answered->signal();
        };
        if (job.add) job.client->addFavoriteTrack(id, done);
        else job.client->removeFavoriteTrack(id, done);
        // No answer in time: the next id goes out anyway.
        if (job.waitForAnswer) job.waitForAnswer(*answered, kFavoriteAnswerWaitMs);
        else answered->wait(kFavoriteAnswerWaitMs);
    }
    // One success is enough to refresh. If one of three ids succeeds, finish still gets all three,
    // and the rows of the other two are merely drawn again.
    if (!*anySucceeded) return;
    Dispatch::runOnMain([job = std::move(job)] {
        auto self = std::static_pointer_cast<TracksListModel>(job.model.lock());
        if (self) self->finishStreamingFavoriteJob(job.service, job.add, job.streamingIds, job.clickedRow);
    });
}

// Needs the main thread, since it reads `rows` and reloads views. Remote clients are told before
// anything else, so they hear of the change even when the streaming favourites list returns early.
void TracksListModel::finishStreamingFavoriteJob(Streaming::Service service, bool, const std::vector<std::string>& ids,
                                                 std::size_t clickedRow)
{
    constexpr int kLocalFavoriteTracksKind = 37;
    constexpr int kStreamingFavoriteTracksKind = 44;
    if (appController && appController->remoteControl) {
        auto& remote = *appController->remoteControl;
        remote.server().sendStackViewType(static_cast<int>(Data::FavoriteItemKind::track));
        remote.reloadViewsOfKind(kLocalFavoriteTracksKind);
        remote.reloadViewsOfKind(kStreamingFavoriteTracksKind);
    }
    // In the list of streaming favourites the change decides which tracks belong there, so
    // repainting single rows would not do: the list is read again.
    if (contentKind() == kStreamingFavoriteTracksKind) return reload(false);
    const std::unordered_set<std::string> changed(ids.begin(), ids.end());
    // All rows are walked, because a list can hold the same track more than once. The service is
    // compared as well as the id, since ids are only meaningful within one service.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& track = rows[i];
        if (!track || track->service != service || !changed.count(track->locationDevOrStreamingId)) continue;
        if (const auto row = rowForTrack(i)) reloadView(*row, true);
    }
    // The loop repaints rows of tracks only. A clicked heading draws its state from the tracks
    // under it and needs its own repaint. The bound check also covers a list without any entries
    // in tableRows.
    if (clickedRow < tableRows.size() && tableRows[clickedRow].kind == kGroupingRow) reloadView(clickedRow, true);
}

bool TracksListModel::canSelectPrevious() const
{
    if (m_selection.empty()) return false;
    // The decrement inside the test lets an unsigned counter stop at zero: from row 3 it tries 2,
    // 1 and 0, from row 0 nothing. The minimum keeps a selection left over from a longer table
    // within range.
    for (std::size_t row = std::min(m_selection.front(), tableRowCount()); row-- > 0;)
        if (trackForRow(row)) return true;
    return false;
}

// Brings the metadata panel in line with the selection, in App mode only. Tracks go to the panel
// together with this list's place on the page; without tracks the page shows itself there, or the
// panel shows its empty state if there is no page.
void TracksListModel::selectionDidChange()
{
    if (mode != ListModelMode::App || !appController || !appController->metadataPanel) return;
    const auto stack = appController->navigation
                           ? std::dynamic_pointer_cast<MainStackPresenter>(appController->navigation->presenter())
                           : nullptr;
    // A grouping heading stands for the tracks under it, each once however many of them are
    // selected with it; a disc heading stands for none.
    std::vector<Data::Track> tracks;
    for (const std::size_t index : itemIndexesForRows(m_selection))
        if (index < rows.size() && rows[index]) tracks.push_back(*rows[index]);
    // Rows that stand for no track select nothing: the panel shows what it shows without a
    // selection.
    if (!hasSelection() || tracks.empty()) {
        if (stack && stack->page())
            stack->page()->showInMetadataPanel();
        else
            appController->metadataPanel->showNoSelection();
        return;
    }
    std::optional<std::int64_t> section;
    // The place is found by comparing addresses, so it stays unset when the list is not a section
    // of the shown page.
    if (stack) {
        const auto& sections = stack->sections();
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (sections[i].get() == this) section = std::int64_t(i);
    }
    // The panel asks about unsaved edits of the track it shows before it turns to these.
    appController->metadataPanel->showTracks(tracks, section);
}

bool TracksListModel::canSelectNext() const
{
    if (m_selection.empty()) return false;
    for (std::size_t row = m_selection.front() + 1; row < tableRowCount(); ++row)
        if (trackForRow(row)) return true;
    return false;
}

// Moves a selection of exactly one row to the next track and skips headings: with row 4 selected
// and a heading at 5, row 6 is chosen. At the last track the selection stays as it is.
void TracksListModel::selectNext()
{
    if (m_selection.size() != 1) return;
    for (std::size_t row = m_selection.front() + 1; row < tableRowCount(); ++row) {
        if (!trackForRow(row)) continue;
        // The model's selection is set first and the table is then given m_selection, so the view
        // shows what the model holds. Without a view the selection still moves.
        setSelectedIndexes({row});
        if (view && view->table) {
            view->table->selectRows(m_selection);
            view->table->scrollTo(row, true);
        }
        return;
    }
}

void TracksListModel::selectPrevious()
{
    if (m_selection.size() != 1) return;
    for (std::size_t row = std::min(m_selection.front(), tableRowCount()); row-- > 0;) {
        if (!trackForRow(row)) continue;
        setSelectedIndexes({row});
        if (view && view->table) {
            view->table->selectRows(m_selection);
            view->table->scrollTo(row, true);
        }
        return;
    }
}

// The play queue scrolls to the item being played and ignores any saved place. Other lists take
// initialFirstVisibleItem if it is usable, and otherwise the saved row.
void TracksListModel::restoreScrollPosition()
{
    if (!view || !view->table) return;
    if (contentKind() == kPlayQueueContentKind) {
        if (playingItemIndex && *playingItemIndex < tableRowCount()) view->table->scrollTo(*playingItemIndex, true);
        return;
    }
    // The sign is tested before the cast, as a negative number would turn into a huge unsigned
    // one. With a totalCount of 200, rows 1 to 199 pass; 0 does not, as the top needs no
    // scrolling.
    auto usable = [this](std::int64_t row) { return row > 0 && static_cast<std::uint64_t>(row) < totalCount; };
    std::int64_t row = initialFirstVisibleItem;
    if (!usable(row)) row = static_cast<std::int64_t>(savedFirstVisibleTrack());
    if (usable(row)) view->table->scrollTo(static_cast<std::size_t>(row), false);
}

std::string TracksListModel::copy()
{
    if (m_selection.empty()) return {};
    // These point into the records held by `rows`, so the list must not change before the document
    // is written. A selected heading contributes the tracks under it.
    std::vector<const Data::Track*> tracks;
    for (std::size_t index : itemIndexesForRows(m_selection))
        if (index < rows.size() && rows[index]) tracks.push_back(rows[index].get());
    // A copy that holds nothing hands nothing out, so a cut of it deletes nothing.
    if (tracks.empty()) return {};
    return writeTracksDocument(tracks);
}

namespace {

// Looked up when asked rather than kept by the entries, so a pasteboard the window toolkit
// puts in later is the one the menu uses.
Pasteboard* generalPasteboard(const ListModel& model)
{
    return model.appController ? model.appController->pasteboard.get() : nullptr;
}

}  // namespace

// Adds to the entries already in moreMenu. It has to come after buildMoreMenu, which clears the
// menu, and once per build, as a second call would append the edit entries again.
void TracksListModel::applyMoreMenu()
{
    if (!moreMenu.empty()) moreMenu.push_back(MenuItem::separatorItem());
    for (MenuItem& item : editEntries()) moreMenu.push_back(std::move(item));
}

std::vector<MenuItem> TracksListModel::editEntries()
{
    std::vector<MenuItem> entries;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The helper captures `weak` by reference, which is fine while this function runs. The two
    // closures it makes take copies of `weak`, `rule` and `run`, because they live on in the menu.
    auto entry = [&weak](const char* key, std::function<bool(ListModel&)> rule, std::function<void(ListModel&)> run,
                         MenuItem::RowEdit rowEdit = MenuItem::RowEdit::none) {
        // The rule is asked again when the entry runs: a remote or a stale menu may run an
        // entry that is no longer enabled, and then nothing happens.
        MenuItem item(Util::localizedString(key), [weak, rule, run] {
            auto self = weak.lock();
            if (self && rule(*self)) run(*self);
        });
        item.enabledWhen = [weak, rule] {
            auto self = weak.lock();
            return self && rule(*self);
        };
        item.rowEdit = rowEdit;
        return item;
    };
    // The action uses the pasteboard without testing the pointer: the rule, asked just before in
    // the same call, has already found one. A new entry that uses the pasteboard needs the same
    // test in its rule.
    entries.push_back(entry(
        "MoreMenuCut", [](ListModel& model) { return generalPasteboard(model) && model.canCut(); },
        [](ListModel& model) { cutToPasteboard(model, *generalPasteboard(model)); }, MenuItem::RowEdit::takesSelection));
    entries.push_back(entry(
        "MoreMenuCopy", [](ListModel& model) { return generalPasteboard(model) && model.canCopy(); },
        [](ListModel& model) { copyToPasteboard(model, *generalPasteboard(model)); }));
    entries.push_back(entry(
        "MoreMenuPaste",
        [](ListModel& model) {
            Pasteboard* pasteboard = generalPasteboard(model);
            if (!pasteboard) return false;
            // Only text of the tracks document type counts, and the model judges its content. The
            // pasteboard is read again each time the entry's state is asked, so the answer follows
            // what was copied last.
            auto text = pasteboard->text(kTracksDocumentType);
            return text && model.canPaste(*text);
        },
        [](ListModel& model) { pasteFromPasteboard(model, *generalPasteboard(model)); }, MenuItem::RowEdit::pastes));
    entries.push_back(entry(
        "MoreMenuDelete", [](ListModel& model) { return model.canDelete(); },
        [](ListModel& model) { model.deleteSelection(false); }, MenuItem::RowEdit::takesSelection));
    return entries;
}

// An empty `wanted` means the whole list, not nothing, so a command given an empty selection acts
// on all tracks. Rows that were named but stand for no track give an empty result, which callers
// take as nothing to do.
std::vector<Data::Track> TracksListModel::m_tracksOfRows(const std::vector<std::size_t>& wanted) const
{
    std::vector<Data::Track> tracks;
    if (wanted.empty()) {
        tracks.reserve(rows.size());
        for (const auto& row : rows) tracks.push_back(*row);
        return tracks;
    }
    for (std::size_t index : itemIndexesForRows(wanted))
        if (index < rows.size() && rows[index]) tracks.push_back(*rows[index]);
    return tracks;
}

std::string countedTracksText(const char* oneKey, const char* manyKey, std::size_t count)
{
    return count == 1 ? Util::localizedString(oneKey)
                      : Util::fillPlaceholders(Util::localizedString(manyKey), {std::to_string(count)});
}

bool TracksListModel::playNext(const std::vector<std::size_t>& wanted)
{
    auto* queue = ownPlayQueue(playQueue ? playQueue() : nullptr);
    if (!queue) return false;
    auto tracks = m_tracksOfRows(wanted);
    // Nothing to add: no queue call, so no empty undo entry either.
    if (tracks.empty()) return false;
    // Counted before the move, after which the vector can no longer be relied on for the message.
    const std::size_t count = tracks.size();
    queue->playNext(std::move(tracks));
    // The result shows on the window's info line, which a reader hears, as a playlist's does.
    if (appController) appController->showInfoLine(countedTracksText("PlayQueueNext1Track", "PlayQueueNextTracks", count), 4.0);
    return true;
}

bool TracksListModel::addToPlayQueue(const std::vector<std::size_t>& wanted)
{
    auto* queue = ownPlayQueue(playQueue ? playQueue() : nullptr);
    if (!queue) return false;
    auto tracks = m_tracksOfRows(wanted);
    if (tracks.empty()) return false;
    const std::size_t count = tracks.size();
    queue->appendTracks(std::move(tracks), Util::localizedString("PlayQueueUndoAddToPlayQueue"), false);
    if (appController)
        appController->showInfoLine(countedTracksText("PlayQueueAdded1Track", "PlayQueueAddedTracks", count), 4.0);
    return true;
}

// Fills the queue in one of three ways. Without startAtRow the row is ignored and the whole list
// is queued from its first track; with it, a track's row queues the whole list from that track,
// and a heading queues only the tracks under it.
bool TracksListModel::playFrom(std::size_t row, bool startAtRow)
{
    auto* queue = ownPlayQueue(playQueue ? playQueue() : nullptr);
    if (!queue) return false;
    const std::string undoName = Util::localizedString("PlayQueueUndoSetTracks");
    // The table row becomes a track index here. With headings at rows 0 and 3, row 5 is the fourth
    // track, so the result is 3; a heading gives no index and falls through to the part below.
    const auto index = startAtRow ? trackForRow(row) : std::optional<std::size_t>(0);
    if (index) {
        std::vector<Data::Track> tracks = m_tracksOfRows({});
        // A double-click on a header of an empty list must not empty the queue.
        if (tracks.empty() || *index >= tracks.size()) return false;
        queue->setTracks(std::move(tracks), *index, true, undoName, false, startAtRow);
        return true;
    }
    // A header row: the tracks under it; a disc header stands for none.
    std::vector<Data::Track> tracks;
    for (std::size_t i : itemIndexesForRows({row}))
        if (i < rows.size() && rows[i]) tracks.push_back(*rows[i]);
    if (tracks.empty()) return false;
    queue->setTracks(std::move(tracks), 0, true, undoName, false, false);
    return true;
}

// True only when the append gave back a playlist title, which the message also needs. Without an
// application the tracks are still added, but with no undo stack and no message.
bool TracksListModel::addToPlaylist(std::int64_t playlistId, const std::vector<std::size_t>& wanted)
{
    if (!database) return false;
    const std::vector<Data::Track> tracks = m_tracksOfRows(wanted);
    if (tracks.empty()) return false;
    try {
        const auto title = appendToLibraryPlaylist(database, appController ? appController->undoStack.get() : nullptr,
                                                   playlistId, tracks, "AddTracksToPlaylistUndo");
        // The result shows on the window's info line, as a drop on the playlists panel's does.
        if (title && appController)
            appController->showInfoLine(Playlists::PlaylistsPanelPresenter::addedTracksText(
                                            "PlaylistAdded1Track", "PlaylistAddedTracks", tracks.size(), *title),
                                        4.0);
        return title.has_value();
    } catch (const std::exception&) {
        // A track that cannot be stored leaves the playlist as it was.
        return false;
    }
}

namespace {

// The one selected track whose file the quality analysis can read; none for another
// selection. A row the table has not drawn yet (a light row, or a playlist's reference to a
// library track) has no file to tell of: its record is read first, as a drawn row's was, so
// the answer is the library record's.
std::optional<Data::Track> analysableSelection(TracksListModel& model)
{
    auto selected = model.selectedIndexes();
    if (selected.size() != 1) return std::nullopt;
    auto index = model.trackForRow(selected.front());
    if (index && *index < model.rows.size() && TracksListModel::rowAwaitsRecord(model.rows[*index])) {
        // The fetch waits for the database and reads a margin around the row too. It can replace
        // or erase rows, so the selection and the index from before must not be used afterwards.
        model.fetchTracksAround(*index, *index);
        // A track gone meanwhile left the list, and the selection with it.
        selected = model.selectedIndexes();
        if (selected.size() != 1) return std::nullopt;
        index = model.trackForRow(selected.front());
    }
    // A row can still be light here when the read failed, and then there is no record to judge.
    // The track is returned as a copy, so a later fetch cannot pull it away from the caller.
    if (!index || *index >= model.rows.size() || model.rows[*index].isLight()) return std::nullopt;
    const Data::Track& track = *model.rows[*index];
    if (!hasAnalysableFile(track)) return std::nullopt;
    return track;
}

}  // namespace

// Rebuilds the menu from the start: queue entries, then playlists, then file quality. Without a
// playlists panel it returns before clearing and leaves the menu as it was.
void TracksListModel::buildMoreMenu()
{
    if (!appController || !appController->services || !appController->services->playlistsPanel) return;
    moreMenu.clear();
    std::weak_ptr<ListModel> weak = weak_from_this();
    if (offersQueueEntries()) {
        moreMenu.emplace_back(Util::localizedString("MoreMenuPlayNext"), [weak] {
            if (auto self = weak.lock()) self->playNext(self->selectedIndexes());
        });
        moreMenu.emplace_back(Util::localizedString("MoreMenuAddToPlayQueue"), [weak] {
            if (auto self = weak.lock()) self->addToPlayQueue(self->selectedIndexes());
        });
    }
    const auto shown = shownPlaylistId ? shownPlaylistId() : std::nullopt;
    auto add = addToPlaylistMenuItem(*this, database, shown);
    if (auto streaming = m_streamingPlaylistsMenuItem()) {
        // With no entry for local playlists there is nothing to hang the streaming ones on, so a
        // parent without an action of its own is made for them.
        if (!add) add.emplace(Util::localizedString("MoreMenuAddToPlaylist"), nullptr);
        add->children.push_back(std::move(*streaming));
    }
    if (add) moreMenu.push_back(std::move(*add));
    if (appController->showFileQuality) {
        MenuItem quality(Util::localizedString("MoreMenuFileQuality"), [weak] {
            // The downcast holds because the weak pointer was taken from a TracksListModel. If the
            // model is gone the cast passes the null on, and the next test catches it.
            const auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
            if (!self || !self->appController || !self->appController->showFileQuality) return;
            if (const auto track = analysableSelection(*self)) self->appController->showFileQuality(*track);
        });
        // Asking whether this entry is enabled is not a pure query: for a row without its record
        // it reads the database and may change `rows`. It must not be asked while something
        // iterates over them.
        quality.enabledWhen = [weak] {
            const auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
            return self && analysableSelection(*self).has_value();
        };
        moreMenu.push_back(std::move(quality));
    }
}

// Offers the playlists of this list's own service as a submenu. No service, no panel, no matching
// group or no playlist left to offer gives no item, so an empty submenu does not appear.
std::optional<MenuItem> TracksListModel::m_streamingPlaylistsMenuItem()
{
    if (!service || !appController || !appController->services) return std::nullopt;
    const auto* panel = dynamic_cast<const Playlists::PlaylistsPanelPresenter*>(appController->services->playlistsPanel.get());
    if (!panel) return std::nullopt;
    const Streaming::Service listService = *service;
    const auto root = std::find_if(panel->roots.begin(), panel->roots.end(), [listService](const auto& node) {
        return node.type == Data::PlaylistType::sourceGroup && node.ref.isStreaming && node.ref.service == listService;
    });
    if (root == panel->roots.end()) return std::nullopt;
    MenuItem item(std::string(Streaming::serviceDisplayName(listService)), nullptr);
    std::weak_ptr<ListModel> weak = weak_from_this();
    for (const auto& child : root->children) {
        if (child.type != Data::PlaylistType::streamingNormal) continue;
        // The playlist selected in the panel is left out, so its tracks are not offered to itself.
        if (panel->selection && *panel->selection == child.ref) continue;
        // The entry keeps its own copy of the id, because the node belongs to the panel's tree and
        // need not last as long as the menu.
        const std::string playlistId = child.ref.streamingId;
        item.children.emplace_back(child.name, [weak, listService, playlistId] {
            auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
            if (self) self->addToStreamingPlaylist(listService, playlistId, self->selectedIndexes());
        });
    }
    if (item.children.empty()) return std::nullopt;
    return item;
}

// Only streaming tracks of the playlist's own service with an id are sent; others are passed over
// without a message. Of three tracks with one local, two ids go out. If none is left the panel is
// not called; otherwise its answer is the result.
bool TracksListModel::addToStreamingPlaylist(Streaming::Service playlistService, const std::string& playlistId,
                                             const std::vector<std::size_t>& wanted)
{
    if (!appController || !appController->services) return false;
    auto* panel = dynamic_cast<Playlists::PlaylistsPanelPresenter*>(appController->services->playlistsPanel.get());
    if (!panel) return false;
    std::vector<std::string> ids;
    for (const auto& track : m_tracksOfRows(wanted))
        if (track.type == Data::TrackType::streamingTrack && track.service == playlistService &&
            !track.locationDevOrStreamingId.empty())
            ids.push_back(track.locationDevOrStreamingId);
    if (ids.empty()) return false;
    return panel->addTracksToStreamingPlaylist(Controller::makeStreamingPlaylistRef(playlistService, playlistId), ids);
}

}  // namespace Corvelane::Controller
