#include "presenters/filters/RulesPanelRules.h"

#include "foundation/strings/LocalizedString.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// The Julian day number of 1 January 1970 at 00:00 UTC is 2440587.5: whole days start at noon.
constexpr std::int64_t kJulianDayAtEpochNoon = 2440588;

}  // namespace

std::int64_t julianDayOfInstant(std::int64_t unixSeconds)
{
    // floor(seconds / 86400 + 2440587.5) in whole numbers, also for instants before 1970.
    const std::int64_t sinceNoon = unixSeconds - kSecondsPerDay / 2;
    const std::int64_t days = sinceNoon >= 0 ? sinceNoon / kSecondsPerDay : -((-sinceNoon + kSecondsPerDay - 1) / kSecondsPerDay);
    return kJulianDayAtEpochNoon + days;
}

std::int64_t instantOfJulianDay(std::int64_t day)
{
    return day * kSecondsPerDay - 210866760000;
}

std::string rulesCompoundLabel(int compound)
{
    switch (compound) {
    case 0: return Util::localizedString("FiltersRulesCompoundAll");
    case 1: return Util::localizedString("FiltersRulesCompoundAny");
    case 2: return Util::localizedString("FiltersRulesCompoundNone");
    default: return {};
    }
}

DockButtons dockButtons(int docking)
{
    DockButtons buttons;
    buttons.leftDocked = docking == 2;
    buttons.rightDocked = docking == 3;
    buttons.leftTooltipKey = buttons.leftDocked ? "Tooltip_FilterEditor_Toolbar_Undock" : "Tooltip_FilterEditor_Toolbar_PanelLeft";
    buttons.rightTooltipKey =
        buttons.rightDocked ? "Tooltip_FilterEditor_Toolbar_Undock" : "Tooltip_FilterEditor_Toolbar_PanelRight";
    // A docked side's button floats the panel again.
    buttons.leftTarget = buttons.leftDocked ? 1 : 2;
    buttons.rightTarget = buttons.rightDocked ? 1 : 3;
    return buttons;
}

RulesPanelSizes rulesPanelSizes(bool largeFont)
{
    if (!largeFont) return {};
    return {26, 100, 15, 16, 26, 130, 104};
}

double ruleRowHeight(const Data::SmartRuleRow& row, bool largeFont)
{
    const auto sizes = rulesPanelSizes(largeFont);
    return row.constantType == int(Data::SmartRuleValueType::multipleChoice) ? sizes.choiceListRowHeight : sizes.rowHeight;
}

void setRuleChoice(Data::SmartRuleRow& row, std::uint64_t choice, bool chosen)
{
    auto& picked = row.enumChoices;
    const auto at = std::lower_bound(picked.begin(), picked.end(), choice);
    const bool present = at != picked.end() && *at == choice;
    if (chosen && !present) picked.insert(at, choice);
    if (!chosen && present) picked.erase(at);
}

}  // namespace Corvelane::Controller
