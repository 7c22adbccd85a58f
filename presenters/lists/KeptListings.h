// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The last reads of the library lists remote clients asked for, kept until the library file
// next changes: each new view of the same list (a client coming back to it, another client)
// starts from the read, so that its first slice costs what the slice holds rather than the
// whole list again. Only a couple of reads of each kind are kept: a whole library's list is a
// few megabytes.

#include "controller/lists/ListModel.h"
#include "library/db/LibraryDatabase.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Corvelane::Controller {

// What the file is now, as a kept read is stamped with: none inside a transaction (its writes
// are not the file's yet). Database thread.
struct LibraryFileStamp {
    std::int64_t totalChanges = -1;
    std::uint32_t dataVersion = 0;
    bool operator==(const LibraryFileStamp&) const = default;
};
std::optional<LibraryFileStamp> libraryFileStamp(Data::LibraryDatabase& database);

// The index letters of a kept read, filed by the first list that shows it (they depend on
// its rows and their order alone) and lent to every later one. Any thread.
class KeptIndexLetters {
public:
    std::optional<std::vector<IndexLetter>> get() const
    {
        const std::lock_guard lock(m_mutex);
        return m_letters;
    }
    void set(const std::vector<IndexLetter>& letters) const
    {
        const std::lock_guard lock(m_mutex);
        if (!m_letters) m_letters = letters;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::optional<std::vector<IndexLetter>> m_letters;
};

// How long a read of a list that moves with the clock (a rule over the last days) serves new
// views: the clock takes tracks out of such a list with nothing written, so a read kept until
// the file next changed would show a client what the rule held hours or days before. Long
// enough for a client reading the whole list slice after slice to pay for one read.
inline constexpr std::chrono::seconds kClockListingLife{1};

// When a read of a list begun now stops serving: never for a list of the library alone, soon
// for one that moves with the clock.
inline std::optional<std::chrono::steady_clock::time_point> keptListingEnd(bool movesWithClock)
{
    if (!movesWithClock) return std::nullopt;
    return std::chrono::steady_clock::now() + kClockListingLife;
}

// Reads of `Listing` by `Key` (compared with ==), each stamped with the file it was read from.
// Any thread; `stamp` arguments are libraryFileStamp's answers.
template <class Key, class Listing>
class KeptListings {
public:
    using Ends = std::optional<std::chrono::steady_clock::time_point>;

    explicit KeptListings(std::size_t capacity) : m_capacity(capacity) {}

    // The listing of `key` read from `database` while the file was as `now` says; null when
    // there is none.
    std::shared_ptr<const Listing> find(const std::shared_ptr<Data::LibraryDatabase>& database, const Key& key,
                                        const LibraryFileStamp& now)
    {
        if (!database) return nullptr;
        const std::lock_guard lock(m_mutex);
        m_dropStale(database, now);
        for (const auto& entry : m_entries)
            if (entry.database.lock() == database && entry.key == key && entry.stamp == now) return entry.listing;
        return nullptr;
    }

    // A listing of `key` read from `database` before its file last changed, with the place in
    // the committed rows' journal it was read at: what was written since may bring it up to
    // date. None when there is none.
    struct Outdated {
        std::shared_ptr<const Listing> listing;
        Data::LibraryDatabase::CommittedRowsMark mark;
        // Brought up to date with the writes, it still serves no longer than the read did.
        Ends ends;
    };
    std::optional<Outdated> findOutdated(const std::shared_ptr<Data::LibraryDatabase>& database, const Key& key,
                                         const LibraryFileStamp& now)
    {
        if (!database) return std::nullopt;
        const std::lock_guard lock(m_mutex);
        m_dropStale(database, now);
        for (const auto& entry : m_entries)
            if (entry.database.lock() == database && entry.key == key && entry.stamp != now && entry.mark)
                return Outdated{entry.listing, *entry.mark, entry.ends};
        return std::nullopt;
    }

    // Keeps `listing` as the read of `key`, unless the file changed between `before` (taken
    // before the read began) and `after` (once it ended): the read may already be out of date.
    // With `mark` (the journal's place at `after`), the listing can later be brought up to
    // date rather than read again. With `ends` (keptListingEnd's answer when the read began),
    // it serves no view after then.
    void keep(const std::shared_ptr<Data::LibraryDatabase>& database, const Key& key, const LibraryFileStamp& before,
              const LibraryFileStamp& after, std::shared_ptr<const Listing> listing,
              std::optional<Data::LibraryDatabase::CommittedRowsMark> mark = std::nullopt, Ends ends = std::nullopt)
    {
        if (!database || !listing || before != after) return;
        const std::lock_guard lock(m_mutex);
        m_dropStale(database, after);
        std::erase_if(m_entries, [&](const Entry& entry) { return entry.database.lock() == database && entry.key == key; });
        if (m_entries.size() >= m_capacity) m_entries.erase(m_entries.begin());
        m_entries.push_back({database, key, after, mark, std::move(listing), ends});
    }

    // Gives the kept `listing` of `key`, still of the file `stamp` says, its place in the
    // journal, read after it was kept: from then on it may be brought up to date.
    void markKept(const std::shared_ptr<Data::LibraryDatabase>& database, const Key& key,
                  const std::shared_ptr<const Listing>& listing, const LibraryFileStamp& stamp,
                  const Data::LibraryDatabase::CommittedRowsMark& mark)
    {
        const std::lock_guard lock(m_mutex);
        for (Entry& entry : m_entries)
            if (entry.database.lock() == database && entry.key == key && entry.listing == listing && entry.stamp == stamp)
                entry.mark = mark;
    }

private:
    struct Entry {
        // Weak: a library closed (and another opened at the same address) never answers for it.
        std::weak_ptr<Data::LibraryDatabase> database;
        Key key;
        LibraryFileStamp stamp;
        std::optional<Data::LibraryDatabase::CommittedRowsMark> mark;
        std::shared_ptr<const Listing> listing;
        Ends ends;
    };

    // Entries of a closed library, of this one's file before it changed, or past their end
    // serve nobody; but one with its place in the journal may take in what was written since.
    void m_dropStale(const std::shared_ptr<Data::LibraryDatabase>& database, const LibraryFileStamp& now)
    {
        const auto clock = std::chrono::steady_clock::now();
        std::erase_if(m_entries, [&](const Entry& entry) {
            const auto owner = entry.database.lock();
            return !owner || (entry.ends && *entry.ends <= clock) || (owner == database && entry.stamp != now && !entry.mark);
        });
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    const std::size_t m_capacity;
};

}  // namespace Corvelane::Controller
