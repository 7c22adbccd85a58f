// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings a remote client reads and changes by identifier, and the settings actions it
// runs: one table row per identifier, which presenter owns it, how its value is read from a
// form field and written back. The routes and their tests both walk these tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Corvelane::Remote {

// The presenters the settings belong to; any of them may be absent.
enum class SettingsPresenterKind : int { Audio, LocalLibrary, General, MyAccount };

// Who holds a setting: a presenter, the library preferences, or nobody (a control with no
// value).
enum class SettingOwner { Audio, LocalLibrary, LibraryPreferences, General, MyAccount, None };

// How the "value" field reads and how the value is written back.
enum class SettingForm { Flag, Unsigned32, Unsigned64, Signed32, Real, None };

// What the route does to the read value before handing it on.
enum class SettingDerivation {
    Plain,
    EffectSlot,        // slot, index v - 1 (0 for v = 0), enabled when v != 0
    AlgorithmPlusTwo,  // the engine's value is v + 2
    UpsamplingTarget,  // with the row's source rate
    RealLevel,         // a whole percentage handed on as a real
    Low32Bits,         // only the low 32 bits are passed on
    MainQueueStep,     // applied by a main-queue step after the reply
};

struct SettingRow {
    std::string_view id;
    SettingForm form;
    SettingOwner owner;
    bool fromRemote = false;
    // "At most n": a larger value is refused, and a held value above it reads as "0".
    std::optional<std::uint64_t> atMost;
    SettingDerivation derivation = SettingDerivation::Plain;
    // The effect slot (EffectSlot) or the source rate (UpsamplingTarget).
    std::uint32_t argument = 0;
};

// The 75 settings; a setting's number is its position.
using SettingId = int;
const std::vector<SettingRow>& settingRows();
// The row of an identifier compared exactly, length first; none when unknown.
std::optional<SettingId> findSetting(std::string_view id);

// A value as the presenters hold it.
using SettingValue = std::variant<bool, std::int64_t, std::uint64_t, double>;

// A change as a presenter receives it: the converted value with what the route derived.
struct SettingChange {
    SettingId id = 0;
    SettingValue value;
    // EffectSlot: the slot and whether it is enabled; UpsamplingTarget: the source rate.
    std::uint32_t slotOrRate = 0;
    bool enabled = false;
    bool fromRemote = false;
};

// The readings of the "value" field, none when the form refuses the text. Any thread.
// Exactly "1"/"true" or "0"/"false".
std::optional<bool> parseBoolValue(std::string_view text);
// Decimal digits at the very start (no blank, no sign), the rest ignored; none without a
// digit or above `max`.
std::optional<std::uint64_t> readLeadingUnsigned(std::string_view text, std::uint64_t max);
// The same with an optional "-" first, within 32 bits.
std::optional<std::int32_t> readLeadingSigned32(std::string_view text);
// The first 31 characters as a real: blanks skipped, decimal or hexadecimal notation, the
// words for infinity and not-a-number; 0 when no number starts there. Never the C locale.
double readLeadingReal(std::string_view text);

// The row's value from the field text, with the checks of the form, the row's bound and the
// sound limits; none when refused. Any thread.
std::optional<SettingChange> convertSettingValue(SettingId id, std::string_view text);
// The value text GET answers for what the presenter holds. Any thread.
std::string formatSettingValue(SettingId id, const SettingValue& value);
// {"key":id,"value":text}, by concatenation: neither ever needs escaping.
std::string settingParameterJson(std::string_view id, std::string_view value);

// ---- Actions ----

enum class SettingsActionKind {
    PresenterAction,      // the presenter's own action, called from a main-queue job
    RemovePairedRemotes,  // the presenter's action, then every paired device forgotten
    RescanRenderers,      // a search for renderers on the network output
    AudioPopupStep,       // a popup of the audio presenter, when there is one, after the reply
    DebugLogStart,
    DebugLogStop,
};

struct SettingsActionRow {
    std::string_view id;
    // The presenter the action needs; none: it runs (or does nothing) without one.
    std::optional<SettingsPresenterKind> needs;
    SettingsActionKind kind;
};

using SettingsActionId = int;
const std::vector<SettingsActionRow>& settingsActionRows();
std::optional<SettingsActionId> findSettingsAction(std::string_view id);

// ---- The settings pages ----

struct SettingsPage {
    std::string_view id;
    std::string_view titleKey;
};
const std::vector<SettingsPage>& settingsPages();
// The document of GET /settings: every page with its localised title, in order.
std::string settingsPagesJson();

}  // namespace Corvelane::Remote
