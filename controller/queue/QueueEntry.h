// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of the play queue. An entry shares a full track record, or, for a library
// track read back from the saved queue's short form, holds only what that form carries:
// its id and duration. A long restored queue thus costs a few dozen bytes a track instead
// of a full record each; a record is made only when one is asked for (and the queue's
// `trackAt` completes it from the library as before). Every library entry also keeps those
// few fields beside its record, so saving a long queue reads one array, not every record.

#include "library/tracks/Track.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Corvelane::Controller {

struct VignetteItem;

class QueueEntry {
public:
    // No entry (compares false).
    QueueEntry() = default;
    // Shares `record`. Implicit, so shared records go into a list as they are.
    QueueEntry(std::shared_ptr<const Data::Track> record);
    // A library track known by id only, exactly as `Track::fromJson` reads the short form.
    static QueueEntry libraryReference(Data::LibraryDatabase* database, Data::ObjectSource source,
                                       std::int64_t trackId, double totalTime);
    // The entry for one element of the saved queue when it is a library track in the short
    // form and nothing else; nothing for any other element (read those as full records).
    static std::optional<QueueEntry> fromSavedReference(Data::LibraryDatabase* database,
                                                        const Data::JsonValue& element);
    // The same from the values of the four members, once the member names were found to be
    // exactly those of the short form.
    static std::optional<QueueEntry> fromShortForm(Data::LibraryDatabase* database, const Data::JsonValue& source,
                                                   const Data::JsonValue& type, const Data::JsonValue& trackId,
                                                   const Data::JsonValue& totalTime);
    // The index (0 to 3) of a member name of the short form, or -1: objectSourceIntId,
    // type, track_id, totalTime.
    static int shortFormMember(const char* name, std::size_t length);

    // The same entry, queued from the tile `source` (an album, a playlist, a radio station, a
    // podcast): a playlist, a station or a feed is never told by its tracks themselves.
    QueueEntry withSource(std::shared_ptr<const VignetteItem> source) const;
    // The same entry's place shared by another record of its track (completed, or told anew
    // by the player): it keeps what it was queued from.
    QueueEntry withRecord(std::shared_ptr<const Data::Track> record) const;
    // The tile the entry was queued from; none for tracks added one by one, opened or restored.
    const std::shared_ptr<const VignetteItem>& source() const { return m_source; }

    explicit operator bool() const { return m_record || m_idOnly; }
    bool isIdOnly() const { return m_idOnly; }
    // The record: the shared one, or for an id-only entry a new one with the fields the
    // short form gives.
    std::shared_ptr<const Data::Track> record() const;
    // Reads through `record()`; on id-only entries that makes a record each time, so
    // loops over a whole queue use the accessors below.
    std::shared_ptr<const Data::Track> operator->() const { return record(); }

    Data::TrackType type() const { return m_idOnly ? Data::TrackType::libraryReference : m_record->type; }
    double totalTime() const { return m_idOnly ? m_totalTime : m_record->totalTime; }
    std::optional<Streaming::Service> service() const
    {
        return m_idOnly ? std::nullopt : m_record->service;
    }
    // Track::isSameItem, without making a record of an id-only entry.
    bool isSameItem(const Data::Track& other) const;
    bool isSameItem(const QueueEntry& other) const;
    // The item's identity text (equal for two entries exactly when they are the same item),
    // or nothing for entries that never match another (radio, podcast).
    std::optional<std::string> identityKey() const;
    // The library id the saved form names this entry by (library tracks only): the saved
    // queue finds the track again through that row alone.
    std::optional<std::int64_t> savedLibraryId() const
    {
        return m_library && m_hasId ? std::optional<std::int64_t>(m_trackId) : std::nullopt;
    }
    // Writes the entry as the saved queue holds it: library tracks in the short form.
    void toSavedJson(Data::JsonWriter& writer) const;
    // The same bytes appended to a text.
    void appendSavedJson(std::string& out) const;

private:
    Data::Track m_makeRecord() const;

    std::shared_ptr<const Data::Track> m_record;
    std::shared_ptr<const VignetteItem> m_source;
    Data::LibraryDatabase* m_database = nullptr;
    std::int64_t m_trackId = 0;
    double m_totalTime = 0.0;
    Data::ObjectSource m_objectSource = Data::ObjectSource::library;
    bool m_idOnly = false;
    // A library record (or an id-only entry): the fields above mirror the record's.
    bool m_library = false;
    bool m_hasId = false;
};

}  // namespace Corvelane::Controller
