// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/filters/RulesPanelRules.h"

#include "foundation/strings/LocalizedString.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

// Unix time has no leap seconds, so each day counts exactly this many.
constexpr std::int64_t kSecondsPerDay = 86400;
// The Julian day number of 1 January 1970 at 00:00 UTC is 2440587.5: whole days start at noon.
constexpr std::int64_t kJulianDayAtEpochNoon = 2440588;

}  // namespace

std::int64_t julianDayOfInstant(std::int64_t unixSeconds)
{
    // floor(seconds / 86400 + 2440587.5) in whole numbers, also for instants before 1970.
    const std::int64_t sinceNoon = unixSeconds - kSecondsPerDay / 2;
    // Integer division rounds towards zero, so the negative side is rounded up in magnitude to get
    // a floor. Second 0 is -43200 after the shift, gives -1 and ends as day 2440587; second 43200
    // gives 0 and day 2440588.
    const std::int64_t days = sinceNoon >= 0 ? sinceNoon / kSecondsPerDay : -((-sinceNoon + kSecondsPerDay - 1) / kSecondsPerDay);
    return kJulianDayAtEpochNoon + days;
}

std::int64_t instantOfJulianDay(std::int64_t day)
{
    // The constant is 2440587.5 times 86400. Day 2440588 becomes 43200, noon on 1 January 1970,
    // and julianDayOfInstant turns that back into 2440588.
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

Theme::Colour rulesCompoundBorder(bool enabled, bool on, bool highlighted)
{
    // The order sets the precedence: a disabled button looks disabled even when it is on, and
    // being on outweighs the highlight.
    if (!enabled) return Theme::Colour::controlDisabled;
    if (on) return Theme::Colour::highlightedText;
    return highlighted ? Theme::Colour::text : Theme::Colour::control;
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
    // The values are matched to the members of RulesPanelSizes by position, so reordering the
    // struct would silently shift them. The choice list keeps its height of 100 with the large
    // font.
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
    // The binary search is valid only while the choices are in ascending order, and inserting at
    // the found place keeps them so. Choosing 3 in {1, 5} gives {1, 3, 5}; choosing it again
    // changes nothing.
    const auto at = std::lower_bound(picked.begin(), picked.end(), choice);
    const bool present = at != picked.end() && *at == choice;
    if (chosen && !present) picked.insert(at, choice);
    if (!chosen && present) picked.erase(at);
}

double filterValuesButtonWidth(const std::vector<double>& nameWidths)
{
    // The check box and the list's margins beside the name.
    constexpr double kBeside = 44;
    double widest = 0;
    for (const double width : nameWidths) widest = std::max(widest, width);
    // A widest name of 200 gives 244. A width of 90 gives 134 and is raised to 160, 300 gives 344
    // and is cut to 320, and an empty list ends at 160.
    return std::clamp(widest + kBeside, kFilterValuesLeastWidth, kFilterValuesMostWidth);
}

std::size_t filterRowNumber(std::size_t column, std::size_t rules)
{
    // Numbers start at 1 and the rules take the first ones: after three rules, column 0 is row 4.
    return column + rules + 1;
}

std::int64_t nextFilterCriterion(const std::vector<Data::FilterBrowserColumn>& columns, std::size_t offered)
{
    if (columns.empty()) return 0;
    const auto& last = columns.back();
    const std::int64_t next = last.criteria ? *last.criteria + 1 : 1;
    // With five criteria offered, a last column on 2 is followed by 3 and one on 4 by 0. With none
    // or one offered the result is always 0.
    return next >= 0 && static_cast<std::size_t>(next) < offered ? next : 0;
}

std::size_t filterStartAfterRemoving(std::size_t column)
{
    return column == 0 ? 0 : column - 1;
}

namespace {

// ASCII letters only: under another locale a byte-wise upper-casing would change bytes of
// multi-byte characters too.
char foldAscii(char byte)
{
    return byte >= 'a' && byte <= 'z' ? char(byte - 'a' + 'A') : byte;
}

bool sameValue(const Data::FilterValue& a, const Data::FilterValue& b)
{
    // Both parts count, so an ordinary value never equals the all-values entry, even if their keys
    // are the same.
    return a.isAll == b.isAll && a.value == b.value;
}

}  // namespace

bool filterValueMatches(std::string_view name, std::string_view search)
{
    // The nameless case comes first, so that an empty search does not let such a value through.
    if (name.empty()) return false;
    if (search.empty()) return true;
    const auto found = std::search(name.begin(), name.end(), search.begin(), search.end(),
                                   [](char a, char b) { return foldAscii(a) == foldAscii(b); });
    return found != name.end();
}

std::optional<std::vector<Data::FilterValue>> valuesAfterCheck(const Data::FilterBrowserColumn& column,
                                                               std::size_t valueIndex, bool on, bool firstRow)
{
    if (valueIndex >= column.values.size()) return std::nullopt;
    const Data::FilterValue& value = column.values[valueIndex];
    // The first row's all-values entry can only be checked: it then stands alone.
    if (firstRow && valueIndex == 0 && value.isAll) {
        if (!on) return std::nullopt;
        return std::vector<Data::FilterValue>{value};
    }
    auto chosen = column.selectedValues;
    const auto at = std::find_if(chosen.begin(), chosen.end(), [&](const auto& v) { return sameValue(v, value); });
    if (!on) {
        if (at == chosen.end()) return std::nullopt;
        // Unchecking the last chosen value returns an empty list, which is a change and differs
        // from the absent result.
        chosen.erase(at);
        return chosen;
    }
    if (value.isAll) return chosen;
    if (at != chosen.end()) return std::nullopt;
    chosen.push_back(value);
    // A single value and the all-values entry exclude each other. The added value is not an
    // all-values entry itself, so the one found here was chosen earlier.
    const auto all = std::find_if(chosen.begin(), chosen.end(), [](const auto& v) { return v.isAll; });
    if (all != chosen.end()) chosen.erase(all);
    return chosen;
}

bool filterValueChecked(const Data::FilterBrowserColumn& column, const Data::FilterValue& value)
{
    // This reads the keys in selection, whereas valuesAfterCheck works on the entries in
    // selectedValues.
    if (column.selection.empty()) return value.isAll;
    return std::find(column.selection.begin(), column.selection.end(), value.value) != column.selection.end();
}

}  // namespace Corvelane::Controller
