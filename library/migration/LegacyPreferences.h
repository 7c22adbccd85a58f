// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The older editions' preferences carried into the current preference store. The V3 edition
// kept its values as keyed archives in the same `preferences` table; the takeover reads each
// key it knows, converts it and writes the current key. A value that does not decode, or is
// not of the kind its key needs, is logged and left where it is: nothing stored is lost.

#include "library/migration/PropertyList.h"
#include "library/sorting/TrackSortDescriptor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class SecretStore;
}

namespace Corvelane::Data {

class LibraryDatabase;

// An archived column layout ({"Order": [ids], "Width": [numbers]}) as the current column
// list: [{"id":…,"visible":true,"width":…},…], the widths always with a decimal point;
// empty text when the two arrays are missing or differ in length. Any thread.
std::string convertLegacyColumnLayout(const PlistValue& layout);

// An array of older sort dictionaries ({"Key": column name, "Asc": flag}) as sort
// descriptors, in order; names not in the current sort-column table are dropped. Any thread.
std::vector<TrackSortDescriptor> convertLegacySortDescriptors(const PlistValue& array);

// The current view type of an older one: 1 stays 1, 3 becomes 4, anything else 2.
std::int32_t legacyViewType(std::int64_t older);

// The decoded archive stored under `name` in the `preferences` table; nothing when there is
// no row or its value does not decode (logged with the reason). Any thread but the
// database thread.
std::optional<PlistValue> readArchivedPreference(LibraryDatabase& database, const std::string& name);

// Carries the V3 edition's preferences, still stored as archives in the library's own
// table, into their current keys. Passwords go to the credential store (`secrets`, none:
// the system's), never into the table, and their older rows are removed once stored there.
// Any thread but the database thread.
void migrateLegacyPreferences(LibraryDatabase& database, std::shared_ptr<Platform::SecretStore> secrets = nullptr);

// What the earlier (Core Data) form needs from the import of the older store.
struct LegacyObjectMaps {
    // Object key of an older album -> its album ids (the first one is used).
    std::map<std::string, std::vector<std::int64_t>> albums;
    // Object key of an older playlist -> its playlist id.
    std::map<std::string, std::int64_t> playlists;
    // The latest modification date of the older store's tracks, seconds since 1970; none
    // when it holds none.
    std::optional<std::int64_t> latestTrackModification;
};

// Carries the Core Data edition's preferences, given as (name, archive bytes) in the store's
// order, into their current keys. As the other form: what does not decode or is of another
// kind is logged and skipped, passwords go to the credential store. Any thread but the
// database thread.
void migrateLegacyPreferences(LibraryDatabase& database,
                              const std::vector<std::pair<std::string, std::string>>& archived,
                              const LegacyObjectMaps& maps, std::shared_ptr<Platform::SecretStore> secrets = nullptr);

}  // namespace Corvelane::Data
