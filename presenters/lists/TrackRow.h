// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of a track table: a shared track record, or a light row that carries only what a
// library table reads before its page is written (the id, the seconds and the index text)
// until the record replaces it. A light row answers every record read as the loading
// placeholder of its track would, making that placeholder the first time it is read; the
// light reads below never make it. A record read for a light row keeps its entry, so that a
// list can give records far from what it shows back for the light row. Rows are copied
// freely; reads happen on the main thread (or on the database thread while the main thread
// waits), never on two threads at once.

#include "library/tracks/TrackListEntry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class Track;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

// The light rows of one fetch: what each entry read (its id, its seconds, its index text) kept
// side by side, the texts of entries in a row that share one held once, and the placeholder
// they are made from. A library of 100,000 tracks holds an entry in 20 bytes and its text once
// per run of equal texts, where a copy of each entry took 48 bytes and a text of its own.
struct LightTrackRows {
    LightTrackRows(Data::LibraryDatabase* database, std::vector<Data::TrackListEntry> entries);
    // `kept`'s rows changed by `change`: its texts and arrays copied whole, not read again.
    LightTrackRows(const LightTrackRows& kept, Data::TrackEntriesChange change);
    ~LightTrackRows();
    std::size_t size() const { return m_ids.size(); }
    std::int64_t trackId(std::size_t index) const { return m_ids[index]; }
    double totalTime(std::size_t index) const { return m_seconds[index]; }
    std::string_view sortValue(std::size_t index) const;
    // The loading placeholder without an id, seconds or index text: made once per fetch, at
    // the first placeholder a row needs (a page written with full records needs none). The
    // rows of a fetch share it, whichever thread reads them.
    const Data::Track& pattern() const;

private:
    // Text k of the held texts.
    std::string_view m_text(std::size_t k) const;

    Data::LibraryDatabase* m_database;
    std::vector<std::int64_t> m_ids;
    std::vector<double> m_seconds;
    // The entry's text: text k of m_texts runs from m_textStarts[k] to the next start (or the
    // end). Offsets of 32 bits: a library's index texts take megabytes, far from 4 GiB.
    std::vector<std::uint32_t> m_textOf;
    std::string m_texts;
    std::vector<std::uint32_t> m_textStarts;
    mutable std::once_flag m_patternMade;
    mutable std::unique_ptr<const Data::Track> m_pattern;
};

class TrackRow {
public:
    TrackRow() = default;
    TrackRow(std::nullptr_t) {}
    TrackRow(std::shared_ptr<const Data::Track> track) : m_held(std::move(track)) {}
    template <typename T, typename = std::enable_if_t<std::is_convertible_v<T*, const Data::Track*>>>
    TrackRow(std::shared_ptr<T> track) : TrackRow(std::shared_ptr<const Data::Track>(std::move(track)))
    {
    }
    // Row `index` of a fetch's light rows.
    TrackRow(std::shared_ptr<const LightTrackRows> light, std::size_t index)
        : m_held(std::move(light)), m_word(kindBits(Kind::light) | index)
    {
    }
    // `record` read for the row `from`: the record of a light row (or of one read for it before)
    // still knows its entry, so that lightAgain can let the record go.
    static TrackRow loaded(const TrackRow& from, std::shared_ptr<const Data::Track> record);
    // A light row's record read for it, as the light row it was (its placeholder made again
    // when read); none for any other row.
    std::optional<TrackRow> lightAgain() const;

    // Every row of a fetch's light rows, in order.
    static std::vector<TrackRow> lightRows(const std::shared_ptr<const LightTrackRows>& light);

    const Data::Track* get() const { return m_kind() == Kind::light ? m_placeholder() : m_record(); }
    const Data::Track& operator*() const { return *get(); }
    const Data::Track* operator->() const { return get(); }
    explicit operator bool() const { return m_held != nullptr; }

    // A light row whose record has not replaced it yet.
    bool isLight() const { return m_kind() == Kind::light || m_kind() == Kind::lightWithPlaceholder; }
    // Light reads: for a light row its entry's values, for a record the record's.
    std::optional<std::int64_t> trackId() const;
    double totalTime() const;
    // Valid while the row (or a copy of it) stays as it is.
    std::string_view listSortValue() const;

private:
    // What a row holds: a record (or nothing), a fetch's light rows, or both together (a light
    // row's placeholder once made, or the record read for it), told apart by the kind kept in
    // the top bits of the entry's index. One pointer a row: a table of 100,000 rows takes 2.4 MB
    // where a pointer to the record beside one to the light rows took 4.
    enum class Kind : std::size_t { record = 0, light = 1, lightWithPlaceholder = 2, recordRead = 3 };
    struct Both {
        std::shared_ptr<const Data::Track> track;
        std::shared_ptr<const LightTrackRows> light;
    };
    static constexpr unsigned kKindShift = sizeof(std::size_t) * 8 - 2;
    static constexpr std::size_t kIndexMask = (std::size_t{1} << kKindShift) - 1;
    static constexpr std::size_t kindBits(Kind kind) { return static_cast<std::size_t>(kind) << kKindShift; }
    Kind m_kind() const { return static_cast<Kind>(m_word >> kKindShift); }
    std::size_t m_index() const { return m_word & kIndexMask; }
    // The record, the placeholder made or null; for a light row whose placeholder is not made, null.
    const Data::Track* m_record() const;
    // The fetch's light rows; null for a record of its own.
    std::shared_ptr<const LightTrackRows> m_lightRows() const;
    // The same for a light row, without a count of its own: read for every row of a sort.
    const LightTrackRows* m_light() const;
    // The placeholder a light row stands for, made at its first read; null for no row.
    const Data::Track* m_placeholder() const;

    mutable std::shared_ptr<const void> m_held;
    // The entry's index and the kind.
    mutable std::size_t m_word = 0;
};

}  // namespace Corvelane::Controller
