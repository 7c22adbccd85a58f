// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TrackRow.h"

#include "library/tracks/Track.h"

namespace Corvelane::Controller {

LightTrackRows::LightTrackRows(Data::LibraryDatabase* database, std::vector<Data::TrackListEntry> rowEntries)
    : entries(std::move(rowEntries)), m_database(database)
{
}

LightTrackRows::~LightTrackRows() = default;

const Data::Track& LightTrackRows::pattern() const
{
    std::call_once(m_patternMade, [this] {
        m_pattern = std::make_unique<const Data::Track>(
            Data::Track::makeLoadingPlaceholder(m_database, Data::TrackListEntry{}));
    });
    return *m_pattern;
}

std::vector<TrackRow> TrackRow::lightRows(const std::shared_ptr<const LightTrackRows>& light)
{
    std::vector<TrackRow> rows;
    if (!light) return rows;
    rows.reserve(light->entries.size());
    for (std::size_t i = 0; i < light->entries.size(); ++i) rows.emplace_back(light, i);
    return rows;
}

TrackRow TrackRow::loaded(const TrackRow& from, std::shared_ptr<const Data::Track> record)
{
    TrackRow row(std::move(record));
    if (from.m_light) {
        row.m_light = from.m_light;
        row.m_index = from.m_index | kRecordRead;
    }
    return row;
}

std::optional<TrackRow> TrackRow::lightAgain() const
{
    if (!m_light || (m_index & kRecordRead) == 0) return std::nullopt;
    return TrackRow(m_light, m_index & ~kRecordRead);
}

const Data::Track* TrackRow::m_placeholder() const
{
    if (!isLight()) return nullptr;
    const Data::TrackListEntry& light = m_light->entries[m_index];
    auto made = std::make_shared<Data::Track>(m_light->pattern());
    made->track_id = light.track_id;
    made->totalTime = light.totalTime;
    made->listSortValue = light.sortValue;
    m_track = std::move(made);
    return m_track.get();
}

std::optional<std::int64_t> TrackRow::trackId() const
{
    if (isLight()) return m_light->entries[m_index].track_id;
    return m_track ? m_track->track_id : std::nullopt;
}

double TrackRow::totalTime() const
{
    if (isLight()) return m_light->entries[m_index].totalTime;
    return m_track ? m_track->totalTime : 0.0;
}

const std::string& TrackRow::listSortValue() const
{
    static const std::string none;
    if (isLight()) return m_light->entries[m_index].sortValue;
    return m_track ? m_track->listSortValue : none;
}

}  // namespace Corvelane::Controller
