// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/predicates/ArchivedPredicate.h"

#include "foundation/util/Base64.h"
#include "library/migration/KeyedArchive.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {

namespace {

using ArchivedKind = PlistValue::Kind;

// Seconds since 1970 of a property-list date, as a Julian day.
constexpr double kJulianDayOf1970 = 2440587.5;

// Every refusal of a malformed archive goes through here, so a caller sees one std::runtime_error
// text whatever was wrong. The noreturn mark lets value-returning helpers such as archivedInteger
// end on this call without a return statement.
[[noreturn]] void failArchivedPredicate()
{
    throw std::runtime_error(kIncorrectArchivedPredicate);
}

// The view points into the bytes of the archived object, so it holds only while that object lives.
// A missing or non-string class name gives an empty view, which matches neither class list below
// and so is refused by the callers that check them.
std::string_view archivedClassOf(const PlistValue& object)
{
    const PlistValue* name = object.member("$classname");
    return name && name->is(ArchivedKind::string) ? std::string_view(name->bytes) : std::string_view();
}

// Decides whether an object may stand where a predicate is expected. A name accepted here but not
// handled separately in archivedPredicate is read there as a compound, so a new name needs its own
// branch as well.
bool isArchivedPredicateClass(std::string_view name)
{
    return name == "NSPredicate" || name == "NSTruePredicate" || name == "NSFalsePredicate" ||
           name == "NSCompoundPredicate" || name == "NSComparisonPredicate";
}

// Names accepted here without a branch in archivedExpression become the integer 0, while names not
// accepted make the whole archive fail. Adding a name therefore turns an error into a constant.
bool isArchivedExpressionClass(std::string_view name)
{
    return name == "NSExpression" || name == "NSConstantValueExpression" || name == "NSKeyPathExpression" ||
           name == "NSFunctionExpression" || name == "NSAggregateExpression" ||
           name == "NSKeyPathSpecifierExpression" || name == "NSSelfExpression" || name == "NSVariableExpression";
}

// An integer member, `fallback` when absent; any other kind is a damaged archive.
std::int64_t archivedInteger(const PlistValue& object, std::string_view key, std::int64_t fallback)
{
    const PlistValue* value = object.member(key);
    if (!value || value->is(ArchivedKind::null)) return fallback;
    if (value->is(ArchivedKind::integer)) return value->integer;
    // Booleans count as integers, so a flag stored as true reads as 1.
    if (value->is(ArchivedKind::boolean)) return value->boolean ? 1 : 0;
    failArchivedPredicate();
}

// An array member; absent or null reads as empty.
const std::vector<PlistValue>& archivedList(const PlistValue& object, std::string_view key)
{
    // The result is a reference, so the empty list has to outlive the call; a local vector would
    // leave the caller with a dangling reference.
    static const std::vector<PlistValue> none;
    const PlistValue* value = object.member(key);
    if (!value || value->is(ArchivedKind::null)) return none;
    if (!value->is(ArchivedKind::array)) failArchivedPredicate();
    return value->items;
}

// A string member, nullptr when absent; any other kind is a damaged archive.
const std::string* archivedText(const PlistValue& object, std::string_view key)
{
    const PlistValue* value = object.member(key);
    if (!value || value->is(ArchivedKind::null)) return nullptr;
    if (!value->is(ArchivedKind::string)) failArchivedPredicate();
    // The pointer refers to the string inside the archived object and is valid only as long as
    // that object is.
    return &value->bytes;
}

// The legacy key paths and the keys they name; anything else names no key.
std::optional<PredicateKey> archivedKeyOfPath(std::string_view path)
{
    struct Row {
        std::string_view path;
        PredicateKey key;
    };
    // Several spellings may lead to one key, as "playCount" and "play_count" do. The array size
    // has to equal the number of rows: a larger size would add rows with an empty path, and an
    // empty key path would then match one of them.
    static constexpr std::array<Row, 57> rows = {{
        {"trackNumber", PredicateKey::trackNumber},
        {"track_number", PredicateKey::trackNumber},
        {"discNumber", PredicateKey::discNumber},
        {"disc_number", PredicateKey::discNumber},
        {"grouping", PredicateKey::grouping},
        {"title", PredicateKey::title},
        {"artistsNames", PredicateKey::artistsNames},
        {"any_artist.name", PredicateKey::artistsNames},
        {"album.albumArtistsNames", PredicateKey::albumArtistsNames},
        {"any_album_artist.name", PredicateKey::albumArtistsNames},
        {"album.title", PredicateKey::albumTitle},
        {"composer.name", PredicateKey::composerName},
        {"conductor.name", PredicateKey::conductorName},
        {"ensemble.name", PredicateKey::ensembleName},
        {"soloistsNames", PredicateKey::soloistName},
        {"soloist.name", PredicateKey::soloistName},
        {"genre.name", PredicateKey::genre},
        {"genre", PredicateKey::genre},
        {"period", PredicateKey::period},
        {"style", PredicateKey::style},
        {"instrument", PredicateKey::instrument},
        {"comments", PredicateKey::comment},
        {"totalTime", PredicateKey::totalTime},
        {"total_time_seconds", PredicateKey::totalTime},
        {"bitdepth", PredicateKey::bitdepth},
        {"sampleRate", PredicateKey::sampleRate},
        {"sample_rate", PredicateKey::sampleRate},
        {"audioChannels", PredicateKey::audioChannels},
        {"audio_channels", PredicateKey::audioChannels},
        {"bitrate", PredicateKey::bitrate},
        {"bpm", PredicateKey::bpm},
        {"fileType", PredicateKey::fileType},
        {"file_type", PredicateKey::fileType},
        {"playCount", PredicateKey::playCount},
        {"play_count", PredicateKey::playCount},
        {"skipCount", PredicateKey::skipCount},
        {"skip_count", PredicateKey::skipCount},
        {"lastPlayedDate", PredicateKey::lastPlayedDate},
        {"last_played_date", PredicateKey::lastPlayedDate},
        {"lastSkipDate", PredicateKey::lastSkipDate},
        {"last_skip_date", PredicateKey::lastSkipDate},
        {"addedDate", PredicateKey::addedDate},
        {"added_date", PredicateKey::addedDate},
        {"lastModifiedDate", PredicateKey::lastModifiedDate},
        {"modified_date", PredicateKey::lastModifiedDate},
        {"rating", PredicateKey::rating},
        {"album.rating", PredicateKey::albumRating},
        {"mqa", PredicateKey::mqa},
        {"releaseDate", PredicateKey::releaseDate},
        {"release_date", PredicateKey::releaseDate},
        {"year", PredicateKey::year},
        {"locationRelPath", PredicateKey::locationRelPath},
        {"location_rel_path", PredicateKey::locationRelPath},
        {"loudness_dynamic_range", PredicateKey::loudnessDynamicRange},
        {"album.loudness_dynamic_range", PredicateKey::loudnessDynamicRange},
        {"dynamic_range_dr", PredicateKey::dynamicRangeDr},
        {"album.dynamic_range_dr", PredicateKey::dynamicRangeDr},
    }};
    // The match is exact and case-sensitive over the whole path, so callers normalise the path
    // first.
    for (const auto& row : rows)
        if (row.path == path) return row.key;
    return std::nullopt;
}

// Brings a stored key path to the spelling used in the table: a pair of dots becomes one, then
// everything from the first '@' on is dropped. For example "album..title" becomes "album.title",
// and "rating@x" becomes "rating".
std::string normalisedArchivedKeyPath(std::string path)
{
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '.' && i + 1 < path.size() && path[i + 1] == '.') {
            out += '.';
            // Skips the second dot of the pair, so it is not copied on the next pass.
            ++i;
        } else {
            out += path[i];
        }
    }
    if (const auto at = out.find('@'); at != std::string::npos) out.resize(at);
    return out;
}

// Turns an archived constant into an operand. With `dated` set, the number is an offset in seconds
// used against a date and is divided by 86400, because dates are held here as Julian days; 43200
// becomes 0.5. Strings and dates ignore the flag.
PredicateExpression archivedConstant(const PlistValue& value, bool dated)
{
    switch (value.kind) {
    case ArchivedKind::integer:
        if (dated) return PredicateExpression(static_cast<double>(value.integer) / 86400.0);
        return PredicateExpression(value.integer);
    case ArchivedKind::boolean:
        if (dated) return PredicateExpression((value.boolean ? 1.0 : 0.0) / 86400.0);
        return PredicateExpression(static_cast<std::int64_t>(value.boolean ? 1 : 0));
    case ArchivedKind::real: {
        const double real = value.real;
        // Infinity and NaN become 0 before the range test and the cast below, since converting
        // them to an integer would be undefined.
        if (!std::isfinite(real)) return PredicateExpression(std::int64_t(0));
        // A whole number within the integers is an integral number, whatever its storage.
        if (real == std::trunc(real) && real >= -9.2e18 && real <= 9.2e18) {
            // The bounds of 9.2e18 lie just inside the 64-bit range, which ends near 9.223e18, so
            // this cast cannot overflow. A stored 3.0 becomes the integer 3, while 3.5 falls
            // through and stays a real.
            const auto whole = static_cast<std::int64_t>(real);
            if (dated) return PredicateExpression(static_cast<double>(whole) / 86400.0);
            return PredicateExpression(whole);
        }
        // A fractional or very large real is passed on as it is, with no division by 86400 even
        // when `dated` is set.
        return PredicateExpression(real);
    }
    case ArchivedKind::string: return PredicateExpression(value.bytes);
    case ArchivedKind::date:
        // The stored seconds count from the property-list epoch, so they are first moved to 1970,
        // then turned into days and added to the Julian day of 1970. A sum of 86400 seconds after
        // 1970 gives 2440588.5.
        return PredicateExpression((value.real + kPlistDateEpoch) / 86400.0 + kJulianDayOf1970);
    // A null or container stored as the constant becomes the integer 0, unlike a missing operand,
    // which archivedExpression turns into the null constant.
    default: return PredicateExpression(std::int64_t(0));
    }
}

// Declared ahead because lists, functions and expressions call each other recursively.
PredicateExpression archivedExpression(const PlistValue& value, bool dated);

std::vector<PredicateExpression> archivedExpressions(const std::vector<PlistValue>& items)
{
    std::vector<PredicateExpression> out;
    out.reserve(items.size());
    // List members are never read as date offsets, so their numbers keep the unit they were stored
    // in.
    for (const auto& item : items) out.push_back(archivedExpression(item, false));
    return out;
}

// Tells whether an operand already converted stands for a date, which decides if the number beside
// it is an offset in seconds. It looks at the finished expression, so every spelling of a key path
// has been reduced to its key by then.
bool isDateOperand(const PredicateExpression& e)
{
    if (e.type == static_cast<std::int32_t>(ExpressionKind::function))
        return e.function == static_cast<std::int32_t>(PredicateFunction::now);
    if (e.type != static_cast<std::int32_t>(ExpressionKind::key)) return false;
    return e.key == static_cast<std::int32_t>(PredicateKey::addedDate) ||
           e.key == static_cast<std::int32_t>(PredicateKey::lastModifiedDate) ||
           e.key == static_cast<std::int32_t>(PredicateKey::releaseDate);
}

// The key path a key-path expression names: its own member, or the specifier it applies.
const std::string* archivedKeyPathOf(const PlistValue& object)
{
    // The object's own path wins. A member of that name that is not a string throws here instead
    // of falling back to the arguments.
    if (const std::string* path = archivedText(object, "NSKeyPath")) return path;
    const auto& arguments = archivedList(object, "NSArguments");
    if (arguments.empty() || !arguments.front().is(ArchivedKind::dictionary)) return nullptr;
    const PlistValue& specifier = arguments.front();
    const std::string_view name = archivedClassOf(specifier);
    // The path may sit in the first argument under either of two classes, each with its own member
    // name; another class there names no path.
    if (name == "NSKeyPathSpecifierExpression") return archivedText(specifier, "NSKeyPath");
    if (name == "NSConstantValueExpression") return archivedText(specifier, "NSConstantValue");
    return nullptr;
}

// Matches the archived selector against a fixed table and builds the function from as many
// arguments as the row asks for. A missing or unknown selector gives the integer 0, not an error.
PredicateExpression archivedFunction(const PlistValue& object)
{
    const std::string* name = archivedText(object, "NSSelectorName");
    if (!name) return PredicateExpression(std::int64_t(0));
    const auto& arguments = archivedList(object, "NSArguments");
    struct Row {
        std::string_view name;
        PredicateFunction id;
        int arity;  // 0 none, 1 the first, 2 two (the second dated by the first), -1 every one
    };
    static constexpr std::array<Row, 10> rows = {{
        {"now", PredicateFunction::now, 0},
        {"random", PredicateFunction::random, 0},
        {"abs:", PredicateFunction::abs, 1},
        {"add:to:", PredicateFunction::add, 2},
        {"from:subtract:", PredicateFunction::subtract, 2},
        {"multiply:by:", PredicateFunction::multiply, 2},
        {"divide:by:", PredicateFunction::divide, 2},
        {"modulus:by:", PredicateFunction::modulus, 2},
        {"min:", PredicateFunction::min, -1},
        {"max:", PredicateFunction::max, -1},
    }};
    for (const auto& row : rows) {
        if (row.name != *name) continue;
        std::vector<PredicateExpression> args;
        // An argument the archive lacks becomes the null constant, so a one- or two-argument
        // function still gets its full count. Surplus arguments are ignored for these rows.
        const auto argumentAt = [&](std::size_t i, bool argumentDated) {
            return i < arguments.size() ? archivedExpression(arguments[i], argumentDated) : PredicateExpression();
        };
        if (row.arity == 1) {
            args.push_back(argumentAt(0, false));
        } else if (row.arity == 2) {
            // The first argument has to be in place before the second is read, because the second
            // is converted according to args.front(). With now first and 604800 second, the offset
            // becomes 604800 / 86400 = 7 days.
            args.push_back(argumentAt(0, false));
            // An offset in seconds against a date becomes days.
            args.push_back(argumentAt(1, isDateOperand(args.front())));
        } else if (row.arity < 0) {
            args = archivedExpressions(arguments);
        }
        return PredicateExpression::forFunction(row.id, std::move(args));
    }
    return PredicateExpression(std::int64_t(0));
}

// Converts one operand, recursing through functions and aggregates. Damaged structure throws,
// while a well-formed operand with no counterpart becomes the integer 0 and the comparison around
// it is kept. `dated` affects only a constant directly at this level; it is not passed into nested
// expressions.
PredicateExpression archivedExpression(const PlistValue& value, bool dated)
{
    // A missing operand is the null constant.
    if (value.is(ArchivedKind::null)) return PredicateExpression();
    if (!value.is(ArchivedKind::dictionary)) failArchivedPredicate();
    const std::string_view name = archivedClassOf(value);
    if (!isArchivedExpressionClass(name)) failArchivedPredicate();
    if (name == "NSConstantValueExpression") {
        const PlistValue* constant = value.member("NSConstantValue");
        return constant ? archivedConstant(*constant, dated) : PredicateExpression(std::int64_t(0));
    }
    if (name == "NSKeyPathExpression") {
        const std::string* path = archivedKeyPathOf(value);
        if (!path) return PredicateExpression(std::int64_t(0));
        // An unknown path does not reject the rule: the operand becomes 0, so a comparison of such
        // a path with 3 is made between 0 and 3.
        const auto key = archivedKeyOfPath(normalisedArchivedKeyPath(*path));
        return key ? PredicateExpression::forKey(*key) : PredicateExpression(std::int64_t(0));
    }
    if (name == "NSFunctionExpression") return archivedFunction(value);
    if (name == "NSAggregateExpression") return PredicateExpression::aggregate(archivedExpressions(archivedList(value, "NSCollection")));
    // Self, variables, bare specifiers: no operand of a rule.
    return PredicateExpression(std::int64_t(0));
}

// The members of the collection side of an ANY or ALL comparison, when it is an aggregate.
std::optional<std::vector<PredicateExpression>> archivedCollection(const PlistValue& value)
{
    // Three outcomes are kept apart: an aggregate gives its members, possibly none; a null or
    // another known expression gives nullopt, which the caller turns into the constant false;
    // anything else throws.
    if (!value.is(ArchivedKind::dictionary)) {
        if (value.is(ArchivedKind::null)) return std::nullopt;
        failArchivedPredicate();
    }
    const std::string_view name = archivedClassOf(value);
    if (!isArchivedExpressionClass(name)) failArchivedPredicate();
    if (name != "NSAggregateExpression") return std::nullopt;
    return archivedExpressions(archivedList(value, "NSCollection"));
}

const PlistValue& archivedMemberOrNull(const PlistValue& object, std::string_view key)
{
    // Static because a reference to it is returned. Operands missing from the archive then take
    // the same path as explicit nulls, which relies on a default-constructed PlistValue having the
    // null kind.
    static const PlistValue null;
    const PlistValue* value = object.member(key);
    return value ? *value : null;
}

// Builds a comparison in two stages: the modifier first picks out the ANY and ALL forms, then a
// plain comparison maps its operator number and options. Combinations that cannot be expressed
// give the constant false, while a missing or malformed operator object throws.
Predicate archivedComparison(const PlistValue& object)
{
    const PlistValue* op = object.member("NSPredicateOperator");
    if (!op || !op->is(ArchivedKind::dictionary)) failArchivedPredicate();
    // The default of -1 lies outside every range accepted below, so an operator without a type
    // ends as the constant false.
    const std::int64_t operatorType = archivedInteger(*op, "NSOperatorType", -1);
    const std::int64_t modifier = archivedInteger(*op, "NSModifier", 0);
    const std::int64_t options = archivedInteger(*op, "NSOptions", 0);
    const PlistValue& left = archivedMemberOrNull(object, "NSLeftExpression");
    const PlistValue& right = archivedMemberOrNull(object, "NSRightExpression");

    // This returns before the operands are converted when the operator does not fit, and the
    // archived options are not carried over in either the ANY or the ALL form.
    if (modifier == 2) {
        // ANY: only "the collection contains", with the collection on the left.
        if (operatorType != 99) return Predicate(false);
        auto members = archivedCollection(left);
        if (!members) return Predicate(false);
        return Predicate(PredicateExpression::aggregate(std::move(*members)), archivedExpression(right, false),
                         ComparisonType::contains, kComparisonOptionNone);
    }
    if (modifier == 1) {
        // ALL: only "in", with the collection on the right.
        if (operatorType != 10) return Predicate(false);
        auto members = archivedCollection(right);
        if (!members) return Predicate(false);
        return Predicate(archivedExpression(left, false), PredicateExpression::aggregate(std::move(*members)),
                         ComparisonType::in, kComparisonOptionNone);
    }
    if (modifier != 0) return Predicate(false);

    std::optional<ComparisonType> comparison;
    // The cast takes the archived number as the enumerator value, so the ComparisonType
    // enumerators 0 to 10 must keep the archive's numbering. 99 and 100 lie outside that run and
    // are mapped by name.
    if (operatorType >= 0 && operatorType <= 10)
        comparison = static_cast<ComparisonType>(operatorType);
    else if (operatorType == 99)
        comparison = ComparisonType::contains;
    else if (operatorType == 100)
        comparison = ComparisonType::between;
    // A custom selector, and any operator not known here, would select other tracks than
    // the rule meant: the rule selects nothing instead.
    if (!comparison) return Predicate(false);
    // The bit of value 4 takes precedence: options 5 give the exact option alone. Without it only
    // the case-insensitive bit survives, and all other archived bits are dropped.
    const std::uint32_t option = (options & 4) != 0 ? kComparisonOptionExact
                                                    : static_cast<std::uint32_t>(options & kComparisonOptionCaseInsensitive);
    return Predicate(archivedExpression(left, false), archivedExpression(right, false), *comparison, option);
}

// Converts one predicate and, for a compound, its members by recursion. There is no depth count
// here, so the recursion goes as deep as the decoded tree.
Predicate archivedPredicate(const PlistValue& value)
{
    // A missing sub-predicate is the constant false.
    if (value.is(ArchivedKind::null)) return Predicate(false);
    if (!value.is(ArchivedKind::dictionary)) failArchivedPredicate();
    const std::string_view name = archivedClassOf(value);
    if (!isArchivedPredicateClass(name)) failArchivedPredicate();
    if (name == "NSFalsePredicate") return Predicate(false);
    if (name == "NSTruePredicate" || name == "NSPredicate") return Predicate(true);
    if (name == "NSComparisonPredicate") return archivedComparison(value);
    const std::int64_t compound = archivedInteger(value, "NSCompoundPredicateType", 1);
    const auto& items = archivedList(value, "NSSubpredicates");
    // An empty compound is the constant true whatever its type, and this is settled before the
    // type is looked at.
    if (items.empty()) return Predicate(true);
    std::vector<Predicate> subPredicates;
    subPredicates.reserve(items.size());
    for (const auto& item : items) subPredicates.push_back(archivedPredicate(item));
    // 0 is NOT and 2 is OR; 1, an absent type and any other number all mean AND.
    const CompoundType type = compound == 0   ? CompoundType::notPredicate
                              : compound == 2 ? CompoundType::orPredicate
                                              : CompoundType::andPredicate;
    return Predicate(type, std::move(subPredicates));
}

}  // namespace

// Bounds for decoding an archived predicate: one MiB (1 << 20 = 1048576 bytes), 20000 values and a
// depth of 64. decodeArchivedPredicate uses the byte bound a second time, on the text before it is
// decoded.
PlistLimits archivedPredicateLimits()
{
    PlistLimits limits;
    limits.maxBytes = std::size_t(1) << 20;
    limits.maxValues = 20000;
    limits.maxDepth = 64;
    return limits;
}

// Entry point for a tree that is already decoded. The root is checked more strictly than a nested
// predicate: a null inside a compound reads as false, but a null root is refused.
Predicate predicateFromArchivedObject(const PlistValue& root)
{
    if (!root.is(ArchivedKind::dictionary) || !isArchivedPredicateClass(archivedClassOf(root))) failArchivedPredicate();
    return archivedPredicate(root);
}

// Gives the path exactly as stored, without the normalising or key lookup that archivedExpression
// applies. It does not report damage: the runtime_error raised by a member of the wrong kind is
// caught and becomes nullopt, the same answer as for an expression of another class.
std::optional<std::string> archivedExpressionKeyPath(const PlistValue& expression)
{
    if (!expression.is(ArchivedKind::dictionary) || archivedClassOf(expression) != "NSKeyPathExpression") return std::nullopt;
    try {
        if (const std::string* path = archivedKeyPathOf(expression)) return *path;
    } catch (const std::runtime_error&) {
    }
    return std::nullopt;
}

// Goes from text to predicate in steps: filter the characters, bound the length, decode the
// Base64, unpack the keyed archive, convert the tree. Failures found at each step surface as the
// same runtime_error.
Predicate decodeArchivedPredicate(std::string_view base64Text)
{
    // Only Base64 characters are kept, so line breaks and spaces in the stored text do not upset
    // the strict decoder. Any other character is dropped too, not refused.
    std::string alphabet;
    alphabet.reserve(base64Text.size());
    for (const char c : base64Text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=')
            alphabet += c;
    const PlistLimits limits = archivedPredicateLimits();
    // Four characters give three bytes: longer text cannot hold an archive within the bound.
    if (alphabet.empty() || alphabet.size() / 4 * 3 > limits.maxBytes + 3) failArchivedPredicate();
    std::string bytes;
    try {
        // The decoder's own message is replaced by the common one, so callers need to know only a
        // single error text.
        bytes = Audio::base64DecodeStrict(alphabet);
    } catch (const std::runtime_error&) {
        failArchivedPredicate();
    }
    std::string error;
    // The archive is held to the limits while it is unpacked. The detail written to `error` is not
    // passed on; an empty result leads to the common failure.
    const auto root = decodeKeyedArchive(bytes, error, limits);
    if (!root) failArchivedPredicate();
    return predicateFromArchivedObject(*root);
}

}  // namespace Corvelane::Data
