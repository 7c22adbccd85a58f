// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/queue/QueueEntry.h"

#include "foundation/records/VignetteItem.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <string_view>

namespace Corvelane::Controller {

using Data::Track;
using Data::TrackType;

namespace {

// Both library types count as one kind, so an entry read from a full row and one read from a
// reference can match by id.
bool isLibrary(TrackType type) { return type == TrackType::libraryTrack || type == TrackType::libraryReference; }

}  // namespace

// Library records have the fields needed for saving and comparing copied beside the pointer. For a
// null record or any other type m_library stays false, and the methods must then go to m_record
// instead.
QueueEntry::QueueEntry(std::shared_ptr<const Track> record) : m_record(std::move(record))
{
    if (!m_record || !isLibrary(m_record->type)) return;
    m_database = m_record->database;
    // A missing id is stored as 0, so m_trackId means something only together with m_hasId.
    m_trackId = m_record->track_id.value_or(0);
    m_totalTime = m_record->totalTime;
    m_objectSource = m_record->objectSource;
    m_library = true;
    m_hasId = m_record->track_id.has_value();
}

// Works on a copy, so this entry keeps its own source; passing null gives a copy without one.
QueueEntry QueueEntry::withSource(std::shared_ptr<const VignetteItem> source) const
{
    QueueEntry entry = *this;
    entry.m_source = std::move(source);
    return entry;
}

QueueEntry QueueEntry::withRecord(std::shared_ptr<const Track> record) const
{
    // The constructor derives the mirrored fields afresh from the new record, so only the source
    // has to be carried over. An id-only entry becomes one that holds a record.
    QueueEntry entry(std::move(record));
    entry.m_source = m_source;
    return entry;
}

QueueEntry QueueEntry::libraryReference(Data::LibraryDatabase* database, Data::ObjectSource source,
                                        std::int64_t trackId, double totalTime)
{
    // m_record stays null here, which is why accessors test m_idOnly before they touch the record.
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

// The returned number is a slot in fromSavedReference, whose order must match the parameters of
// fromShortForm: source, type, id, duration.
int QueueEntry::shortFormMember(const char* name, std::size_t length)
{
    // The four names differ in length: one comparison decides.
    switch (length) {
    case 17: return std::memcmp(name, "objectSourceIntId", 17) == 0 ? 0 : -1;
    case 4: return std::memcmp(name, "type", 4) == 0 ? 1 : -1;
    case 8: return std::memcmp(name, "track_id", 8) == 0 ? 2 : -1;
    case 9: return std::memcmp(name, "totalTime", 9) == 0 ? 3 : -1;
    default: return -1;
    }
}

std::optional<QueueEntry> QueueEntry::fromShortForm(Data::LibraryDatabase* database, const Data::JsonValue& source,
                                                    const Data::JsonValue& type, const Data::JsonValue& trackId,
                                                    const Data::JsonValue& totalTime)
{
    // Each kind is tested before its getter runs, because rapidjson getters require the matching
    // type. IsNumber also lets a whole-number duration through: 215 is read as 215.0.
    if (!source.IsInt() || !type.IsInt() || type.GetInt() != static_cast<int>(TrackType::libraryReference)
        || !trackId.IsInt64() || !totalTime.IsNumber())
        return std::nullopt;
    return libraryReference(database, static_cast<Data::ObjectSource>(source.GetInt()), trackId.GetInt64(),
                            totalTime.GetDouble());
}

std::optional<QueueEntry> QueueEntry::fromSavedReference(Data::LibraryDatabase* database,
                                                         const Data::JsonValue& element)
{
    // Exactly the four members of the short form: anything more (a favourite date, a
    // repeated member) goes the full reader's way so the record reads back the same.
    if (!element.IsObject() || element.MemberCount() != 4) return std::nullopt;
    const Data::JsonValue* slots[4] = {nullptr, nullptr, nullptr, nullptr};
    for (const auto& member : element.GetObject()) {
        const int slot = shortFormMember(member.name.GetString(), member.name.GetStringLength());
        // Four members, none unknown and none repeated, must fill all four slots, so no pointer is
        // null in the call below. Slots are chosen by name, so the members may come in any order.
        if (slot < 0 || slots[slot]) return std::nullopt;
        slots[slot] = &member.value;
    }
    return fromShortForm(database, *slots[0], *slots[1], *slots[2], *slots[3]);
}

Track QueueEntry::m_makeRecord() const
{
    Track track = Track::loadById(m_database, m_trackId, false);
    // The entry's own source and duration replace whatever the loaded track holds, so the record
    // agrees with type-free accessors such as totalTime().
    track.objectSource = m_objectSource;
    track.totalTime = m_totalTime;
    return track;
}

std::shared_ptr<const Track> QueueEntry::record() const
{
    // Two calls on an id-only entry give two different pointers, so compare items with isSameItem,
    // not by address.
    if (m_idOnly) return std::make_shared<const Track>(m_makeRecord());
    return m_record;
}

bool QueueEntry::isSameItem(const Track& other) const
{
    if (!m_library) return m_record->isSameItem(other);
    // Comparing an empty optional with a number is false, so an entry with id 42 never matches a
    // track without an id; two library tracks that both lack one do match.
    return isLibrary(other.type) && m_database == other.database
        && (m_hasId ? other.track_id == m_trackId : !other.track_id);
}

bool QueueEntry::isSameItem(const QueueEntry& other) const
{
    // Once both sides are known to be library entries, the mirrored fields decide alone and no
    // record is made. Otherwise the side without library fields supplies its record, which must
    // exist.
    if (!other.m_library) return isSameItem(*other.m_record);
    if (!m_library) return other.isSameItem(*m_record);
    return m_database == other.m_database && m_hasId == other.m_hasId && m_trackId == other.m_trackId;
}

std::optional<std::string> QueueEntry::identityKey() const
{
    // The database is not part of the text, although isSameItem compares it, so keys are for
    // entries of one database.
    if (m_library) return "L" + (m_hasId ? std::to_string(m_trackId) : std::string("-"));
    const Track& track = *m_record;
    switch (track.type) {
    case TrackType::libraryTrack:
    case TrackType::libraryReference:
        return "L" + (track.track_id ? std::to_string(*track.track_id) : std::string("-"));
    case TrackType::fileTrack:
        // The null characters keep neighbouring parts apart: "ab" then "c" cannot read like "a"
        // then "bc". Normalising makes "x/./y.flac" and "x/y.flac" one key without touching the
        // disk, and the frames tell apart tracks cut from the same file.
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

void QueueEntry::appendSavedJson(std::string& out) const
{
    // composeReferenceJson takes a plain id, so a library entry without one goes through the
    // writer below. The returned length bounds the append, so the stack buffer needs no
    // terminator. Both routes must keep giving the same bytes.
    if (m_library && m_hasId) {
        char text[Track::kReferenceJsonMaxSize];
        out.append(text, Track::composeReferenceJson(text, m_objectSource, m_trackId, m_totalTime));
        return;
    }
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    toSavedJson(writer);
    out.append(buffer.GetString(), buffer.GetSize());
}

}  // namespace Corvelane::Controller
