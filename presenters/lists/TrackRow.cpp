// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TrackRow.h"

#include "library/tracks/Track.h"

#include <cstdint>

namespace Corvelane::Controller {

// Packs the entries of a fetch into parallel arrays and hands out rows that share them, each row
// being one pointer plus a word that carries its index and kind. A row starts light, answers ids,
// seconds and index texts straight from the arrays, and swaps what it holds for a placeholder or a
// read record when one is needed. The kind decides how the untyped pointer may be cast, so pointer
// and kind have to change together. The shared arrays are not altered after construction; a
// changed list is built as a new set from the old one.
LightTrackRows::LightTrackRows(Data::LibraryDatabase* database, std::vector<Data::TrackListEntry> entries)
    : m_database(database)
{
    m_ids.reserve(entries.size());
    m_seconds.reserve(entries.size());
    m_textOf.reserve(entries.size());
    for (Data::TrackListEntry& entry : entries) {
        m_ids.push_back(entry.track_id);
        m_seconds.push_back(entry.totalTime);
        // A sorted list reads its texts in runs (an album's or an artist's tracks one after
        // the other): a text equal to the one before is that one.
        if (m_textStarts.empty() || m_text(m_textStarts.size() - 1) != entry.sortValue) {
            m_textStarts.push_back(static_cast<std::uint32_t>(m_texts.size()));
            m_texts += entry.sortValue;
        }
        m_textOf.push_back(static_cast<std::uint32_t>(m_textStarts.size() - 1));
        // Each entry's text goes once taken: the entries' texts and the held ones are not all
        // there at once.
        std::string().swap(entry.sortValue);
    }
    std::vector<Data::TrackListEntry>().swap(entries);
    m_texts.shrink_to_fit();
    m_textStarts.shrink_to_fit();
}

// Merges in one pass over the kept rows, so the removed indexes must ascend and lie within the
// kept rows, and the insertions must be in index order. Removed indexes count in the old list,
// while an insertion's index counts the surviving rows before it. With rows A B C, 1 removed and X
// inserted at 1, the result is A X C.
LightTrackRows::LightTrackRows(const LightTrackRows& kept, Data::TrackEntriesChange change)
    : m_database(kept.m_database), m_texts(kept.m_texts), m_textStarts(kept.m_textStarts)
{
    const std::size_t count = kept.size() - change.removed.size() + change.inserted.size();
    m_ids.reserve(count);
    m_seconds.reserve(count);
    m_textOf.reserve(count);
    auto removed = change.removed.begin();
    auto inserted = change.inserted.begin();
    std::size_t left = 0;
    const auto insertUpTo = [&](std::size_t index) {
        for (; inserted != change.inserted.end() && inserted->first <= index; ++inserted) {
            const Data::TrackListEntry& entry = inserted->second;
            m_ids.push_back(entry.track_id);
            m_seconds.push_back(entry.totalTime);
            // An inserted text is appended without comparing it to its neighbours, so equal texts
            // may be held twice here. Kept rows need no such step, as the copied texts keep their
            // numbers.
            m_textStarts.push_back(static_cast<std::uint32_t>(m_texts.size()));
            m_texts += entry.sortValue;
            m_textOf.push_back(static_cast<std::uint32_t>(m_textStarts.size() - 1));
        }
    };
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (removed != change.removed.end() && *removed == i) {
            ++removed;
            continue;
        }
        insertUpTo(left);
        m_ids.push_back(kept.m_ids[i]);
        m_seconds.push_back(kept.m_seconds[i]);
        m_textOf.push_back(kept.m_textOf[i]);
        ++left;
    }
    // Takes the insertions that stand after the last surviving row, which the loop never reaches;
    // for an empty kept list it places those at index 0.
    insertUpTo(left);
    // The texts of rows that went stay behind: a list brought up to date after every play
    // would hold one more each time. Once they are most of the texts, only those used stay.
    if (m_textStarts.size() <= 2 * m_ids.size() + 1024) return;
    // Gives each used text a new number in order of first use, UINT32_MAX meaning none yet: text
    // numbers 5, 5, 2 become 0, 0, 1, and the rest are dropped.
    std::vector<std::uint32_t> renumbered(m_textStarts.size(), UINT32_MAX);
    std::string texts;
    std::vector<std::uint32_t> starts;
    for (std::uint32_t& k : m_textOf) {
        if (renumbered[k] == UINT32_MAX) {
            renumbered[k] = static_cast<std::uint32_t>(starts.size());
            starts.push_back(static_cast<std::uint32_t>(texts.size()));
            texts += m_text(k);
        }
        k = renumbered[k];
    }
    // Replaced after the loop, because m_text reads the old texts and starts until the last one is
    // copied.
    m_texts = std::move(texts);
    m_textStarts = std::move(starts);
}

LightTrackRows::~LightTrackRows() = default;

std::string_view LightTrackRows::m_text(std::size_t k) const
{
    // The last text has no next start and ends with the string. Starts 0 and 3 over "abcde" give
    // "abc" and "de"; two equal starts give an empty text.
    const std::size_t end = k + 1 < m_textStarts.size() ? m_textStarts[k + 1] : m_texts.size();
    return std::string_view(m_texts).substr(m_textStarts[k], end - m_textStarts[k]);
}

std::string_view LightTrackRows::sortValue(std::size_t index) const
{
    return m_text(m_textOf[index]);
}

const Data::Track& LightTrackRows::pattern() const
{
    // Two threads asking at once get the same object, the second waiting for the first. If making
    // it throws, the flag stays unset and the next call tries again.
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
    rows.reserve(light->size());
    // Each row shares ownership of the whole set, so the arrays live until the last row using them
    // is gone.
    for (std::size_t i = 0; i < light->size(); ++i) rows.emplace_back(light, i);
    return rows;
}

const Data::Track* TrackRow::m_record() const
{
    switch (m_kind()) {
    case Kind::record:
        return static_cast<const Data::Track*>(m_held.get());
    case Kind::light:
        return nullptr;
    case Kind::lightWithPlaceholder:
    case Kind::recordRead:
        return static_cast<const Both*>(m_held.get())->track.get();
    }
    return nullptr;
}

std::shared_ptr<const LightTrackRows> TrackRow::m_lightRows() const
{
    switch (m_kind()) {
    case Kind::record:
        return nullptr;
    case Kind::light:
        return std::static_pointer_cast<const LightTrackRows>(m_held);
    case Kind::lightWithPlaceholder:
    case Kind::recordRead:
        return static_cast<const Both*>(m_held.get())->light;
    }
    return nullptr;
}

// Call this for a row that has light rows: for a plain record the cast to Both would read the
// wrong type.
const LightTrackRows* TrackRow::m_light() const
{
    if (m_kind() == Kind::light) return static_cast<const LightTrackRows*>(m_held.get());
    return static_cast<const Both*>(m_held.get())->light.get();
}

TrackRow TrackRow::loaded(const TrackRow& from, std::shared_ptr<const Data::Track> record)
{
    std::shared_ptr<const LightTrackRows> light = from.m_lightRows();
    // A row with no entry behind it becomes a plain record row, for which lightAgain gives
    // nothing.
    if (!light) return TrackRow(std::move(record));
    TrackRow row;
    row.m_held = std::make_shared<const Both>(Both{std::move(record), std::move(light)});
    row.m_word = kindBits(Kind::recordRead) | from.m_index();
    return row;
}

std::optional<TrackRow> TrackRow::lightAgain() const
{
    // A light row with just a placeholder gives nothing here too, since no record has replaced it.
    if (m_kind() != Kind::recordRead) return std::nullopt;
    return TrackRow(m_lightRows(), m_index());
}

// Changes the row although const, through its mutable fields. A copy taken before this call stays
// light and makes a placeholder of its own.
const Data::Track* TrackRow::m_placeholder() const
{
    if (m_kind() != Kind::light) return m_record();
    std::shared_ptr<const LightTrackRows> light = m_lightRows();
    const std::size_t index = m_index();
    auto made = std::make_shared<Data::Track>(light->pattern());
    made->track_id = light->trackId(index);
    made->totalTime = light->totalTime(index);
    made->listSortValue = std::string(light->sortValue(index));
    const Data::Track* placeholder = made.get();
    // The old pointer is released here, but the set stays alive through the share moved into Both.
    // The raw pointer was taken before the move and stays good while this row, or a copy made from
    // now on, holds the pair.
    m_held = std::make_shared<const Both>(Both{std::move(made), std::move(light)});
    m_word = kindBits(Kind::lightWithPlaceholder) | index;
    return placeholder;
}

std::optional<std::int64_t> TrackRow::trackId() const
{
    // Also true once the placeholder exists, so the answer still comes from the entry; a row whose
    // record was read answers from that record.
    if (isLight()) return m_light()->trackId(m_index());
    const Data::Track* record = m_record();
    return record ? record->track_id : std::nullopt;
}

double TrackRow::totalTime() const
{
    if (isLight()) return m_light()->totalTime(m_index());
    const Data::Track* record = m_record();
    return record ? record->totalTime : 0.0;
}

std::string_view TrackRow::listSortValue() const
{
    if (isLight()) return m_light()->sortValue(m_index());
    const Data::Track* record = m_record();
    return record ? std::string_view(record->listSortValue) : std::string_view();
}

}  // namespace Corvelane::Controller
