// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksItunesListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TrashAndItunesQueries.h"

#include <algorithm>

namespace Corvelane::Controller {

TracksItunesListModel::TracksItunesListModel(AppController* appController, ListModelMode mode, std::int64_t playlistId,
                                             std::shared_ptr<Data::LibraryDatabase> database,
                                             std::shared_ptr<Data::LibraryPreferences> preferences,
                                             std::shared_ptr<Platform::ITunesLibraryReader> itunes)
    : TracksListModel(appController, mode, database.get()), playlistPersistentId(playlistId),
      m_database(std::move(database)), m_preferences(std::move(preferences)), m_itunes(std::move(itunes))
{
    backingScaleFactor = 2.0;
    if (m_preferences) {
        sortDescriptors = m_preferences->getLibraryTrackListSortDescriptors();
        sortManualPlaylists = m_preferences->getLibraryTrackListSortManualPlaylists();
    }
}

void TracksItunesListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    sortDescriptors.clear();
    for (const SortCriterion& criterion : criteria) {
        // A number from a remote client names a menu entry or nothing.
        const auto key = trackSortKeyOfCriterion(static_cast<std::int32_t>(std::clamp<std::int64_t>(
            criterion.criterion, -1, static_cast<std::int64_t>(trackSortCriterionKeys().size()))));
        if (key) sortDescriptors.push_back({*key, criterion.ascending});
    }
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

void TracksItunesListModel::setSortOption(bool sortManual)
{
    sortManualPlaylists = sortManual;
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

std::optional<int> TracksItunesListModel::sortColumn() const
{
    if (!m_sorted()) return std::nullopt;
    return sortKeyColumn(sortDescriptors.front().key);
}

bool TracksItunesListModel::sortAscending() const
{
    return sortDescriptors.empty() || sortDescriptors.front().ascending;
}

bool TracksItunesListModel::setSortColumn(int column, bool ascending)
{
    if (!m_sorted() || column > 40) return false;
    const auto key = columnSortKey(column);
    if (!key) return false;
    const auto found = std::find_if(sortDescriptors.begin(), sortDescriptors.end(),
                                    [&](const Data::TrackSortDescriptor& d) { return d.key == *key; });
    if (found != sortDescriptors.end()) sortDescriptors.erase(found);
    sortDescriptors.insert(sortDescriptors.begin(), Data::TrackSortDescriptor{*key, ascending});
    std::vector<SortCriterion> criteria;
    for (const auto& descriptor : sortDescriptors)
        criteria.push_back({trackSortCriterionOfKey(descriptor.key), descriptor.ascending});
    if (onSortCriteriaChanged) onSortCriteriaChanged(criteria);
    return true;
}

void TracksItunesListModel::fetchTracks(std::function<void(bool)> done)
{
    if (!m_database || !m_itunes) {
        done(false);
        return;
    }
    // Everything the load reads is copied here, on the main thread that alone writes it.
    const std::uint64_t generation = ++m_generation;
    const std::int64_t id = playlistPersistentId;
    const bool manual = sortManualPlaylists;
    const std::vector<Data::TrackSortDescriptor> descriptors = sortDescriptors;
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto fail = [weak, done] {
        Util::postTask(Util::TaskQueue::main, [weak, done] {
            if (weak.lock()) done(false);
        });
    };
    Util::postTask(Util::TaskQueue::global, [weak, done, fail, generation, id, manual, descriptors,
                                             database = m_database, itunes = m_itunes] {
        if (weak.expired()) return;
        try {
            const auto library = itunes->open();
            if (!library) return fail();
            const Platform::ITunesPlaylist* playlist = nullptr;
            for (const auto& candidate : library->playlists)
                if (candidate.persistentId == id) {
                    playlist = &candidate;
                    break;
                }
            if (!playlist) return fail();
            const bool folder = playlist->kind == Platform::ITunesPlaylistKind::folder;
            PositionedTracks found;
            const bool sorted = (manual || folder) && !descriptors.empty();
            bool read = false;
            if (sorted) {
                // Ids are written as integers and the order terms come from the closed
                // column table: nothing from the playlist file becomes SQL text.
                const auto order = Data::orderByClause(descriptors, "tracks");
                if (order)
                    read = database->runSync(
                        [&] { return sortItunesPlaylistItems(*database, playlist->itemPersistentIds, *order, found); });
            } else {
                read = database->runSync(
                    [&] { return matchItunesPlaylistItems(*database, playlist->itemPersistentIds, found); });
            }
            if (!read) return fail();
            double seconds = 0.0;
            for (const Data::Track& track : found.tracks) seconds += track.totalTime;
            auto tracks = std::make_shared<std::vector<Data::Track>>(std::move(found.tracks));
            Util::postTask(Util::TaskQueue::main, [weak, done, generation, tracks, seconds, folder,
                                                   name = playlist->name] {
                auto alive = std::static_pointer_cast<TracksItunesListModel>(weak.lock());
                if (!alive) return;
                auto& model = *alive;
                // A load that an overlapping newer one overtook publishes nothing.
                if (model.m_generation != generation) return done(false);
                model.playlistName = name;
                model.playlistIsFolder = folder;
                model.rows.clear();
                for (Data::Track& track : *tracks) model.rows.push_back(std::make_shared<const Data::Track>(std::move(track)));
                model.totalCount = model.requestedCount = model.rows.size();
                model.totalDuration = seconds;
                const std::vector<std::string> lines{Util::infoLineTracks(static_cast<std::int64_t>(model.rows.size())),
                                                     Util::formatDuration(static_cast<std::int64_t>(seconds))};
                model.infoLinesCallback(lines);
                model.onBreadcrumbChanged(lines);
                done(true);
            });
        } catch (const std::exception&) {
            fail();
        }
    });
}

std::vector<int> TracksItunesListModel::availableColumns() const
{
    return {0,  2,  1,  5,  6,  3,  8,  9,  7,  4,  21, 11, 12, 10, 20, 15, 17, 19,
            14, 25, 26, 27, 24, 36, 37, 38, 28, 29, 30, 32, 22, 31, 33, 23, 13, 40};
}

std::vector<int> TracksItunesListModel::defaultColumns() const { return {15, 0, 2, 5, 3, 14, 26, 25}; }

std::string TracksItunesListModel::readColumnsPreference() const
{
    return m_preferences ? m_preferences->getValue(kLocalTrackListColumnsPreference) : std::string();
}

void TracksItunesListModel::writeColumnsPreference(const std::string& layout)
{
    if (m_preferences) m_preferences->setValue(kLocalTrackListColumnsPreference, layout);
}

}  // namespace Corvelane::Controller
