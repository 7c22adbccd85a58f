// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/filters/SmartRules.h"

#include "foundation/strings/DateText.h"
#include "foundation/strings/LocalizedString.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace Corvelane::Data {

namespace {

using K = PredicateKey;
using V = SmartRuleValueType;

// Paired by position with the labels defaultRuleRow gives for the bit depth: a row holds the index
// and a stored rule holds the number here. Index 2 is 16. Inserting or moving an entry needs the
// same change in both lists.
constexpr std::array<std::int64_t, 6> kBitDepths{1, 8, 16, 20, 24, 32};
// Paired in the same way with the fifteen sample rate labels, so index 3 stands for 96000 in a
// rule.
constexpr std::array<std::int64_t, 15> kSampleRates{44100,  48000,  88200,   96000,   176400,   192000,   352800,  384000,
                                                    705600, 768000, 2822400, 5644800, 11289600, 22579200, 45158400};
// The .5 is there because Julian days begin at noon while Unix days begin at midnight.
constexpr double kUnixEpochJulianDay = 2440587.5;

bool isKey(std::int32_t key, std::initializer_list<K> keys)
{
    // Takes the raw code from a predicate, which may match no enumerator at all; such a code
    // simply equals none of the keys.
    return std::any_of(keys.begin(), keys.end(), [&](K k) { return static_cast<std::int32_t>(k) == key; });
}

bool isIntegerKey(std::int32_t key)
{
    return isKey(key, {K::trackNumber, K::discNumber, K::totalTime, K::audioChannels, K::bitrate, K::bpm, K::playCount,
                       K::skipCount, K::year, K::loudnessDynamicRange, K::dynamicRangeDr});
}

bool isDateFromTodayKey(std::int32_t key)
{
    return isKey(key, {K::lastPlayedDate, K::lastSkipDate, K::addedDate, K::lastModifiedDate});
}

// Returns the expression itself when it is a constant with exactly one integer, else null. The
// pointer refers to the argument and lives only as long as that does; callers use it mostly as a
// test before they read integers.front().
const PredicateExpression* integerConstant(const PredicateExpression& e)
{
    const bool ok = e.type == 0 && e.constantType == static_cast<std::int32_t>(ConstantType::integer) &&
                    e.integers.size() == 1;
    return ok ? &e : nullptr;
}

// N of subtract(now, N).
std::optional<std::int64_t> daysBeforeToday(const PredicateExpression& e)
{
    // The argument count is tested before args[0] and args[1] are touched, so a malformed
    // expression gives no value instead of an access out of range.
    if (e.type != static_cast<std::int32_t>(ExpressionKind::function) ||
        e.function != static_cast<std::int32_t>(PredicateFunction::subtract) || e.args.size() != 2 ||
        e.args[0].type != static_cast<std::int32_t>(ExpressionKind::function) || !integerConstant(e.args[1]))
        return std::nullopt;
    return e.args[1].integers.front();
}

// The counterpart of daysBeforeToday. The stored rule keeps the number of days and a call of now
// rather than a fixed date, so 30 stays thirty days before whatever day the rule is evaluated on.
PredicateExpression daysBeforeTodayExpression(std::int64_t days)
{
    return PredicateExpression::forFunction(
        PredicateFunction::subtract,
        {PredicateExpression::forFunction(PredicateFunction::now, {}), PredicateExpression(days)});
}

std::string julianDayText(std::int64_t julianDay)
{
    // A whole Julian day number lands on noon UTC: 2451545 minus 2440587.5 is 10957.5 days, or
    // 946728000 seconds.
    const auto seconds = static_cast<std::int64_t>((static_cast<double>(julianDay) - kUnixEpochJulianDay) * 86400.0);
    return Util::formatDate(seconds, 3, false);
}

std::vector<std::string> localized(std::initializer_list<const char*> keys)
{
    std::vector<std::string> texts;
    for (const char* key : keys) texts.push_back(Util::localizedString(key));
    return texts;
}

// Each label ends in a space so that ruleText can append the value directly. A comparison without
// a label gives an empty string, and the value then stands alone.
std::string comparisonLabel(std::int32_t comparison)
{
    switch (static_cast<ComparisonType>(comparison)) {
    case ComparisonType::lessThan: return "< ";
    case ComparisonType::lessThanOrEqualTo: return "\xE2\x89\xA4 ";
    case ComparisonType::greaterThan: return "> ";
    case ComparisonType::greaterThanOrEqualTo: return "\xE2\x89\xA5 ";
    case ComparisonType::equalTo: return "= ";
    case ComparisonType::notEqualTo: return "\xE2\x89\xA0 ";
    case ComparisonType::matches: return "matches ";
    case ComparisonType::like: return "like ";
    case ComparisonType::beginsWith: return Util::localizedString("SmartPlaylistStringBeginsWith") + " ";
    case ComparisonType::endsWith: return Util::localizedString("SmartPlaylistStringEndsWith") + " ";
    case ComparisonType::in: return Util::localizedString("SmartPlaylistIsOneOf") + " ";
    case ComparisonType::contains: return Util::localizedString("SmartPlaylistStringContains") + " ";
    case ComparisonType::between: return Util::localizedString("SmartPlaylistDateBetween") + " ";
    case ComparisonType::notContains: return Util::localizedString("SmartPlaylistStringNotContains") + " ";
    default: return {};
    }
}

std::optional<std::size_t> criteriaIndexOf(std::int32_t key)
{
    const auto& criteria = smartRuleCriteria();
    // The place in the list is what a row keeps as criteriaIndex; the key code is found again by
    // looking it up there.
    const auto at = std::find(criteria.begin(), criteria.end(), key);
    if (at == criteria.end()) return std::nullopt;
    return static_cast<std::size_t>(at - criteria.begin());
}

// The gate for rows and texts alike: a rule counts only when it is a comparison whose left side is
// a key from smartRuleCriteria. A nested compound, which rulesOfPredicate may hand out as a rule,
// gives nothing here.
std::optional<std::int32_t> ruleKey(const Predicate& rule)
{
    if (rule.type != static_cast<std::int32_t>(PredicateKind::comparison) ||
        rule.left.type != static_cast<std::int32_t>(ExpressionKind::key) || !criteriaIndexOf(rule.left.key))
        return std::nullopt;
    return rule.left.key;
}

}  // namespace

const std::vector<std::int32_t>& smartRuleCriteria()
{
    // The order matters, because rows and requests refer to criteria by position: position 0 holds
    // key 3, and key 0 is at position 6. Each code from 0 to 36 occurs once. The list is built on
    // first use and lives until the program ends, so references to it stay valid.
    static const std::vector<std::int32_t> criteria{3,  6,  4,  5,  7,  2,  0,  1,  30, 29, 8,  9,  10,
                                                    11, 12, 13, 14, 15, 16, 17, 18, 31, 19, 20, 21, 22,
                                                    32, 33, 35, 36, 23, 24, 25, 26, 27, 28, 34};
    return criteria;
}

std::optional<ComparisonType> comparisonTypeFromName(std::string_view name)
{
    // Asks comparisonTypeName for each code from 0 to 13, so names are matched exactly as that
    // function writes them. A comparison added with a higher code needs a higher bound here.
    for (std::int32_t code = 0; code <= 13; ++code)
        if (name == comparisonTypeName(code)) return static_cast<ComparisonType>(code);
    return std::nullopt;
}

const char* smartRuleValueTypeName(std::int32_t type)
{
    // The position is the type's number, so 3 gives "dateFromToday". A number outside 0 to 5 gives
    // an empty text.
    static constexpr std::array<const char*, 6> kNames{"integer",       "string",       "date",
                                                       "dateFromToday", "singleChoice", "multipleChoice"};
    return type >= 0 && type < 6 ? kNames[static_cast<std::size_t>(type)] : "";
}

SmartRules rulesOfPredicate(const Predicate& predicate)
{
    const auto compound = [&](const char* join, std::vector<Predicate> rules) { return SmartRules{join, std::move(rules)}; };
    // A lone comparison is treated as a list of one joined by "all", which lets it be edited like
    // any other list. It is saved again as an "and" over that one rule.
    if (predicate.type == static_cast<std::int32_t>(PredicateKind::comparison)) return compound("all", {predicate});
    // Neither a comparison nor a compound: there is no list, and join stays unset.
    if (predicate.type != static_cast<std::int32_t>(PredicateKind::compound)) return {};
    switch (static_cast<CompoundType>(predicate.compoundType)) {
    case CompoundType::andPredicate: return compound("all", predicate.subPreds);
    case CompoundType::orPredicate: return compound("any", predicate.subPreds);
    case CompoundType::notPredicate: {
        if (predicate.subPreds.empty()) return {};
        const Predicate& first = predicate.subPreds.front();
        if (first.type == static_cast<std::int32_t>(PredicateKind::comparison)) return compound("none", {first});
        // Unwraps the inner compound that predicateOfRules puts below the "not", so "none" over
        // two rules comes back as the same two rules.
        if (first.type == static_cast<std::int32_t>(PredicateKind::compound)) return compound("none", first.subPreds);
        // A "not" over something else, such as a constant, keeps its join but has no rules.
        // loadRules turns the constant case away before this point when it needs the rules
        // themselves.
        return compound("none", {});
    }
    default: return {};
    }
}

// Builds the tree that rulesOfPredicate takes apart. With rules a and b, "any" gives or(a, b),
// "none" gives not(or(a, b)), and any other join, "all" included, gives and(a, b).
Predicate predicateOfRules(const std::string& join, std::vector<Predicate> rules)
{
    if (join == "any") return Predicate(CompoundType::orPredicate, std::move(rules));
    if (join == "none")
        return Predicate(CompoundType::notPredicate, {Predicate(CompoundType::orPredicate, std::move(rules))});
    return Predicate(CompoundType::andPredicate, std::move(rules));
}

SmartRuleRow defaultRuleRow(std::size_t criteriaIndex, const std::vector<std::string>& fileTypes)
{
    SmartRuleRow row;
    row.criteriaIndex = criteriaIndex;
    // A position beyond the list becomes key -1, which none of the listed criteria has.
    const std::int32_t key = criteriaIndex < smartRuleCriteria().size() ? smartRuleCriteria()[criteriaIndex] : -1;
    // comparisons and comparisonLabels are parallel lists: the first code, 4, belongs to the
    // "equal to" label, the second, 5, to "not equal to". Reordering one without the other would
    // show a rule under the wrong comparison.
    const std::vector<std::int32_t> numbers{4, 5, 2, 0, 3, 1};
    // A function rather than a list, so the texts are looked up only in the branch that needs
    // them.
    const auto numberLabels = [] {
        return localized({"SmartPlaylistNumberEqualTo", "SmartPlaylistNumberNotEqualTo", "SmartPlaylistNumberGreaterThan",
                          "SmartPlaylistNumberLessThan", "SmartPlaylistNumberGreaterOrEqual",
                          "SmartPlaylistNumberLessOrEqual"});
    };
    const auto dateLabels = [] {
        return localized({"SmartPlaylistDateEqualTo", "SmartPlaylistDateNotEqualTo", "SmartPlaylistDateGreaterThan",
                          "SmartPlaylistDateLessThan", "SmartPlaylistDateGreaterOrEqual", "SmartPlaylistDateLessOrEqual"});
    };
    if (isIntegerKey(key) || isKey(key, {K::bitdepth, K::sampleRate, K::rating, K::albumRating})) {
        row.comparisons = numbers;
        row.comparisonLabels = numberLabels();
        row.constantType = static_cast<std::int32_t>(isIntegerKey(key) ? V::integer : V::singleChoice);
        // These labels must stay in the order of kBitDepths, and those of the sample rates in the
        // order of kSampleRates, because only the index links a label to its number.
        if (key == static_cast<std::int32_t>(K::bitdepth))
            row.enumValues = localized({"BitDepthDSD", "BitDepth8", "BitDepth16", "BitDepth20", "BitDepth24", "BitDepth32"});
        else if (key == static_cast<std::int32_t>(K::sampleRate))
            row.enumValues = localized({"SampleRate44_1", "SampleRate48", "SampleRate88_2", "SampleRate96",
                                        "SampleRate176_4", "SampleRate192", "SampleRate352_8", "SampleRate384",
                                        "SampleRate705_6", "SampleRate768", "SampleRateDSD64", "SampleRateDSD128",
                                        "SampleRateDSD256", "SampleRateDSD512", "SampleRateDSD1024"});
        else if (!isIntegerKey(key)) {
            std::string stars;
            row.enumValues.push_back(stars);
            // The string grows by one sign on each pass and a copy is stored, so together with the
            // empty first entry there are six choices, and the index equals the number of stars.
            for (int i = 0; i < 5; ++i) row.enumValues.push_back(stars += "\xE2\x98\x85");
        }
    } else if (isKey(key, {K::fileType, K::mqa})) {
        row.comparisons = {static_cast<std::int32_t>(ComparisonType::in)};
        row.comparisonLabels = localized({"SmartPlaylistIsOneOf"});
        row.constantType = static_cast<std::int32_t>(V::multipleChoice);
        // The caller's list becomes the choices as it is, so an index is only meaningful with the
        // same fileTypes that the row was made from.
        row.enumValues = key == static_cast<std::int32_t>(K::fileType) ? fileTypes
                                                                        : localized({"MQANotMqa", "MQAMqa", "MQAMqaStudio"});
    } else if (isDateFromTodayKey(key) || key == static_cast<std::int32_t>(K::releaseDate)) {
        row.comparisons = {4, 5, 2, 0, 3, 1, 12};
        row.comparisonLabels = dateLabels();
        if (isDateFromTodayKey(key)) {
            row.constantType = static_cast<std::int32_t>(V::dateFromToday);
        } else {
            row.constantType = static_cast<std::int32_t>(V::date);
            row.comparisonLabels.push_back(Util::localizedString("SmartPlaylistDateBetween"));
            // Both ends of the range start on the same day, so switching a fresh rule to "between"
            // has valid dates at once.
            row.integerValue = row.integerValue2 = 2451545;
        }
    } else {
        row.comparisons = {4, 5, 8, 9, 11, 13};
        row.comparisonLabels = localized({"SmartPlaylistStringEqualTo", "SmartPlaylistStringNotEqualTo",
                                          "SmartPlaylistStringBeginsWith", "SmartPlaylistStringEndsWith",
                                          "SmartPlaylistStringContains", "SmartPlaylistStringNotContains"});
        row.constantType = static_cast<std::int32_t>(V::string);
    }
    return row;
}

std::optional<SmartRuleRow> ruleRowOfPredicate(const Predicate& rule, const std::vector<std::string>& fileTypes)
{
    const auto key = ruleKey(rule);
    if (!key) return std::nullopt;
    // Starts from the criterion's default row, which supplies the comparisons, labels and choices;
    // the code below fills in only what the rule itself holds.
    SmartRuleRow row = defaultRuleRow(*criteriaIndexOf(*key), fileTypes);
    const auto chosen = std::find(row.comparisons.begin(), row.comparisons.end(), rule.comparisonType);
    // A comparison that the criterion does not offer cannot be shown, so the rule has no row.
    // editRules relies on such refusals to keep rules out of the playlist that could not be
    // displayed again.
    if (chosen == row.comparisons.end()) return std::nullopt;
    row.selectedComparison = static_cast<std::size_t>(chosen - row.comparisons.begin());
    const PredicateExpression& right = rule.right;
    const bool between = rule.comparisonType == static_cast<std::int32_t>(ComparisonType::between);
    // "Between" needs an aggregate of exactly two members; checking that here makes the two
    // accesses below valid.
    if (between && (right.type != static_cast<std::int32_t>(ExpressionKind::aggregate) || right.args.size() != 2))
        return std::nullopt;
    const PredicateExpression& first = between ? right.args[0] : right;
    // Null except for "between", and the cases below use it to tell whether a second value is
    // expected.
    const PredicateExpression* second = between ? &right.args[1] : nullptr;
    switch (static_cast<V>(row.constantType)) {
    case V::integer:
        if (first.type != 0 || (first.integers.empty() && first.reals.empty())) return std::nullopt;
        // A real number is cut to its whole part, so 120.7 shows as 120. An integer is preferred
        // when the constant has one.
        row.integerValue = first.integers.empty() ? static_cast<std::int64_t>(first.reals.front()) : first.integers.front();
        return row;
    case V::string:
        if (!first.isStringConstant()) return std::nullopt;
        row.stringValue = first.strings.front();
        if (second && second->isStringConstant()) row.stringValue2 = second->strings.front();
        return row;
    case V::date:
        if (!integerConstant(first) || (second && !integerConstant(*second))) return std::nullopt;
        row.integerValue = first.integers.front();
        if (second) row.integerValue2 = second->integers.front();
        return row;
    case V::dateFromToday: {
        const auto days = daysBeforeToday(first);
        // Without a second value a 0 stands in, so that the test below fails only for an
        // expression that is really there but has another form.
        const auto days2 = second ? daysBeforeToday(*second) : std::optional<std::int64_t>(0);
        if (!days || !days2) return std::nullopt;
        row.integerValue = *days;
        row.integerValue2 = *days2;
        return row;
    }
    case V::singleChoice: {
        if (!integerConstant(first)) return std::nullopt;
        const std::int64_t stored = first.integers.front();
        if (*key == static_cast<std::int32_t>(K::bitdepth)) {
            const auto at = std::find(kBitDepths.begin(), kBitDepths.end(), stored);
            // A depth missing from the table shows as index 2, the entry for 16; a missing sample
            // rate shows as index 0. The rule stays editable, but writing the row back stores the
            // table's number.
            row.integerValue = at == kBitDepths.end() ? 2 : at - kBitDepths.begin();
        } else if (*key == static_cast<std::int32_t>(K::sampleRate)) {
            const auto at = std::find(kSampleRates.begin(), kSampleRates.end(), stored);
            row.integerValue = at == kSampleRates.end() ? 0 : at - kSampleRates.begin();
        } else {
            // Ratings are stored in steps of 20 per star: 60 becomes 3, 50 becomes 2, and the
            // clamp keeps anything outside within the six choices.
            row.integerValue = std::clamp<std::int64_t>(stored / 20, 0, 5);
        }
        return row;
    }
    case V::multipleChoice:
        if (right.type != static_cast<std::int32_t>(ExpressionKind::aggregate)) return std::nullopt;
        for (const auto& member : right.args) {
            if (*key == static_cast<std::int32_t>(K::fileType) && member.isStringConstant()) {
                const auto at = std::find(row.enumValues.begin(), row.enumValues.end(), member.strings.front());
                // A file type that is not in the list is left out of the choices and does not make
                // the rule unreadable.
                if (at != row.enumValues.end()) row.enumChoices.push_back(static_cast<std::uint64_t>(at - row.enumValues.begin()));
            } else if (integerConstant(member) && member.integers.front() >= 0 && member.integers.front() <= 2) {
                row.enumChoices.push_back(static_cast<std::uint64_t>(member.integers.front()));
            }
        }
        return row;
    }
    return std::nullopt;
}

// The way back from a row to a rule, with the same encodings that ruleRowOfPredicate decodes. It
// refuses nothing: positions out of range are replaced or limited, so checking the input is up to
// the caller.
Predicate predicateOfRuleRow(const SmartRuleRow& row)
{
    const std::int32_t key = row.criteriaIndex < smartRuleCriteria().size() ? smartRuleCriteria()[row.criteriaIndex] : -1;
    // A selection beyond the list falls back to 4, the code that the comparison lists give first.
    const std::int32_t comparison =
        row.selectedComparison < row.comparisons.size() ? row.comparisons[row.selectedComparison] : 4;
    const bool between = comparison == static_cast<std::int32_t>(ComparisonType::between);
    using E = PredicateExpression;
    E right;
    switch (static_cast<V>(row.constantType)) {
    case V::integer:
        right = E(row.integerValue);
        break;
    case V::string:
        right = between ? E::aggregate({E(row.stringValue), E(row.stringValue2)}) : E(row.stringValue);
        break;
    case V::date:
        right = between ? E::aggregate({E(row.integerValue), E(row.integerValue2)}) : E(row.integerValue);
        break;
    case V::dateFromToday:
        right = between ? E::aggregate({daysBeforeTodayExpression(row.integerValue),
                                        daysBeforeTodayExpression(row.integerValue2)})
                        : daysBeforeTodayExpression(row.integerValue);
        break;
    case V::singleChoice: {
        // A negative index is raised to 0 before the cast, which would otherwise make it a huge
        // number and pick the last entry.
        const auto index = static_cast<std::size_t>(std::max<std::int64_t>(row.integerValue, 0));
        if (key == static_cast<std::int32_t>(K::bitdepth))
            right = E(kBitDepths[std::min(index, kBitDepths.size() - 1)]);
        else if (key == static_cast<std::int32_t>(K::sampleRate))
            right = E(kSampleRates[std::min(index, kSampleRates.size() - 1)]);
        else
            right = E(static_cast<std::int64_t>(std::min<std::size_t>(index, 5) * 20));
        break;
    }
    case V::multipleChoice: {
        std::vector<E> members;
        for (auto choice : row.enumChoices) {
            if (key == static_cast<std::int32_t>(K::fileType)) {
                // File types are stored by name, not by index, so the rule keeps its meaning when
                // the list of types changes order later. An index without a name is skipped.
                if (choice < row.enumValues.size()) members.push_back(E(row.enumValues[choice]));
            } else {
                members.push_back(E(static_cast<std::int64_t>(choice)));
            }
        }
        // With nothing chosen this is an empty aggregate, which ruleRowOfPredicate reads back as a
        // row without choices.
        right = E::aggregate(std::move(members));
        break;
    }
    }
    return Predicate(E::forKey(key), std::move(right), comparison, kComparisonOptionNone);
}

// Works on the predicate directly and not through a row, so it shows the number that is stored: a
// bit depth missing from kBitDepths still appears as itself. No text is returned when the right
// side lacks the form the criterion needs.
std::optional<std::string> ruleText(const Predicate& rule)
{
    const auto key = ruleKey(rule);
    if (!key) return std::nullopt;
    const std::string label = comparisonLabel(rule.comparisonType);
    const PredicateExpression& right = rule.right;
    const bool constant = right.type == static_cast<std::int32_t>(ExpressionKind::constant);
    if (isIntegerKey(*key) || isKey(*key, {K::bitdepth, K::sampleRate})) {
        if (!constant) return std::nullopt;
        // Real numbers are handled first and keep two decimals, so 12.5 under "equal to" reads "=
        // 12.50", where a row would show 12.
        if (right.constantType == static_cast<std::int32_t>(ConstantType::real) && !right.reals.empty()) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f", right.reals.front());
            return label + text;
        }
        if (right.integers.empty()) return std::nullopt;
        return label + std::to_string(right.integers.front());
    }
    if (isKey(*key, {K::rating, K::albumRating})) {
        if (!constant || right.integers.empty()) return std::nullopt;
        // Shows stars instead of the stored number: 80 reads as 4.
        return label + std::to_string(right.integers.front() / 20);
    }
    const bool aggregate = right.type == static_cast<std::int32_t>(ExpressionKind::aggregate);
    if (isKey(*key, {K::fileType, K::mqa})) {
        if (!aggregate) return std::nullopt;
        std::string values;
        for (const auto& member : right.args) {
            std::string text;
            if (*key == static_cast<std::int32_t>(K::fileType) && member.isStringConstant()) {
                text = member.strings.front();
            } else if (*key == static_cast<std::int32_t>(K::mqa) && integerConstant(member)) {
                const auto v = member.integers.front();
                // Members that cannot be shown are passed over here and below, before the
                // separator is added, so they leave no stray comma.
                if (v < 0 || v > 2) continue;
                text = Util::localizedString(v == 0 ? "MQANotMqa" : v == 1 ? "MQAMqa" : "MQAMqaStudio");
            } else {
                continue;
            }
            // The separator goes in front of every value but the first. If no member could be
            // shown, the text is the label alone.
            values += (values.empty() ? "" : ", ") + text;
        }
        return label + values;
    }
    // The two kinds of date are told apart by the form of the expression, not by the key: integer
    // constants are Julian days, and a subtraction from a function call is a number of days before
    // today.
    if (isDateFromTodayKey(*key) || *key == static_cast<std::int32_t>(K::releaseDate)) {
        if (rule.comparisonType == static_cast<std::int32_t>(ComparisonType::between)) {
            if (!aggregate || right.args.size() != 2) return std::nullopt;
            if (integerConstant(right.args[0]) && integerConstant(right.args[1]))
                return label + julianDayText(right.args[0].integers.front()) + " " +
                       Util::localizedString("SmartPlaylistBetweenDateAnd") + " " +
                       julianDayText(right.args[1].integers.front());
            const auto a = daysBeforeToday(right.args[0]);
            if (a && daysBeforeToday(right.args[1]))
                return label + std::to_string(*a) + " " + Util::localizedString("SmartPlaylistDaysBeforeToday");
            return std::nullopt;
        }
        // A day such as 2451545 is written as a formatted date, while a relative rule of 30 days
        // is written as the number followed by the localised words for days before today.
        if (integerConstant(right)) return label + julianDayText(right.integers.front());
        if (const auto days = daysBeforeToday(right))
            return label + std::to_string(*days) + " " + Util::localizedString("SmartPlaylistDaysBeforeToday");
        return std::nullopt;
    }
    // The remaining criteria are texts: they need a constant with at least one string, and the
    // first one is shown unquoted after the label.
    if (!constant || right.strings.empty()) return std::nullopt;
    return label + right.strings.front();
}

}  // namespace Corvelane::Data
