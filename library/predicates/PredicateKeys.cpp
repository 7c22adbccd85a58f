// SPDX-License-Identifier: GPL-3.0-or-later
// Rule keys: names, labels, columns and joins, and the constructors of the rule records.

#include "library/predicates/PredicateKeys.h"

#include "foundation/strings/LocalizedString.h"
#include "library/predicates/Predicate.h"

#include <array>

namespace Corvelane::Data {

namespace PredicateKeys {

namespace {

// Spelled once as a typed empty optional so the rows below can say "no join" in the same column
// where others name a TrackJoin.
constexpr std::optional<TrackJoin> kNone = std::nullopt;

// Row order is part of the lookup: find() turns an id into an array position by arithmetic and
// does not search. Ids 0 to 36 fill positions 0 to 36, ids 100 to 107 positions 37 to 44, and ids
// 150 and 151 positions 45 and 46. A row inserted in the middle shifts all later rows, so the
// ranges and offsets in find() and the array size must change with it. Rows whose column belongs
// to another table carry their own prefix, such as "album.title", and name the join that supplies
// it; plain tracks columns need none.
const std::array<KeyInfo, 47> kKeys{{
    {0, "trackNumber", "TrackListTrackNumber", "track_number", true, kNone},
    {1, "discNumber", "TrackListDiscNumber", "disc_number", true, kNone},
    {2, "grouping", "TrackListGrouping", "grouping", true, kNone},
    {3, "title", "TrackListTrackTitle", "title", true, kNone},
    {4, "artistsNames", "TrackListTrackArtists", "any_artist.name", false, TrackJoin::AnyArtist},
    {5, "albumArtistsNames", "TrackListAlbumArtists", "any_album_artist.name", false, TrackJoin::AnyAlbumArtist},
    {6, "albumTitle", "TrackListAlbumTitle", "album.title", false, TrackJoin::Album},
    {7, "composerName", "TrackListComposer", "composer.name", false, TrackJoin::Composer},
    {8, "conductorName", "TrackListConductor", "conductor.name", false, TrackJoin::Conductor},
    {9, "ensembleName", "TrackListEnsemble", "ensemble.name", false, TrackJoin::Ensemble},
    {10, "soloistName", "TrackListSoloist", "soloist.name", false, TrackJoin::Soloist},
    {11, "genre", "TrackListGenre", "genre", true, kNone},
    {12, "period", "TrackListPeriod", "period", true, kNone},
    {13, "style", "TrackListStyle", "style", true, kNone},
    {14, "instrument", "TrackListInstrument", "instrument", true, kNone},
    {15, "comment", "TrackListComment", "comment", true, kNone},
    {16, "totalTime", "TrackListDuration", "total_time_seconds", true, kNone},
    {17, "bitdepth", "TrackListBitdepth", "bitdepth", true, kNone},
    {18, "sampleRate", "TrackListSampleRate", "sample_rate", true, kNone},
    {19, "audioChannels", "TrackListAudioChannels", "audio_channels", true, kNone},
    {20, "bitrate", "TrackListBitrate", "bitrate", true, kNone},
    {21, "bpm", "TrackListBpm", "bpm", true, kNone},
    {22, "fileType", "TrackListFileType", "file_type", true, kNone},
    {23, "playCount", "TrackListPlayCount", "play_count", true, kNone},
    {24, "skipCount", "TrackListSkipCount", "skip_count", true, kNone},
    {25, "lastPlayedDate", "TrackListLastPlayed", "last_played_date", true, kNone},
    {26, "lastSkipDate", "TrackListLastSkip", "last_skip_date", true, kNone},
    {27, "addedDate", "TrackListAddedDate", "added_date", true, kNone},
    {28, "lastModifiedDate", "TrackListModifiedDate", "modified_date", true, kNone},
    {29, "rating", "TrackListTrackRating", "rating", true, kNone},
    {30, "albumRating", "TrackListAlbumRating", "album.rating", false, TrackJoin::Album},
    {31, "mqa", "TrackListMQAAuth", "mqa", true, kNone},
    {32, "releaseDate", "TrackListReleaseDate", "release_date", true, kNone},
    {33, "year", "TrackListYear", "year", true, kNone},
    {34, "locationRelPath", "TrackListRelPath", "location_rel_path", true, kNone},
    {35, "loudnessDynamicRange", "TrackListLoudnessRange", "loudness_dynamic_range", true, kNone},
    {36, "dynamicRangeDr", "TrackListDrRating", "dynamic_range_dr", true, kNone},
    {100, "track_id", nullptr, "track_id", true, kNone},
    {101, "artist_id", nullptr, "any_artist.artist_id", false, TrackJoin::AnyArtist},
    {102, "composer_id", nullptr, "composer_id", true, kNone},
    {103, "album_id", nullptr, "album_id", true, kNone},
    {104, "albumArtist_id", nullptr, "any_album_artist.artist_id", false, TrackJoin::AnyAlbumArtist},
    {105, "conductor_id", nullptr, "conductor_id", true, kNone},
    {106, "ensemble_id", nullptr, "ensemble_id", true, kNone},
    {107, "soloist_id", nullptr, "soloist_id", true, kNone},
    {150, nullptr, nullptr, "sort_binary_artists", true, kNone},
    {151, nullptr, nullptr, "sort_binary_album_artists", true, kNone},
}};

}  // namespace

// The result points into the static table, so it stays valid for the life of the program and must
// not be freed. Rule data can hold any integer, so callers have to handle null.
const KeyInfo* find(std::int32_t key)
{
    // The first block needs no offset because id and position agree.
    if (key >= 0 && key <= 36) return &kKeys[static_cast<std::size_t>(key)];
    // The 37 is the number of rows before this block: id 103 gives 103 - 100 + 37 = 40, the
    // album_id row.
    if (key >= 100 && key <= 107) return &kKeys[static_cast<std::size_t>(key - 100 + 37)];
    // 45 rows precede these two, so id 151 lands on position 46, the last one.
    if (key == 150 || key == 151) return &kKeys[static_cast<std::size_t>(key - 150 + 45)];
    return nullptr;
}

}  // namespace PredicateKeys

// Null has two causes here: an id outside the table, or one of the rows 150 and 151, which have a
// column but no name.
const char* predicateKeyName(std::int32_t key)
{
    const auto* info = PredicateKeys::find(key);
    return info ? info->name : nullptr;
}

std::string trackKeyDisplayName(std::int32_t key)
{
    const auto* info = PredicateKeys::find(key);
    // The id rows from 100 up have no label, so they give the same fallback as an unknown id. The
    // fallback itself is not passed through localizedString.
    if (!info || !info->label) return "unknown";
    return Util::localizedString(info->label);
}

// The position in the array is the comparison's numeric code, so names must keep this order. Code
// 10 gives "in" and code 13, the last, gives "notContains".
const char* comparisonTypeName(std::int32_t comparison)
{
    static constexpr std::array<const char*, 14> kNames{
        "lessThan", "lessThanOrEqualTo", "greaterThan", "greaterThanOrEqualTo", "equalTo",
        "notEqualTo", "matches", "like", "beginsWith", "endsWith",
        "in", "contains", "between", "notContains"};
    // Tested on the signed value before the cast below; a negative code cast to size_t would
    // become a huge index.
    if (comparison < 0 || comparison >= static_cast<std::int32_t>(kNames.size())) return nullptr;
    return kNames[static_cast<std::size_t>(comparison)];
}

// Records ----------------------------------------------------------------------------------

PredicateExpression::PredicateExpression(std::int64_t value) : constantType(1), integers{value} {}
// Each single-value constructor puts exactly one element in the vector that matches its
// constantType. The SQL translation checks for that one element and refuses the constant
// otherwise.
PredicateExpression::PredicateExpression(double value) : constantType(2), reals{value} {}
PredicateExpression::PredicateExpression(std::string value) : constantType(3), strings{std::move(value)} {}

PredicateExpression PredicateExpression::forKey(PredicateKey key)
{
    return forKey(static_cast<std::int32_t>(key));
}

// The raw id is stored unchecked, so a rule with an unknown key can still be built. Translation to
// SQL looks the id up and refuses it there.
PredicateExpression PredicateExpression::forKey(std::int32_t key)
{
    PredicateExpression expression;
    expression.type = static_cast<std::int32_t>(ExpressionKind::key);
    expression.key = key;
    return expression;
}

// The argument count is not compared with what the function needs at this point; that happens
// during translation, where too few arguments refuse the expression.
PredicateExpression PredicateExpression::forFunction(PredicateFunction id, std::vector<PredicateExpression> args)
{
    PredicateExpression expression;
    expression.type = static_cast<std::int32_t>(ExpressionKind::function);
    expression.function = static_cast<std::int32_t>(id);
    expression.args = std::move(args);
    return expression;
}

// Members share the args vector with function arguments, and type tells the two uses apart. Their
// order matters for "between", which reads the first two as lower and upper bound.
PredicateExpression PredicateExpression::aggregate(std::vector<PredicateExpression> members)
{
    PredicateExpression expression;
    expression.type = static_cast<std::int32_t>(ExpressionKind::aggregate);
    expression.args = std::move(members);
    return expression;
}

namespace {

// The pointer to member selects which vector receives the values, so one body serves three element
// types. The type code and the member must belong together, because translation picks the vector
// to read from constantType alone. An empty list is accepted.
template <class Value>
PredicateExpression listConstant(ConstantType type, std::vector<Value> values,
                                 std::vector<Value> PredicateExpression::*member)
{
    PredicateExpression expression;
    expression.constantType = static_cast<std::int32_t>(type);
    expression.*member = std::move(values);
    return expression;
}

}  // namespace

PredicateExpression PredicateExpression::integerList(std::vector<std::int64_t> values)
{
    return listConstant(ConstantType::integerList, std::move(values), &PredicateExpression::integers);
}

PredicateExpression PredicateExpression::realList(std::vector<double> values)
{
    return listConstant(ConstantType::realList, std::move(values), &PredicateExpression::reals);
}

PredicateExpression PredicateExpression::stringList(std::vector<std::string> values)
{
    return listConstant(ConstantType::stringList, std::move(values), &PredicateExpression::strings);
}

// The size test is what lets callers use strings.front() after a true result. A constant holding
// one empty text still counts, and a list of texts does not, even with a single entry.
bool PredicateExpression::isStringConstant() const
{
    return type == static_cast<std::int32_t>(ExpressionKind::constant) &&
           constantType == static_cast<std::int32_t>(ConstantType::string) && strings.size() == 1;
}

Predicate::Predicate(bool constant) : type(0), value(constant) {}

// The cast selects the overload taking an integer, which does the real initialisation; without it
// this constructor would delegate to itself.
Predicate::Predicate(PredicateExpression left, PredicateExpression right, ComparisonType comparison,
                     std::uint32_t option)
    : Predicate(std::move(left), std::move(right), static_cast<std::int32_t>(comparison), option)
{
}

// Takes any comparison code, including ones with no meaning, so stored rules can be rebuilt as
// they are. An unknown code is refused when the tree becomes SQL.
Predicate::Predicate(PredicateExpression left, PredicateExpression right, std::int32_t comparison,
                     std::uint32_t option)
    : type(1), comparisonType(comparison), option(option), left(std::move(left)), right(std::move(right))
{
}

Predicate::Predicate(CompoundType compound, std::vector<Predicate> subPredicates)
    : Predicate(static_cast<std::int32_t>(compound), std::move(subPredicates))
{
}

// The children keep their order, which is also the order of their conditions and bound values in
// the SQL text.
Predicate::Predicate(std::int32_t compound, std::vector<Predicate> subPredicates)
    : type(2), compoundType(compound), subPreds(std::move(subPredicates))
{
}

}  // namespace Corvelane::Data
