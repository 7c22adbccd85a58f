#include "presenters/lists/TracksListModel.h"

#include "library/tracks/Track.h"
#include "presenters/lists/PageJson.h"
#include "presenters/lists/TracksDocument.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

void TracksListModel::reload(bool)
{
    m_reloadWith([this](std::function<void(bool)> done) { fetchTracks(std::move(done)); });
}

void TracksListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) {
        rows.clear();
        totalCount = 0;
        totalDuration = 0.0;
    } else if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) {
        return;
    }
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writePageHead(writer, *this, "track", offset, limit, rows.size());
    const std::size_t end = offset >= rows.size() ? offset : std::min(rows.size(), offset + limit);
    for (std::size_t row = offset; row < end; ++row) {
        auto index = trackForRow(row);
        if (!index || *index >= rows.size()) continue;
        // The remote form may fill the relations it shows; the shared row stays untouched.
        Data::Track track = *rows[*index];
        track.toJson(writer, false, true);
    }
    writePageTail(writer, *this, savedFirstVisibleTrack(), totalDuration);
    reply(std::string(buffer.GetString(), buffer.GetSize()));
}

std::string TracksListModel::copy()
{
    std::vector<const Data::Track*> tracks;
    for (std::size_t row : m_selection) {
        auto index = trackForRow(row);
        if (index && *index < rows.size()) tracks.push_back(rows[*index].get());
    }
    if (tracks.empty()) return {};
    return writeTracksDocument(tracks);
}

std::optional<std::size_t> TracksListModel::rowForTrack(std::size_t trackIndex) const
{
    if (trackIndex < rows.size()) return trackIndex;
    return std::nullopt;
}

std::optional<std::size_t> TracksListModel::trackForRow(std::size_t row) const
{
    if (row < rows.size()) return row;
    return std::nullopt;
}

}  // namespace Corvelane::Controller
