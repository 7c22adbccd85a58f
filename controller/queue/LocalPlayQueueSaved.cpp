// The saved form of the local queue: one compact JSON array, kept between runs.

#include "controller/queue/LocalPlayQueue.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

using Data::Track;
using Data::TrackType;

void LocalPlayQueue::toJson(Data::JsonWriter& writer) const
{
    Lock lock(*this);
    writer.StartArray();
    for (const auto& entry : *m_tracks) entry.toSavedJson(writer);
    writer.EndArray();
}

std::string LocalPlayQueue::savedText() const
{
    // About 70 bytes a library track in the short form: one allocation for most queues.
    constexpr std::size_t kBytesPerEntry = 72;
    rapidjson::StringBuffer buffer(nullptr, 64 + kBytesPerEntry * count());
    Data::JsonWriter writer(buffer);
    toJson(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::size_t LocalPlayQueue::restoreFromJson(const Data::JsonValue& array, std::size_t savedPlayingIndex)
{
    setShuffleMode(false);
    std::size_t playing = 0;
    {
        Lock lock(*this);
        TrackList content;
        const std::size_t size = array.IsArray() ? array.Size() : 0;
        std::size_t skipped = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (i == savedPlayingIndex) playing = content.size();
            const Data::JsonValue& element = array[rapidjson::SizeType(i)];
            if (auto entry = QueueEntry::fromSavedReference(database, element)) {
                content.push_back(std::move(*entry));
                continue;
            }
            try {
                content.push_back(std::make_shared<const Track>(Track::fromJson(database, element)));
            } catch (const std::exception&) {
                ++skipped;
            }
        }
        if (skipped > 0)
            logMessage("Saved play queue: " + std::to_string(skipped) + " unreadable tracks left out", 2);
        if (savedPlayingIndex >= size) playing = content.size();
        m_setContent(std::move(content));
        m_playOrder.clear();
    }
    setShuffleMode(Util::UserDefaults::getInteger("ShuffleModeActive") != 0);
    return playing;
}

std::size_t LocalPlayQueue::restoreFromText(const std::string& text, std::size_t savedPlayingIndex)
{
    // Parsed straight from the text: an in-place parse would first copy the whole text,
    // which costs more than the one long member name per element it saves.
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsArray()) {
        rapidjson::Value empty(rapidjson::kArrayType);
        return restoreFromJson(empty, savedPlayingIndex);
    }
    return restoreFromJson(document, savedPlayingIndex);
}

}  // namespace Corvelane::Controller
