// SPDX-License-Identifier: GPL-3.0-or-later
// Rule trees as WHERE text. Every constant of a tree reaches the statement as a bound value
// behind a `?`; the text itself is made of fixed fragments and schema column names only.
// A tree holding a comparison whose operands cannot be used (short "between", a pattern
// that is not one text, LIKE against a list, MATCH, functions missing arguments, unknown
// codes) or nested too deeply
// becomes "0" as a whole: a hostile or damaged rule selects nothing, and a refused part
// under a "not" cannot turn into "every track".

#include "library/predicates/Predicate.h"

#include "library/predicates/PredicateKeys.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Corvelane::Data {

namespace {

// Integer lists longer than this are written as decimal numbers (which cannot carry text
// of their own) so that large id lists stay within the statement's variable limit.
constexpr std::size_t kMaxBoundIntegers = 500;

std::string decimal(std::int64_t value)
{
    // The longest 64-bit value, the most negative one, takes 20 characters. to_chars writes no
    // terminating zero, so the length comes from result.ptr.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The number form of reals in written-out text: integral values as integers, others with
// six decimals and a point whatever the user's locale.
std::string realText(double value)
{
    // SQL has no literal for infinity or NaN, so both become NULL.
    if (!std::isfinite(value)) return "NULL";
    const double whole = std::trunc(value);
    // The bounds lie just inside the 64-bit range (about 9.223e18), which keeps the cast defined.
    // So 3.0 becomes "3", while 0.5 goes on to become "0.500000".
    if (value == whole && whole >= -9.2e18 && whole <= 9.2e18) return decimal(static_cast<std::int64_t>(whole));
    // Fixed notation of the largest double needs 309 digits, plus a sign, a point and six
    // decimals, which fits in 400.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// Writes an SQL text literal by doubling single quotes, so it's becomes 'it''s'. A backslash has
// no special meaning in SQLite literals and passes unchanged.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// A text matched literally inside a LIKE pattern written with ESCAPE '\'.
std::string likeEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // The backslash must be escaped along with the wildcards, or one in the text would swallow
        // the meaning of the next character. For example, 50%_a becomes 50\%\_a. The result needs
        // the ESCAPE clause that pattern() adds for LIKE.
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

// A text matched literally inside a GLOB pattern: the special characters in brackets.
std::string globEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // GLOB has no escape character, so a special character is wrapped as a one-character set:
        // a*[b] becomes a[*][[]b]. A closing bracket outside a set is ordinary and needs no
        // wrapping.
        if (c == '*' || c == '?' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// A LIKE pattern (no escape character) as the GLOB pattern with the same wildcards.
std::string globFromLike(const std::string& pattern)
{
    std::string out;
    for (char c : pattern) {
        // Characters special to GLOB but plain in LIKE go through globEscaped, so they stay
        // literal: 50%_* becomes 50*?[*].
        if (c == '%')
            out += '*';
        else if (c == '_')
            out += '?';
        else
            out += globEscaped(std::string(1, c));
    }
    return out;
}

// Constants holding several values and aggregates: operands that stand for a list.
bool isListOperand(const PredicateExpression& e)
{
    // An aggregate counts as a list whatever its size, even with one member.
    if (e.type == static_cast<std::int32_t>(ExpressionKind::aggregate)) return true;
    if (e.type != static_cast<std::int32_t>(ExpressionKind::constant)) return false;
    const auto type = static_cast<ConstantType>(e.constantType);
    return type == ConstantType::integerList || type == ConstantType::realList || type == ConstantType::stringList;
}

// Walks a rule tree once, appending SQL to m_text and, for each "?" written, one entry to
// m_values, so the nth placeholder belongs to the nth value. Failure travels in two ways: operands
// report it by returning false, and predicates record it in m_refused, which is never cleared and
// overrides all text in result(). One object serves one translation.
class Translator {
public:
    // With bound false, constants are written into the text as literals and no values are
    // collected. The alias is held as a view, so its storage must outlive the translator.
    Translator(std::string_view alias, bool bound) : m_alias(alias), m_bound(bound) {}

    // Callable on an expiring object because it moves the text and values out; the translator is
    // not to be read for them afterwards.
    SqlWhere result() &&
    {
        if (m_refused) return SqlWhere{"0", {}};
        return SqlWhere{std::move(m_text), std::move(m_values)};
    }

    bool refused() const { return m_refused; }
    // Length in bytes of the longest LIKE or GLOB pattern met so far. It is kept separately from
    // the text, so it remains readable when the tree is refused.
    std::size_t longestPattern() const { return m_longestPattern; }

    void predicate(const Predicate& p, int depth)
    {
        // Tested before the node is looked at, so the limit also bounds the recursion, and thus
        // stack use, for very deep trees.
        if (depth > Predicate::kMaxSqlDepth) {
            m_refused = true;
            return;
        }
        switch (static_cast<PredicateKind>(p.type)) {
        case PredicateKind::constant:
            m_text += p.value ? "1" : "0";
            return;
        case PredicateKind::compound:
            compound(p, depth);
            return;
        case PredicateKind::comparison:
            comparisonOrFalse(p, depth);
            return;
        default:
            m_refused = true;
        }
    }

    // Appends the operand; false (with the text and values left as they were) when it
    // cannot be translated.
    bool expression(const PredicateExpression& e, int depth)
    {
        // m_expression can fail halfway, for instance after "(" and a first argument with its
        // bound value. Cutting text and values back to the same point keeps placeholders and
        // values in step.
        const auto textSize = m_text.size();
        const auto valueCount = m_values.size();
        if (depth <= Predicate::kMaxSqlDepth && m_expression(e, depth)) return true;
        m_text.resize(textSize);
        m_values.resize(valueCount);
        return false;
    }

private:
    void compound(const Predicate& p, int depth)
    {
        // Comes before the type is examined, so an empty group is true whichever type it has, and
        // front() below has an element to return.
        if (p.subPreds.empty()) {
            m_text += "1";
            return;
        }
        // A negation reads its first child; further children are not translated.
        if (p.compoundType == static_cast<std::int32_t>(CompoundType::notPredicate)) {
            m_text += "( NOT ";
            predicate(p.subPreds.front(), depth + 1);
            m_text += " )";
            return;
        }
        const char* separator = p.compoundType == static_cast<std::int32_t>(CompoundType::andPredicate) ? " AND " : " OR ";
        // The parentheses keep nested groups apart, since AND binds tighter than OR in SQL: an OR
        // group inside an AND group gives ( a AND ( b OR c ) ).
        m_text += "( ";
        for (std::size_t i = 0; i < p.subPreds.size(); ++i) {
            if (i > 0) m_text += separator;
            predicate(p.subPreds[i], depth + 1);
        }
        m_text += " )";
    }

    // Bridges the two kinds of failure: a false from comparison() becomes m_refused here. The
    // operands restore their own text, but the opening parenthesis and a finished left side are
    // removed at this level.
    void comparisonOrFalse(const Predicate& p, int depth)
    {
        const auto textSize = m_text.size();
        const auto valueCount = m_values.size();
        if (comparison(p, depth)) return;
        m_text.resize(textSize);
        m_values.resize(valueCount);
        m_refused = true;
    }

    bool comparison(const Predicate& p, int depth)
    {
        // Without either option no clause is written, and SQLite applies the collation it finds on
        // the operands.
        const char* collation = p.option == kComparisonOptionExact             ? " COLLATE BINARY"
                                : p.option == kComparisonOptionCaseInsensitive ? " COLLATE NOCASE"
                                                                               : "";
        const bool exact = p.option == kComparisonOptionExact;
        const bool leftIsAggregate = p.left.type == static_cast<std::int32_t>(ExpressionKind::aggregate);
        // Suits operators that take a collation. An explicit COLLATE after the right operand
        // governs the whole comparison in SQLite, as in ( t.genre IS ? COLLATE NOCASE ).
        const auto binary = [&](const char* op) {
            m_text += "( ";
            if (!expression(p.left, depth + 1)) return false;
            m_text += op;
            if (!expression(p.right, depth + 1)) return false;
            m_text += collation;
            m_text += " )";
            return true;
        };
        switch (static_cast<ComparisonType>(p.comparisonType)) {
        case ComparisonType::lessThan:
            return binary(" < ");
        case ComparisonType::lessThanOrEqualTo:
            return binary(" <= ");
        case ComparisonType::greaterThan:
            return binary(" > ");
        case ComparisonType::greaterThanOrEqualTo:
            return binary(" >= ");
        case ComparisonType::equalTo:
            // The added date against a text compares calendar days.
            if (p.left.type == static_cast<std::int32_t>(ExpressionKind::key) &&
                p.left.key == static_cast<std::int32_t>(PredicateKey::addedDate) && p.right.isStringConstant()) {
                // date() reduces the stored moment to its day, so a text naming a day matches
                // tracks added at any time on it. An empty text is written as NULL and so finds
                // tracks for which date() yields no value.
                m_text += "( date(";
                if (!expression(p.left, depth + 1)) return false;
                m_text += ") IS ";
                if (!expression(p.right, depth + 1)) return false;
                m_text += collation;
                m_text += " )";
                return true;
            }
            // IS gives true or false even with NULL, where = would give NULL. Since a single empty
            // text is written as NULL, "genre equals empty text" finds tracks whose genre is NULL.
            return binary(" IS ");
        case ComparisonType::notEqualTo:
            return binary(" IS NOT ");
        case ComparisonType::matches:
            // MATCH is answered only by full-text tables, and no column a rule names is one:
            // SQLite would refuse the whole statement when it runs.
            return false;
        case ComparisonType::like:
            // One pattern against one value: a list on either side is a row value, which
            // LIKE refuses when the statement runs.
            if (isListOperand(p.left) || isListOperand(p.right)) return false;
            // LIKE ignores collations; an exact match goes through GLOB instead.
            if (exact && p.right.isStringConstant() && !p.right.strings.front().empty())
                return pattern(p.left, globFromLike(p.right.strings.front()), true, false, depth);
            // This text goes to LIKE unchanged, with its % and _ acting as wildcards, and does not
            // pass through pattern(), so its length has to be noted here.
            if (p.right.isStringConstant())
                m_longestPattern = std::max(m_longestPattern, p.right.strings.front().size());
            m_text += "( ";
            if (!expression(p.left, depth + 1)) return false;
            m_text += " LIKE ";
            if (!expression(p.right, depth + 1)) return false;
            m_text += " )";
            return true;
        // The two strings say where a wildcard goes around the text: for ab, this gives ab%, "ends
        // with" gives %ab, and "contains" gives %ab%.
        case ComparisonType::beginsWith:
            return textPattern(p, "", "%", false, depth);
        case ComparisonType::endsWith:
            return textPattern(p, "%", "", false, depth);
        case ComparisonType::contains:
            // With an aggregate on the left the question is whether the list holds the right
            // operand, so the sides swap and the right one becomes the needle. Otherwise it is a
            // search inside a text.
            if (leftIsAggregate) return memberOf(p.right, p.left, collation, false, depth);
            return textPattern(p, "%", "%", false, depth);
        case ComparisonType::notContains:
            if (leftIsAggregate) return memberOf(p.right, p.left, collation, true, depth);
            return textPattern(p, "%", "%", true, depth);
        case ComparisonType::in:
            return memberOf(p.left, p.right, collation, false, depth);
        case ComparisonType::between:
            // The size test protects args[0] and args[1] below. Members beyond the second are
            // ignored.
            if (p.right.type != static_cast<std::int32_t>(ExpressionKind::aggregate) || p.right.args.size() < 2)
                return false;
            m_text += "( ";
            if (!expression(p.left, depth + 1)) return false;
            m_text += collation;  // on the operand, where it governs both bounds
            m_text += " BETWEEN ";
            // The bounds are members of the aggregate, which itself sits at depth + 1, hence two
            // levels. They are written without the aggregate's parentheses, giving ( t.year
            // BETWEEN ? AND ? ); both ends are included.
            if (!expression(p.right.args[0], depth + 2)) return false;
            m_text += " AND ";
            if (!expression(p.right.args[1], depth + 2)) return false;
            m_text += " )";
            return true;
        default:
            return false;
        }
    }

    // `needle` IN `list`, the collation on the tested operand: after the list it would apply
    // to the result of IN and have no effect.
    bool memberOf(const PredicateExpression& needle, const PredicateExpression& list, const char* collation,
                  bool negated, int depth)
    {
        // The list operand brings its own parentheses, so a result reads ( t.genre COLLATE NOCASE
        // IN (?, ?) ). SQLite accepts an empty list here and treats it as holding nothing.
        m_text += "( ";
        if (!expression(needle, depth + 1)) return false;
        m_text += collation;
        m_text += " IN ";
        if (!expression(list, depth + 1)) return false;
        // IN yields NULL when the needle is NULL, and NOT would leave it NULL, dropping the track.
        // IS NOT TRUE turns it into true, so a track without a value counts as not being in the
        // list.
        m_text += negated ? " ) IS NOT TRUE" : " )";
        return true;
    }

    // Begins with, ends with, contains: the right operand must be one text, which is matched
    // literally (its own % and _ are no wildcards); the empty text matches every value.
    bool textPattern(const Predicate& p, const char* before, const char* after, bool negated, int depth)
    {
        if (!p.right.isStringConstant()) return false;
        const std::string& text = p.right.strings.front();
        // LIKE ignores the case of ASCII letters, so an exact comparison uses GLOB, which is
        // case-sensitive. The other options share the LIKE form.
        if (p.option == kComparisonOptionExact) {
            const std::string star = "*";
            // A non-empty before or after means a wildcard is wanted on that side, and GLOB spells
            // it *. "Begins with" for the text a* gives a[*]*.
            return pattern(p.left, (*before ? star : "") + globEscaped(text) + (*after ? star : ""), true, negated,
                           depth);
        }
        return pattern(p.left, before + likeEscaped(text) + after, false, negated, depth);
    }

    bool pattern(const PredicateExpression& left, const std::string& patternText, bool glob, bool negated, int depth)
    {
        // Measured after escaping and with the wildcards, because that is the pattern SQLite
        // receives: "contains" for 100% gives %100\%%, 7 bytes from a text of 4.
        m_longestPattern = std::max(m_longestPattern, patternText.size());
        m_text += "( ";
        if (!expression(left, depth + 1)) return false;
        m_text += glob ? " GLOB " : " LIKE ";
        if (m_bound) {
            m_text += "?";
            m_values.emplace_back(patternText);
        } else {
            m_text += quoted(patternText);
        }
        // Needed for the backslashes from likeEscaped to work, as LIKE has no escape character by
        // default. The GLOB form takes no such clause.
        if (!glob) m_text += " ESCAPE '\\'";
        // A NULL operand makes LIKE and GLOB yield NULL; IS NOT TRUE makes such a track count as
        // not containing the text.
        m_text += negated ? " ) IS NOT TRUE" : " )";
        return true;
    }

    // The choice is passed in instead of read from m_bound because a long list is written out even
    // in a translation that otherwise binds.
    void integer(std::int64_t value, bool bindIt)
    {
        if (bindIt) {
            m_text += "?";
            m_values.emplace_back(value);
        } else {
            m_text += decimal(value);
        }
    }

    void real(double value)
    {
        // A value that is not finite is not bound but falls through to realText(), which writes
        // NULL.
        if (m_bound && std::isfinite(value)) {
            m_text += "?";
            m_values.emplace_back(value);
        } else {
            m_text += realText(value);
        }
    }

    void string(const std::string& value)
    {
        // The empty text stands for no value.
        if (value.empty()) {
            m_text += "NULL";
        } else if (m_bound) {
            m_text += "?";
            m_values.emplace_back(value);
        } else {
            m_text += quoted(value);
        }
    }

    // Writes the parentheses and commas, and leaves each element to the callback, which decides
    // between placeholder and literal. No elements gives "()".
    template <class List, class Write>
    void list(const List& values, Write write)
    {
        m_text += "(";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) m_text += ", ";
            write(values[i]);
        }
        m_text += ")";
    }

    bool constant(const PredicateExpression& e)
    {
        switch (static_cast<ConstantType>(e.constantType)) {
        case ConstantType::null:
            m_text += "NULL";
            return true;
        case ConstantType::integer:
            // A damaged record may carry no value or several under a single-value type. Checking
            // for exactly one also keeps front() off an empty vector.
            if (e.integers.size() != 1) return false;
            integer(e.integers.front(), m_bound);
            return true;
        case ConstantType::real:
            if (e.reals.size() != 1) return false;
            real(e.reals.front());
            return true;
        case ConstantType::string:
            if (e.strings.size() != 1) return false;
            string(e.strings.front());
            return true;
        case ConstantType::integerList: {
            // Decided once for the whole list, so its elements are treated alike: 500 integers
            // become 500 placeholders, while 501 become 501 decimal numbers and add no bound
            // values.
            const bool bindThem = m_bound && e.integers.size() <= kMaxBoundIntegers;
            list(e.integers, [&](std::int64_t v) { integer(v, bindThem); });
            return true;
        }
        case ConstantType::realList:
            list(e.reals, [&](double v) { real(v); });
            return true;
        case ConstantType::stringList:
            // Unlike a single text, an empty text in a list is the empty text.
            list(e.strings, [&](const std::string& v) {
                if (m_bound) {
                    m_text += "?";
                    m_values.emplace_back(v);
                } else {
                    m_text += quoted(v);
                }
            });
            return true;
        default:
            return false;
        }
    }

    bool function(const PredicateExpression& e, int depth)
    {
        // Writes the first count arguments between the given fragments and ignores extra ones.
        // Arguments go through expression(), which applies the depth limit to nested calls.
        const auto args = [&](std::size_t count, const char* open, const char* separator, const char* close) {
            if (e.args.size() < count) return false;
            m_text += open;
            for (std::size_t i = 0; i < count; ++i) {
                if (i > 0) m_text += separator;
                if (!expression(e.args[i], depth + 1)) return false;
            }
            m_text += close;
            return true;
        };
        switch (static_cast<PredicateFunction>(e.function)) {
        case PredicateFunction::now:
            // julianday counts in days with a fraction, so subtracting 7 from "now" gives the
            // moment one week earlier.
            m_text += "julianday('now')";
            return true;
        case PredicateFunction::random:
            m_text += "random()";
            return true;
        case PredicateFunction::abs:
            return args(1, "abs(", "", ")");
        // The operators keep their own parentheses so that the tree decides the grouping:
        // multiplying the sum of two numbers by a third gives ((? + ?) * ?).
        case PredicateFunction::add:
            return args(2, "(", " + ", ")");
        case PredicateFunction::subtract:
            return args(2, "(", " - ", ")");
        case PredicateFunction::multiply:
            return args(2, "(", " * ", ")");
        case PredicateFunction::divide:
            return args(2, "(", " / ", ")");
        case PredicateFunction::modulus:
            return args(2, "(", " % ", ")");
        case PredicateFunction::min:
        case PredicateFunction::max:
            // With one argument SQLite would take min and max as aggregates.
            if (e.args.size() < 2) return false;
            // Unlike the fixed operators, min and max take all their arguments.
            return args(e.args.size(), e.function == static_cast<std::int32_t>(PredicateFunction::min) ? "min(" : "max(",
                        ", ", ")");
        default:
            return false;
        }
    }

    // Does the writing for expression(), which is its sole caller and adds the depth check and the
    // rollback. Nested operands must go back through expression() to keep both.
    bool m_expression(const PredicateExpression& e, int depth)
    {
        switch (static_cast<ExpressionKind>(e.type)) {
        case ExpressionKind::constant:
            return constant(e);
        case ExpressionKind::key: {
            const auto* info = PredicateKeys::find(e.key);
            if (!info) return false;
            // Joined columns already carry a table name, so prefixing them would break the
            // reference. With alias t, key 3 becomes t.title and key 6 stays album.title. Without
            // an alias the tracks column stands alone.
            if (info->isTracksColumn && !m_alias.empty()) {
                m_text += m_alias;
                m_text += '.';
            }
            m_text += info->column;
            return true;
        }
        case ExpressionKind::function:
            return function(e, depth);
        case ExpressionKind::aggregate:
            m_text += "(";
            for (std::size_t i = 0; i < e.args.size(); ++i) {
                if (i > 0) m_text += ", ";
                if (!expression(e.args[i], depth + 1)) return false;
            }
            m_text += ")";
            return true;
        default:
            return false;
        }
    }

    std::string_view m_alias;
    bool m_bound;
    bool m_refused = false;
    std::size_t m_longestPattern = 0;
    std::string m_text;
    std::vector<SqlValue> m_values;
};

// Collects the joins that the key columns of an operand need. Depth is counted as in Translator,
// so parts skipped here for being too deep belong to a tree that Translator refuses as well.
// Constants and unknown keys add nothing, and the set drops repeats.
void addJoins(const PredicateExpression& e, std::set<TrackJoin>& joins, int depth)
{
    if (depth > Predicate::kMaxSqlDepth) return;
    if (e.type == static_cast<std::int32_t>(ExpressionKind::key)) {
        if (const auto* info = PredicateKeys::find(e.key); info && info->join) joins.insert(*info->join);
    } else if (e.type == static_cast<std::int32_t>(ExpressionKind::function) ||
               e.type == static_cast<std::int32_t>(ExpressionKind::aggregate)) {
        for (const auto& arg : e.args) addJoins(arg, joins, depth + 1);
    }
}

void addJoins(const Predicate& p, std::set<TrackJoin>& joins, int depth)
{
    if (depth > Predicate::kMaxSqlDepth) return;
    if (p.type == static_cast<std::int32_t>(PredicateKind::compound)) {
        for (const auto& sub : p.subPreds) addJoins(sub, joins, depth + 1);
    } else if (p.type == static_cast<std::int32_t>(PredicateKind::comparison)) {
        addJoins(p.left, joins, depth + 1);
        addJoins(p.right, joins, depth + 1);
    }
}

}  // namespace

// The text names joined tables without joining them, so the surrounding statement has to supply
// the joins that usedKeys() reports for the same tree. The values must be bound in their order, as
// bindSqlValues() does.
SqlWhere Predicate::toSqlWhere(const Predicate& predicate, std::string_view alias)
{
    Translator translator(alias, true);
    translator.predicate(predicate, 0);
    return std::move(translator).result();
}

// Runs the translation just to measure patterns and discards the SQL, so the alias is irrelevant.
// SQLite raises an error for patterns beyond its length limit when the statement runs; this
// reports the problem before that. A pattern of exactly kMaxPatternBytes passes.
std::optional<std::string> Predicate::saveRefusal(const Predicate& predicate)
{
    Translator translator("", true);
    translator.predicate(predicate, 0);
    if (translator.longestPattern() > kMaxPatternBytes)
        return "A text of the rules is too long to compare: " + std::to_string(translator.longestPattern())
            + " bytes, at most " + std::to_string(kMaxPatternBytes) + " can be compared";
    return std::nullopt;
}

// The constants are part of the text, so it can be used where nothing can be bound; a refused tree
// gives "0" here too.
std::string Predicate::toSqlLiteral(const Predicate& predicate, std::string_view alias)
{
    Translator translator(alias, false);
    translator.predicate(predicate, 0);
    return std::move(translator).result().text;
}

SqlWhere PredicateExpression::toSql(const PredicateExpression& expression, std::string_view alias)
{
    Translator translator(alias, true);
    // A refused operand gives empty text, not "0", because "0" would be a usable value. Successful
    // translations write at least one character, so empty text marks failure.
    if (!translator.expression(expression, 0)) return {};
    return std::move(translator).result();
}

std::string PredicateExpression::toSqlLiteral(const PredicateExpression& expression, std::string_view alias)
{
    Translator translator(alias, false);
    if (!translator.expression(expression, 0)) return {};
    return std::move(translator).result().text;
}

// Starts at depth 0 like toSqlWhere(), which keeps the two depth limits aligned.
std::set<PredicateJoin> Predicate::usedKeys(const Predicate& predicate)
{
    std::set<PredicateJoin> joins;
    addJoins(predicate, joins, 0);
    return joins;
}

// Adds to the caller's set without clearing it, so the joins of several expressions can be
// gathered for one statement.
void PredicateExpression::addUsedKeys(const PredicateExpression& expression, std::set<TrackJoin>& joins)
{
    addJoins(expression, joins, 0);
}

// Returns the next free index, so further parameters can follow: three values starting at index 1
// occupy 1 to 3 and return 4. SQLite numbers parameters from 1.
int bindSqlValues(Platform::SqliteStatement& statement, const std::vector<SqlValue>& values, int firstIndex)
{
    int index = firstIndex;
    for (const auto& value : values) {
        if (const auto* integer = std::get_if<std::int64_t>(&value))
            statement.bindInt64(index, *integer);
        else if (const auto* real = std::get_if<double>(&value))
            statement.bindDouble(index, *real);
        else if (const auto* text = std::get_if<std::string>(&value))
            statement.bindText(index, *text);
        else
            statement.bindNull(index);
        ++index;
    }
    return index;
}

}  // namespace Corvelane::Data
