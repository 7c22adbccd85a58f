// SPDX-License-Identifier: GPL-3.0-or-later
// Sort values of rows sorted in memory and the three-way comparison of one sort key.

#include "library/sorting/TrackSortDescriptor.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/text/TextFolding.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteStatement.h"

#include <array>

namespace Corvelane::Data {

namespace {

// Gives rows sorted in memory an order that follows SQLite's own. Values come from a statement's
// column or from a Track, and both routes end in store, which turns the text of collated keys into
// collation keys so that later comparisons need only bytes. compareSortValues then judges one key,
// and sortsBefore goes through the descriptors until one decides. Both sides must have been filled
// for each key in use. The key number indexes the kind table, the value slots and the display
// names, and selects the case in trackValue, so these must change together.
enum class Kind { bytes, collated, number };

// How each key compares in memory, indexed by key code.
constexpr std::array<Kind, 33> kKinds{
    Kind::bytes,    Kind::bytes,    Kind::bytes,    Kind::bytes,    Kind::collated, Kind::bytes,    Kind::collated,
    Kind::collated, Kind::collated, Kind::collated, Kind::number,   Kind::number,   Kind::number,   Kind::number,
    Kind::collated, Kind::number,   Kind::number,   Kind::number,   Kind::number,   Kind::number,   Kind::number,
    Kind::number,   Kind::number,   Kind::number,   Kind::number,   Kind::number,   Kind::number,   Kind::number,
    Kind::number,   Kind::number,   Kind::number,   Kind::collated, Kind::bytes};

// -1, 0 or 1 in SQLite's order of values: numbers by value before texts and blobs, which
// compare by their bytes.
int compareValues(const TrackSortValues::Value& a, const TrackSortValues::Value& b)
{
    const auto* textA = std::get_if<std::string>(&a);
    const auto* textB = std::get_if<std::string>(&b);
    if (textA && textB) {
        const int c = textA->compare(*textB);  // unsigned byte order, shorter first
        return c < 0 ? -1 : c > 0;
    }
    // Exactly one side can be text from here on, and it goes after the number.
    if (textA) return 1;
    if (textB) return -1;
    const auto asDouble = [](const TrackSortValues::Value& v) {
        if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
        return std::get<double>(v);
    };
    const auto* intA = std::get_if<std::int64_t>(&a);
    const auto* intB = std::get_if<std::int64_t>(&b);
    // Two integers are compared without going through double, which cannot tell 9007199254740992
    // from 9007199254740993. A mixed pair is compared as doubles.
    if (intA && intB) return *intA < *intB ? -1 : *intA > *intB;
    const double x = asDouble(a);
    const double y = asDouble(b);
    return x < y ? -1 : x > y;
}

// Takes any optional-like field whose content casts to a 64-bit integer. An absent field stays
// absent and does not become 0, so it sorts apart from a real 0.
std::optional<TrackSortValues::Value> optionalNumber(const auto& value)
{
    if (!value) return std::nullopt;
    return TrackSortValues::Value(static_cast<std::int64_t>(*value));
}

// An empty text counts as present, so under a byte-compared key it sorts after an absent one.
std::optional<TrackSortValues::Value> optionalText(const std::optional<std::string>& value)
{
    if (!value) return std::nullopt;
    return TrackSortValues::Value(*value);
}

// The track's value of a key before collation.
std::optional<TrackSortValues::Value> trackValue(int key, const Track& t)
{
    using V = TrackSortValues::Value;
    switch (key) {
    // The sortBinary fields are compared by their bytes as they stand. kKinds marks these keys as
    // bytes, so store does not collate them a second time.
    case 0: return V(t.sortBinaryTitle);
    case 1: return optionalText(t.sortBinaryArtists);
    case 2: return optionalText(t.sortBinaryAlbum);
    case 3: return optionalText(t.sortBinaryAlbumArtists);
    case 4: return optionalText(t.genre);
    case 5: return optionalText(t.sortBinaryComposer);
    case 6: return optionalText(t.grouping);
    case 7: return optionalText(t.instrument);
    case 8: return optionalText(t.period);
    case 9: return optionalText(t.style);
    case 10: return optionalNumber(t.rating);
    case 11: return V(t.totalTime);
    case 12: return optionalNumber(t.trackNumber);
    case 13: return optionalNumber(t.discNumber);
    case 14: return optionalText(t.comment);
    case 15: return optionalNumber(t.releaseDate);
    case 16: return optionalNumber(t.year);
    case 17: return V(static_cast<std::int64_t>(t.addedDate));
    case 18: return V(static_cast<std::int64_t>(t.modifiedDate));
    case 19: return V(std::int64_t{t.bitrate});
    // Avoids optionalNumber, whose integer cast would drop a fraction.
    case 20: return t.loudnessDR ? std::optional<V>(V(*t.loudnessDR)) : std::nullopt;
    case 21: return optionalNumber(t.drRating);
    case 22: return V(std::int64_t{t.sampleRate});
    case 23: return V(std::int64_t{t.bitdepth});
    case 24: return V(std::int64_t{t.audioChannels});
    case 25: return V(std::int64_t{t.mqa});
    case 26: return optionalNumber(t.bpm);
    case 27: return V(std::int64_t{t.playCount});
    case 28: return optionalNumber(t.lastPlayedDate);
    case 29: return V(std::int64_t{t.skipCount});
    case 30: return optionalNumber(t.lastSkipDate);
    // The location is handed over as plain text, and store makes its collation key.
    case 31: return V(t.locationRelPath.string());
    case 32: return V(t.fileType);
    default: return std::nullopt;
    }
}

void store(TrackSortValues& values, std::int32_t key, std::optional<TrackSortValues::Value> value,
           const Platform::IcuCollator* collator)
{
    // The index is not checked here; both callers have already turned away keys outside the valid
    // range.
    auto& slot = values.values[static_cast<std::size_t>(key)];
    // A collated slot therefore holds a text after this step, never an absent value. Rows with
    // null and with empty genre tie, and the next descriptor decides between them. Collation keys
    // are comparable only when made with the same collator.
    if (TrackSortValues::isCollatedKey(key)) {
        // As collated_string: a null and an empty text both give the empty key.
        const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
        slot = TrackSortValues::Value(text && !text->empty() ? Util::collationKey(*text, collator) : std::string());
        return;
    }
    slot = std::move(value);
}

}  // namespace

bool TrackSortValues::isCollatedKey(std::int32_t key)
{
    // The range test must come first, as it keeps the table lookup within bounds: -1 and 33 give
    // false.
    return TrackSortDescriptor::isValidKey(key) && kKinds[static_cast<std::size_t>(key)] == Kind::collated;
}

void TrackSortValues::setFromColumn(std::int32_t key, const Platform::SqliteStatement& statement, int column,
                                    const Platform::IcuCollator* collator)
{
    // An invalid key leaves the existing values untouched.
    if (!TrackSortDescriptor::isValidKey(key)) return;
    std::optional<Value> value;
    // These are SQLite's type codes: 1 integer, 2 float, 3 text, 4 blob. Null is 5 and takes the
    // default branch, which leaves the value absent.
    switch (statement.columnType(column)) {
    case 1: value = Value(statement.columnInt64(column)); break;
    case 2: value = Value(statement.columnDouble(column)); break;
    case 3: value = Value(statement.columnText(column)); break;
    case 4: value = Value(statement.columnBlob(column)); break;
    default: break;
    }
    store(*this, key, std::move(value), collator);
}

void TrackSortValues::setFromTrack(std::int32_t key, const Track& track, const Platform::IcuCollator* collator)
{
    if (!TrackSortDescriptor::isValidKey(key)) return;
    // Uses the same store step as setFromColumn, so values from a track and from a query can be
    // compared with each other.
    store(*this, key, trackValue(key, track), collator);
}

int TrackSortDescriptor::compareSortValues(const TrackSortDescriptor& d, const TrackSortValues& first,
                                           const TrackSortValues& second)
{
    // An unknown key reports a tie, so sortsBefore passes over it to the next descriptor.
    if (!isValidKey(d.key)) return 1;
    const auto& a = first.values[static_cast<std::size_t>(d.key)];
    const auto& b = second.values[static_cast<std::size_t>(d.key)];
    // Worked out for ascending order first, with absent values lowest. The direction is applied
    // afterwards, so a descending sort puts absent values last.
    int order;
    if (!a && !b)
        order = 0;
    else if (!a)
        order = -1;
    else if (!b)
        order = 1;
    else
        order = compareValues(*a, *b);
    if (order == 0) return 1;
    const bool firstSmaller = order < 0;
    // With 3 against 7, the first is smaller: ascending gives 0 (before), descending gives 2
    // (after). Ties have already returned, so equality cannot be mistaken for "after".
    return firstSmaller == d.ascending ? 0 : 2;
}

int TrackSortDescriptor::compareTracks(const TrackSortDescriptor& d, const Track& first, const Track& second,
                                       const LibraryDatabase* database)
{
    if (!isValidKey(d.key)) return 1;
    // Without a database a null collator is passed on to Util::collationKey.
    const Platform::IcuCollator* collator = database ? database->sortCollator() : nullptr;
    TrackSortValues a;
    TrackSortValues b;
    // Only the slot of d.key is filled on each side, which is all compareSortValues looks at.
    a.setFromTrack(d.key, first, collator);
    b.setFromTrack(d.key, second, collator);
    return compareSortValues(d, a, b);
}

// Equal rows give false in both directions, as std::sort requires of its comparison. An empty
// descriptor list makes all rows equal.
bool TrackSortDescriptor::sortsBefore(const std::vector<TrackSortDescriptor>& descriptors,
                                      const TrackSortValues& first, const TrackSortValues& second)
{
    for (const auto& d : descriptors) {
        const int result = compareSortValues(d, first, second);
        // With album and then disc as descriptors, two rows of one album give 1 and the loop goes
        // on; disc 1 against disc 2 then gives 0, so the result is true.
        if (result != 1) return result == 0;
    }
    return false;
}

std::string TrackSortDescriptor::keyDisplayName(std::int32_t key)
{
    // The position is the key number, so index 12 is the track number. A name left out would shift
    // those after it and leave a null pointer at the end, without a compile error.
    static constexpr std::array<const char*, 33> kNames{
        "LocalTrackSortKeyTitle",          "LocalTrackSortKeyArtist",          "LocalTrackSortKeyAlbumTitle",
        "LocalTrackSortKeyAlbumArtist",    "LocalTrackSortKeyGenre",           "LocalTrackSortKeyComposer",
        "LocalTrackSortKeyGrouping",       "LocalTrackSortKeyInstrument",      "LocalTrackSortKeyPeriod",
        "LocalTrackSortKeyStyle",          "LocalTrackSortKeyRating",          "LocalTrackSortKeyTotalTime",
        "LocalTrackSortKeyTrackNumber",    "LocalTrackSortKeyDiscNumber",      "LocalTrackSortKeyComment",
        "LocalTrackSortKeyReleaseDate",    "LocalTrackSortKeyYear",            "LocalTrackSortKeyAddedDate",
        "LocalTrackSortKeyModifiedDate",   "LocalTrackSortKeyBitrate",         "LocalTrackSortKeyLoudnessDynRange",
        "LocalTrackSortKeyDynRangeDR",     "LocalTrackSortKeySampleRate",      "LocalTrackSortKeyBitdepth",
        "LocalTrackSortKeyAudioChannels",  "LocalTrackSortKeyMqaAuthenticity", "LocalTrackSortKeyBpm",
        "LocalTrackSortKeyPlayCount",      "LocalTrackSortKeyLastPlayedDate",  "LocalTrackSortKeySkipCount",
        "LocalTrackSortKeyLastSkipDate",   "LocalTrackSortKeyFileLocation",    "LocalTrackSortKeyFileType"};
    if (!isValidKey(key)) return {};
    return Util::localizedString(kNames[static_cast<std::size_t>(key)]);
}

}  // namespace Corvelane::Data
