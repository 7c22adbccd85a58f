// SPDX-License-Identifier: GPL-3.0-or-later
// What is dropped on the panel: playlists moved or copied into a folder, and tracks added to a
// playlist, in the library and at the services.

#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include "controller/actions/TrackActions.h"
#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageRecord.h"
#include "library/playlistfiles/PlaylistItemResolution.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/playlists/PlaylistsPanelPresenterParts.h"
#include "presenters/sidebar/DroppedTracks.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <algorithm>
#include <set>

namespace Corvelane::Playlists {

// --- moving and copying ----------------------------------------------------------------------

namespace {

using Data::PlaylistType;
using Util::localizedString;

// A library folder, loaded; none for anything else.
std::optional<Data::Playlist> loadPlaylistFolder(Data::LibraryDatabase& database, std::int64_t id)
{
    Data::Playlist folder(&database);
    // All three checks have to pass: the row exists, it is a folder, and it has no service.
    // Callers use the result both as proof that the destination is still there and as the object
    // on which to ask isInSubtreeOf.
    if (!folder.reload(id) || folder.type != PlaylistType::folder || folder.service) return std::nullopt;
    return folder;
}

// Puts a playlist into folder `to`: the top level without one, or when that folder is gone
// or now lies below the playlist.
const auto kSetPlaylistFolder = [](Data::LibraryDatabase& database, Data::Playlist& row, std::optional<std::int64_t>& to) {
    if (to) {
        const auto folder = loadPlaylistFolder(database, *to);
        // Refusing a folder below the row keeps the tree free of cycles. Say folder A left folder
        // F, and F was then put into A: setting A's parent back to F would make each contain the
        // other, so A goes to the top level instead. `to` is a reference, so the caller's value is
        // cleared too, not just the row's.
        if (!folder || folder->isInSubtreeOf(row)) to.reset();
    }
    row.parentId = to;
    return true;
};

}  // namespace

// Answers without writing anything. The top level is accepted before the database or the
// playlist's row is looked at, so true here is no promise that the move will succeed; movePlaylist
// loads the row and makes its own checks.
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
    // A folder may not be moved into its own subtree, as that would cut the whole branch off from
    // the top level.
    return folder && !folder->isInSubtreeOf(moved);
}

bool PlaylistsPanelPresenter::movePlaylist(std::int64_t playlistId, bool isStreaming,
                                           std::optional<std::int64_t> destination)
{
    const auto database = m_app.libraryDatabase;
    if (isStreaming || !database) return false;
    Data::Playlist moved(database.get());
    if (!moved.reload(playlistId) || moved.service) return false;
    // Read before anything changes, because the undo step needs the folder the playlist came from.
    const auto former = moved.parentId;
    // Two empty optionals compare equal, so a top-level playlist dropped on the top level ends
    // here as a success, like one in folder 7 dropped on folder 7. Nothing is written and no undo
    // step appears.
    if (former == destination) return true;
    if (destination) {
        const auto folder = loadPlaylistFolder(*database, *destination);
        // The order matters: moveIntoFolder is the step that writes, and it runs once the folder
        // is known to exist and to lie outside the moved subtree.
        if (!folder || folder->isInSubtreeOf(moved) || !folder->moveIntoFolder({playlistId})) return false;
    } else {
        // The top level has no folder row to move into; an empty parentId stands for it, so the
        // playlist's own row is saved instead.
        moved.parentId.reset();
        if (!moved.save()) return false;
    }
    if (auto* undo = m_app.undoStack.get()) {
        // The undo step can outlive this call by a long time, so it holds the database weakly and
        // does not keep it open. It is pushed after the write has succeeded; a failed move leaves
        // no step behind.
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
    // A copy into the folder the playlist is already in is refused, and this includes top level to
    // top level, since both are then empty. Folders and other types cannot be copied. The
    // destination itself is not looked up here.
    return source.parentId != destination && (source.type == PlaylistType::normal || source.type == PlaylistType::smart);
}

// The two kinds differ in what true means. For a library playlist the copy is already written; for
// a service playlist the fetch has merely begun, and the copy is written later by
// m_storeStreamingCopy.
bool PlaylistsPanelPresenter::copyPlaylist(const PlaylistRef& playlist, std::optional<std::int64_t> destination)
{
    const auto database = m_app.libraryDatabase;
    if (playlist.isStreaming) return m_copyStreamingPlaylist(playlist, destination);
    if (!database || !canCopyPlaylist(playlist.localId, false, destination)) return false;
    // canCopyPlaylist compares the destination with the present parent but never loads it, so its
    // existence as a library folder is checked here.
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
    // A smart playlist takes its predicate along and leaves this list empty, which also skips
    // replaceTracks below. A normal one takes its entries in their order, repeated tracks
    // included.
    std::vector<std::int64_t> trackIds;
    if (source.type == PlaylistType::smart)
        copy.predicateText = source.predicateText;
    else
        for (const auto& entry : source.trackEntries()) trackIds.push_back(entry.trackId);
    // The new record has to be saved before its tracks are set, because it is the save that gives
    // it a playlistId.
    if (!copy.save() || !copy.playlistId) return false;
    if (!trackIds.empty() && !copy.replaceTracks(trackIds)) {
        // A copy without its tracks is no copy.
        copy.remove();
        return false;
    }
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        // The id is captured by value, as `copy` is gone when the step runs. Undoing the copy
        // means deleting the new playlist; the source was never changed.
        undo->push(localizedString("PlaylistsUndoCopyPlaylist"), [weakDatabase, undo, id = *copy.playlistId] {
            if (!deletePlaylistTreeWithUndo(weakDatabase, *undo, id)) undo->reportFailure();
        });
    }
    return true;
}

// What the page requests of one copy gather, passed from each to the next by shared pointer.
// Title, description, image addresses and track count come from the first page; tracks grow with
// each page, and their number doubles as the offset of the next request.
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
    // The service number is checked before the registry is asked for a client, so a reference with
    // an unknown service or no playlist id starts no request.
    if (!database || playlist.streamingId.empty() || !Streaming::serviceFromNumber(static_cast<int>(playlist.service)))
        return false;
    if (destination && !loadPlaylistFolder(*database, *destination)) return false;
    const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
    const auto client = registry ? registry->client(playlist.service) : nullptr;
    if (!client) return false;
    auto copy = std::make_shared<StreamingCopy>();
    copy->streamingId = playlist.streamingId;
    copy->destination = destination;
    // The presenter is passed weakly and the client and gathered copy by shared pointer, so the
    // fetch can go on between answers without keeping the panel alive.
    fetchStreamingCopyPage(weak_from_this(), client, copy);
    return true;
}

// Asks for one page; the callback then either calls this function again for the next page or hands
// the whole list to the main thread. The limit is at least 1 because a limit of 0 would make an
// empty page look full, and without a known track count the requests would never end.
void PlaylistsPanelPresenter::fetchStreamingCopyPage(std::weak_ptr<PlaylistsPanelPresenter> weak,
                                                     std::shared_ptr<Streaming::StreamingServiceClient> client,
                                                     std::shared_ptr<StreamingCopy> copy)
{
    // Page by page as the service hands them out, so that no track beyond a page's limit is
    // lost; the list is written on the main thread once it is whole.
    const std::int64_t limit = std::max<std::int64_t>(client->maxItemCount(), 1);
    const auto answered = std::make_shared<std::atomic<bool>>(false);
    // With a limit of 50 the requests start at 0, 50 and 100, as each full page adds 50 tracks.
    const auto offset = static_cast<std::int64_t>(copy->tracks.size());
    client->getPlaylist(copy->streamingId, offset, limit,
                        [weak, client, copy, limit, answered](bool ok, const Data::Playlist* found) {
                            // Each request has its own flag, and exchange lets the first answer
                            // through and drops a repeated one, which would otherwise add the same
                            // page twice. A failed page or a closed panel ends the copy here,
                            // before anything has been written.
                            if (answered->exchange(true) || !ok || !found || weak.expired()) return;
                            try {
                                // No tracks yet means this is the first page, so later pages leave
                                // the title and the other details alone.
                                if (copy->tracks.empty()) {
                                    copy->title = found->title;
                                    copy->description = found->description;
                                    copy->imageUrls = found->imageUrls(600);
                                    copy->trackCount = found->trackCount;
                                }
                                // A missing track list counts as an empty page, which ends the
                                // fetch.
                                const std::size_t page = found->streamingTracks ? found->streamingTracks->size() : 0;
                                if (page > 0)
                                    copy->tracks.insert(copy->tracks.end(), found->streamingTracks->begin(),
                                                        found->streamingTracks->end());
                                // A page shorter than the limit is the last. With a limit of 50
                                // and 120 tracks, the pages hold 50, 50 and 20, and the third
                                // stops it. With 100 tracks the count is reached after the second
                                // page, which saves an empty request. If the service gives no
                                // count, full pages go on until a short or empty one comes.
                                const bool more = page == static_cast<std::size_t>(limit) &&
                                                  (copy->trackCount <= 0 ||
                                                   copy->tracks.size() < static_cast<std::size_t>(copy->trackCount));
                                if (more) return fetchStreamingCopyPage(weak, client, copy);
                            } catch (const std::exception&) {
                                return;
                            }
                            // The presenter is locked on the main thread, when the task runs, so a
                            // panel closed in between simply means that nothing is stored.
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
    // Saving gives each service track its library row, whose id the playlist needs. A track that
    // cannot be saved is left out, and the others keep their order.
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
        // The image is saved before the playlist so that its id can go into the playlist's row. If
        // that fails, the copy just has no picture, as it also does when there are no addresses or
        // several.
        Data::ImageRecord image(*database);
        image.setData(copy.imageUrls[0]);
        if (image.save()) record.imageId = image.image_id;
    }
    if (!record.save() || !record.playlistId) return;
    // An empty list is no failure here: the playlist stays, without tracks. If setting the tracks
    // fails, the row just saved is removed again, so that no half-made copy remains.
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

// --- adding tracks -----------------------------------------------------------------------------

namespace {

// The plain library playlist `id`; none for any other.
std::optional<Data::Playlist> loadPlainPlaylist(Data::LibraryDatabase* database, std::int64_t id)
{
    Data::Playlist row(database);
    // The null check stands first, so reload is never reached without a database. A row with a
    // predicate is refused even when its type says normal.
    if (!database || !row.reload(id) || row.type != PlaylistType::normal || row.service || row.predicateText)
        return std::nullopt;
    return row;
}

}  // namespace

std::string PlaylistsPanelPresenter::addedTracksText(const char* oneKey, const char* manyKey, std::size_t count,
                                                     const std::string& title)
{
    // The single-track text takes the title alone; the other takes the count first and then the
    // title, so 3 tracks added to "Mix" fill in "3" and "Mix". Translations must keep to that
    // order of values. The filled text is then cut to kMessageBytes, title included.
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
    // An empty title means that the append failed, and then no message is shown. The title
    // displayed is the one returned by the append, not the one in the `playlist` argument.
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
        // Only the id is set and the row is not loaded; that is enough for the duplicate check,
        // which compares ids.
        track.track_id = id;
        tracks.push_back(std::move(track));
    }
    return m_addTracksAsking(playlistId, std::move(tracks));
}

// True means that the tracks were appended or that the question is now on screen; in the second
// case the append follows from the popup's callback, if at all.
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
    // Compares with the playlist's present entries, not among the new tracks: the same new track
    // given twice raises no question.
    const bool duplicates = std::any_of(tracks.begin(), tracks.end(), isPresent);
    if (!duplicates) return m_appendTracksWithUndo(*playlist, tracks);
    // Worked out before `tracks` is moved into the callback, and matched to it by index. With
    // tracks 5, 8 and one without an id, and 5 already present, it holds true, false, false:
    // button 0 adds all three, button 1 adds the last two.
    std::vector<bool> repeated;
    for (const auto& track : tracks) repeated.push_back(isPresent(track));
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    m_app.showPopup(localizedString("PlaylistAddDupTrTitle"), localizedString("PlaylistAddDupTrText"),
                    {localizedString("AddDupTracksButton"), localizedString("SkipDupTracksButton"),
                     localizedString("CancelButton")},
                    [weak, playlistId, tracks = std::move(tracks), repeated](int button) {
                        const auto self = weak.lock();
                        // Buttons 0 and 1 are add all and skip duplicates, in the order of the
                        // list above; cancel or any other value adds nothing.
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
    // The answer given while dragging, found without writing to the library or sending a request
    // to add tracks. acceptTracksDrop calls it again for service playlists.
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
        // Tracks that yield no id for this playlist's service do not count, so a drop without a
        // single usable track is refused.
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
        // One empty file track stands for each file, which makes the decoded list non-empty
        // without opening the file.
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
        // Checked again at the drop, since the client or its cached list may have changed since
        // the last check during the drag.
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
    // Just the id goes into the callback, as the `playlist` reference may no longer be valid when
    // the files have been imported. m_addTracksAsking loads the playlist afresh from it.
    const std::int64_t playlistId = playlist.localId;
    Controller::decodeDroppedTracksImportingFiles(
        tracksJson, database.get(), m_app.services ? m_app.services->folderSync : nullptr,
        [weak, playlistId](std::vector<Data::Track> tracks) {
            const auto self = weak.lock();
            if (!self || tracks.empty()) return;
            self->m_addTracksAsking(playlistId, std::move(tracks));
        });
}

// True means that the request has been made, not that tracks were added. The playlist is read from
// the service first, for two things: the tracks already in it, to find duplicates, and its change
// token, which goes along with the addition.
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
        // Copied out of `found`, because the popup may be answered long after this callback and
        // its argument are gone.
        const std::string id = found->streamingId;
        const std::string title = found->title;
        const std::int64_t version = found->changeToken;
        // Sends what the user chose; the service's thread has long returned by then.
        auto send = [weakApp, client, id, title, version](std::vector<std::string> adding) {
            // Cancelling, or skipping when every track is a duplicate, arrives here as an empty
            // list, and no request is sent.
            if (adding.empty()) return;
            const std::size_t count = adding.size();
            client->addTracksToPlaylist(id, adding, version, true, [weakApp, count, title](bool sent, std::optional<std::int64_t>) {
                if (!sent) return;
                // The message needs the application, not the panel, so it still appears when the
                // panel was closed in the meantime.
                Dispatch::runOnMain([weakApp, count, title] {
                    if (const auto app = weakApp.lock())
                        app->showInfoLine(addedTracksText("PlaylistAdded1Track", "PlaylistAddedTracks", count, title),
                                          kInfoLineSeconds);
                });
            });
        };
        const bool duplicates =
            std::any_of(trackIds.begin(), trackIds.end(), [&](const std::string& track) { return present.count(track) > 0; });
        // Without duplicates the tracks are sent straight from this callback; just the popup has
        // to wait for the main thread.
        if (!duplicates) return send(trackIds);
        Dispatch::runOnMain([weak, trackIds, present, send] {
            const auto self = weak.lock();
            if (!self) return;
            self->m_app.showPopup(localizedString("PlaylistAddDupTrTitle"), localizedString("PlaylistAddDupTrText"),
                                  {localizedString("AddDupTracksButton"), localizedString("SkipDupTracksButton"),
                                   localizedString("CancelButton")},
                                  [trackIds, present, send](int button) {
                                      std::vector<std::string> adding;
                                      // With tracks a and b, and a already present, button 0 sends
                                      // both, button 1 sends b, and any other button leaves the
                                      // list empty.
                                      if (button == 0 || button == 1)
                                          for (const auto& track : trackIds)
                                              if (button == 0 || present.count(track) == 0) adding.push_back(track);
                                      send(std::move(adding));
                                  });
        });
    });
    return true;
}

}  // namespace Corvelane::Playlists
