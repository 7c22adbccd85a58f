// SPDX-License-Identifier: GPL-3.0-or-later
// The track list's life, its view and its reloads, the selection kept across a reload, the
// columns each kind of list shows, the table's rows mapped to tracks and the disc and grouping
// headers.

#include "presenters/lists/TracksListModel.h"

#include "controller/app/AppController.h"
#include "controller/queue/LocalPlayQueue.h"
#include "streaming/client/StreamingServiceClient.h"
#include "foundation/strings/LocalizedString.h"
#include "library/albums/Album.h"
#include "library/images/ImageRecord.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/TilePictures.h"
#include "presenters/lists/TrackCoverCache.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <utility>

#include <rapidjson/stringbuffer.h>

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
    : ListModel(appController, mode), database(database),
      // Only a list in the window shows covers, and so hears of the library's pictures.
      m_coverCache(makeTilePictureCache(appController && mode == ListModelMode::App ? appController->libraryDatabase
                                                                                    : nullptr))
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
    // Taken before the fetch replaces the rows, and again at each choice until they come; a
    // reload asked while one runs is only remembered and keeps the selection of the one that
    // runs, as does the one that follows a fetch whose end was put off for it.
    if (mode == ListModelMode::App && !restoreScroll && !loading && !m_selectionAcrossReload)
        m_selectionAcrossReload = m_selectedTracks();
    // The rows are about to show other tracks: nobody waits for a cover any more (the covers
    // already held stay).
    if (!loading) m_coverCache->clearWaiting();
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_reloadWith(
        [this, weak](std::function<void(bool)> done) {
            // The letters follow every published fetch, in every mode, before anyone is told.
            fetchTracks([weak, done = std::move(done)](bool ok) {
                if (auto self = std::static_pointer_cast<TracksListModel>(weak.lock()); self && ok) {
                    self->computeIndexLetters();
                    // The selection's rows are those of the rows just come, at once: a reload
                    // asked meanwhile puts the end of this one off, and an open row menu acts
                    // on the selection before then.
                    if (self->m_selectionAcrossReload && !self->m_selectionAcrossReload->empty())
                        self->m_selection = self->m_rowsNowOf(*self->m_selectionAcrossReload).first;
                }
                done(ok);
            });
        },
        [weak, restoreScroll](bool ok) {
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
            } else if (auto kept = std::exchange(self->m_selectionAcrossReload, std::nullopt)) {
                self->m_keepSelection(*kept);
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

}  // namespace

void TracksListModel::setSelectedIndexes(const std::vector<std::size_t>& indexes)
{
    ListModel::setSelectedIndexes(indexes);
    if (m_selectionAcrossReload) m_selectionAcrossReload = m_selectedTracks();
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

std::pair<std::vector<std::size_t>, bool> TracksListModel::m_rowsNowOf(
    const std::vector<std::pair<std::size_t, Row>>& before) const
{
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
    return {std::move(kept), changed};
}

void TracksListModel::m_keepSelection(const std::vector<std::pair<std::size_t, Row>>& before)
{
    if (before.empty()) return;
    auto [kept, changed] = m_rowsNowOf(before);
    // Set as it stands: the selection changed for the list only when a row moved or went.
    m_selection = std::move(kept);
    if (view && view->table) view->table->selectRows(m_selection);
    if (changed) selectionDidChange();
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
