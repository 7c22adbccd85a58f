// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/KeptTrackListing.h"

#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

struct KeptEntry {
    // Weak: a library closed (and another opened at the same address) never answers for it.
    std::weak_ptr<Data::LibraryDatabase> database;
    KeptTrackListingKey key;
    TrackListingStamp stamp;
    std::shared_ptr<const KeptTrackListing> listing;
};

// A client usually lists one view at a time; two let a second client's other list, or the
// same list in another order, stay beside it.
constexpr std::size_t kKeptListings = 2;

std::mutex& keptMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<KeptEntry>& keptEntries()
{
    static std::vector<KeptEntry> entries;
    return entries;
}

}  // namespace

std::optional<std::vector<IndexLetter>> KeptTrackListing::indexLetters() const
{
    const std::lock_guard lock(m_lettersMutex);
    return m_letters;
}

void KeptTrackListing::setIndexLetters(const std::vector<IndexLetter>& letters) const
{
    const std::lock_guard lock(m_lettersMutex);
    if (!m_letters) m_letters = letters;
}

std::optional<TrackListingStamp> trackListingStamp(Data::LibraryDatabase& database)
{
    const auto& connection = database.connection();
    if (connection.inTransaction()) return std::nullopt;
    return TrackListingStamp{connection.totalChanges(), connection.dataVersion()};
}

std::shared_ptr<const KeptTrackListing> keptTrackListing(const std::shared_ptr<Data::LibraryDatabase>& database,
                                                         const KeptTrackListingKey& key)
{
    if (!database) return nullptr;
    const auto stamp = trackListingStamp(*database);
    if (!stamp) return nullptr;
    const std::lock_guard lock(keptMutex());
    auto& entries = keptEntries();
    // Entries of a closed library, or of a file changed since, are of no use to anyone.
    std::erase_if(entries, [&](const KeptEntry& entry) {
        const auto owner = entry.database.lock();
        return !owner || (owner == database && entry.stamp != *stamp);
    });
    for (const auto& entry : entries)
        if (entry.database.lock() == database && entry.key == key) return entry.listing;
    return nullptr;
}

void keepTrackListing(const std::shared_ptr<Data::LibraryDatabase>& database, const KeptTrackListingKey& key,
                      TrackListingStamp stamp, std::shared_ptr<const KeptTrackListing> listing)
{
    if (!database || !listing) return;
    // Written meanwhile (by another connection, or a transaction left open): the read may
    // already be out of date.
    if (trackListingStamp(*database) != stamp) return;
    const std::lock_guard lock(keptMutex());
    auto& entries = keptEntries();
    std::erase_if(entries, [&](const KeptEntry& entry) {
        const auto owner = entry.database.lock();
        return !owner || (owner == database && (entry.key == key || entry.stamp != stamp));
    });
    if (entries.size() >= kKeptListings) entries.erase(entries.begin());
    entries.push_back({database, key, stamp, std::move(listing)});
}

}  // namespace Corvelane::Controller
