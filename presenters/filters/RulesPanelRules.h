// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filters editor panel's small rules, kept apart from its widgets: dates as the Julian day
// numbers a date rule stores, the compound label and its buttons' borders, the dock buttons' states and tool tips, the
// panel's sizes, and the choice list of a multiple-choice rule. Any thread.

#include "library/predicates/FilterBrowserColumn.h"
#include "presenters/filters/SmartRules.h"
#include "presenters/theme/Palette.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Controller {

// The day a date rule stores for an instant (seconds since 1970, UTC): the whole part of the
// instant's Julian date, so a day runs from noon to noon UTC.
std::int64_t julianDayOfInstant(std::int64_t unixSeconds);
// The instant a stored day is shown at: noon UTC of that day's calendar date.
std::int64_t instantOfJulianDay(std::int64_t day);

// "FiltersRulesCompoundAll", "...Any", "...None" localised for 0, 1, 2; empty for any other.
std::string rulesCompoundLabel(int compound);

// A compound button's border: disabled controlDisabled, else on highlightedText, else held down
// text, else control.
Theme::Colour rulesCompoundBorder(bool enabled, bool on, bool highlighted);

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

// The width of a filter column's values button, whose popup takes its width: room for the
// widest value name (`nameWidths`, measured in the values' font) beside its check box, never
// below a width that reads a few words nor above one that would crowd the editor.
inline constexpr double kFilterValuesLeastWidth = 160, kFilterValuesMostWidth = 320;
double filterValuesButtonWidth(const std::vector<double>& nameWidths);

// The filter columns numbered after the rules: column `column` with `rules` rule rows.
std::size_t filterRowNumber(std::size_t column, std::size_t rules);
// The criterion (an index of the page's criteria) a new column takes: the one after the last
// column's, wrapping to the first; 1 after a column without criterion; 0 for the first column
// and whenever the page offers no such criterion.
std::int64_t nextFilterCriterion(const std::vector<Data::FilterBrowserColumn>& columns, std::size_t offered);
// The column the page refilters from once column `column` is removed.
std::size_t filterStartAfterRemoving(std::size_t column);

// Whether a value's name holds the search text: byte by byte, ASCII letters without regard to
// case and every other byte exactly (an accented capital matches only itself). An empty text
// keeps every value with a name; a value without a name never matches.
bool filterValueMatches(std::string_view name, std::string_view search);

// The column's chosen values after the check box of `valueIndex` (an index of its values)
// turned `on`, when the popup's first row shows that value; none when nothing changes.
std::optional<std::vector<Data::FilterValue>> valuesAfterCheck(const Data::FilterBrowserColumn& column,
                                                               std::size_t valueIndex, bool on, bool firstRow);
// Whether the box of a value shows checked: its key is chosen, or nothing is and it is the
// all-values entry.
bool filterValueChecked(const Data::FilterBrowserColumn& column, const Data::FilterValue& value);

}  // namespace Corvelane::Controller
