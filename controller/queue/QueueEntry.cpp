#include "controller/queue/QueueEntry.h"

#include <rapidjson/document.h>

#include <string_view>

namespace Corvelane::Controller {

using Data::Track;
using Data::TrackType;

namespace {

bool isLibrary(TrackType type) { return type == TrackType::libraryTrack || type == TrackType::libraryReference; }

}  // namespace

QueueEntry::QueueEntry(std::shared_ptr<const Track> record) : m_record(std::move(record))
{
    if (!m_record || !isLibrary(m_record->type)) return;
    m_database = m_record->database;
    m_trackId = m_record->track_id.value_or(0);
    m_totalTime = m_record->totalTime;
    m_objectSource = m_record->objectSource;
    m_library = true;
    m_hasId = m_record->track_id.has_value();
}

QueueEntry QueueEntry::libraryReference(Data::LibraryDatabase* database, Data::ObjectSource source,
                                        std::int64_t trackId, double totalTime)
{
    QueueEntry entry;
    entry.m_database = database;
    entry.m_trackId = trackId;
    entry.m_totalTime = totalTime;
    entry.m_objectSource = source;
    entry.m_idOnly = true;
    entry.m_library = true;
    entry.m_hasId = true;
    return entry;
}

std::optional<QueueEntry> QueueEntry::fromSavedReference(Data::LibraryDatabase* database,
                                                         const Data::JsonValue& element)
{
    // Exactly the four members of the short form: anything more (a favourite date, a
    // repeated member) goes the full reader's way so the record reads back the same.
    if (!element.IsObject() || element.MemberCount() != 4) return std::nullopt;
    const Data::JsonValue* source = nullptr;
    const Data::JsonValue* type = nullptr;
    const Data::JsonValue* id = nullptr;
    const Data::JsonValue* seconds = nullptr;
    for (const auto& member : element.GetObject()) {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        const Data::JsonValue** slot = name == "objectSourceIntId" ? &source
            : name == "type"                                        ? &type
            : name == "track_id"                                    ? &id
            : name == "totalTime"                                   ? &seconds
                                                                    : nullptr;
        if (!slot || *slot) return std::nullopt;
        *slot = &member.value;
    }
    if (!source->IsInt() || !type->IsInt() || type->GetInt() != static_cast<int>(TrackType::libraryReference)
        || !id->IsInt64() || !seconds->IsNumber())
        return std::nullopt;
    return libraryReference(database, static_cast<Data::ObjectSource>(source->GetInt()), id->GetInt64(),
                            seconds->GetDouble());
}

Track QueueEntry::m_makeRecord() const
{
    Track track = Track::loadById(m_database, m_trackId, false);
    track.objectSource = m_objectSource;
    track.totalTime = m_totalTime;
    return track;
}

std::shared_ptr<const Track> QueueEntry::record() const
{
    if (m_idOnly) return std::make_shared<const Track>(m_makeRecord());
    return m_record;
}

bool QueueEntry::isSameItem(const Track& other) const
{
    if (!m_library) return m_record->isSameItem(other);
    return isLibrary(other.type) && m_database == other.database
        && (m_hasId ? other.track_id == m_trackId : !other.track_id);
}

bool QueueEntry::isSameItem(const QueueEntry& other) const
{
    if (!other.m_library) return isSameItem(*other.m_record);
    if (!m_library) return other.isSameItem(*m_record);
    return m_database == other.m_database && m_hasId == other.m_hasId && m_trackId == other.m_trackId;
}

std::optional<std::string> QueueEntry::identityKey() const
{
    if (m_library) return "L" + (m_hasId ? std::to_string(m_trackId) : std::string("-"));
    const Track& track = *m_record;
    switch (track.type) {
    case TrackType::libraryTrack:
    case TrackType::libraryReference:
        return "L" + (track.track_id ? std::to_string(*track.track_id) : std::string("-"));
    case TrackType::fileTrack:
        return "F" + track.locationDevOrStreamingId + '\0' + track.locationRelPath.lexically_normal().string() + '\0'
            + std::to_string(track.locationType) + ':' + std::to_string(track.startFrame) + ':'
            + std::to_string(track.lastFrame);
    case TrackType::streamingTrack:
        return "S" + (track.service ? std::to_string(static_cast<int>(*track.service)) : std::string("-")) + '\0'
            + track.locationDevOrStreamingId;
    default:
        return std::nullopt;
    }
}

void QueueEntry::toSavedJson(Data::JsonWriter& writer) const
{
    if (m_library) {
        Track::writeReferenceJson(writer, m_objectSource, m_hasId ? std::optional<std::int64_t>(m_trackId) : std::nullopt,
                                  m_totalTime);
        return;
    }
    // The local form writes from the fields alone; only the remote form loads relations.
    const_cast<Track&>(*m_record).toJson(writer, false, false);
}

}  // namespace Corvelane::Controller
