// SPDX-License-Identifier: GPL-3.0-or-later
// Rules of the older edition, archived by Python's own binary property-list writer the way
// the keyed archiver lays out predicate objects, converted into rule trees; and archives that
// are damaged, hostile or of the wrong kind, which fail with the one text.

#include "library/predicates/ArchivedPredicate.h"

#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace TestFile_library_predicates_ArchivedPredicateTest {

using namespace Corvelane::Data;
using E = PredicateExpression;

namespace {

// Runs the archive writer once for the suite and keeps its output in a shared map from case name
// to Base64 text. The tests fetch entries through archive(), pass them to decodeArchivedPredicate
// and check the tree or the exception that comes back. The map is built before the first test and
// deleted after the last, and the tests just read it, so their order does not matter.
class ArchivedRules : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string lines;
        // The map is created after this check because a failing ASSERT returns from the function
        // at once; nothing is parsed from a run that did not give 0.
        ASSERT_EQ(Corvelane::Testing::runCommand(
                      "/usr/bin/python3 '" + Corvelane::Testing::sourceDir() + "/tests/support/write_archived_rules.py'", &lines),
                  0);
        s_archives = new std::map<std::string, std::string>();
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            // Splits at the first tab, so "true<tab>Abc" is stored as "true" with the text "Abc".
            // A line without a tab is skipped, and if a name came twice the later line would win.
            if (tab != std::string::npos) (*s_archives)[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    static void TearDownTestSuite()
    {
        delete s_archives;
        s_archives = nullptr;
    }
    // An unknown name is recorded as a failure but still gives a usable reference, so the caller
    // carries on with an empty text instead of reading past the end of the map.
    static const std::string& archive(const std::string& name)
    {
        // Static because the function returns a reference, which must stay valid after the call.
        static const std::string none;
        const auto found = s_archives->find(name);
        // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a
        // function that has to return one.
        EXPECT_NE(found, s_archives->end()) << name;
        return found == s_archives->end() ? none : found->second;
    }
    static std::map<std::string, std::string>* s_archives;
};

std::map<std::string, std::string>* ArchivedRules::s_archives = nullptr;

// Takes both operands first and the comparison type third. The helper of the same name in
// PredicateSqlTest.cpp puts the type between the operands, so rows cannot be copied from one table
// to the other unchanged.
Predicate compare(E left, E right, ComparisonType type, std::uint32_t option = 0)
{
    return Predicate(std::move(left), std::move(right), type, option);
}

E key(PredicateKey k) { return E::forKey(k); }
E text(const char* value) { return E(std::string(value)); }
// The argument type picks the kind of constant: std::int64_t makes an integer constant and double
// a real one. The two are written differently as JSON, so 7 and 7.0 are not interchangeable in the
// expected trees.
E integer(std::int64_t value) { return E(value); }
E real(double value) { return E(value); }

}  // namespace

TEST_F(ArchivedRules, ConvertNodeByNode)
{
    struct Case {
        const char* name;
        // The tree the archive of that name must convert to. Predicate(false) stands for a rule
        // that could not be carried over and therefore selects nothing.
        Predicate expected;
    };
    // In addedLastWeek 604800 seconds are divided by 86400 to give the real 7.0, because the
    // offset is subtracted from now; addedDirect keeps the integer 604800. In the same way an
    // offset on releaseDate becomes 1.0, while one on playCount stays 86400. The date in date1970
    // becomes 2440587.5, the Julian day on which 1970 begins in UTC. Compounds without operands
    // convert to true, whereas unsupported operators and modifiers convert to false. In
    // capitalTitle and unknownFunction one operand becomes the integer 0 and the comparison itself
    // is kept.
    const std::vector<Case> cases = {
        {"true", Predicate(true)},
        {"false", Predicate(false)},
        {"emptyNot", Predicate(true)},
        {"emptyOr", Predicate(true)},
        {"genreCi", compare(key(PredicateKey::genre), text("Rock"), ComparisonType::equalTo, 1)},
        {"genreDiacritic", compare(key(PredicateKey::genre), text("Rock"), ComparisonType::equalTo, 0)},
        {"genreNormalised", compare(key(PredicateKey::genre), text("Rock"), ComparisonType::equalTo, 4)},
        {"genreNone", compare(key(PredicateKey::genre), text("Rock"), ComparisonType::equalTo, 0)},
        // Seconds against now become days; the same number against the key alone stays.
        {"addedLastWeek",
         compare(key(PredicateKey::addedDate),
                 E::forFunction(PredicateFunction::subtract, {E::forFunction(PredicateFunction::now, {}), real(7.0)}),
                 ComparisonType::greaterThanOrEqualTo)},
        {"addedDirect", compare(key(PredicateKey::addedDate), integer(604800), ComparisonType::greaterThanOrEqualTo)},
        {"releasedAddTo",
         compare(key(PredicateKey::title),
                 E::forFunction(PredicateFunction::add, {key(PredicateKey::releaseDate), real(1.0)}),
                 ComparisonType::equalTo)},
        {"playCountOffset",
         compare(key(PredicateKey::title),
                 E::forFunction(PredicateFunction::add, {key(PredicateKey::playCount), integer(86400)}),
                 ComparisonType::equalTo)},
        {"date1970", compare(key(PredicateKey::lastPlayedDate), real(2440587.5), ComparisonType::greaterThan)},
        {"integral", compare(key(PredicateKey::rating), integer(3), ComparisonType::equalTo)},
        // Not integral: a real as it is, even where seconds would become days.
        {"half",
         compare(key(PredicateKey::rating),
                 E::forFunction(PredicateFunction::add, {E::forFunction(PredicateFunction::now, {}), real(2.5)}),
                 ComparisonType::equalTo)},
        {"anyContains", compare(E::aggregate({text("a"), text("b")}), text("x"), ComparisonType::contains, 0)},
        {"allIn", compare(key(PredicateKey::genre), E::aggregate({text("Rock"), text("Jazz")}), ComparisonType::in, 0)},
        {"anyEquals", Predicate(false)},
        {"allContains", Predicate(false)},
        {"customSelector", Predicate(false)},
        // An operator the conversion does not know selects nothing, not "begins with".
        {"unknownOperator", Predicate(false)},
        {"between", compare(key(PredicateKey::year), E::aggregate({integer(1990), integer(1999)}), ComparisonType::between)},
        {"contains", compare(key(PredicateKey::title), text("love"), ComparisonType::contains, 1)},
        {"anyArtist", compare(key(PredicateKey::artistsNames), text("B"), ComparisonType::beginsWith)},
        {"capitalTitle", compare(integer(0), text("B"), ComparisonType::beginsWith)},
        {"atSuffix", compare(key(PredicateKey::artistsNames), text("B"), ComparisonType::beginsWith)},
        {"doubleDot", compare(key(PredicateKey::albumTitle), text("B"), ComparisonType::beginsWith)},
        {"albumDr", compare(key(PredicateKey::dynamicRangeDr), integer(8), ComparisonType::greaterThan)},
        {"unknownFunction", compare(key(PredicateKey::bpm), integer(0), ComparisonType::greaterThan)},
        {"maxOf",
         compare(key(PredicateKey::bpm), E::forFunction(PredicateFunction::max, {integer(1), integer(2), integer(3)}),
                 ComparisonType::greaterThan)},
        {"orOfTwo", Predicate(CompoundType::orPredicate,
                              {compare(key(PredicateKey::title), text("A"), ComparisonType::beginsWith),
                               compare(key(PredicateKey::bpm), integer(120), ComparisonType::greaterThan)})},
        // "None of" stays a negation, over the OR of its rules or over the one rule.
        {"noneOfTwo", Predicate(CompoundType::notPredicate,
                                {Predicate(CompoundType::orPredicate,
                                           {compare(key(PredicateKey::title), text("A"), ComparisonType::beginsWith),
                                            compare(key(PredicateKey::bpm), integer(120), ComparisonType::greaterThan)})})},
        {"noneOfOne", Predicate(CompoundType::notPredicate,
                                {compare(key(PredicateKey::genre), text("Rock"), ComparisonType::equalTo, 1)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Catching inside the loop turns an exception into a failure of this one case, named by
        // the trace, and lets the remaining cases run.
        try {
            const Predicate converted = decodeArchivedPredicate(archive(c.name));
            // Comparing the JSON texts makes a mismatch readable in the test output. It also tells
            // integer and real constants apart, since the text carries the constant's type along
            // with its value.
            EXPECT_EQ(Predicate::toJsonText(converted), Predicate::toJsonText(c.expected));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

// Wraps a good archive and expects the same tree as the genreCi row of the table above, so the
// line breaks must change nothing in the result.
TEST_F(ArchivedRules, LineBreaksAndSpacesInTheTextAreSkipped)
{
    const std::string& base64 = archive("genreCi");
    std::string wrapped;
    // Pieces of 60 characters hold 15 whole Base64 groups of four, so a break falls between
    // groups. substr shortens the last piece by itself when fewer than 60 characters are left.
    for (std::size_t i = 0; i < base64.size(); i += 60) wrapped += base64.substr(i, 60) + "\r\n ";
    EXPECT_EQ(decodeArchivedPredicate(wrapped),
              compare(key(PredicateKey::genre), text("Rock"), ComparisonType::equalTo, 1));
}

TEST_F(ArchivedRules, DamagedHostileAndForeignArchivesFailWithOneText)
{
    const std::vector<std::string> names = {"expressionRoot", "windowRoot", "wrongMemberType", "operandOfAnotherClass",
                                            "cyclic",         "many",       "truncated",       "deep",
                                            "large"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        try {
            (void)decodeArchivedPredicate(archive(name));
            // Reached only when the conversion returns normally. The tree itself does not matter
            // here: getting one at all is the failure.
            ADD_FAILURE() << "converted";
        } catch (const std::runtime_error& error) {
            // The text is compared in full, so callers see the same message whichever way the
            // archive is broken. An exception that is not a std::runtime_error is not caught here
            // and fails the test as well.
            EXPECT_STREQ(error.what(), "Incorrect NSPredicate archive");
        }
    }
    // These inputs are written in place and do not come from the script. For them the type of the
    // exception is checked, not its text.
    for (const std::string text : {"", "   ", "not base64 at all!", "YnBsaXN0MDA=", "e30="}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)decodeArchivedPredicate(text), std::runtime_error);
    }
}

}  // namespace TestFile_library_predicates_ArchivedPredicateTest
