// The filters editor panel's rules: Julian days of a date rule at the noon boundary, the
// compound label, the dock buttons, the sizes and the choice list of a multiple-choice rule.

#include "presenters/filters/RulesPanelRules.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_filters_RulesPanelRulesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

TEST(RulesPanelRules, ADateRuleStoresTheJulianDayThatRunsFromNoonToNoonUtc)
{
    struct Case {
        const char* instant;
        std::int64_t seconds;
        std::int64_t day;
    };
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
    for (const std::int64_t day : {2440587, 2440588, 2460000})
        EXPECT_EQ(julianDayOfInstant(instantOfJulianDay(day)), day) << day;
}

TEST(RulesPanelRules, CompoundLabelDockButtonsAndSizes)
{
    EXPECT_EQ(rulesCompoundLabel(0), "Match all of the following rules");
    EXPECT_EQ(rulesCompoundLabel(2), "Match none of the following rules");
    EXPECT_EQ(rulesCompoundLabel(3), "");
    EXPECT_EQ(rulesCompoundLabel(-1), "");

    struct Case {
        int docking;
        DockButtons buttons;
    };
    const Case cases[] = {
        {2, {true, false, "Tooltip_FilterEditor_Toolbar_Undock", "Tooltip_FilterEditor_Toolbar_PanelRight", 1, 3}},
        {3, {false, true, "Tooltip_FilterEditor_Toolbar_PanelLeft", "Tooltip_FilterEditor_Toolbar_Undock", 2, 1}},
        {1, {false, false, "Tooltip_FilterEditor_Toolbar_PanelLeft", "Tooltip_FilterEditor_Toolbar_PanelRight", 2, 3}},
        {0, {false, false, "Tooltip_FilterEditor_Toolbar_PanelLeft", "Tooltip_FilterEditor_Toolbar_PanelRight", 2, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(dockButtons(c.docking), c.buttons) << c.docking;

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
    Data::SmartRuleRow row;
    for (const Step& step : {Step{3, true, {3}}, Step{1, true, {1, 3}}, Step{3, true, {1, 3}}, Step{2, false, {1, 3}},
                             Step{1, false, {3}}, Step{0, true, {0, 3}}}) {
        setRuleChoice(row, step.choice, step.chosen);
        EXPECT_EQ(row.enumChoices, step.after) << step.choice << (step.chosen ? " on" : " off");
    }
}

}  // namespace TestFile_presenters_filters_RulesPanelRulesTest
