// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksOfAlbumListModel.h"

#include "controller/lists/PlaylistTracksUndo.h"
#include "controller/app/AppController.h"
#include "controller/app/UndoStack.h"
#include "controller/lists/LibraryTrackDeletion.h"
#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/ObjectSource.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/preferences/PreferenceKeys.h"
#include "library/predicates/Predicate.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "library/tracks/Track.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/pages/StackSection.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <set>

namespace Corvelane::Controller {

namespace {

// Each track is moved into its own shared, immutable row and the order is kept, so index i of the
// vector is index i of the rows. playlistPositions relies on that match.
std::vector<TracksListModel::Row> albumTracksRows(std::vector<Data::Track> tracks)
{
    std::vector<TracksListModel::Row> rows;
    rows.reserve(tracks.size());
    for (Data::Track& track : tracks) rows.push_back(std::make_shared<const Data::Track>(std::move(track)));
    return rows;
}

}  // namespace

// The base class takes the raw pointer and m_database the shared one. Bases are initialized before
// members, so database.get() is read before the pointer is moved away.
TracksOfAlbumListModel::TracksOfAlbumListModel(AppController* appController, ListModelMode mode,
                                               std::shared_ptr<Data::LibraryDatabase> database,
                                               std::shared_ptr<Data::LibraryPreferences> preferences,
                                               Data::Album shown, std::optional<Data::Playlist> within)
    : TracksListModel(appController, mode, database.get()), album(std::move(shown)), playlist(std::move(within)),
      m_database(std::move(database)), m_preferences(std::move(preferences))
{
    // Read from the member, because the parameter it came from has already been moved out.
    service = album.service;
}

TracksOfAlbumListModel::~TracksOfAlbumListModel()
{
    // A model dropped without close (a remote stack, a failed page) leaves no listener.
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

std::shared_ptr<TracksOfAlbumListModel> TracksOfAlbumListModel::fromSection(
    AppController* appController, ListModelMode mode, const Data::StackSection& section,
    std::shared_ptr<Data::LibraryDatabase> database, std::shared_ptr<Data::LibraryPreferences> preferences)
{
    // A name that matches no object source counts as library, so the section is then looked up by
    // integerId in the database.
    const auto source = Data::objectSourceFromName(section.otherStringId).value_or(Data::ObjectSource::library);
    std::optional<Data::Playlist> within;
    Data::Album album;
    switch (source) {
    case Data::ObjectSource::library: {
        if (!database) return nullptr;
        album = Data::Album(database.get(), section.integerId);  // throws without the row
        if (const auto id = decimalId(section.stringId)) {
            Data::Playlist candidate(database.get());
            // When the playlist can't be loaded, within stays empty and the page shows the album
            // on its own instead of failing.
            if (candidate.reload(static_cast<std::int64_t>(*id))) within = std::move(candidate);
        }
        break;
    }
    case Data::ObjectSource::streamingTemp:
        if (!section.service) return nullptr;
        album = Data::Album(*section.service, section.stringId);
        break;
    case Data::ObjectSource::radio:
    case Data::ObjectSource::podcast:
        // Checked before the cast to unsigned below: an id of -1 would otherwise turn into
        // 18446744073709551615.
        if (section.integerId <= 0) return nullptr;
        album = Data::Album(source == Data::ObjectSource::podcast ? 1 : 0,
                            static_cast<std::uint64_t>(section.integerId), std::string());
        break;
    default:
        return nullptr;
    }
    // The model has to be owned by a shared_ptr. prepare and the fetches take weak_from_this, and
    // without an owner those pointers would be empty and every answer would be dropped.
    auto model = std::make_shared<TracksOfAlbumListModel>(appController, mode, std::move(database),
                                                          std::move(preferences), std::move(album), std::move(within));
    // Library and streaming albums can state their totals before the first fetch. A radio or
    // podcast gets its totals from the directory's answer.
    if (source == Data::ObjectSource::library || source == Data::ObjectSource::streamingTemp) {
        const auto [count, seconds] = model->album.tracksCountAndDuration();
        // A negative count becomes 0 here, since casting it straight to size_t would give a huge
        // total.
        model->totalCount = static_cast<std::size_t>(std::max(0, count));
        model->totalDuration = seconds;
    }
    return model;
}

void TracksOfAlbumListModel::close(bool saveState)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    // Cleared so that the destructor, which tests the same field, does not remove the listener a
    // second time.
    m_changeListener.reset();
    TracksListModel::close(saveState);
}

void TracksOfAlbumListModel::prepare()
{
    // The test of m_changeListener keeps repeated calls from registering a second listener, of
    // which only the last id could be removed again.
    if (mode == ListModelMode::RemoteRequest || m_changeListener || !m_database) return;
    // The listener holds the model weakly. A shared pointer stored in the database's callback
    // would keep the model alive, and its destructor would never get to remove the listener.
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto self = std::static_pointer_cast<TracksOfAlbumListModel>(weak.lock())) self->libraryChanged(changes);
    });
}

// Reads totalCount and totalDuration, so both must be set before the call. The duration line is
// left out when it is zero, and fractions of a second are cut off: 3599.8 is formatted as 3599.
void TracksOfAlbumListModel::m_publishInfoLine()
{
    std::vector<std::string> lines{Util::infoLineTracks(static_cast<std::int64_t>(totalCount))};
    if (totalDuration != 0.0) lines.push_back(Util::formatDuration(static_cast<std::int64_t>(totalDuration)));
    infoLinesCallback(lines);
    onBreadcrumbChanged(lines);
}

void TracksOfAlbumListModel::m_setPlayable()
{
    // Streams and episodes have no location on a volume: the library's rule would mark every
    // one of them unplayable.
    if (album.objectSource != Data::ObjectSource::library && album.objectSource != Data::ObjectSource::fileTemp)
        return;
    // Without the lookup the flags stay as the tracks brought them.
    if (!playableSources) return;
    // Asked once for the whole pass, so all rows are judged against the same set of sources.
    const PlayableSources sources = playableSources();
    for (Row& row : rows) {
        const bool playable = sources.allows(row->service, row->locationDevOrStreamingId);
        if (playable != row->isPlayable) {
            // Rows are shared and const, so a changed flag goes into a copy that replaces the
            // pointer. Whoever still holds the old row sees it unchanged, and rows whose flag is
            // already right keep their pointer.
            auto copy = std::make_shared<Data::Track>(*row);
            copy->isPlayable = playable;
            row = std::move(copy);
        }
    }
}

// The first call loads the list; later calls only refresh the playable flags until libraryChanged
// sets firstLoadPending again. done may run before this returns (library albums, early failures)
// or later on the main thread. If the model is gone or a newer fetch has started by then, done is
// not called at all.
void TracksOfAlbumListModel::fetchTracks(std::function<void(bool)> done)
{
    if (!firstLoadPending) {
        m_setPlayable();
        done(true);
        return;
    }
    firstLoadPending = false;
    // Every request carries the number of its fetch. With two fetches in flight numbered 1 and 2,
    // the answer stamped 1 no longer equals m_generation and is ignored, whichever arrives first.
    const std::uint64_t generation = ++m_generation;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Answers come on any thread; the model is changed on the main thread only, and only by
    // the newest fetch.
    auto onMain = [weak, generation](std::function<void(TracksOfAlbumListModel&)> apply) {
        Util::postTask(Util::TaskQueue::main, [weak, generation, apply = std::move(apply)] {
            auto self = std::static_pointer_cast<TracksOfAlbumListModel>(weak.lock());
            if (self && self->m_generation == generation) apply(*self);
        });
    };
    switch (album.objectSource) {
    case Data::ObjectSource::podcast: {
        tracksReloadNeeded = false;
        const auto feed = decimalId(album.parentDeviceOrStreamingId);
        if (!feed || !directory.getFeedEpisodes) {
            done(false);
            return;
        }
        // Counts the episodes asked for, not received. The next page therefore starts at offset
        // 20, even before this answer has come.
        requestedCount = kEpisodesPerPage;
        nextEpisodeOffset = kEpisodesPerPage;
        directory.getFeedEpisodes(*feed, 0, [onMain, done](bool ok, std::uint64_t total, std::vector<Data::Track> episodes) {
            // A std::function must be copyable, so the tracks travel in a shared_ptr: copies of
            // the closure share one vector instead of duplicating every episode.
            auto shared = std::make_shared<std::vector<Data::Track>>(std::move(episodes));
            onMain([ok, total, shared, done](TracksOfAlbumListModel& model) {
                if (ok) {
                    model.rows = albumTracksRows(std::move(*shared));
                    model.totalCount = static_cast<std::size_t>(total);
                    // A total below the next offset means this page reached the end of the feed,
                    // so the rows that really came are counted instead. A stated total of 12 with
                    // 11 episodes delivered gives 11, while a total of 45 stays 45 because more
                    // pages follow.
                    if (total < model.nextEpisodeOffset) model.totalCount = model.rows.size();
                }
                done(ok);
            });
        });
        return;
    }
    case Data::ObjectSource::radio: {
        tracksReloadNeeded = false;
        const auto radio = decimalId(album.parentDeviceOrStreamingId);
        if (!radio || !directory.getRadio) {
            done(false);
            return;
        }
        directory.getRadio(*radio, [onMain, done](bool ok, std::vector<Data::Track> streams) {
            auto shared = std::make_shared<std::vector<Data::Track>>(std::move(streams));
            onMain([ok, shared, done](TracksOfAlbumListModel& model) {
                if (ok) {
                    model.rows = albumTracksRows(std::move(*shared));
                    // A radio's streams come in a single answer, so what was requested, what
                    // exists and what is loaded are the same number.
                    model.totalCount = model.requestedCount = model.rows.size();
                }
                done(ok);
            });
        });
        return;
    }
    default:
        break;
    }
    if (album.service) {
        tracksReloadNeeded = false;
        auto serviceClient = client ? client() : nullptr;
        // A failed streaming request also resets the totals, because fromSection may already have
        // set them from the album and they would promise rows that the table doesn't have.
        auto failed = [](TracksOfAlbumListModel& model) {
            model.rows.clear();
            model.totalCount = model.requestedCount = 0;
            model.totalDuration = 0.0;
        };
        if (!serviceClient) {
            // No client for the service is a failed request, never a silent wait.
            failed(*this);
            done(false);
            return;
        }
        serviceClient->getAlbumWithTracks(
            album.parentDeviceOrStreamingId, [onMain, done, failed](bool ok, std::optional<Data::Album> delivered) {
                auto shared = std::make_shared<std::optional<Data::Album>>(std::move(delivered));
                onMain([ok, shared, done, failed](TracksOfAlbumListModel& model) {
                    if (!ok || !*shared) {
                        failed(model);
                        done(false);
                        return;
                    }
                    // The delivered album replaces the old one first; the totals and rows below
                    // are all read from it.
                    model.album = std::move(**shared);
                    const auto [count, seconds] = model.album.tracksCountAndDuration();
                    model.totalCount = static_cast<std::size_t>(std::max(0, count));
                    model.totalDuration = seconds;
                    // streamingTracks is copied, not moved, so the album keeps its own list next
                    // to the rows.
                    model.rows = albumTracksRows(model.album.streamingTracks);
                    model.requestedCount = model.rows.size();
                    // Needs the new rows in place, as the group rows are built over them.
                    model.buildGroupRows();
                    model.m_publishInfoLine();
                    done(true);
                });
            });
        return;
    }
    m_loadLibrary(std::move(done));
}

// Runs entirely on the calling thread and calls done before it returns. The rows are read again
// only when there are none or tracksReloadNeeded is set.
void TracksOfAlbumListModel::m_loadLibrary(std::function<void(bool)> done)
{
    // These totals come from the album itself and are replaced below by those of the rows whenever
    // the rows are read.
    if (album.type == Data::AlbumType::library && album.albumId) {
        const auto [count, seconds] = album.tracksCountAndDuration();
        totalCount = static_cast<std::size_t>(std::max(0, count));
        totalDuration = seconds;
    } else {
        totalCount = 0;
        totalDuration = 0.0;
    }
    if (rows.empty() || tracksReloadNeeded) {
        std::vector<Data::Track> tracks;
        if (!playlist) {
            for (Data::Track& track : album.tracks())
                if (track.objectSource == Data::ObjectSource::library) tracks.push_back(std::move(track));
            // Positions have a meaning only inside a playlist, and a leftover list would no longer
            // match the rows.
            playlistPositions.reset();
        } else if (m_database && album.albumId) {
            // The playlist's tracks of this album, in disc, track, title and file order.
            using E = Data::PredicateExpression;
            const Data::Predicate ofAlbum(E::forKey(Data::PredicateKey::album_id), E(std::int64_t{*album.albumId}),
                                          Data::ComparisonType::equalTo);
            const std::vector<Data::TrackSortDescriptor> order{{13, true}, {12, true}, {0, true}, {31, true}};
            std::optional<std::vector<std::int64_t>> positions;
            // Tracks and positions are filled by the same call, so position i belongs to track i.
            // deleteSelection uses a row's index to find the playlist entry to remove, so neither
            // list may be sorted or filtered alone afterwards.
            if (!playlist->tracks(false, ofAlbum, order, tracks, &positions)) {
                rows.clear();
                totalCount = requestedCount = 0;
                totalDuration = 0.0;
                done(false);
                return;
            }
            playlistPositions = std::move(positions);
        }
        // The table draws a row's artists and composer from its record: read here, in one
        // database task for the whole album.
        const auto withRelations = [&tracks] {
            for (Data::Track& track : tracks) track.loadRemoteRelations();
        };
        // The lambda holds the local vector by reference, so this must be a call that returns only
        // after the lambda has run.
        if (m_database) m_database->runSync(withRelations);
        else withRelations();
        double seconds = 0.0;
        for (const Data::Track& track : tracks) seconds += track.totalTime;
        // The counts follow what the table holds: a remote client pages by them.
        totalCount = tracks.size();
        totalDuration = seconds;
        rows = albumTracksRows(std::move(tracks));
        requestedCount = rows.size();
        buildGroupRows();
        // Done before done(true), so the table is not told about rows whose playable flags are
        // still to be worked out.
        m_setPlayable();
    }
    m_publishInfoLine();
    done(true);
    tracksReloadNeeded = false;
}

// Only a podcast has further pages. Any other album answers false at once and keeps its rows.
void TracksOfAlbumListModel::fetchMoreTracks(std::function<void(bool)> done)
{
    if (album.objectSource != Data::ObjectSource::podcast || !directory.getFeedEpisodes) {
        done(false);
        return;
    }
    const auto feed = decimalId(album.parentDeviceOrStreamingId);
    if (!feed) {
        done(false);
        return;
    }
    requestedCount += kEpisodesPerPage;
    // The offset moves on when the request is sent, not when it is answered. After the first fetch
    // it is 20, so this call asks for 20 and a second call made before the answer asks for 40.
    const std::uint64_t offset = nextEpisodeOffset;
    nextEpisodeOffset += kEpisodesPerPage;
    // Taken without raising it: a further page extends the current list and does not replace it. A
    // fresh fetch raises the number and so cuts off pages still on their way.
    const std::uint64_t generation = m_generation;
    std::weak_ptr<ListModel> weak = weak_from_this();
    directory.getFeedEpisodes(*feed, offset,
                              [weak, generation, done](bool ok, std::uint64_t total, std::vector<Data::Track> episodes) {
                                  auto shared = std::make_shared<std::vector<Data::Track>>(std::move(episodes));
                                  Util::postTask(Util::TaskQueue::main, [weak, generation, done, ok, total, shared] {
                                      auto self = std::static_pointer_cast<TracksOfAlbumListModel>(weak.lock());
                                      // A page of a list reloaded meanwhile belongs to no list.
                                      if (!self || self->m_generation != generation) return;
                                      if (!ok) {
                                          done(false);
                                          return;
                                      }
                                      for (Data::Track& episode : *shared)
                                          self->rows.push_back(std::make_shared<const Data::Track>(std::move(episode)));
                                      self->totalCount = static_cast<std::size_t>(total);
                                      // Brings the count back from what was asked to what came: if
                                      // the second page delivers 13 episodes, 40 becomes 33.
                                      self->requestedCount = self->rows.size();
                                      // The same end-of-feed rule as in the first fetch: a stated
                                      // total of 33 is below the next offset of 40, so the loaded
                                      // rows decide the total.
                                      if (total < self->nextEpisodeOffset) self->totalCount = self->rows.size();
                                      done(true);
                                  });
                              });
}

void TracksOfAlbumListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    // Albums other than podcasts load all their rows in one go, so the base class can answer any
    // page from what is there.
    if (reset || album.objectSource != Data::ObjectSource::podcast) {
        TracksListModel::writePageJson(offset, limit, std::move(reply), reset);
        return;
    }
    if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) return;
    // The helper is given the counts, a way to read the loaded rows, a way to fetch the next
    // episodes and a way to write the page.
    m_writePageOrFetchNext(
        offset, limit, static_cast<std::int64_t>(requestedCount), static_cast<std::int64_t>(totalCount), reply,
        [](const ListModel& model) { return static_cast<const TracksOfAlbumListModel&>(model).rows.size(); },
        [this](std::function<void(bool)> done) { fetchMoreTracks(std::move(done)); },
        [](ListModel& model, std::size_t from, std::size_t count, const PageReply& answer) {
            // The qualified name calls the base version directly. A virtual call would come back
            // into this method, since the album is a podcast and reset is false.
            static_cast<TracksOfAlbumListModel&>(model).TracksListModel::writePageJson(from, count, answer, false);
        });
}

std::size_t TracksOfAlbumListModel::pageTotalItems() const
{
    // With 20 of 45 episodes loaded a podcast reports 45, so the client keeps paging. The maximum
    // keeps the answer from falling below the rows already in the table.
    return album.objectSource == Data::ObjectSource::podcast ? std::max(totalCount, tableRowCount()) : tableRowCount();
}

// Each default layout in defaultColumns uses only ids listed here for the same kind of album, so
// an id dropped here has to be dropped there too.
std::vector<int> TracksOfAlbumListModel::availableColumns() const
{
    switch (album.objectSource) {
    case Data::ObjectSource::library:
    case Data::ObjectSource::fileTemp:
        return {15, 0, 5, 3, 8, 9, 7, 4, 11, 12, 10, 19, 14, 25, 26, 27, 38, 13, 24, 36, 37, 28, 29, 30, 32, 31, 33,
                22, 23, 20, 21, 40};
    case Data::ObjectSource::streamingTemp:
        // For TIDAL the available and the default columns are the same five.
        if (album.service == Streaming::Service::TIDAL) return {15, 0, 5, 14, 28};
        return {15, 0, 5, 3, 14, 25, 26};
    case Data::ObjectSource::podcast:
        return {0, 14, 25, 24};
    default:
        // Radio streams end up here, as does any source without a case of its own.
        return {0, 25, 24};
    }
}

std::vector<int> TracksOfAlbumListModel::defaultColumns() const
{
    switch (album.objectSource) {
    case Data::ObjectSource::library:
    case Data::ObjectSource::fileTemp:
        return {15, 0, 5, 14, 26, 25};
    case Data::ObjectSource::streamingTemp:
        if (album.service == Streaming::Service::TIDAL) return {15, 0, 5, 14, 28};
        // The same seven columns as are available, only with 26 before 25.
        return {15, 0, 5, 3, 14, 26, 25};
    case Data::ObjectSource::podcast:
        return {0, 14, 25, 24};
    default:
        return {0, 25, 24};
    }
}

// The layout is stored per kind of album, not per album, so a change made on one library album
// shows on all of them. Streaming albums have one layout for each service.
std::string TracksOfAlbumListModel::columnsPreferenceName() const
{
    switch (album.objectSource) {
    case Data::ObjectSource::library:
    case Data::ObjectSource::fileTemp:
        return "TrackListColumnsLocalAlbumsTracks";
    case Data::ObjectSource::streamingTemp:
        return album.service ? Data::serviceKey("TrackListColumnsStreamingAlbumsTracks", *album.service) : std::string();
    case Data::ObjectSource::radio:
        return "TrackListColumnsRadioTracks";
    case Data::ObjectSource::podcast:
        return "TrackListColumnsPodcastTracks";
    default:
        return {};
    }
}

std::string TracksOfAlbumListModel::readColumnsPreference() const
{
    const std::string name = columnsPreferenceName();
    return m_preferences && !name.empty() ? m_preferences->getValue(name) : std::string();
}

void TracksOfAlbumListModel::writeColumnsPreference(const std::string& layout)
{
    const std::string name = columnsPreferenceName();
    // Without preferences or without a name the layout is dropped, so nothing is ever stored under
    // an empty key. Reading returns an empty string in the same cases.
    if (m_preferences && !name.empty()) m_preferences->setValue(name, layout);
}

// Sorts a change set into one of three outcomes: read the rows again, only redraw the page header,
// or do nothing. The row reload wins when both apply.
void TracksOfAlbumListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    bool reloadRows = false;
    bool albumChanged = false;
    // A change to playlists_tracks counts only while a plain playlist is shown. The changed entry
    // is not looked up, so an edit to any playlist causes a reload then.
    const bool plainPlaylist = playlist && playlist->type == Data::PlaylistType::normal;
    // A track belongs here only when this album is a library row: a radio, podcast or
    // streaming album has no id to compare, and must not refetch from the network.
    const auto ofThisAlbum = [this](std::int64_t rowid) {
        if (!album.albumId || !m_database || album.type != Data::AlbumType::library) return false;
        Data::Track track(m_database.get());
        return track.reload(rowid) && track.album_id == album.albumId;
    };
    for (const auto& change : changes.inserted) {
        // One hit is enough, and stopping here saves a database read for each remaining inserted
        // track.
        if (reloadRows) break;
        if (isChangedTable(change.table, "tracks")) reloadRows = ofThisAlbum(change.rowid);
        else if (isChangedTable(change.table, "playlists_tracks")) reloadRows = plainPlaylist;
    }
    // A shown track that changed may have left the album (retagged to another one).
    const auto shown = [this](std::int64_t rowid) {
        return std::any_of(rows.begin(), rows.end(), [rowid](const Row& row) { return row->track_id && *row->track_id == rowid; });
    };
    for (const auto& change : changes.updated) {
        if (isChangedTable(change.table, "tracks")) {
            // shown comes first because it only scans the loaded rows. ofThisAlbum reads the
            // database and catches the opposite case, a track that has just moved into this album.
            if (!reloadRows) reloadRows = shown(change.rowid) || ofThisAlbum(change.rowid);
        } else if (isChangedTable(change.table, "albums")) {
            albumChanged = albumChanged || (album.albumId && change.rowid == *album.albumId);
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            reloadRows = reloadRows || plainPlaylist;
        }
    }
    for (const auto& change : changes.deleted) {
        if (isChangedTable(change.table, "tracks")) {
            // A deleted track can no longer be read from the database to learn its album, so the
            // loaded rows are searched for its id.
            if (!reloadRows)
                for (const Row& row : rows) reloadRows = reloadRows || (row->track_id && *row->track_id == change.rowid);
        } else if (isChangedTable(change.table, "playlists_tracks")) {
            reloadRows = reloadRows || plainPlaylist;
        }
    }
    // Read again before either path below, so the header and the totals are taken from the current
    // album row.
    if (albumChanged && album.type == Data::AlbumType::library && album.albumId) album.reload(*album.albumId);
    if (reloadRows) {
        // Both flags are needed: firstLoadPending takes fetchTracks past its early return, and
        // tracksReloadNeeded makes m_loadLibrary read again although the rows are not empty.
        firstLoadPending = true;
        tracksReloadNeeded = true;
        reload(false);
    } else if (albumChanged && refreshPageHeader) {
        refreshPageHeader();
    }
}

// The selection holds table rows, which also count disc and work rows. trackForRow turns them into
// track indexes, and a row that stands for no track is skipped: with a disc row at 0, table row 1
// is track 0.
std::vector<std::size_t> TracksOfAlbumListModel::m_selectedTrackIndexes() const
{
    std::vector<std::size_t> indexes;
    for (std::size_t row : m_selection) {
        const auto index = trackForRow(row);
        if (index && *index < rows.size()) indexes.push_back(*index);
    }
    return indexes;
}

void TracksOfAlbumListModel::deleteSelection(bool isCut)
{
    if (!playlist || m_selection.empty()) return;
    const std::vector<std::size_t> selected = m_selectedTrackIndexes();
    if (playlist->type == Data::PlaylistType::normal) {
        if (!playlist->playlistId || !m_database) return;
        // Without positions there is no telling which entries the rows stand for, so nothing is
        // removed and the selection stays.
        if (!playlistPositions || playlistPositions->empty()) return;
        // Entries are removed by position, not by track id, because a playlist may hold the same
        // track twice. If the two rows of such a track have positions 4 and 9, selecting the
        // second removes only 9.
        std::set<std::int64_t> positions;
        for (std::size_t index : selected)
            if (index < playlistPositions->size()) positions.insert((*playlistPositions)[index]);
        // The ids of the whole playlist, not just of this album, are noted before the removal, as
        // undo puts the full list back.
        std::vector<std::int64_t> before;
        for (const Data::PlaylistEntry& entry : playlist->trackEntries()) before.push_back(entry.trackId);
        // The chosen indexes are already copied. Left in place, the selection would point at other
        // tracks once the rows move up.
        m_selection.clear();
        // A playlist that belongs to a service or is defined by a predicate is not edited entry by
        // entry.
        if (positions.empty() || playlist->service || playlist->predicateText) return;
        if (!playlist->removeTracks(positions)) return;
        // Recorded once the entries are gone: an undo entry names an edit that happened.
        if (appController && appController->undoStack) {
            UndoStack* undoStack = appController->undoStack.get();
            Data::LibraryDatabase* database = m_database.get();
            const std::int64_t playlistId = *playlist->playlistId;
            // Cutting and deleting remove the same entries here; isCut only picks the label of the
            // undo step.
            undoStack->push(Util::localizedString(isCut ? "CutTracks" : "DeleteTracks"),
                            [database, playlistId, before = std::move(before), undoStack] {
                                restorePlaylistTracks(PlaylistTracksSnapshot(database, playlistId, before), undoStack);
                            });
        }
        return;
    }
    std::vector<Data::Track> tracks;
    for (std::size_t index : selected) {
        const Data::Track& track = *rows[index];
        if (!track.track_id) continue;
        // Only tracks of these two library types are passed on for deletion; any other selected
        // row is left out without a message.
        if (track.type != Data::TrackType::libraryTrack && track.type != Data::TrackType::libraryReference) continue;
        bool listed = false;
        // The same item may be selected in several rows, and it should be confirmed and deleted
        // once.
        for (const Data::Track& known : tracks) listed = listed || known.isSameItem(track);
        if (!listed) tracks.push_back(track);
    }
    m_selection.clear();
    confirmAndDeleteLibraryTracks(*this, tracks);
}

}  // namespace Corvelane::Controller
