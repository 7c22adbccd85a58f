// SPDX-License-Identifier: GPL-3.0-or-later
// The filters editor panel's rules: Julian days of a date rule at the noon boundary, the
// compound label, the dock buttons, the sizes and the choice list of a multiple-choice rule.

#include "presenters/filters/RulesPanelRules.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_filters_RulesPanelRulesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

// Checks the day number on both sides of a noon, before and after 1970, and then that the inverse
// function leads back to the same day.
TEST(RulesPanelRules, ADateRuleStoresTheJulianDayThatRunsFromNoonToNoonUtc)
{
    struct Case {
        const char* instant;
        std::int64_t seconds;
        std::int64_t day;
    };
    // The expected days fit floor((seconds + 43200) / 86400) + 2440587. The last row is the one
    // that needs rounding down: -43201 + 43200 is -1, which must become day offset -1 and so
    // 2440586. Plain integer division would cut it to 0 and give 2440587.
    const Case cases[] = {
        {"1 January 1970 00:00 UTC", 0, 2440587},
        {"1 January 1970 11:59:59 UTC", 43199, 2440587},
        {"1 January 1970 12:00 UTC", 43200, 2440588},
        {"2 January 1970 11:59:59 UTC", 129599, 2440588},
        {"2 January 1970 12:00 UTC", 129600, 2440589},
        {"31 December 1969 12:00 UTC", -43200, 2440587},
        {"31 December 1969 11:59:59 UTC", -43201, 2440586},
    };
    for (const Case& c : cases) EXPECT_EQ(julianDayOfInstant(c.seconds), c.day) << c.instant;
    // A stored day is shown at noon UTC of its date, which stores the same day again.
    EXPECT_EQ(instantOfJulianDay(2440588), 43200);
    // Day to instant to day has to be the identity, or a rule would move by a day when it is read
    // and stored again. The other direction loses the time of day: second 129599 lies in day
    // 2440588, whose instant is 43200.
    for (const std::int64_t day : {2440587, 2440588, 2460000})
        EXPECT_EQ(julianDayOfInstant(instantOfJulianDay(day)), day) << day;
}

TEST(RulesPanelRules, CompoundLabelDockButtonsAndSizes)
{
    EXPECT_EQ(rulesCompoundLabel(0), "Match all of the following rules");
    EXPECT_EQ(rulesCompoundLabel(2), "Match none of the following rules");
    // An index past the last label and a negative one both give an empty text, so the function has
    // to check both ends before it picks a label.
    EXPECT_EQ(rulesCompoundLabel(3), "");
    EXPECT_EQ(rulesCompoundLabel(-1), "");

    struct Case {
        int docking;
        DockButtons buttons;
    };
    // The two numbers belong to the two buttons and use the same values as docking: Undock goes
    // with 1, PanelLeft with 2 and PanelRight with 3. At docking 2 the first button is on and
    // offers Undock with 1, while the second still offers 3. Docking 0 gives the same buttons as
    // 1.
    const Case cases[] = {
        {2, {true, false, "Tooltip_FilterEditor_Toolbar_Undock", "Tooltip_FilterEditor_Toolbar_PanelRight", 1, 3}},
        {3, {false, true, "Tooltip_FilterEditor_Toolbar_PanelLeft", "Tooltip_FilterEditor_Toolbar_Undock", 2, 1}},
        {1, {false, false, "Tooltip_FilterEditor_Toolbar_PanelLeft", "Tooltip_FilterEditor_Toolbar_PanelRight", 2, 3}},
        {0, {false, false, "Tooltip_FilterEditor_Toolbar_PanelLeft", "Tooltip_FilterEditor_Toolbar_PanelRight", 2, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(dockButtons(c.docking), c.buttons) << c.docking;

    // The first row keeps its default constantType and stands for a rule of ordinary height. The
    // second differs from it in the type alone, so the step from 26 to 100 comes from
    // multipleChoice.
    Data::SmartRuleRow text, choices;
    choices.constantType = int(Data::SmartRuleValueType::multipleChoice);
    EXPECT_EQ(ruleRowHeight(text, false), 20);
    EXPECT_EQ(ruleRowHeight(text, true), 26);
    EXPECT_EQ(ruleRowHeight(choices, true), 100);
    EXPECT_EQ(rulesPanelSizes(true).keyWidth, 130);
    EXPECT_EQ(rulesPanelSizes(false).comparisonWidth, 80);
}

TEST(RulesPanelRules, TheChoicesOfAMultipleChoiceRuleStayAscendingAndOnce)
{
    struct Step {
        std::uint64_t choice;
        bool chosen;
        std::vector<std::uint64_t> after;
    };
    // One row goes through all the steps, so each expected list builds on the step before and the
    // steps cannot be reordered.
    Data::SmartRuleRow row;
    // Choice 1 arrives after 3 but lands in front of it, so a choice is put in its sorted place
    // and not at the end. Switching 3 on again adds no duplicate, switching off the absent 2 is
    // ignored, and 0 counts as a choice like the others.
    for (const Step& step : {Step{3, true, {3}}, Step{1, true, {1, 3}}, Step{3, true, {1, 3}}, Step{2, false, {1, 3}},
                             Step{1, false, {3}}, Step{0, true, {0, 3}}}) {
        setRuleChoice(row, step.choice, step.chosen);
        EXPECT_EQ(row.enumChoices, step.after) << step.choice << (step.chosen ? " on" : " off");
    }
}

TEST(RulesPanelRules, FilterColumnsAreNumberedAfterTheRulesAndTakeTheNextCriterion)
{
    // The number is the column index plus the rule count plus one: with three rules the first
    // column gets 0 + 3 + 1 = 4.
    EXPECT_EQ(filterRowNumber(0, 3), 4u);
    EXPECT_EQ(filterRowNumber(1, 3), 5u);
    const auto column = [](std::optional<std::int64_t> criteria) {
        Data::FilterBrowserColumn made;
        made.criteria = criteria;
        return made;
    };
    struct Case {
        const char* behaviour;
        std::vector<Data::FilterBrowserColumn> columns;
        std::size_t offered;
        std::int64_t next;
    };
    // The results fit the last column's criterion plus one, modulo the number offered: 3 + 1 = 4
    // wraps to 0 when 4 are offered. A column without criterion counts as 0, so 1 follows it, or 0
    // when a single criterion is offered. With no columns the answer is 0.
    const Case cases[] = {
        {"the first column", {}, 4, 0},
        {"after criterion 1", {column(0), column(1)}, 4, 2},
        {"after the last criterion it wraps", {column(3)}, 4, 0},
        {"after a column without criterion", {column(std::nullopt)}, 4, 1},
        {"after a column without criterion on a page of one criterion", {column(std::nullopt)}, 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(nextFilterCriterion(c.columns, c.offered), c.next) << c.behaviour;
    // The start moves back by one column, but stays at 0 when it is there already.
    EXPECT_EQ(filterStartAfterRemoving(0), 0u);
    EXPECT_EQ(filterStartAfterRemoving(2), 1u);
}

TEST(RulesPanelRules, TheSearchFoldsAsciiLettersOnly)
{
    struct Case {
        const char* name;
        const char* search;
        bool matches;
    };
    // An empty search matches a named value but not an empty name. The bytes of É and é differ
    // just in bit 0x20 of the second byte (0x89 and 0xa9), so a fold that set this bit without
    // first checking for A to Z would make them equal. The search text is looked for as one piece:
    // "appa z" is not split into words, though Zappa holds both parts.
    const Case cases[] = {
        {"Rock", "roc", true},
        {"Progressive Rock", "roc", true},
        {"Jazz", "roc", false},
        {"Jazz", "", true},
        {"", "", false},
        {"\xc3\x89t\xc3\xa9", "\xc3\x89", true},   // "Été" holds "É"
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89", false},  // "été" does not: only ASCII letters fold
        {"ROCK", "rOc", true},
        {"JAZZ", "zz", true},  // the last letter of the alphabet folds like the first
        {"Jazz", "ZZ", true},
        {"Zappa", "appa z", false},
    };
    for (const Case& c : cases) EXPECT_EQ(filterValueMatches(c.name, c.search), c.matches) << c.name << " / " << c.search;
}

TEST(RulesPanelRules, CheckingAndUncheckingValues)
{
    const Data::FilterValue all{true, std::nullopt, "All", ""};
    const Data::FilterValue rock{false, std::string("rock"), "Rock", ""};
    const Data::FilterValue jazz{false, std::string("jazz"), "Jazz", ""};
    Data::FilterBrowserColumn column;
    // The order matters, since the cases below name a value by its index: 0 is the all entry, 1
    // rock and 2 jazz.
    column.values = {all, rock, jazz};
    using Values = std::vector<Data::FilterValue>;
    struct Case {
        const char* behaviour;
        Values chosen;
        std::size_t value;
        bool on;
        // No value means that the check changes nothing; an empty list is a real change that
        // leaves nothing chosen.
        std::optional<Values> after;
    };
    const Case cases[] = {
        {"checking a value takes the all entry away", {all}, 1, true, Values{rock}},
        {"checking a second value adds it", {rock}, 2, true, Values{rock, jazz}},
        {"checking a chosen value changes nothing", {rock}, 1, true, std::nullopt},
        {"unchecking the last value leaves none", {rock}, 1, false, Values{}},
        {"unchecking a value not chosen changes nothing", {rock}, 2, false, std::nullopt},
        {"checking the all entry makes it stand alone", {rock, jazz}, 0, true, Values{all}},
        {"the all entry cannot be unchecked by itself", {all}, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        column.selectedValues = c.chosen;
        EXPECT_EQ(valuesAfterCheck(column, c.value, c.on, c.value == 0), c.after) << c.behaviour;
    }
    // From here the checks go by selection, which holds ids, and not by selectedValues, which
    // still holds the all entry from the last case. An empty selection counts as the all entry
    // being checked.
    column.selection = {};
    EXPECT_TRUE(filterValueChecked(column, all));
    EXPECT_FALSE(filterValueChecked(column, rock));
    column.selection = {std::string("rock")};
    EXPECT_FALSE(filterValueChecked(column, all));
    EXPECT_TRUE(filterValueChecked(column, rock));
}

TEST(RulesPanelRules, TheValuesButtonIsWideEnoughForItsWidestValueWithinBounds)
{
    const struct {
        const char* what;
        std::vector<double> names;
        double width;
    } cases[] = {
        {"no values yet: the least width", {}, kFilterValuesLeastWidth},
        {"short names: the least width", {30, 52}, kFilterValuesLeastWidth},
        {"the widest name beside its check box", {60, 150, 90}, 194},
        {"a very long name: the most width, elided there", {900}, kFilterValuesMostWidth},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(filterValuesButtonWidth(c.names), c.width) << c.what;
}

}  // namespace TestFile_presenters_filters_RulesPanelRulesTest
