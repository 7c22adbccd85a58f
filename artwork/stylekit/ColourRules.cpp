// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/stylekit/ColourRules.h"

#include "artwork/stylekit/StyleKit.h"

#include <array>
#include <utility>

namespace Corvelane::Artwork {

namespace {

// Turns a rule and the flags of one draw call into a colour in two stages. ruleTerm walks the
// steps of the rule's row and takes the term of the first condition that holds, then termColour
// turns that term into an actual colour for the light or dark appearance. Both stages get the same
// flags, because iconBase still has to look at enabled in the second one. The table of rows is the
// single source for steps and names, is built on first use and is not changed afterwards, so
// references and name pointers taken from it stay good.
struct RuleRow {
    Rule rule;
    const char* name;
    std::vector<RuleStep> steps;
};

// Steps are tried from left to right, so their order is the priority. With pressed and active both
// set, toggleOnPress gives iconStrongBlack while filterButton gives highlightBlue. A new row must
// end in Condition::always, or some flags would match no step.
const std::vector<RuleRow>& ruleTable()
{
    using C = Condition;
    using T = Term;
    // Lookups compare the rule value and do not index by it, so rows may stand in another order
    // than the enumerators. The first row is special: ruleSteps falls back to it.
    static const std::vector<RuleRow> table = {
        {Rule::highlightOnPress, "highlightOnPress", {{C::pressed, T::iconStrong}, {C::always, T::iconBase}}},
        {Rule::dimOnPress,
         "dimOnPress",
         {{C::notEnabled, T::iconDisabled}, {C::pressed, T::iconNormal}, {C::always, T::iconStrong}}},
        {Rule::toggleOnPress,
         "toggleOnPress",
         {{C::pressed, T::iconStrongBlack}, {C::enabledAndActive, T::highlightBlue}, {C::always, T::iconBase}}},
        {Rule::blueOnActive, "blueOnActive", {{C::active, T::highlightBlue}, {C::always, T::iconBase}}},
        {Rule::iconBase, "iconBase", {{C::always, T::iconBase}}},
        {Rule::filterButton,
         "filterButton",
         {{C::active, T::highlightBlue}, {C::pressed, T::iconStrongBlack}, {C::always, T::iconBase}}},
        {Rule::browse,
         "browse",
         {{C::active, T::highlightBlue}, {C::pressed, T::iconNormal}, {C::always, T::iconStrong}}},
        {Rule::fixed, "fixed", {{C::always, T::iconBase}}},
        {Rule::iconNormal, "iconNormal", {{C::always, T::iconNormal}}},
        {Rule::ratingStar,
         "ratingStar",
         {{C::notActive, T::iconDisabled}, {C::pressed, T::iconNormal}, {C::always, T::ratingStar}}},
        {Rule::ratingStarOutline, "ratingStarOutline", {{C::notActive, T::iconDisabled}, {C::always, T::ratingStar}}},
        {Rule::alert, "alert", {{C::always, T::alertRed}}},
        {Rule::borderedView, "borderedView", {{C::always, T::buttonBack}}},
        {Rule::missingCover, "missingCover", {{C::always, T::coverCircle}}},
        {Rule::rowButton,
         "rowButton",
         {{C::pressed, T::iconNormal}, {C::active, T::highlightBlue}, {C::enabled, T::rowIdle}, {C::always, T::slate}}},
        {Rule::checkMark, "checkMark", {{C::enabledAndActive, T::ratingStar}, {C::active, T::slate}, {C::always, T::checkRest}}},
        {Rule::filterTitle, "filterTitle", {{C::notEnabled, T::slate}, {C::always, T::ratingStar}}},
        {Rule::plusMinus,
         "plusMinus",
         {{C::pressed, T::highlightBlue}, {C::notEnabled, T::slate}, {C::always, T::settingsText}}},
        {Rule::alertButton, "alertButton", {{C::pressed, T::highlightBlue}, {C::always, T::alertRed}}},
        {Rule::blue, "blue", {{C::always, T::highlightBlue}}},
        {Rule::deviceButton, "deviceButton", {{C::pressed, T::highlightBlue}, {C::always, T::buttonBack}}},
        {Rule::albumVeil, "albumVeil", {{C::always, T::black}}},
        {Rule::playlistDisclosure,
         "playlistDisclosure",
         {{C::pressed, T::highlightBlue}, {C::notEnabled, T::slate}, {C::always, T::disclosureRest}}},
        {Rule::favoriteOverlay,
         "favoriteOverlay",
         {{C::active, T::highlightBlue}, {C::pressed, T::iconNormal}, {C::always, T::iconStrong}}},
        {Rule::tileVeil, "tileVeil", {{C::always, T::tileVeil}}},
        {Rule::white, "white", {{C::always, T::white}}},
        {Rule::playlistFolderMark, "playlistFolderMark", {{C::notEnabled, T::slate}, {C::always, T::ratingStar}}},
        {Rule::badgeDark, "badgeDark", {{C::always, T::badgeDark}}},
        {Rule::qobuzWords, "qobuzWords", {{C::always, T::qobuzWords}}},
        {Rule::tidalLogo, "tidalLogo", {{C::always, T::tidalLogo}}},
        {Rule::hraMark, "hraMark", {{C::always, T::hraMark}}},
        {Rule::tileLight, "tileLight", {{C::always, T::tileLight}}},
        {Rule::signalAuditBars, "signalAuditBars", {{C::notEnabled, T::iconDisabled}, {C::always, T::highlightBlue}}},
    };
    return table;
}

// The other half of the artwork names the same rules otherwise.
constexpr std::array<std::pair<std::string_view, Rule>, 9> kOtherNames = {{
    {"grey state colour", Rule::highlightOnPress},
    {"toggle colour", Rule::toggleOnPress},
    {"enabled grey", Rule::iconBase},
    {"playing-track colour", Rule::iconBase},
    {"badge state colour", Rule::dimOnPress},
    {"browse colour", Rule::browse},
    {"row-button colour", Rule::rowButton},
    {"plus/minus colour", Rule::plusMinus},
    {"alert colour", Rule::alertButton},
}};

// The muted blue-grey of disabled titles and of the check mark's dim colour.
constexpr Colour kSlate{0.459, 0.459, 0.522, 1};

// Combined states have conditions of their own because a step tests one condition:
// enabledAndActive fails for a disabled active control, which then goes on to the next step.
bool holds(Condition c, const Flags& f)
{
    switch (c) {
    case Condition::always: return true;
    case Condition::pressed: return f.pressed;
    case Condition::notEnabled: return !f.enabled;
    case Condition::active: return f.active;
    case Condition::notActive: return !f.active;
    case Condition::enabledAndActive: return f.enabled && f.active;
    case Condition::enabled: return f.enabled;
    }
    return false;
}

}  // namespace

Colour termColour(Term term, const Flags& f)
{
    switch (term) {
    case Term::iconNormal: return Colour::grey(f.darkMode ? 0.784 : 0.463);
    case Term::iconDisabled: return Colour::grey(f.darkMode ? 0.431 : 0.725);
    // Goes back through this function once, since neither target refers to another term. Disabled
    // in light mode gives iconDisabled and so grey 0.725.
    case Term::iconBase: return termColour(f.enabled ? Term::iconNormal : Term::iconDisabled, f);
    case Term::iconStrong: return f.darkMode ? StyleKit::white() : Colour::grey(0.29);
    case Term::iconStrongBlack: return f.darkMode ? StyleKit::white() : Colour::grey(0);
    case Term::highlightBlue: return StyleKit::highlightBlue();
    case Term::ratingStar: return f.darkMode ? StyleKit::white() : StyleKit::whiteTextColor();
    case Term::alertRed: return Colour{0.985, 0.15, 0, 1};
    case Term::coverCircle: return f.darkMode ? Colour{0.133, 0.141, 0.137, 1} : Colour::grey(1);
    case Term::buttonBack: return f.darkMode ? StyleKit::buttonBack_dark() : StyleKit::buttonBack_light();
    case Term::rowIdle: return f.darkMode ? StyleKit::white() : Colour::grey(0.463);
    case Term::slate: return kSlate;
    case Term::checkRest: {
        if (!f.darkMode) return StyleKit::buttonBack_light();
        const Colour::Hsb hsb = kSlate.hsb();
        // Keeps the hue and saturation of slate and lowers the brightness from 0.522, its largest
        // component, to 0.3, which gives about (0.264, 0.264, 0.3).
        return Colour::fromHsb(hsb.hue, hsb.saturation, 0.3, kSlate.alpha);
    }
    case Term::black: return Colour::grey(0);
    case Term::settingsText: return f.darkMode ? StyleKit::settingsText_dark() : StyleKit::whiteTextColor();
    case Term::disclosureRest: return f.darkMode ? Colour::grey(0.412) : StyleKit::whiteTextColor();
    case Term::tileVeil: return Colour{0.094, 0.102, 0.11, 1};
    case Term::white: return StyleKit::white();
    case Term::badgeDark: return Colour{0.133, 0.141, 0.137, 1};
    case Term::qobuzWords: return f.darkMode ? Colour{1, 0.999, 0.996, 1} : Colour{0, 0.006, 0.026, 1};
    case Term::tidalLogo: return f.darkMode ? StyleKit::white() : Colour{0.235, 0.251, 0.259, 1};
    case Term::hraMark: return f.darkMode ? Colour{1, 0.999, 0.996, 1} : Colour{0.182, 0.193, 0.212, 1};
    case Term::tileLight: return Colour{0.948, 0.949, 0.946, 1};
    }
    // Reached just for a value outside the enumerators; the switch has no default, so a compiler
    // that checks enum switches can report a term without a case.
    return Colour::grey(0);
}

const std::vector<RuleStep>& ruleSteps(Rule rule)
{
    for (const auto& row : ruleTable())
        if (row.rule == rule) return row.steps;
    // A rule without a row gets the steps of highlightOnPress, so callers always receive a usable,
    // non-empty list.
    return ruleTable().front().steps;
}

// For rowButton, a disabled idle control fails pressed, active and enabled in turn and ends at
// slate; a disabled pressed one stops at the first step with iconNormal.
Term ruleTerm(Rule rule, const Flags& flags)
{
    for (const auto& step : ruleSteps(rule))
        if (holds(step.condition, flags)) return step.term;
    // The rows all end in Condition::always, so this is a fallback for a step list that does not.
    return Term::iconBase;
}

Colour ruleColour(Rule rule, const Flags& flags)
{
    return termColour(ruleTerm(rule, flags), flags);
}

// Returns the table's own string literal, which the caller must not free, or an empty string for a
// rule without a row.
const char* ruleName(Rule rule)
{
    for (const auto& row : ruleTable())
        if (row.rule == rule) return row.name;
    return "";
}

// Matching is exact, case included. The result need not lead back to the same text: "enabled grey"
// and "playing-track colour" both give iconBase, whose ruleName is "iconBase".
std::optional<Rule> ruleNamed(std::string_view name)
{
    for (const auto& row : ruleTable())
        if (name == row.name) return row.rule;
    // Tried second, so a table name wins should the same text ever stand in both lists.
    for (const auto& [other, rule] : kOtherNames)
        if (name == other) return rule;
    return std::nullopt;
}

}  // namespace Corvelane::Artwork
