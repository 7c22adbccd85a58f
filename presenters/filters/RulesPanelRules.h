#pragma once
// The filters editor panel's small rules, kept apart from its widgets: dates as the Julian day
// numbers a date rule stores, the compound label, the dock buttons' states and tool tips, the
// panel's sizes, and the choice list of a multiple-choice rule. Any thread.

#include "presenters/filters/SmartRules.h"

#include <cstdint>
#include <string>

namespace Corvelane::Controller {

// The day a date rule stores for an instant (seconds since 1970, UTC): the whole part of the
// instant's Julian date, so a day runs from noon to noon UTC.
std::int64_t julianDayOfInstant(std::int64_t unixSeconds);
// The instant a stored day is shown at: noon UTC of that day's calendar date.
std::int64_t instantOfJulianDay(std::int64_t day);

// "FiltersRulesCompoundAll", "...Any", "...None" localised for 0, 1, 2; empty for any other.
std::string rulesCompoundLabel(int compound);

// The two dock buttons for a placement (0 hidden, 1 floating, 2 docked left, 3 docked right),
// and the placement each asks for when clicked.
struct DockButtons {
    bool leftDocked = false;
    bool rightDocked = false;
    std::string leftTooltipKey;
    std::string rightTooltipKey;
    int leftTarget = 2;
    int rightTarget = 3;
    bool operator==(const DockButtons&) const = default;
};
DockButtons dockButtons(int docking);

struct RulesPanelSizes {
    double rowHeight = 20;
    double choiceListRowHeight = 100;
    double cellFont = 11;
    double titleFont = 12;
    double indexWidth = 20;
    double keyWidth = 100;
    double comparisonWidth = 80;
    bool operator==(const RulesPanelSizes&) const = default;
};
RulesPanelSizes rulesPanelSizes(bool largeFont);
// A rule row's height: the choice list of a multiple-choice rule, else the table's row.
double ruleRowHeight(const Data::SmartRuleRow& row, bool largeFont);

// A check box of a multiple-choice rule: `choice` joins the chosen ones (kept ascending, once)
// or leaves them.
void setRuleChoice(Data::SmartRuleRow& row, std::uint64_t choice, bool chosen);

}  // namespace Corvelane::Controller
