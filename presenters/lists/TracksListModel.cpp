#include "presenters/lists/TracksListModel.h"

#include "foundation/records/JsonAccess.h"
#include "library/tracks/Track.h"
#include "presenters/lists/TracksDocument.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

void TracksListModel::reload(bool)
{
    if (loading.exchange(true)) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    fetchTracks([weak](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        auto& model = static_cast<TracksListModel&>(*self);
        model.m_loaded = true;
        if (model.pendingPageRequest) {
            auto continuation = std::move(*model.pendingPageRequest);
            model.pendingPageRequest.reset();
            model.computeIndexLetters();
            model.loading = false;
            continuation(ok);
            return;
        }
        model.loading = false;
    });
}

void TracksListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) {
        rows.clear();
        totalCount = 0;
        totalDuration = 0.0;
    } else if (!m_loaded || reloadNeeded) {
        reloadNeeded = false;
        std::weak_ptr<ListModel> weak = weak_from_this();
        pendingPageRequest = [weak, offset, limit, reply](bool ok) {
            if (auto self = weak.lock()) self->writePageJson(offset, limit, reply, !ok);
        };
        reload(false);
        return;
    }
    m_writePage(offset, limit, reply);
}

void TracksListModel::m_writePage(std::size_t offset, std::size_t limit, const PageReply& reply)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartObject();
    if (remoteViewId >= 0) {
        Data::writeJsonKey(writer, "viewId");
        writer.Int64(remoteViewId);
    }
    Data::writeJsonKey(writer, "objectType");
    Data::writeJsonText(writer, "track");
    Data::writeJsonKey(writer, "offset");
    writer.Uint64(offset);
    Data::writeJsonKey(writer, "limit");
    writer.Uint64(limit);
    Data::writeJsonKey(writer, "totalItems");
    writer.Uint64(rows.size());
    Data::writeJsonKey(writer, "items");
    writer.StartArray();
    const std::size_t end = offset >= rows.size() ? offset : std::min(rows.size(), offset + limit);
    for (std::size_t row = offset; row < end; ++row) {
        auto index = trackForRow(row);
        if (!index || *index >= rows.size()) continue;
        // The remote form may fill the relations it shows; the shared row stays untouched.
        Data::Track track = *rows[*index];
        track.toJson(writer, false, true);
    }
    writer.EndArray();
    Data::writeJsonKey(writer, "imageAspectRatio");
    writer.Double(imageAspectRatio);
    Data::writeJsonKey(writer, "initialFirstVisibleItemIndex");
    writer.Uint64(savedFirstVisibleTrack());
    if (!indexLetters.empty()) {
        Data::writeJsonKey(writer, "indexLetters");
        writer.StartArray();
        for (const auto& letter : indexLetters) {
            writer.StartObject();
            Data::writeJsonKey(writer, "letter");
            Data::writeJsonText(writer, letter.letter);
            Data::writeJsonKey(writer, "index");
            writer.Int64(letter.index);
            writer.EndObject();
        }
        writer.EndArray();
    }
    if (playingItemIndex) {
        Data::writeJsonKey(writer, "playingItemIndex");
        writer.Uint64(*playingItemIndex);
    }
    Data::writeJsonKey(writer, "totalDuration");
    writer.Double(totalDuration);
    writer.EndObject();
    reply(std::string(buffer.GetString(), buffer.GetSize()));
}

void TracksListModel::selectNext()
{
    if (canSelectNext()) m_selection = {m_selection.front() + 1};
}

void TracksListModel::selectPrevious()
{
    if (canSelectPrevious()) m_selection = {m_selection.front() - 1};
}

void TracksListModel::setSelectedIndexes(const std::vector<std::size_t>& indexes)
{
    m_selection = indexes;
    std::sort(m_selection.begin(), m_selection.end());
    m_selection.erase(std::unique(m_selection.begin(), m_selection.end()), m_selection.end());
    selectionDidChange();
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
