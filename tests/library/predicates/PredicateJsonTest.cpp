// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON form of rule trees: member order, round trips, what the reader takes and
// refuses, and trees too deep or too large to take.

#include "library/predicates/Predicate.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <optional>

namespace TestFile_library_predicates_PredicateJsonTest {

using namespace Corvelane::Data;

namespace {

using E = PredicateExpression;

// Turns a refusal into std::nullopt so that tests can compare outcomes as plain values. The
// message is checked on the way, which means that every expected refusal also verifies its text.
// Exceptions of other types pass through and fail the test.
std::optional<Predicate> read(const std::string& json)
{
    try {
        return Predicate::fromJsonText(json);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to construct predicate from JSON object") << json;
        return std::nullopt;
    }
}

// Puts the given JSON, unescaped, in the place of the right operand of a complete comparison on
// the title key. The rest is valid, so a refusal must come from the operand under test.
std::string comparisonWith(const std::string& right)
{
    return R"({"type":1,"comparisonType":4,"option":0,"left":{"type":4,"key":3},"right":)" + right + "}";
}

}  // namespace

TEST(PredicateJson, WritesMembersInOrderAndReadsThemBack)
{
    const Predicate rule(CompoundType::andPredicate,
                         {Predicate(E::forKey(PredicateKey::albumTitle), E(std::string("Live")), ComparisonType::contains,
                                    1),
                          Predicate(E::forKey(PredicateKey::rating), E(std::int64_t{4}),
                                    ComparisonType::greaterThanOrEqualTo)});
    const std::string text = Predicate::toJsonText(rule);
    // The text is compared as a whole, so the order of the members is fixed as well as their
    // values. Numbers such as key 6 and comparison 11 are part of the stored form; renumbering an
    // enumerator would break this line.
    EXPECT_EQ(text,
              R"({"type":2,"compoundType":1,"subPreds":[{"type":1,"comparisonType":11,"option":1,"left":{"type":4,"key":6},)"
              R"("right":{"type":0,"constant":3,"value":"Live"}},{"type":1,"comparisonType":3,"option":0,)"
              R"("left":{"type":4,"key":29},"right":{"type":0,"constant":1,"value":4}}]})");
    EXPECT_EQ(read(text), rule);

    // Every kind and constant type comes back equal.
    std::vector<E> operands = {E(),
                               E(std::int64_t{-9007199254740993}),
                               E(2.0),
                               E(std::string("Don't \"quote\" é")),
                               E::integerList({1, -2}),
                               E::realList({0.5, 3.0}),
                               E::stringList({"a", ""}),
                               E::forFunction(PredicateFunction::max, {E::forKey(16), E(1.5)}),
                               E::aggregate({E(std::int64_t{1990}), E(std::int64_t{1999})})};
    std::vector<Predicate> all = {Predicate(false)};
    for (const auto& operand : operands)
        all.push_back(Predicate(E::forKey(PredicateKey::year), operand, ComparisonType::in, 4));
    // Gathers the constant rule and the nine comparisons under an OR inside a NOT, so one round
    // trip covers compounds within compounds too.
    const Predicate tree(CompoundType::notPredicate, {Predicate(CompoundType::orPredicate, all)});
    EXPECT_EQ(read(Predicate::toJsonText(tree)), tree);
    // A real with no fraction is still written as 2.0, which keeps it recognisable as a real in
    // the text. The reader is more lenient and also takes a bare 2 for a real constant.
    EXPECT_NE(Predicate::toJsonText(Predicate(E(), E(2.0), 0, 0)).find("\"value\":2.0"), std::string::npos);

    // A kind the writer does not know is written as {}, which does not read back.
    Predicate odd;
    odd.type = 5;
    EXPECT_EQ(Predicate::toJsonText(odd), "{}");
    EXPECT_FALSE(read("{}"));
}

TEST(PredicateJson, ReaderTakesAndRefuses)
{
    struct Case {
        std::string json;
        // std::nullopt means that the whole tree must be refused.
        std::optional<Predicate> expected;
    };
    // Expressions of an unknown kind and constants of an unknown type are kept by the reader with
    // their number, unlike rules of an unknown kind, so the expected operands are built by setting
    // the fields directly.
    E kind7;
    kind7.type = 7;
    E constant9;
    constant9.constantType = 9;
    const auto title = E::forKey(PredicateKey::title);
    // Numbers must be integers where the form asks for them: a type of 1.0, an option of -1 and an
    // integer constant of 9223372036854775808, one above the 64-bit maximum, are refused. When a
    // member appears twice the first one counts, so type 0 followed by type 2 reads as a constant
    // rule. Elements of subPreds that cannot be read, such as type 9 or 42, are dropped and the
    // rest is kept. Bad elements in args or values refuse the whole tree, as a shortened operand
    // would mean something else.
    const std::vector<Case> cases = {
        {R"({"type":0,"value":false})", Predicate(false)},
        {R"({"type":0})", std::nullopt},
        {R"({"type":0,"value":1})", std::nullopt},
        {R"({"type":1.0,"value":true})", std::nullopt},
        {R"({"type":3})", std::nullopt},
        {R"([{"type":0,"value":true}])", std::nullopt},
        {R"({"type":0,"value":true,"type":2})", Predicate(true)},
        {R"({"type":1,"comparisonType":4,"option":-1,"left":{"type":4,"key":3},"right":{"type":0,"constant":0}})",
         std::nullopt},
        {R"({"type":1,"comparisonType":4,"option":2,"left":{"type":4,"key":3},"right":{"type":0,"constant":0}})",
         Predicate(title, E(), 4, 2)},
        {R"({"type":1,"comparisonType":4,"option":0,"left":{"type":4,"key":3}})", std::nullopt},
        {R"({"type":2,"compoundType":1,"subPreds":[{"type":9},42,{"type":0,"value":true}]})",
         Predicate(CompoundType::andPredicate, {Predicate(true)})},
        {R"({"type":2,"compoundType":1,"subPreds":[]})", Predicate(CompoundType::andPredicate, {})},
        {R"({"type":2,"compoundType":1,"subPreds":{}})", std::nullopt},
        {comparisonWith(R"({"type":7})"), Predicate(title, kind7, 4, 0)},
        {comparisonWith(R"({"type":0,"constant":1,"value":2.5})"), std::nullopt},
        {comparisonWith(R"({"type":0,"constant":1,"value":9223372036854775808})"), std::nullopt},
        {comparisonWith(R"({"type":0,"constant":2,"value":2})"), Predicate(title, E(2.0), 4, 0)},
        {comparisonWith(R"({"type":0,"constant":0})"), Predicate(title, E(), 4, 0)},
        {comparisonWith(R"({"type":0,"constant":9})"), Predicate(title, constant9, 4, 0)},
        // A text holding a NUL would be cut at it by the comparisons: the tree is refused.
        {comparisonWith(R"({"type":0,"constant":3,"value":"a\u0000b"})"), std::nullopt},
        {comparisonWith(R"({"type":0,"constant":6,"values":["\u0000"]})"), std::nullopt},
        // Lists holding elements of another type are refused rather than read in part.
        {comparisonWith(R"({"type":0,"constant":4,"values":[1,"2"]})"), std::nullopt},
        {comparisonWith(R"({"type":0,"constant":4,"values":[1,2.5]})"), std::nullopt},
        {comparisonWith(R"({"type":0,"constant":5,"values":[1,null]})"), std::nullopt},
        {comparisonWith(R"({"type":0,"constant":6,"values":["a",3]})"), std::nullopt},
        {comparisonWith(R"({"type":0,"constant":6,"values":"a"})"), std::nullopt},
        {comparisonWith(R"({"type":5,"function":3,"args":[{"type":4,"key":3},7]})"), std::nullopt},
        {comparisonWith(R"({"type":14,"values":[{"type":"x"}]})"), std::nullopt},
        {R"({"type":1,"comparisonType":4,"option":0,"left":{"type":4,"key":3},"right":{"type":0,"constant":3}})",
         std::nullopt},
        {"not json", std::nullopt},
    };
    // Comparing the optionals covers both outcomes: a refusal must match std::nullopt, and a tree
    // must match in full.
    for (const auto& c : cases) EXPECT_EQ(read(c.json), c.expected) << c.json;
}

TEST(PredicateJson, DeepOrLargeTreesAreRefusedWhole)
{
    // Wraps the inner text in the given number of NOT compounds. A depth of 2 writes the opening
    // part twice, then the inner text, then "]}" twice. The text is built in loops, so making a
    // very deep one needs no recursion here either.
    const auto nestedNots = [](int depth, const std::string& inner) {
        std::string json;
        for (int i = 0; i < depth; ++i) json += R"({"type":2,"compoundType":0,"subPreds":[)";
        json += inner;
        for (int i = 0; i < depth; ++i) json += "]}";
        return json;
    };
    const std::string leaf = R"({"type":0,"value":true})";
    // Marks the limit from the accepted side: exactly kMaxJsonDepth compounds around one leaf must
    // still read.
    EXPECT_TRUE(read(nestedNots(Predicate::kMaxJsonDepth, leaf)));
    // Deep enough to overflow the stack of a recursive parser or reader.
    EXPECT_FALSE(read(nestedNots(200000, leaf)));
    // Inside a compound a tree beyond the cap is not merely dropped: "true and (too deep)"
    // must not read as "true".
    EXPECT_FALSE(read(R"({"type":2,"compoundType":1,"subPreds":[)" + leaf + "," +
                      nestedNots(Predicate::kMaxJsonDepth + 1, leaf) + "]}"));
    // The nesting now sits in function arguments and not in compounds, so a limit that counted
    // only rules would miss it.
    std::string nestedArgs;
    for (int i = 0; i < 100000; ++i) nestedArgs += R"({"type":5,"function":2,"args":[)";
    nestedArgs += R"({"type":0,"constant":1,"value":1})";
    for (int i = 0; i < 100000; ++i) nestedArgs += "]}";
    EXPECT_FALSE(read(comparisonWith(nestedArgs)));

    // This tree is only two levels deep, so depth cannot be what refuses it. It holds
    // kMaxJsonNodes leaves plus the compound around them, one node more than the cap.
    std::string wide = R"({"type":2,"compoundType":2,"subPreds":[)";
    for (int i = 0; i < Predicate::kMaxJsonNodes; ++i) wide += std::string(i ? "," : "") + leaf;
    wide += "]}";
    EXPECT_FALSE(read(wide));
}

}  // namespace TestFile_library_predicates_PredicateJsonTest
