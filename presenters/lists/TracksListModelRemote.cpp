// SPDX-License-Identifier: GPL-3.0-or-later
// The pages of tracks written for the remote, a page asked during a reload answered after it.

#include "presenters/lists/TracksListModel.h"

#include "streaming/client/StreamingServiceClient.h"
#include "foundation/records/JsonAccess.h"
#include "library/tracks/Track.h"
#include "library/db/LibraryDatabase.h"
#include "presenters/lists/PageJson.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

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
    } else if (mode != ListModelMode::App && !m_pageRecordsRead) {
        // A remote page's records are read while the main thread goes on answering the
        // window; the page is written once they are in, as it stands then.
        const auto tracks = m_tracksOfTableRows(offset, std::min(limit, kPageLimitCap));
        std::weak_ptr<ListModel> weak = weak_from_this();
        if (tracks && m_readRecordsAroundAndThen(tracks->first, tracks->second, [weak, offset, limit, reply] {
                auto self = std::static_pointer_cast<TracksListModel>(weak.lock());
                if (!self) return;
                self->m_pageRecordsRead = true;
                self->writePageJson(offset, limit, reply, false);
                self->m_pageRecordsRead = false;
            }))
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
            Data::Track::RemoteRelationsRead read;
            for (auto& [row, track] : filled) track.loadRemoteRelations(read);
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

}  // namespace Corvelane::Controller
