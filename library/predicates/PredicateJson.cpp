// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON form of rule trees. Stored rules come from playlist rows, backups, playlist files
// and remote clients, so the reader checks every member's type before reading it and
// refuses trees nested or sized beyond what any rule the program builds needs.

#include "library/predicates/Predicate.h"

#include "foundation/records/JsonAccess.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <stdexcept>

namespace Corvelane::Data {

namespace {

// Writes rule trees as JSON and reads them back. Reading starts in one of the `fromJson`
// functions, which creates a budget for the whole tree and passes it down the recursion of
// `readPredicate` and `readExpression`, so depth and object count are limited across all branches
// together. Failures carry this one text, but come as two exception types: an ordinary one costs a
// compound only the unreadable element, while an exceeded limit ends the whole read. Writing walks
// the same structure without limits and emits the member names the readers look for.
constexpr const char* kReadError = "Unable to construct predicate from JSON object";

// Thrown for a tree beyond the caps; compounds pass it on instead of dropping the element,
// so such a tree is refused whole.
class RuleTreeTooLarge : public std::runtime_error {
public:
    // It carries the same text as an ordinary refusal, so only the type tells the two apart, and
    // `readPredicate` relies on that type.
    RuleTreeTooLarge() : std::runtime_error(kReadError) {}
};

// Being noreturn, it lets the readers use a pointer right after its check, as in testing `type`
// and then calling type->GetInt(). It throws the plain type, so a compound further up may catch it
// and go on without that element.
[[noreturn]] void refuse()
{
    throw std::runtime_error(kReadError);
}

// One instance serves a whole tree and is passed by reference; a copy per branch would let each
// branch use the full node limit. Predicates and expressions both count, the plain values inside a
// constant list do not.
struct ReadBudget {
    int nodes = 0;

    void enter(int depth)
    {
        // The root is depth 0, so depth 64 is still accepted and 65 is refused; likewise the
        // 10000th object passes and the next one throws. The check runs before an object's
        // children are read, which bounds the recursion.
        if (depth > Predicate::kMaxJsonDepth || ++nodes > Predicate::kMaxJsonNodes) throw RuleTreeTooLarge();
    }
};

bool isInt32(const JsonValue* value)
{
    return value && value->IsInt();
}

// The copy takes the explicit length because building from the pointer alone would stop at the
// first NUL and hide it from the check below.
std::string textOf(const JsonValue& value)
{
    // A text holding a NUL would be cut there by every comparison, so "contains" with it
    // could match every track: such a tree is refused rather than read otherwise.
    std::string text(value.GetString(), value.GetStringLength());
    if (text.find('\0') != std::string::npos) refuse();
    return text;
}

// JSON has no form for infinity or NaN, and RapidJSON's writer by default emits nothing for them,
// which would leave a key without its value. The null written instead is not a number, so
// `readExpression` refuses it.
void writeDouble(JsonWriter& writer, double value)
{
    if (std::isfinite(value))
        writer.Double(value);
    else
        writer.Null();
}

// Returns a complete operand or throws; nothing inside an expression is skipped. A bad argument
// deep in a function therefore fails the comparison that holds it, and the nearest enclosing
// compound decides what happens next.
PredicateExpression readExpression(const JsonValue& value, int depth, ReadBudget& budget)
{
    budget.enter(depth);
    const JsonValue* type = jsonMember(value, "type");
    if (!isInt32(type)) refuse();
    PredicateExpression expression;
    expression.type = type->GetInt();
    switch (static_cast<ExpressionKind>(expression.type)) {
    case ExpressionKind::constant: {
        const JsonValue* constant = jsonMember(value, "constant");
        if (!isInt32(constant)) refuse();
        expression.constantType = constant->GetInt();
        const JsonValue* single = jsonMember(value, "value");
        const JsonValue* list = jsonMember(value, "values");
        switch (static_cast<ConstantType>(expression.constantType)) {
        case ConstantType::integer:
            if (!jsonIsInt64(single)) refuse();
            expression.integers = {single->GetInt64()};
            break;
        case ConstantType::real:
            // Any JSON number is accepted, so an integer 3 is read as 3.0. Integer constants are
            // stricter and refuse a value such as 3.5.
            if (!single || !single->IsNumber()) refuse();
            expression.reals = {single->GetDouble()};
            break;
        case ConstantType::string:
            if (!jsonIsString(single)) refuse();
            expression.strings = {textOf(*single)};
            break;
        case ConstantType::integerList:
            if (!jsonIsArray(list)) refuse();
            // One element of the wrong type refuses the entire list, since a shortened list would
            // be a different rule.
            for (const auto& element : list->GetArray()) {
                if (!element.IsInt64()) refuse();
                expression.integers.push_back(element.GetInt64());
            }
            break;
        case ConstantType::realList:
            if (!jsonIsArray(list)) refuse();
            for (const auto& element : list->GetArray()) {
                if (!element.IsNumber()) refuse();
                expression.reals.push_back(element.GetDouble());
            }
            break;
        case ConstantType::stringList:
            if (!jsonIsArray(list)) refuse();
            for (const auto& element : list->GetArray()) {
                if (!element.IsString()) refuse();
                expression.strings.push_back(textOf(element));
            }
            break;
        // The null constant and unknown constant codes keep their code and carry no value.
        default:
            break;
        }
        break;
    }
    case ExpressionKind::key: {
        const JsonValue* key = jsonMember(value, "key");
        if (!isInt32(key)) refuse();
        expression.key = key->GetInt();
        break;
    }
    case ExpressionKind::function: {
        const JsonValue* function = jsonMember(value, "function");
        const JsonValue* args = jsonMember(value, "args");
        if (!isInt32(function) || !jsonIsArray(args)) refuse();
        expression.function = function->GetInt();
        for (const auto& element : args->GetArray()) {
            // A bad argument cannot be skipped as a bad sub-predicate is, because the later
            // arguments would move into its place.
            if (!element.IsObject()) refuse();
            expression.args.push_back(readExpression(element, depth + 1, budget));
        }
        break;
    }
    case ExpressionKind::aggregate: {
        const JsonValue* members = jsonMember(value, "values");
        if (!jsonIsArray(members)) refuse();
        for (const auto& element : members->GetArray()) {
            if (!element.IsObject()) refuse();
            expression.args.push_back(readExpression(element, depth + 1, budget));
        }
        break;
    }
    default:
        // Unknown kinds are kept without content; their SQL refuses them.
        break;
    }
    return expression;
}

// Constants and comparisons are read whole or refused; only compounds tolerate bad elements. In an
// and of a readable comparison and one lacking "right", the first is kept and the second dropped.
Predicate readPredicate(const JsonValue& value, int depth, ReadBudget& budget)
{
    budget.enter(depth);
    const JsonValue* type = jsonMember(value, "type");
    if (!isInt32(type)) refuse();
    Predicate predicate;
    predicate.type = type->GetInt();
    switch (static_cast<PredicateKind>(predicate.type)) {
    case PredicateKind::constant: {
        const JsonValue* truth = jsonMember(value, "value");
        if (!jsonIsBool(truth)) refuse();
        predicate.value = truth->GetBool();
        break;
    }
    case PredicateKind::comparison: {
        const JsonValue* comparison = jsonMember(value, "comparisonType");
        const JsonValue* option = jsonMember(value, "option");
        const JsonValue* left = jsonMember(value, "left");
        const JsonValue* right = jsonMember(value, "right");
        if (!isInt32(comparison) || !jsonUint32(option) || !jsonIsObject(left) || !jsonIsObject(right)) refuse();
        predicate.comparisonType = comparison->GetInt();
        predicate.option = *jsonUint32(option);
        // Operands count as one level below their comparison: with a compound at depth 0, its
        // comparison is at 1, the operands at 2 and a function's arguments at 3.
        predicate.left = readExpression(*left, depth + 1, budget);
        predicate.right = readExpression(*right, depth + 1, budget);
        break;
    }
    case PredicateKind::compound: {
        const JsonValue* compound = jsonMember(value, "compoundType");
        const JsonValue* subPreds = jsonMember(value, "subPreds");
        if (!isInt32(compound) || !jsonIsArray(subPreds)) refuse();
        predicate.compoundType = compound->GetInt();
        for (const auto& element : subPreds->GetArray()) {
            if (!element.IsObject()) continue;
            try {
                // A dropped element has already been counted, so the objects read before it failed
                // still use up the budget.
                predicate.subPreds.push_back(readPredicate(element, depth + 1, budget));
            } catch (const RuleTreeTooLarge&) {
                // RuleTreeTooLarge is itself a std::runtime_error, so its handler has to come
                // first; the next one would swallow it and keep a cut-down tree.
                throw;
            } catch (const std::runtime_error&) {
                // A stored rule degrades to the readable part of its compounds.
            }
        }
        break;
    }
    default:
        // An unknown predicate kind is refused, whereas an unknown expression kind is kept with
        // its code.
        refuse();
    }
    return predicate;
}

}  // namespace

void PredicateExpression::toJson(const PredicateExpression& expression, JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("type");
    writer.Int(expression.type);
    switch (static_cast<ExpressionKind>(expression.type)) {
    case ExpressionKind::constant:
        writer.Key("constant");
        writer.Int(expression.constantType);
        switch (static_cast<ConstantType>(expression.constantType)) {
        case ConstantType::integer:
            writer.Key("value");
            // The fields are public, so an integer constant may hold no value, and front() on an
            // empty vector is undefined. The null written here is refused on reading; the real and
            // string cases work the same way.
            if (expression.integers.empty())
                writer.Null();
            else
                writer.Int64(expression.integers.front());
            break;
        case ConstantType::real:
            writer.Key("value");
            if (expression.reals.empty())
                writer.Null();
            else
                writeDouble(writer, expression.reals.front());
            break;
        case ConstantType::string:
            writer.Key("value");
            if (expression.strings.empty())
                writer.Null();
            else
                writeJsonText(writer, expression.strings.front());
            break;
        case ConstantType::integerList:
            writer.Key("values");
            writer.StartArray();
            for (auto value : expression.integers) writer.Int64(value);
            writer.EndArray();
            break;
        case ConstantType::realList:
            writer.Key("values");
            writer.StartArray();
            for (auto value : expression.reals) writeDouble(writer, value);
            writer.EndArray();
            break;
        case ConstantType::stringList:
            writer.Key("values");
            writer.StartArray();
            for (const auto& value : expression.strings) writeJsonText(writer, value);
            writer.EndArray();
            break;
        default:
            break;
        }
        break;
    case ExpressionKind::key:
        writer.Key("key");
        writer.Int(expression.key);
        break;
    case ExpressionKind::function:
        writer.Key("function");
        writer.Int(expression.function);
        writer.Key("args");
        writer.StartArray();
        for (const auto& arg : expression.args) toJson(arg, writer);
        writer.EndArray();
        break;
    case ExpressionKind::aggregate:
        // Constant lists use the name "values" too; the "type" written first tells the reader
        // whether to expect plain values or expression objects.
        writer.Key("values");
        writer.StartArray();
        for (const auto& member : expression.args) toJson(member, writer);
        writer.EndArray();
        break;
    default:
        break;
    }
    writer.EndObject();
}

PredicateExpression PredicateExpression::fromJson(const JsonValue& value)
{
    // A lone expression gets its own budget and starts at depth 0, while operands inside a
    // predicate share that of their tree.
    ReadBudget budget;
    return readExpression(value, 0, budget);
}

void Predicate::toJson(const Predicate& predicate, JsonWriter& writer)
{
    writer.StartObject();
    // Each case writes "type" itself, so an unknown kind becomes an empty object, which
    // `readPredicate` refuses for lacking it.
    switch (static_cast<PredicateKind>(predicate.type)) {
    case PredicateKind::constant:
        writer.Key("type");
        writer.Int(0);
        writer.Key("value");
        writer.Bool(predicate.value);
        break;
    case PredicateKind::comparison:
        writer.Key("type");
        writer.Int(1);
        writer.Key("comparisonType");
        writer.Int(predicate.comparisonType);
        writer.Key("option");
        writer.Uint(predicate.option);
        writer.Key("left");
        PredicateExpression::toJson(predicate.left, writer);
        writer.Key("right");
        PredicateExpression::toJson(predicate.right, writer);
        break;
    case PredicateKind::compound:
        writer.Key("type");
        writer.Int(2);
        writer.Key("compoundType");
        writer.Int(predicate.compoundType);
        writer.Key("subPreds");
        writer.StartArray();
        for (const auto& sub : predicate.subPreds) toJson(sub, writer);
        writer.EndArray();
        break;
    default:
        break;
    }
    writer.EndObject();
}

std::string Predicate::toJsonText(const Predicate& predicate)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    toJson(predicate, writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

Predicate Predicate::fromJson(const JsonValue& value)
{
    // `readPredicate` expects an object; nested elements are tested before the recursion, so the
    // root needs its test here.
    if (!value.IsObject()) refuse();
    ReadBudget budget;
    return readPredicate(value, 0, budget);
}

Predicate Predicate::fromJsonText(std::string_view text)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsObject()) refuse();
    // The result does not depend on the local document, since the readers copy texts and numbers
    // out of it.
    return fromJson(document);
}

}  // namespace Corvelane::Data
