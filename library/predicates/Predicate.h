// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A node of a rule tree: a constant truth value, a comparison of two operands, or a
// compound (not, and, or) of sub-predicates. Smart playlists, page filters and the filter
// browser describe their tracks with these trees. A plain value: copies are deep.

#include "library/db/TrackJoin.h"
#include "library/predicates/PredicateExpression.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Data {

using PredicateJoin = TrackJoin;

enum class PredicateKind : std::int32_t { constant = 0, comparison = 1, compound = 2 };

// Codes stored in rule JSON; `comparisonTypeName` gives the names the filters editor uses.
enum class ComparisonType : std::int32_t {
    lessThan = 0,
    lessThanOrEqualTo = 1,
    greaterThan = 2,
    greaterThanOrEqualTo = 3,
    equalTo = 4,
    notEqualTo = 5,
    matches = 6,
    like = 7,
    beginsWith = 8,
    endsWith = 9,
    in = 10,
    contains = 11,
    between = 12,
    notContains = 13,
};

enum class CompoundType : std::int32_t { notPredicate = 0, andPredicate = 1, orPredicate = 2 };

// Comparison options with an effect; any other value reads as none.
constexpr std::uint32_t kComparisonOptionNone = 0;
constexpr std::uint32_t kComparisonOptionCaseInsensitive = 1;
constexpr std::uint32_t kComparisonOptionExact = 4;

struct Predicate {
    std::int32_t type = 0;
    bool value = true;
    std::int32_t comparisonType = 0;
    std::uint32_t option = 0;
    PredicateExpression left;
    PredicateExpression right;
    std::int32_t compoundType = 0;
    std::vector<Predicate> subPreds;

    // The constant true.
    Predicate() = default;
    explicit Predicate(bool constant);
    Predicate(PredicateExpression left, PredicateExpression right, ComparisonType comparison,
              std::uint32_t option = kComparisonOptionNone);
    Predicate(PredicateExpression left, PredicateExpression right, std::int32_t comparison, std::uint32_t option);
    Predicate(CompoundType compound, std::vector<Predicate> subPredicates);
    Predicate(std::int32_t compound, std::vector<Predicate> subPredicates);

    bool operator==(const Predicate&) const = default;

    // Appends one predicate object where the writer stands. Any thread.
    static void toJson(const Predicate& predicate, JsonWriter& writer);
    // The compact JSON text of the tree. Any thread.
    static std::string toJsonText(const Predicate& predicate);
    // Reads one predicate object. Throws std::runtime_error("Unable to construct predicate
    // from JSON object") when the object cannot be taken, and also when the tree is nested
    // deeper than kMaxJsonDepth or holds more than kMaxJsonNodes objects: such a tree is
    // refused whole, never cut down to a part. Any thread.
    static Predicate fromJson(const JsonValue& value);
    // Parses stored or received text (without recursion, whatever its nesting) and reads it
    // as above; the text must hold one object. Any thread.
    static Predicate fromJsonText(std::string_view text);

    static constexpr int kMaxJsonDepth = 64;
    static constexpr int kMaxJsonNodes = 10000;

    // The WHERE text of the tree with a `?` for every constant and its values in order.
    // Columns of `tracks` carry the alias when one is given. Never fails: codes outside the
    // tables, operands a comparison cannot use and trees nested deeper than kMaxSqlDepth
    // become the constant "0". Any thread.
    static SqlWhere toSqlWhere(const Predicate& predicate, std::string_view alias);
    // The same text with the constants written out (quoted, patterns escaped): two trees
    // with equal texts select the same tracks. For comparisons and logs. Any thread.
    static std::string toSqlLiteral(const Predicate& predicate, std::string_view alias);
    // The joins the tree's text needs, ascending. Any thread.
    static std::set<PredicateJoin> usedKeys(const Predicate& predicate);

    static constexpr int kMaxSqlDepth = 200;

    // Why the tree cannot be saved, as a message for the user; nothing when it can. SQLite
    // refuses LIKE and GLOB patterns longer than kMaxPatternBytes when the statement runs,
    // which would empty even a "does not contain" list. Any thread.
    static std::optional<std::string> saveRefusal(const Predicate& predicate);
    static constexpr std::size_t kMaxPatternBytes = 50000;
};

// The filters editor's name of a comparison code ("lessThan" ... "notContains"), or null.
const char* comparisonTypeName(std::int32_t comparison);

}  // namespace Corvelane::Data
