// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "foundation/records/JsonAccess.h"
#include "foundation/strings/LocalizedString.h"
#include "library/albums/Album.h"
#include "library/images/ImageRecord.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/analysis/FileQualityPresenter.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/IndexLetters.h"
#include "presenters/lists/MoreMenus.h"
#include "presenters/lists/PageJson.h"
#include "presenters/lists/TrackCoverCache.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

TrackTableChange TracksListModel::trackTableChange(const Data::DbChangeSet& changes, const std::vector<Row>& rows)
{
    std::unordered_set<std::int64_t> listed;
    for (const auto& row : rows)
        if (const auto id = row.trackId()) listed.insert(*id);
    TrackTableChange result;
    for (const auto& change : changes.inserted) {
        if (isChangedTable(change.table, "tracks")) result.reload = true;
        else if (isChangedTable(change.table, "playlists")) result.playlists = true;
    }
    for (const auto* list : {&changes.updated, &changes.deleted}) {
        for (const auto& change : *list) {
            if (isChangedTable(change.table, "tracks") && listed.count(change.rowid)) result.reload = true;
            else if (isChangedTable(change.table, "playlists")) result.playlists = true;
        }
    }
    return result;
}

TracksListModel::TracksListModel(AppController* appController, ListModelMode mode, Data::LibraryDatabase* database)
    : ListModel(appController, mode), database(database), m_coverCache(std::make_unique<TrackCoverCache>())
{
}

TracksListModel::~TracksListModel()
{
    destroyModelView(*this);
    // A library's list holds a row for each of its tracks; the list goes when the next page
    // opens, so its rows are let go on a worker rather than on the main thread opening it.
    if (rows.size() >= kRowsLetGoOnAWorker)
        Dispatch::runAsync([gone = std::move(rows), groups = std::move(tableRows)] {}, Dispatch::Priority::Low);
}

void TracksListModel::reloadView(std::size_t row, bool singleRow)
{
    if (!view || !view->table) return;
    if (auto section = view->section.lock()) section->setHidden(rows.empty());
    if (singleRow) view->table->reloadRow(row);
    else view->table->reloadAll();
}

void TracksListModel::updatePlayingItem(std::optional<bool> favorite)
{
    const std::shared_ptr<PlayQueue> queue = playQueue ? playQueue() : nullptr;
    std::optional<Data::Track> current;
    if (queue && !queue->isITunesQueue()) current = queue->playingTrack();
    std::optional<std::size_t> index;
    if (current) {
        const bool libraryTrack =
            current->type == Data::TrackType::libraryTrack || current->type == Data::TrackType::libraryReference;
        for (std::size_t i = 0; i < rows.size() && !index; ++i) {
            const Row& row = rows[i];
            if (!row) continue;
            // A light row is matched by its id, without making its placeholder.
            if (row.isLight()) {
                if (libraryTrack && current->track_id && row.trackId() == current->track_id) index = i;
            } else if (row->isSameItem(*current)) {
                index = i;
            }
        }
    }
    if (index && favorite && !rows[*index].isLight()) {
        Data::Track changed = *rows[*index];
        if (*favorite) changed.favoritedDate = double(Data::TrackSourceInfo::currentUnixSeconds());
        else changed.favoritedDate.reset();
        rows[*index] = std::make_shared<const Data::Track>(std::move(changed));
    }
    playingRow = index ? rowForTrack(*index) : std::nullopt;
    playingItemIndex = playingRow;
    if (mode == ListModelMode::App && view && view->table) view->table->refreshRowStates(playingRow);
}

void TracksListModel::close(bool saveState)
{
    if (mode == ListModelMode::App && saveState && !columns.empty()) saveColumnsLayout();
    ListModel::close(saveState);
}

std::size_t TracksListModel::firstVisibleItem() const
{
    if (!view || !view->table) return 0;
    return view->table->firstVisibleRow().value_or(0);
}

void TracksListModel::createView()
{
    // Covers beside the rows follow the library's choice; an album's own tracks never show
    // the album's cover again.
    constexpr int kAlbumTracksKind = 35;
    if (appController && appController->preferences)
        showTrackImages = appController->preferences->getTrackListShowAlbumCovers() && contentKind() != kAlbumTracksKind;
    // The table is set up from the columns, so they are there before it.
    buildColumnsMenu();
    createTableView(*this, viewFactory.get());
}

void TracksListModel::buildColumnsMenu()
{
    columns = trackListColumnsFromLayout(readColumnsPreference(), availableColumns(), defaultColumns());
}

void TracksListModel::saveColumnsLayout()
{
    writeColumnsPreference(trackListColumnsLayout(columns));
}

void TracksListModel::destroyView()
{
    destroyModelView(*this);
}

void TracksListModel::reload(bool restoreScroll)
{
    // Taken before the fetch replaces the rows; a reload asked while one runs is only
    // remembered and keeps the selection of the one that runs.
    std::vector<std::pair<std::size_t, Row>> before;
    if (mode == ListModelMode::App && !restoreScroll && !loading) before = m_selectedTracks();
    // The rows are about to show other tracks: nobody waits for a cover any more (the covers
    // already held stay).
    if (!loading) m_coverCache->clearWaiting();
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_reloadWith(
        [this, weak](std::function<void(bool)> done) {
            // The letters follow every published fetch, in every mode, before anyone is told.
            fetchTracks([weak, done = std::move(done)](bool ok) {
                if (auto self = weak.lock(); self && ok) self->computeIndexLetters();
                done(ok);
            });
        },
        [weak, restoreScroll, before = std::move(before)](bool ok) {
            auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
            if (!self) return;
            // An empty list whose source is missing (no library folder) keeps what the table
            // showed: the list has offered the way out instead.
            if (self->totalCount == 0 && !self->checkContentAvailable()) return;
            self->updatePlayingItem(std::nullopt);
            self->reloadView(0, false);
            if (restoreScroll) {
                self->restoreScrollPosition();
                // The page counts its sections loaded by this call.
                self->onInitialLoadDone(!self->rows.empty());
            } else {
                self->m_keepSelection(before);
            }
            if (!ok) return;
            // After the view has drawn the new rows: the next page if the end shows, and the
            // menu of the new content.
            Dispatch::runOnMain([weak] {
                auto alive = std::static_pointer_cast<TracksListModel>(weak.lock());
                if (!alive) return;
                alive->loadMoreIfNeeded(true);
                alive->buildMoreMenu();
            });
        });
}

namespace {

// Equal for tracks that are the same item (Track::isSameItem), so the candidates of a
// selected track are found without a walk over every row.
std::size_t trackListIdentityHash(const Data::Track& track)
{
    const std::hash<std::string> text;
    switch (track.type) {
    case Data::TrackType::libraryTrack:
    case Data::TrackType::libraryReference:
        return std::hash<std::int64_t>()(track.track_id.value_or(-1)) ^ 0x9e3779b97f4a7c15ULL;
    case Data::TrackType::fileTrack:
        // Paths compare element by element: only the device and the frames go in.
        return text(track.locationDevOrStreamingId) ^ (std::hash<std::int64_t>()(track.startFrame) << 1);
    case Data::TrackType::streamingTrack:
        return text(track.locationDevOrStreamingId) ^ (track.service ? static_cast<std::size_t>(*track.service) + 1 : 0);
    default:
        return 0;
    }
}

// The same for a row, without making the placeholder of a light row (a library reference).
std::size_t trackRowIdentityHash(const TracksListModel::Row& row)
{
    if (row.isLight()) return std::hash<std::int64_t>()(row.trackId().value_or(-1)) ^ 0x9e3779b97f4a7c15ULL;
    return trackListIdentityHash(*row);
}

// A row whose record the list has not loaded yet: a light row, or a reference to a library
// track that holds its id only.
bool tracksAroundRowIsUnloaded(const TracksListModel::Row& row)
{
    if (row.isLight()) return true;
    return row && row->type == Data::TrackType::libraryReference && row->track_id.has_value();
}

// Whether a freshly loaded track can be played now: a streaming track while its service is
// signed in, a radio or podcast track always (the application has no offline mode), any
// other while its storage location is mounted.
bool tracksAroundIsPlayable(const Data::Track& track, const PlayableSources& sources)
{
    if (track.objectSource == Data::ObjectSource::radio || track.objectSource == Data::ObjectSource::podcast) return true;
    return sources.allows(track.service, track.locationDevOrStreamingId);
}

}  // namespace

bool TracksListModel::rowNeedsFetch(const Row& row)
{
    return tracksAroundRowIsUnloaded(row) || (row && !row->remoteRelationsAtHand());
}

void TracksListModel::m_readRelations(std::size_t from, std::size_t to)
{
    std::vector<std::size_t> wanted;
    std::vector<Data::Track> copies;
    for (std::size_t index = from; index < to; ++index) {
        const Row& row = rows[index];
        if (tracksAroundRowIsUnloaded(row) || !row || row->remoteRelationsAtHand()) continue;
        wanted.push_back(index);
        copies.push_back(*row);
    }
    if (copies.empty()) return;
    // The shared records stay as they are (a page being written may hold them): the rows
    // take the copies.
    database->runSync([&copies] {
        for (auto& copy : copies) copy.loadRemoteRelations();
    });
    for (std::size_t i = 0; i < wanted.size(); ++i)
        rows[wanted[i]] = std::make_shared<const Data::Track>(std::move(copies[i]));
}

void TracksListModel::fetchTracksAround(std::size_t first, std::size_t last)
{
    if (rows.empty() || !database) return;
    const std::size_t from = std::max(first, kFetchMarginBefore) - kFetchMarginBefore;
    const std::size_t to = last >= rows.size() ? rows.size() : std::min(rows.size(), last + kFetchMarginAfter);
    m_readRelations(from, to);
    std::vector<std::size_t> wanted;
    std::vector<Data::Track> records;
    // A record is large: made in place once, never moved by the vector's growth.
    wanted.reserve(to - from);
    records.reserve(to - from);
    for (std::size_t index = from; index < to; ++index) {
        const Row& row = rows[index];
        if (!tracksAroundRowIsUnloaded(row)) continue;
        wanted.push_back(index);
        // Only the id is read back: the rest of the record is built in its place. The list's
        // own sort text stays with it.
        Data::Track& record = records.emplace_back(database);
        record.track_id = row.trackId();
        record.listSortValue = row.listSortValue();
    }
    if (records.empty()) return;
    // The names a row shows beside its own fields (album, album artists, artists, composer)
    // are read in the same database task: a table draws a row from the record as it stands.
    if (!database->runSync([&] {
            if (!Data::Track::reloadTracks(records, 0, records.size(), database)) return false;
            for (auto& record : records) record.loadRemoteRelations();
            return true;
        }))
        return;
    // Without an application (a test, a benchmark) the stored flags stand.
    std::optional<PlayableSources> sources;
    if (appController && appController->services) sources = appController->playableSources();
    // The reload erased the records that are gone and kept the order of the others.
    std::vector<std::size_t> gone;
    std::size_t next = 0;
    for (const auto index : wanted) {
        if (next == records.size() || records[next].track_id != rows[index].trackId()) {
            gone.push_back(index);
            continue;
        }
        Data::Track& loaded = records[next++];
        if (sources) loaded.isPlayable = tracksAroundIsPlayable(loaded, *sources);
        rows[index] = std::make_shared<const Data::Track>(std::move(loaded));
    }
    if (gone.empty()) return;
    double goneSeconds = 0.0;
    for (auto index = gone.rbegin(); index != gone.rend(); ++index) {
        goneSeconds += rows[*index].totalTime();
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*index));
    }
    if (!tableRows.empty()) buildGroupRows();
    // The counts follow: a list paged from a longer source keeps the rest it has not fetched.
    totalCount -= std::min(totalCount, gone.size());
    requestedCount -= std::min(requestedCount, gone.size());
    totalDuration = std::max(0.0, totalDuration - goneSeconds);
    m_rowsRemoved(gone);
}

void TracksListModel::m_dropRemovedRows(std::optional<std::vector<std::int64_t>>& perRow,
                                       const std::vector<std::size_t>& removed)
{
    if (!perRow) return;
    for (auto index = removed.rbegin(); index != removed.rend(); ++index)
        if (*index < perRow->size()) perRow->erase(perRow->begin() + static_cast<std::ptrdiff_t>(*index));
}

bool TracksListModel::isFavoriteAtRow(std::size_t row) const
{
    const auto indexes = itemIndexesForRows({row});
    if (indexes.empty()) return false;
    for (std::size_t index : indexes) {
        if (index >= rows.size() || !rows[index]) return false;
        const Data::Track& track = *rows[index];
        if (track.type == Data::TrackType::streamingTrack && track.service) {
            const auto client = serviceClient ? serviceClient(*track.service) : nullptr;
            if (!client) return false;
            std::lock_guard lock(client->favoritesMutex);
            if (!client->favoriteTrackIds.count(track.locationDevOrStreamingId)) return false;
        } else if (!track.favoritedDate) {
            return false;
        }
    }
    return true;
}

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

void TracksListModel::runStreamingFavoriteJob(StreamingFavoriteJob job)
{
    if (!job.client) return;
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
    if (!*anySucceeded) return;
    Dispatch::runOnMain([job = std::move(job)] {
        auto self = std::static_pointer_cast<TracksListModel>(job.model.lock());
        if (self) self->finishStreamingFavoriteJob(job.service, job.add, job.streamingIds, job.clickedRow);
    });
}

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
    if (contentKind() == kStreamingFavoriteTracksKind) return reload(false);
    const std::unordered_set<std::string> changed(ids.begin(), ids.end());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& track = rows[i];
        if (!track || track->service != service || !changed.count(track->locationDevOrStreamingId)) continue;
        if (const auto row = rowForTrack(i)) reloadView(*row, true);
    }
    if (clickedRow < tableRows.size() && tableRows[clickedRow].kind == kGroupingRow) reloadView(clickedRow, true);
}

std::uint32_t TracksListModel::coverPixels() const
{
    return static_cast<std::uint32_t>(std::max(35.0 * backingScaleFactor, 400.0));
}

bool TracksListModel::loadCoverImage(std::size_t trackIndex)
{
    if (!showTrackImages || trackIndex >= rows.size() || !rows[trackIndex]) return false;
    const Data::Track& track = *rows[trackIndex];
    std::weak_ptr<ListModel> weak = weak_from_this();
    if (track.type == Data::TrackType::streamingTrack && !track.albumCache) return false;
    if (track.objectSource == Data::ObjectSource::fileTemp && !track.album_id) {
        // The cover embedded in a file played from outside the library: shown as it is.
        if (!track.albumCache || track.albumCache->fileCoverImage.empty()) return false;
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(track.albumCache->fileCoverImage.begin(),
                                                                       track.albumCache->fileCoverImage.end());
        Dispatch::runOnMain([weak, trackIndex, bytes] {
            auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
            if (!self || trackIndex >= self->rows.size() || !self->view || !self->view->table) return;
            if (const auto row = self->rowForTrack(trackIndex)) self->view->table->setRowImage(*row, bytes);
        });
        return true;
    }
    const auto key = trackCoverKey(track);
    if (!key) return false;
    if (auto image = m_coverCache->cached(*key)) {
        Dispatch::runOnMain([weak, trackIndex, key = *key, image = std::move(*image)] {
            if (auto self = std::static_pointer_cast<TracksListModel>(weak.lock())) self->m_showCover(trackIndex, key, image);
        });
        return true;
    }
    // A fetch for this album is under way: it serves this row too.
    if (!m_coverCache->wait(*key, trackIndex)) return true;
    Data::Track loading = track;
    const auto album = loading.album();
    if (!album) {
        // Nobody would ever serve the rows waiting for this album: the next row asks again.
        m_coverCache->takeWaiting(*key);
        return false;
    }
    m_fetchCover(*album, *key);
    return true;
}

void TracksListModel::m_fetchCover(const Data::Album& album, const std::string& key)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    Data::ImageDataCallback done = [weak, key](bool ok, Data::ImageBytes bytes) {
        auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
        if (!self) return;
        self->storeCoverImage(key, ok && bytes ? std::move(bytes) : std::make_shared<const std::vector<std::uint8_t>>());
    };
    const std::uint32_t pixels = coverPixels();
    if (coverFetch) return coverFetch(album, pixels, std::move(done));
    if (album.frontCoverImageId && database) {
        Data::ImageRecord record(*database);
        if (record.load(*album.frontCoverImageId)) return record.requestData(pixels, pixels, nullptr, 0, std::move(done));
    }
    done(false, nullptr);
}

void TracksListModel::storeCoverImage(const std::string& key, Data::ImageBytes image)
{
    if (!image) image = std::make_shared<const std::vector<std::uint8_t>>();
    m_coverCache->store(key, image);
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak, key, image] {
        auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
        if (!self) return;
        for (std::size_t index : self->m_coverCache->takeWaiting(key)) self->m_showCover(index, key, image);
    });
}

void TracksListModel::m_showCover(std::size_t trackIndex, const std::string& key, const Data::ImageBytes& image)
{
    // A row that shows another album since it asked gets nothing.
    if (trackIndex >= rows.size() || !rows[trackIndex] || trackCoverKey(*rows[trackIndex]) != key) return;
    if (!view || !view->table) return;
    if (const auto row = rowForTrack(trackIndex)) view->table->setRowImage(*row, image);
}

std::vector<std::pair<std::size_t, TracksListModel::Row>> TracksListModel::m_selectedTracks() const
{
    std::vector<std::pair<std::size_t, Row>> selected;
    selected.reserve(m_selection.size());
    for (std::size_t row : m_selection) {
        const auto index = trackForRow(row);
        selected.emplace_back(row, index && *index < rows.size() ? rows[*index] : Row());
    }
    return selected;
}

void TracksListModel::m_keepSelection(const std::vector<std::pair<std::size_t, Row>>& before)
{
    if (before.empty()) return;
    // Built once per reload: one look-up per selected track, however many rows there are.
    std::unordered_multimap<std::size_t, std::size_t> byIdentity;
    byIdentity.reserve(rows.size());
    for (std::size_t i = rows.size(); i-- > 0;)
        if (rows[i]) byIdentity.emplace(trackRowIdentityHash(rows[i]), i);
    bool changed = false;
    std::vector<std::size_t> kept;
    kept.reserve(before.size());
    for (const auto& [row, track] : before) {
        if (!track) {
            // A header row, or a row that had no track: it stays where it was.
            if (row < tableRowCount()) kept.push_back(row);
            else changed = true;
            continue;
        }
        const auto index = trackForRow(row);
        if (index && *index < rows.size() && rows[*index] && rows[*index]->isSameItem(*track)) {
            kept.push_back(row);
            continue;
        }
        changed = true;
        std::optional<std::size_t> first;
        const auto range = byIdentity.equal_range(trackRowIdentityHash(track));
        for (auto it = range.first; it != range.second; ++it)
            if (rows[it->second]->isSameItem(*track) && (!first || it->second < *first)) first = it->second;
        if (!first) continue;
        if (const auto newRow = rowForTrack(*first)) kept.push_back(*newRow);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    // Set as it stands: the selection changed for the list only when a row moved or went.
    m_selection = std::move(kept);
    if (view && view->table) view->table->selectRows(m_selection);
    if (changed) selectionDidChange();
}

void TracksListModel::loadMoreIfNeeded(bool)
{
    if (rows.empty() || mode != ListModelMode::App || !view || !view->table) return;
    // A reload or a page under way: its end looks again.
    if (loading) return;
    const auto last = view->table->lastVisibleRow();
    const auto track = last ? trackForRow(*last) : std::nullopt;
    // The last held track shows, the source has more, and every track asked for is here.
    const bool wanted = track && *track + 1 == rows.size() && *track + 1 < totalCount && requestedCount != 0
        && *track + 1 >= requestedCount;
    if (!wanted) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_fetchNextPageWith([this](std::function<void(bool)> done) { fetchMoreTracks(std::move(done)); },
                        [weak](bool ok) {
                            auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
                            if (!self) return;
                            if (ok) self->reloadView(0, false);
                            self->m_answerWaitingPages(ok);
                            if (!ok) return;
                            // Paging goes on while the end of the list stays in view.
                            Dispatch::runOnMain([weak] {
                                if (auto alive = weak.lock()) alive->loadMoreIfNeeded(true);
                            });
                        });
}

void TracksListModel::m_answerWaitingPages(bool ok)
{
    // A reload asked meanwhile answers them with its fresh rows.
    if (loading || reloadAgain || pendingPageRequests.empty()) return;
    auto waiting = std::move(pendingPageRequests);
    pendingPageRequests.clear();
    for (auto& continuation : waiting) continuation(ok || m_loaded);
}

void TracksListModel::computeIndexLetters()
{
    indexLetters.clear();
    if (totalCount <= 50 || rows.size() != totalCount || !showsIndexLetters()) return;
    // The rows lend their texts: a library's list files 100,000 of them on every reload.
    std::string scratch;
    indexLetters = indexLettersOf(rows.size(), [&](std::size_t i) { return indexTextOfRow(rows[i], scratch); });
}

void TracksListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) {
        rows.clear();
        tableRows.clear();
        m_rowOfTrack.clear();
        totalCount = 0;
        totalDuration = 0.0;
    } else if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) {
        return;
    } else if (loading) {
        // A reload or a next page is under way: the page waits for its end rather than
        // showing rows about to be replaced, and is answered then, once.
        std::weak_ptr<ListModel> weak = weak_from_this();
        pendingPageRequests.push_back([weak, offset, limit, reply](bool ok) {
            if (auto self = weak.lock()) self->writePageJson(offset, limit, reply, !ok);
        });
        return;
    }
    m_writeTrackPage(offset, limit, reply);
}

void TracksListModel::m_writePagedTracks(std::size_t offset, std::size_t limit, const PageReply& reply)
{
    // A page never asks for more than it may carry.
    limit = std::min(limit, kPageLimitCap);
    m_writePageOrFetchNext(
        offset, limit, static_cast<std::int64_t>(requestedCount), static_cast<std::int64_t>(totalCount), reply,
        [](const ListModel& model) { return static_cast<const TracksListModel&>(model).rows.size(); },
        [this](std::function<void(bool)> done) { fetchMoreTracks(std::move(done)); },
        [](ListModel& model, std::size_t from, std::size_t count, const PageReply& answer) {
            auto& tracks = static_cast<TracksListModel&>(model);
            // A page that grew the rows but not yet to the range asks for the next one.
            const bool short_ = count != 0 && !tracks.loading
                && m_pageNeedsNextPage(from, count, tracks.rows.size(), static_cast<std::int64_t>(tracks.requestedCount),
                                       static_cast<std::int64_t>(tracks.totalCount));
            if (short_) tracks.writePageJson(from, count, answer, false);
            else tracks.TracksListModel::writePageJson(from, count, answer, false);
        });
}

std::optional<std::pair<std::size_t, std::size_t>> TracksListModel::m_tracksOfTableRows(std::size_t offset,
                                                                                       std::size_t limit) const
{
    const std::size_t count = tableRowCount();
    if (offset >= count) return std::nullopt;
    const std::size_t end = offset + std::min(limit, count - offset);
    if (tableRows.empty()) return std::make_pair(offset, end);
    std::optional<std::pair<std::size_t, std::size_t>> tracks;
    for (std::size_t row = offset; row < end; ++row) {
        if (tableRows[row].kind != kTrackRow) continue;
        const std::size_t index = tableRows[row].trackIndex;
        if (!tracks) tracks = std::make_pair(index, index + 1);
        tracks->first = std::min(tracks->first, index);
        tracks->second = std::max(tracks->second, index + 1);
    }
    return tracks;
}

void TracksListModel::m_writeTrackPage(std::size_t offset, std::size_t limit, const PageReply& reply)
{
    // Offset and limit come from a remote client: their sum may not fit, and one page never
    // carries more than kPageLimitCap rows.
    limit = std::min(limit, kPageLimitCap);
    // The tracks of the page are loaded first, so that its counts and rows show the records
    // and leave out the tracks that are gone.
    if (const auto tracks = m_tracksOfTableRows(offset, limit)) fetchTracksAround(tracks->first, tracks->second);
    const std::size_t count = tableRowCount();
    const std::size_t end = offset >= count ? offset : offset + std::min(limit, count - offset);
    // The last page's buffer is written again: a client paging through a long table costs
    // no new memory (and no page faults) per page.
    if (!m_pageBuffer) m_pageBuffer = std::make_unique<rapidjson::StringBuffer>();
    rapidjson::StringBuffer& buffer = *m_pageBuffer;
    buffer.Clear();
    Data::JsonWriter writer(buffer);
    writePageHead(writer, *this, "track", offset, limit, pageTotalItems());
    // The rows whose remote form would read relations get copies (the shared rows stay
    // untouched) whose relations are read in one database task: read row by row from here,
    // each relation would wait its turn behind every task queued on the database thread,
    // a whole table's fetch for another client among them.
    std::vector<std::pair<std::size_t, Data::Track>> filled;
    for (std::size_t row = offset; row < end && row < tableRowCount(); ++row) {
        if (!tableRows.empty() && tableRows[row].kind != kTrackRow) continue;
        const auto index = trackForRow(row);
        if (index && *index < rows.size() && rows[*index] && !rows[*index]->remoteRelationsAtHand())
            filled.emplace_back(row, *rows[*index]);
    }
    if (!filled.empty()) {
        const auto load = [&filled] {
            for (auto& [row, track] : filled) track.loadRemoteRelations();
        };
        if (auto* database = filled.front().second.database) database->runSync(load);
        else load();
    }
    auto nextFilled = filled.begin();
    // The count is asked again at every row: rows may only shrink under the loop.
    for (std::size_t row = offset; row < end && row < tableRowCount(); ++row) {
        if (!tableRows.empty() && tableRows[row].kind != kTrackRow) {
            const TrackListRow& header = tableRows[row];
            writer.StartObject();
            Data::writeJsonKey(writer, "type");
            Data::writeJsonText(writer, header.kind == kDiscRow ? "disc" : "grouping");
            Data::writeJsonKey(writer, "name");
            Data::writeJsonText(writer, header.title);
            writer.EndObject();
            continue;
        }
        auto index = trackForRow(row);
        if (!index || *index >= rows.size() || !rows[*index]) {
            // A row whose track is gone keeps its place in the page.
            writer.StartObject();
            writer.EndObject();
            continue;
        }
        const Data::Track& shared = *rows[*index];
        while (nextFilled != filled.end() && nextFilled->first < row) ++nextFilled;
        if (nextFilled != filled.end() && nextFilled->first == row) {
            nextFilled->second.toJson(writer, false, true);
        } else if (shared.remoteRelationsAtHand()) {
            // Nothing is loaded, so the shared row is written as it stands.
            const_cast<Data::Track&>(shared).toJson(writer, false, true);
        } else {
            // The remote form fills the relations it shows; the shared row stays untouched.
            Data::Track track = shared;
            track.toJson(writer, false, true);
        }
    }
    writePageTail(writer, *this, savedFirstVisibleTrack(), std::max(totalDuration, 0.0));
    std::string page(buffer.GetString(), buffer.GetSize());
    // A huge page (a client may ask for every row) is not kept.
    if (buffer.GetSize() > kKeptPageBufferBytes) m_pageBuffer.reset();
    reply(page);
}

bool TracksListModel::canSelectPrevious() const
{
    if (m_selection.empty()) return false;
    for (std::size_t row = std::min(m_selection.front(), tableRowCount()); row-- > 0;)
        if (trackForRow(row)) return true;
    return false;
}

void TracksListModel::selectionDidChange()
{
    if (mode != ListModelMode::App || !appController || !appController->metadataPanel) return;
    const auto stack = appController->navigation
                           ? std::dynamic_pointer_cast<MainStackPresenter>(appController->navigation->presenter())
                           : nullptr;
    if (!hasSelection()) {
        if (stack && stack->page())
            stack->page()->showInMetadataPanel();
        else
            appController->metadataPanel->showNoSelection();
        return;
    }
    std::vector<Data::Track> tracks;
    for (const std::size_t row : m_selection) {
        const auto index = trackForRow(row);
        if (index && *index < rows.size() && rows[*index]) tracks.push_back(*rows[*index]);
    }
    std::optional<std::int64_t> section;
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

void TracksListModel::selectNext()
{
    if (m_selection.size() != 1) return;
    for (std::size_t row = m_selection.front() + 1; row < tableRowCount(); ++row) {
        if (!trackForRow(row)) continue;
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

void TracksListModel::restoreScrollPosition()
{
    if (!view || !view->table) return;
    if (contentKind() == kPlayQueueContentKind) {
        if (playingItemIndex && *playingItemIndex < tableRowCount()) view->table->scrollTo(*playingItemIndex, true);
        return;
    }
    auto usable = [this](std::int64_t row) { return row > 0 && static_cast<std::uint64_t>(row) < totalCount; };
    std::int64_t row = initialFirstVisibleItem;
    if (!usable(row)) row = static_cast<std::int64_t>(savedFirstVisibleTrack());
    if (usable(row)) view->table->scrollTo(static_cast<std::size_t>(row), false);
}

std::string TracksListModel::copy()
{
    if (m_selection.empty()) return {};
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

void TracksListModel::applyMoreMenu()
{
    if (!moreMenu.empty()) moreMenu.push_back(MenuItem::separatorItem());
    for (MenuItem& item : editEntries()) moreMenu.push_back(std::move(item));
}

std::vector<MenuItem> TracksListModel::editEntries()
{
    std::vector<MenuItem> entries;
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto entry = [&weak](const char* key, std::function<bool(ListModel&)> rule, std::function<void(ListModel&)> run) {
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
        return item;
    };
    entries.push_back(entry(
        "MoreMenuCut", [](ListModel& model) { return generalPasteboard(model) && model.canCut(); },
        [](ListModel& model) { cutToPasteboard(model, *generalPasteboard(model)); }));
    entries.push_back(entry(
        "MoreMenuCopy", [](ListModel& model) { return generalPasteboard(model) && model.canCopy(); },
        [](ListModel& model) { copyToPasteboard(model, *generalPasteboard(model)); }));
    entries.push_back(entry(
        "MoreMenuPaste",
        [](ListModel& model) {
            Pasteboard* pasteboard = generalPasteboard(model);
            if (!pasteboard) return false;
            auto text = pasteboard->text(kTracksDocumentType);
            return text && model.canPaste(*text);
        },
        [](ListModel& model) { pasteFromPasteboard(model, *generalPasteboard(model)); }));
    entries.push_back(entry(
        "MoreMenuDelete", [](ListModel& model) { return model.canDelete(); },
        [](ListModel& model) { model.deleteSelection(false); }));
    return entries;
}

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

bool TracksListModel::playNext(const std::vector<std::size_t>& wanted)
{
    auto* queue = ownPlayQueue(playQueue ? playQueue() : nullptr);
    if (!queue) return false;
    auto tracks = m_tracksOfRows(wanted);
    // Nothing to add: no queue call, so no empty undo entry either.
    if (tracks.empty()) return false;
    queue->playNext(std::move(tracks));
    return true;
}

bool TracksListModel::addToPlayQueue(const std::vector<std::size_t>& wanted)
{
    auto* queue = ownPlayQueue(playQueue ? playQueue() : nullptr);
    if (!queue) return false;
    auto tracks = m_tracksOfRows(wanted);
    if (tracks.empty()) return false;
    queue->appendTracks(std::move(tracks), Util::localizedString("PlayQueueUndoAddToPlayQueue"), false);
    return true;
}

bool TracksListModel::playFrom(std::size_t row, bool startAtRow)
{
    auto* queue = ownPlayQueue(playQueue ? playQueue() : nullptr);
    if (!queue) return false;
    const std::string undoName = Util::localizedString("PlayQueueUndoSetTracks");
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

bool TracksListModel::addToPlaylist(std::int64_t playlistId, const std::vector<std::size_t>& wanted)
{
    if (!database) return false;
    const std::vector<Data::Track> tracks = m_tracksOfRows(wanted);
    if (tracks.empty()) return false;
    try {
        return appendToLibraryPlaylist(database, appController ? appController->undoStack.get() : nullptr, playlistId,
                                       tracks, "AddTracksToPlaylistUndo")
            .has_value();
    } catch (const std::exception&) {
        // A track that cannot be stored leaves the playlist as it was.
        return false;
    }
}

namespace {

// The one selected track whose file the quality analysis can read; none for another
// selection.
std::optional<Data::Track> analysableSelection(const TracksListModel& model)
{
    const auto selected = model.selectedIndexes();
    if (selected.size() != 1) return std::nullopt;
    const auto index = model.trackForRow(selected.front());
    if (!index || *index >= model.rows.size() || model.rows[*index].isLight()) return std::nullopt;
    const Data::Track& track = *model.rows[*index];
    if (!hasAnalysableFile(track)) return std::nullopt;
    return track;
}

}  // namespace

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
        if (!add) add.emplace(Util::localizedString("MoreMenuAddToPlaylist"), nullptr);
        add->children.push_back(std::move(*streaming));
    }
    if (add) moreMenu.push_back(std::move(*add));
    if (appController->showFileQuality) {
        MenuItem quality(Util::localizedString("MoreMenuFileQuality"), [weak] {
            const auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
            if (!self || !self->appController || !self->appController->showFileQuality) return;
            if (const auto track = analysableSelection(*self)) self->appController->showFileQuality(*track);
        });
        quality.enabledWhen = [weak] {
            const auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
            return self && analysableSelection(*self).has_value();
        };
        moreMenu.push_back(std::move(quality));
    }
}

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
        if (panel->selection && *panel->selection == child.ref) continue;
        const std::string playlistId = child.ref.streamingId;
        item.children.emplace_back(child.name, [weak, listService, playlistId] {
            auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
            if (self) self->addToStreamingPlaylist(listService, playlistId, self->selectedIndexes());
        });
    }
    if (item.children.empty()) return std::nullopt;
    return item;
}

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

std::vector<int> TracksListModel::libraryTrackColumns()
{
    return {0,  2,  1,  5,  6,  3,  8,  9,  7,  4,  21, 11, 12, 10, 20, 15, 17, 19, 14,
            25, 26, 27, 24, 36, 37, 38, 39, 28, 29, 30, 32, 22, 31, 33, 23, 13, 40};
}

std::vector<int> TracksListModel::streamingTrackColumns(std::optional<Streaming::Service> service)
{
    if (service == Streaming::Service::TIDAL) return {15, 0, 2, 5, 4, 14, 20, 28};
    return {15, 0, 2, 5, 3, 4, 14, 25, 26, 20, 28};
}

std::vector<int> TracksListModel::streamingTrackDefaultColumns(std::optional<Streaming::Service> service)
{
    if (service == Streaming::Service::TIDAL) return {15, 0, 2, 5, 14, 28};
    return {15, 0, 2, 5, 14, 26, 25};
}

std::optional<std::size_t> TracksListModel::rowForTrack(std::size_t trackIndex) const
{
    if (trackIndex >= rows.size()) return std::nullopt;
    if (tableRows.empty()) return trackIndex;
    if (trackIndex < m_rowOfTrack.size() && m_rowOfTrack[trackIndex] < tableRows.size()) return m_rowOfTrack[trackIndex];
    return std::nullopt;
}

std::optional<std::size_t> TracksListModel::trackForRow(std::size_t row) const
{
    if (tableRows.empty()) {
        if (row < rows.size()) return row;
        return std::nullopt;
    }
    if (row >= tableRows.size() || tableRows[row].kind != kTrackRow) return std::nullopt;
    return tableRows[row].trackIndex;
}

std::vector<std::size_t> TracksListModel::itemIndexesForRows(const std::vector<std::size_t>& tableRowIndexes) const
{
    std::vector<std::size_t> indexes;
    if (tableRows.empty()) {
        for (std::size_t row : tableRowIndexes)
            if (const auto index = trackForRow(row)) indexes.push_back(*index);
        return indexes;
    }
    std::unordered_set<std::size_t> met;
    for (std::size_t row : tableRowIndexes) {
        if (row >= tableRows.size()) continue;
        const TrackListRow& at = tableRows[row];
        if (at.kind == kTrackRow) {
            if (met.insert(at.trackIndex).second) indexes.push_back(at.trackIndex);
        } else if (at.kind == kGroupingRow) {
            for (std::size_t next = row + 1; next < tableRows.size() && tableRows[next].kind == kTrackRow; ++next) {
                met.insert(tableRows[next].trackIndex);
                indexes.push_back(tableRows[next].trackIndex);
            }
        }
    }
    return indexes;
}

namespace {

// The header of a disc: the one number put into the text ourselves (a translated format is
// never handed to printf), cut to 29 bytes at a character boundary.
std::string trackListDiscTitle(std::optional<std::int32_t> disc)
{
    if (!disc) return {};
    std::string format = Util::localizedString("TracksCtrlDiscNum");
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, *disc);
    const std::string number(digits, written.ptr);
    const std::size_t at = format.find("%d");
    if (at == std::string::npos) format += " " + number;
    else format.replace(at, 2, number);
    if (format.size() > 29) {
        std::size_t cut = 29;
        while (cut > 0 && (static_cast<unsigned char>(format[cut]) & 0xC0) == 0x80) --cut;
        format.resize(cut);
    }
    return format;
}

std::string trackListGroupingTitle(const std::optional<std::string>& grouping,
                                   const std::optional<std::string>& composer, bool sameComposer)
{
    std::string title = grouping.value_or(std::string());
    if (sameComposer || !composer) return title;
    return title.empty() ? *composer : title + " (" + *composer + ")";
}

}  // namespace

void TracksListModel::buildGroupRows()
{
    tableRows.clear();
    m_rowOfTrack.clear();
    if (rows.empty()) return;
    std::vector<std::optional<std::string>> composers;
    composers.reserve(rows.size());
    for (const auto& row : rows) {
        // The composer is loaded into a copy: the shared row stays as the list fetched it.
        Data::Track track = *row;
        composers.push_back(track.composerName());
    }
    const Data::Track& first = *rows.front();
    const bool discHeaders = first.discNumber != rows.back()->discNumber;
    const bool sameComposer = std::all_of(composers.begin(), composers.end(),
                                          [&composers](const auto& composer) { return composer == composers.front(); });
    std::optional<std::int32_t> disc = first.discNumber;
    std::optional<std::string> grouping = first.grouping;
    if (discHeaders) tableRows.push_back({trackListDiscTitle(disc), kDiscRow, 0});
    if (first.grouping) {
        std::string title = trackListGroupingTitle(first.grouping, composers.front(), sameComposer);
        if (!title.empty()) tableRows.push_back({std::move(title), kGroupingRow, 0});
    }
    m_rowOfTrack.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Data::Track& track = *rows[i];
        if (discHeaders && track.discNumber != disc) {
            disc = track.discNumber;
            tableRows.push_back({trackListDiscTitle(disc), kDiscRow, 0});
        }
        if (track.grouping != grouping) {
            grouping = track.grouping;
            tableRows.push_back({trackListGroupingTitle(grouping, composers[i], sameComposer), kGroupingRow, 0});
        }
        m_rowOfTrack[i] = tableRows.size();
        tableRows.push_back({std::string(), kTrackRow, i});
    }
}

}  // namespace Corvelane::Controller
