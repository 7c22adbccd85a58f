// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One operand of a rule: a constant or constant list, a track field, a function of other
// operands, or a parenthesised list of operands. A plain value: copies are deep.

#include "foundation/records/JsonTypes.h"
#include "library/db/TrackJoin.h"
#include "library/predicates/SqlWhere.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Data {

// Stored in rule JSON and playlist rows: never renumber.
enum class ExpressionKind : std::int32_t { constant = 0, key = 4, function = 5, aggregate = 14 };

enum class ConstantType : std::int32_t {
    null = 0,
    integer = 1,
    real = 2,
    string = 3,
    integerList = 4,
    realList = 5,
    stringList = 6,
};

enum class PredicateFunction : std::int32_t {
    now = 0,
    random = 1,
    abs = 2,
    add = 3,
    subtract = 4,
    multiply = 5,
    divide = 6,
    modulus = 7,
    min = 8,
    max = 9,
};

// Track fields a rule can name. 37 to 99, 108 to 149 and above 151 mean nothing.
enum class PredicateKey : std::int32_t {
    trackNumber = 0,
    discNumber = 1,
    grouping = 2,
    title = 3,
    artistsNames = 4,
    albumArtistsNames = 5,
    albumTitle = 6,
    composerName = 7,
    conductorName = 8,
    ensembleName = 9,
    soloistName = 10,
    genre = 11,
    period = 12,
    style = 13,
    instrument = 14,
    comment = 15,
    totalTime = 16,
    bitdepth = 17,
    sampleRate = 18,
    audioChannels = 19,
    bitrate = 20,
    bpm = 21,
    fileType = 22,
    playCount = 23,
    skipCount = 24,
    lastPlayedDate = 25,
    lastSkipDate = 26,
    addedDate = 27,
    lastModifiedDate = 28,
    rating = 29,
    albumRating = 30,
    mqa = 31,
    releaseDate = 32,
    year = 33,
    locationRelPath = 34,
    loudnessDynamicRange = 35,
    dynamicRangeDr = 36,
    track_id = 100,
    artist_id = 101,
    composer_id = 102,
    album_id = 103,
    albumArtist_id = 104,
    conductor_id = 105,
    ensemble_id = 106,
    soloist_id = 107,
    sortBinaryArtists = 150,
    sortBinaryAlbumArtists = 151,
};

struct PredicateExpression {
    std::int32_t type = 0;
    std::int32_t constantType = 0;
    std::vector<std::int64_t> integers;
    std::vector<double> reals;
    std::vector<std::string> strings;
    std::vector<PredicateExpression> args;
    std::int32_t key = 0;
    std::int32_t function = 0;

    // The null constant.
    PredicateExpression() = default;
    explicit PredicateExpression(std::int64_t value);
    explicit PredicateExpression(double value);
    explicit PredicateExpression(std::string value);

    // Named apart from the `key` and `function` fields they fill.
    static PredicateExpression forKey(PredicateKey key);
    static PredicateExpression forKey(std::int32_t key);
    static PredicateExpression forFunction(PredicateFunction id, std::vector<PredicateExpression> args);
    static PredicateExpression aggregate(std::vector<PredicateExpression> members);
    static PredicateExpression integerList(std::vector<std::int64_t> values);
    static PredicateExpression realList(std::vector<double> values);
    static PredicateExpression stringList(std::vector<std::string> values);

    bool operator==(const PredicateExpression&) const = default;

    // A single string constant (constant type 3 holding its one text).
    bool isStringConstant() const;

    // Appends one expression object where the writer stands. Any thread.
    static void toJson(const PredicateExpression& expression, JsonWriter& writer);
    // Reads one expression object; throws std::runtime_error("Unable to construct predicate
    // from JSON object") for anything it cannot take. Any thread.
    static PredicateExpression fromJson(const JsonValue& value);

    // The operand's SQL with its constants as `?` and their values, in order; empty text for
    // codes outside the tables and for functions lacking the arguments they use. Any thread.
    static SqlWhere toSql(const PredicateExpression& expression, std::string_view alias);
    // The same text with the constants written out, for comparing two rules and for logs.
    static std::string toSqlLiteral(const PredicateExpression& expression, std::string_view alias);

    // The joins the operand's columns need.
    static void addUsedKeys(const PredicateExpression& expression, std::set<TrackJoin>& joins);
};

// The key's name as rules exchange it ("trackNumber" ... "soloist_id"), or null for an id
// without one (150 and 151 included). Any thread.
const char* predicateKeyName(std::int32_t key);
// The localised display name of keys 0 to 36; "unknown" for every other id. Any thread.
std::string trackKeyDisplayName(std::int32_t key);

}  // namespace Corvelane::Data
