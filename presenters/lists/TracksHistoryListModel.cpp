// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksHistoryListModel.h"

#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"


namespace Corvelane::Controller {

namespace {

struct HistoryFetched {
    std::vector<TracksListModel::Row> rows;
    double totalDuration = 0.0;
};

}  // namespace

TracksHistoryListModel::TracksHistoryListModel(AppController* appController, ListModelMode mode,
                                               Data::LibraryDatabase* database,
                                               std::shared_ptr<Data::LibraryPreferences> preferences)
    : TracksListModel(appController, mode, database), m_preferences(std::move(preferences))
{
}

TracksHistoryListModel::~TracksHistoryListModel()
{
    if (m_changeListener && database) database->removeChangeListener(*m_changeListener);
}

void TracksHistoryListModel::close(bool saveState)
{
    if (m_changeListener && database) database->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    TracksListModel::close(saveState);
}

void TracksHistoryListModel::prepare()
{
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && database) {
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<TracksHistoryListModel&>(*self).libraryChanged(changes);
        });
    }
    if (m_preferences) showAlbumCovers = m_preferences->getTrackListShowAlbumCovers();
}

void TracksHistoryListModel::fetchTracks(std::function<void(bool)> done)
{
    if (!database) return done(false);
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runAsync([weak, done, database = database] {
        auto fetched = std::make_shared<HistoryFetched>();
        try {
            const auto played = database->runSync([&] {
                std::vector<std::pair<std::int64_t, double>> found;
                auto s = Data::TrackSql::prepare(
                    database->connection(),
                    "SELECT track_id, total_time_seconds FROM tracks WHERE play_count > 0 "
                    "ORDER BY last_played_date DESC");
                if (!s) throw std::runtime_error("The play history cannot be read");
                while (s->stepResult() == Platform::SqliteCode::Row)
                    found.emplace_back(s->columnInt64(0), s->columnIsNull(1) ? 0.0 : s->columnDouble(1));
                return found;
            });
            fetched->rows.reserve(played.size());
            for (const auto& [id, seconds] : played) {
                // A track without a stored duration is read when first shown.
                fetched->rows.push_back(
                    std::make_shared<const Data::Track>(Data::Track::loadById(database, id, seconds != 0.0)));
                fetched->totalDuration += seconds;
            }
        } catch (const std::exception&) {
            // The list keeps what it showed; the completion reports the failure.
            return done(false);
        }
        Dispatch::runOnMain([weak, done, fetched] {
            auto alive = weak.lock();
            if (!alive) return;
            auto& model = static_cast<TracksHistoryListModel&>(*alive);
            model.rows = std::move(fetched->rows);
            model.totalCount = model.requestedCount = model.rows.size();
            model.totalDuration = fetched->totalDuration;
            std::vector<std::string> lines{Util::infoLineTracks(static_cast<std::int64_t>(model.rows.size()))};
            if (model.totalDuration != 0.0)
                lines.push_back(Util::formatDuration(static_cast<std::int64_t>(model.totalDuration)));
            model.onBreadcrumbChanged(lines);
            done(true);
        });
    });
}

std::vector<int> TracksHistoryListModel::availableColumns() const
{
    return libraryTrackColumns();
}

std::vector<int> TracksHistoryListModel::defaultColumns() const
{
    return {31, 0, 5, 2, 3, 14, 26, 25, 39};
}

std::string TracksHistoryListModel::readColumnsPreference() const
{
    return m_preferences ? m_preferences->getValue(kColumnsPreference) : std::string();
}

void TracksHistoryListModel::writeColumnsPreference(const std::string& layout)
{
    if (m_preferences) m_preferences->setValue(kColumnsPreference, layout);
}

void TracksHistoryListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    const TrackTableChange decided = trackTableChange(changes, rows);
    if (decided.reload) reload(false);
    else if (decided.playlists) buildMoreMenu();
}

}  // namespace Corvelane::Controller
