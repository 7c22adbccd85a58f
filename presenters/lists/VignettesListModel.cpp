#include "presenters/lists/VignettesListModel.h"

#include "foundation/records/JsonAccess.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksDocument.h"

#include <algorithm>
#include <mutex>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

void VignettesListModel::reload(bool)
{
    if (loading.exchange(true)) return;
    fetchInProgress = true;
    std::weak_ptr<ListModel> weak = weak_from_this();
    fetchItems([weak](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        auto& model = static_cast<VignettesListModel&>(*self);
        model.m_loaded = true;
        model.loading = false;
        if (model.pendingPageRequest) {
            auto continuation = std::move(*model.pendingPageRequest);
            model.pendingPageRequest.reset();
            continuation(ok);
        }
    });
}

void VignettesListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) {
        items.clear();
        itemCount = trackCount = 0;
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
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartObject();
    if (remoteViewId >= 0) {
        Data::writeJsonKey(writer, "viewId");
        writer.Int64(remoteViewId);
    }
    Data::writeJsonKey(writer, "objectType");
    Data::writeJsonText(writer, itemKind() == 0 ? "album" : "playlist");
    Data::writeJsonKey(writer, "offset");
    writer.Uint64(offset);
    Data::writeJsonKey(writer, "limit");
    writer.Uint64(limit);
    Data::writeJsonKey(writer, "totalItems");
    writer.Uint64(items.size());
    Data::writeJsonKey(writer, "items");
    writer.StartArray();
    for (std::size_t i = offset; i < items.size() && i - offset < limit; ++i) items[i].writeJson(writer);
    writer.EndArray();
    Data::writeJsonKey(writer, "imageAspectRatio");
    writer.Double(imageAspectRatio);
    Data::writeJsonKey(writer, "initialFirstVisibleItemIndex");
    writer.Uint64(0);
    if (playingItemIndex) {
        Data::writeJsonKey(writer, "playingItemIndex");
        writer.Uint64(*playingItemIndex);
    }
    Data::writeJsonKey(writer, "totalDuration");
    writer.Double(totalDuration);
    writer.EndObject();
    reply(std::string(buffer.GetString(), buffer.GetSize()));
}

void VignettesListModel::selectNext()
{
    if (canSelectNext()) m_selection = {m_selection.front() + 1};
}

void VignettesListModel::selectPrevious()
{
    if (canSelectPrevious()) m_selection = {m_selection.front() - 1};
}

void VignettesListModel::setSelectedIndexes(const std::vector<std::size_t>& indexes)
{
    m_selection = indexes;
    std::sort(m_selection.begin(), m_selection.end());
    m_selection.erase(std::unique(m_selection.begin(), m_selection.end()), m_selection.end());
    selectionDidChange();
}

std::string VignettesListModel::copy()
{
    std::vector<Data::Track> tracks;
    for (std::size_t index : m_selection) {
        if (index >= items.size()) continue;
        bool answered = false;
        fetchItemTracks(index, [&](std::vector<Data::Track> delivered) {
            answered = true;
            std::move(delivered.begin(), delivered.end(), std::back_inserter(tracks));
        });
        if (!answered) return {};
    }
    std::vector<const Data::Track*> pointers;
    for (const auto& track : tracks) pointers.push_back(&track);
    return writeTracksDocument(pointers);
}

void VignettesListModel::copyAsync(std::function<void(std::string)> done)
{
    struct Collect {
        std::mutex mutex;
        std::vector<std::vector<Data::Track>> parts;
        std::size_t waiting = 0;
        std::function<void(std::string)> done;
    };
    auto collect = std::make_shared<Collect>();
    collect->done = std::move(done);
    std::vector<std::size_t> wanted;
    for (std::size_t index : m_selection)
        if (index < items.size()) wanted.push_back(index);
    collect->parts.resize(wanted.size());
    collect->waiting = wanted.size();
    auto finish = [collect] {
        Dispatch::runOnMain([collect] {
            std::vector<const Data::Track*> pointers;
            for (const auto& part : collect->parts)
                for (const auto& track : part) pointers.push_back(&track);
            collect->done(writeTracksDocument(pointers));
        });
    };
    if (wanted.empty()) return finish();
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
        fetchItemTracks(wanted[slot], [collect, slot, finish](std::vector<Data::Track> delivered) {
            bool last = false;
            {
                std::lock_guard lock(collect->mutex);
                collect->parts[slot] = std::move(delivered);
                last = --collect->waiting == 0;
            }
            if (last) finish();
        });
    }
}

}  // namespace Corvelane::Controller
