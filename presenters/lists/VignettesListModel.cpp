#include "presenters/lists/VignettesListModel.h"

#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/PageJson.h"
#include "presenters/lists/TracksDocument.h"

#include <algorithm>
#include <mutex>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

void VignettesListModel::reload(bool)
{
    if (!loading) fetchInProgress = true;
    m_reloadWith([this](std::function<void(bool)> done) { fetchItems(std::move(done)); });
}

void VignettesListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) {
        items.clear();
        itemCount = trackCount = 0;
        totalDuration = 0.0;
    } else if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) {
        return;
    }
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writePageHead(writer, *this, itemKind() == 0 ? "album" : "playlist", offset, limit, items.size());
    for (std::size_t i = offset; i < items.size() && i - offset < limit; ++i) writeVignetteJson(items[i], writer);
    writePageTail(writer, *this, 0, totalDuration);
    reply(std::string(buffer.GetString(), buffer.GetSize()));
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
