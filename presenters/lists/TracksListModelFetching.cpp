// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks fetched as they come into view (the records a light row lacks, their relations,
// whether each can be played), the covers asked for and shown, more pages loaded when the end of
// the list shows, and the index letters.

#include "presenters/lists/TracksListModel.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "library/albums/Album.h"
#include "library/images/ImageRecord.h"
#include "library/tracks/Track.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/IndexLetters.h"
#include "presenters/lists/TrackCoverCache.h"
#include "presenters/lists/ports/ViewHandle.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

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

bool TracksListModel::rowAwaitsRecord(const Row& row)
{
    return tracksAroundRowIsUnloaded(row);
}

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
        Data::Track::RemoteRelationsRead read;
        for (auto& copy : copies) copy.loadRemoteRelations(read);
    });
    for (std::size_t i = 0; i < wanted.size(); ++i)
        rows[wanted[i]] = TrackRow::loaded(rows[wanted[i]], std::make_shared<const Data::Track>(std::move(copies[i])));
}

void TracksListModel::m_letRecordsGoAwayFrom(std::size_t from, std::size_t to)
{
    const std::size_t keptFrom = from > kRecordsKeptAround ? from - kRecordsKeptAround : 0;
    const std::size_t keptTo = to + kRecordsKeptAround;
    std::erase_if(m_rowsWithRecordsRead, [&](std::size_t index) {
        if (index >= rows.size()) return true;
        if (index >= keptFrom && index < keptTo) return false;
        if (auto light = rows[index].lightAgain()) rows[index] = std::move(*light);
        return true;
    });
}

namespace {

// readRecordsOf's work for the rows `from` up to `to`, appended to `wanted` and `records`, the
// albums and artists taken from (and added to) `read`. Database thread.
bool appendRecordsOf(const std::vector<TracksListModel::Row>& rows, std::size_t from, std::size_t to,
                     Data::LibraryDatabase* database, const std::optional<PlayableSources>& sources,
                     std::vector<std::size_t>& wanted, std::vector<Data::Track>& records,
                     Data::Track::RemoteRelationsRead& read)
{
    to = std::min(to, rows.size());
    const std::size_t first = records.size();
    // A record is large: made in place once, never moved by the vector's growth.
    wanted.reserve(wanted.size() + (to > from ? to - from : 0));
    records.reserve(records.size() + (to > from ? to - from : 0));
    for (std::size_t index = from; index < to; ++index) {
        const TracksListModel::Row& row = rows[index];
        if (!tracksAroundRowIsUnloaded(row)) continue;
        wanted.push_back(index);
        // Only the id is read back: the rest of the record is built in its place. The list's
        // own sort text stays with it.
        Data::Track& record = records.emplace_back(database);
        record.track_id = row.trackId();
        record.listSortValue = row.listSortValue();
    }
    if (records.size() == first) return true;
    // The names a row shows beside its own fields (album, album artists, artists, composer)
    // are read in the same database task: a table draws a row from the record as it stands.
    // A record whose row is gone leaves the vector; its index stays in `wanted`, and the ids
    // tell the two apart when the rows take the records.
    if (!Data::Track::reloadTracks(records, first, records.size(), database)) return false;
    // A page's tracks share few albums and artists: each is read once for them all.
    for (std::size_t i = first; i < records.size(); ++i) {
        records[i].loadRemoteRelations(read);
        if (sources) records[i].isPlayable = tracksAroundIsPlayable(records[i], *sources);
    }
    return true;
}

// A remote slice's records, read a part at a time (see m_readRecordsAroundAndThen).
struct RemoteRecordsRead {
    std::weak_ptr<ListModel> model;
    std::vector<TracksListModel::Row> around;
    std::size_t from = 0;
    std::size_t to = 0;
    std::optional<PlayableSources> sources;
    Data::LibraryDatabase* database = nullptr;
    std::function<void()> then;
    std::size_t next = 0;
    bool read = true;
    std::vector<std::size_t> wanted;
    std::vector<Data::Track> records;
    Data::Track::RemoteRelationsRead relations;
};

// The rows of a remote slice read in one database task, at most: a window's read asked while
// a slice of a thousand records is read waits for this many of them, not for all.
constexpr std::size_t kRemoteRecordsAtATime = 100;

}  // namespace

bool TracksListModel::readRecordsOf(const std::vector<Row>& rows, std::size_t from, std::size_t to,
                                    Data::LibraryDatabase* database, const std::optional<PlayableSources>& sources,
                                    std::vector<std::size_t>& wanted, std::vector<Data::Track>& records)
{
    Data::Track::RemoteRelationsRead read;
    return appendRecordsOf(rows, from, to, database, sources, wanted, records, read);
}

void TracksListModel::fetchTracksAround(std::size_t first, std::size_t last)
{
    if (rows.empty() || !database) return;
    const std::size_t from = std::max(first, kFetchMarginBefore) - kFetchMarginBefore;
    const std::size_t to = last >= rows.size() ? rows.size() : std::min(rows.size(), last + kFetchMarginAfter);
    m_readRelations(from, to);
    // Rows all loaded (a table repainting what it shows) cost no round trip: not even the
    // signed-in services' read from the preferences.
    if (std::none_of(rows.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                     rows.begin() + static_cast<std::ptrdiff_t>(to),
                     [](const Row& row) { return tracksAroundRowIsUnloaded(row); }))
        return;
    // Without an application (a test, a benchmark) the stored flags stand.
    std::optional<PlayableSources> sources;
    if (appController && appController->services) sources = appController->playableSources();
    std::vector<std::size_t> wanted;
    std::vector<Data::Track> records;
    if (!database->runSync([&] { return readRecordsOf(rows, from, to, database, sources, wanted, records); }))
        return;
    std::vector<std::optional<std::int64_t>> ids;
    ids.reserve(wanted.size());
    for (const auto index : wanted) ids.push_back(rows[index].trackId());
    m_takeRecords(from, to, wanted, ids, records);
}

bool TracksListModel::m_readRecordsAroundAndThen(std::size_t first, std::size_t last, std::function<void()> then)
{
    if (rows.empty() || !database) return false;
    const std::size_t from = std::max(first, kFetchMarginBefore) - kFetchMarginBefore;
    const std::size_t to = last >= rows.size() ? rows.size() : std::min(rows.size(), last + kFetchMarginAfter);
    if (from >= to || std::none_of(rows.begin() + static_cast<std::ptrdiff_t>(from),
                                   rows.begin() + static_cast<std::ptrdiff_t>(to),
                                   [](const Row& row) { return tracksAroundRowIsUnloaded(row); }))
        return false;
    // The mounted locations now; the signed-in services, which the main thread reads from the
    // preferences on the database thread, only once a record of a service is in: the main
    // thread never waits behind the database's work (the window's reads among it) for a slice.
    std::optional<PlayableSources> sources;
    const bool withServices = appController && appController->services;
    if (withServices) {
        sources.emplace();
        if (appController->services->folderSync) sources->locations = appController->services->folderSync->availableDeviceIds();
    }
    // The rows as they stand now: the main thread may change its own while the read runs.
    std::vector<Row> around(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(to));
    auto reading = std::make_shared<RemoteRecordsRead>();
    reading->model = weak_from_this();
    reading->around = std::move(around);
    reading->from = from;
    reading->to = to;
    reading->sources = std::move(sources);
    reading->database = database;
    reading->then = std::move(then);
    reading->records.reserve(reading->around.size());
    // A remote client's read goes behind the window's: each part is queued behind what waits,
    // and the window's reads asked meanwhile (the main thread's go first) run between two parts.
    std::shared_ptr<std::function<void()>> readPart = std::make_shared<std::function<void()>>();
    *readPart = [reading, weakPart = std::weak_ptr<std::function<void()>>(readPart)] {
        if (reading->model.expired()) return;
        const std::size_t end = std::min(reading->around.size(), reading->next + kRemoteRecordsAtATime);
        reading->read = reading->read && appendRecordsOf(reading->around, reading->next, end, reading->database,
                                                         reading->sources, reading->wanted, reading->records,
                                                         reading->relations);
        reading->next = end;
        if (reading->read && end < reading->around.size()) {
            if (const auto part = weakPart.lock()) reading->database->runBehind([part] { (*part)(); });
            return;
        }
        std::vector<std::optional<std::int64_t>> ids;
        ids.reserve(reading->wanted.size());
        for (auto& index : reading->wanted) {
            ids.push_back(reading->around[index].trackId());
            index += reading->from;
        }
        Dispatch::runOnMain([reading, ids = std::move(ids)] {
            auto self = std::static_pointer_cast<TracksListModel>(reading->model.lock());
            if (!self) return;
            if (reading->read && reading->sources) {
                std::optional<PlayableSources> signedIn;
                for (Data::Track& record : reading->records) {
                    if (!record.service || record.objectSource == Data::ObjectSource::radio ||
                        record.objectSource == Data::ObjectSource::podcast)
                        continue;
                    if (!signedIn && self->appController && self->appController->services)
                        signedIn = self->appController->playableSources();
                    record.isPlayable = signedIn && tracksAroundIsPlayable(record, *signedIn);
                }
            }
            if (reading->read) self->m_takeRecords(reading->from, reading->to, reading->wanted, ids, reading->records);
            reading->then();
        });
    };
    database->runBehind([readPart] { (*readPart)(); });
    return true;
}

void TracksListModel::m_takeRecords(std::size_t from, std::size_t to, const std::vector<std::size_t>& wanted,
                                    const std::vector<std::optional<std::int64_t>>& ids,
                                    std::vector<Data::Track>& records)
{
    if (wanted.empty()) return;
    // The reload erased the records that are gone and kept the order of the others. A row
    // that holds another track by now (the list changed while the records were read) is left
    // as it is.
    std::vector<std::size_t> gone;
    std::size_t next = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto index = wanted[i];
        const bool found = next < records.size() && records[next].track_id == ids[i];
        if (index >= rows.size() || rows[index].trackId() != ids[i]) {
            if (found) ++next;
            continue;
        }
        if (!found) {
            gone.push_back(index);
            continue;
        }
        rows[index] = TrackRow::loaded(rows[index], std::make_shared<const Data::Track>(std::move(records[next++])));
        m_rowsWithRecordsRead.push_back(index);
    }
    m_letRecordsGoAwayFrom(from, to);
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
        const bool failed = !*image || (*image)->empty();
        Dispatch::runOnMain([weak, trackIndex, key = *key, image = std::move(*image)] {
            if (auto self = std::static_pointer_cast<TracksListModel>(weak.lock())) self->m_showCover(trackIndex, key, image);
        });
        // A cover that could not be had is asked again only once its back-off has passed.
        if (!failed || !m_coverCache->failureDue(*key)) return true;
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
    if (image && !image->empty()) {
        m_coverCache->store(key, image);
    } else {
        image = std::make_shared<const std::vector<std::uint8_t>>();
        m_coverCache->storeFailure(key);
    }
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

}  // namespace Corvelane::Controller
