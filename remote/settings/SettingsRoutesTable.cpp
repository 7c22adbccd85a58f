// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/settings/SettingsRoutesTable.h"

#include "foundation/strings/LocalizedString.h"
#include "remote/events/EventJson.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace Corvelane::Remote {

namespace {

using Form = SettingForm;
using Owner = SettingOwner;
using Derive = SettingDerivation;

// Both ceilings are 64-bit values, so readLeadingUnsigned takes either as its `max` and the 32-bit
// forms are held as 64-bit numbers like the rest.
constexpr std::uint64_t kUnsigned32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kUnsigned64Max = std::numeric_limits<std::uint64_t>::max();
// Only so many characters of a real are read, like the fixed buffer the clients expect.
constexpr std::size_t kRealCharacters = 31;

// Builds a row owned by the audio presenter. `argument` matters to two derivations: an effect
// slot's zero-based number, or the sample rate an upsampling target belongs to.
SettingRow audio(std::string_view id, Form form, bool fromRemote, std::optional<std::uint64_t> atMost = {},
                 Derive derive = Derive::Plain, std::uint32_t argument = 0)
{
    return {id, form, Owner::Audio, fromRemote, atMost, derive, argument};
}

// Builds a row for the other owners. It fixes the argument at 0, so a row made here must not use a
// derivation that reads the argument.
SettingRow row(std::string_view id, Form form, Owner owner, bool fromRemote, std::optional<std::uint64_t> atMost = {},
               Derive derive = Derive::Plain)
{
    return {id, form, owner, fromRemote, atMost, derive, 0};
}

// The blanks readLeadingReal skips before a number. The set is spelled out because std::isspace
// follows the global locale and is undefined for negative char values. The whole-number readers
// skip no blanks at all.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The largest loading buffer a client may ask for, in MiB: all of the memory but 1 GiB,
// never below the smallest buffer. A larger one makes the loader's allocation fail.
std::uint64_t largestLoadingBuffer()
{
    constexpr std::uint64_t smallest = 256;
    // sysconf answers -1 when it cannot tell. The limit then falls to the smallest buffer, so 256
    // is the one size withinSoundLimits still accepts.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return smallest;
    // The widening comes before the product, since long may be 32 bits wide, and the product is
    // taken before the shift: 2097152 pages of 4096 bytes give 8192 MiB, so the limit is 7168.
    const std::uint64_t mebibytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) >> 20;
    // The comparison guards the unsigned subtraction as well as the minimum: 1280 MiB gives 256
    // and 1281 gives 257, while a machine with 512 MiB would wrap round to a huge limit without
    // it.
    return mebibytes > smallest + 1024 ? mebibytes - 1024 : smallest;
}

// Limits of the values themselves, beyond what their form accepts: values the audio path
// cannot honour are refused like any other refused value.
bool withinSoundLimits(SettingId id, const SettingValue& value)
{
    // Refuses infinities and NaN. They can get this far because readLeadingReal turns "1e400" into
    // infinity and from_chars itself reads "inf" and "nan".
    if (const auto* real = std::get_if<double>(&value)) return std::isfinite(*real);
    // The upper limit depends on the machine's memory, so it cannot stand in the table as
    // `atMost`. The row's form is Unsigned32, which convertSettingValue holds as a 64-bit unsigned
    // number, hence the std::get below.
    if (id == findSetting("audioLoadingBufferMaxSize")) {
        const auto mebibytes = std::get<std::uint64_t>(value);
        return mebibytes >= 256 && mebibytes <= largestLoadingBuffer();
    }
    return true;
}

std::string decimal(std::uint64_t value)
{
    // The longest value has 20 digits, so to_chars cannot run out of room and its error code needs
    // no check. The text is not null-terminated; the returned string is built from the two ends.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return {buffer, end};
}

std::string decimal(std::int64_t value)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return {buffer, end};
}

std::string fixedSix(double value)
{
    // Fixed notation writes out every whole digit: the largest double takes 309, and sign, point
    // and six decimals bring it to 317 characters.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6).ptr;
    return {buffer, end};
}

// Any held number as a signed whole number (reals truncated).
std::int64_t wholeNumber(const SettingValue& value)
{
    // Lets formatSettingValue treat whatever the presenter holds alike, such as a level kept as a
    // real: 75.9 gives 75. An unsigned value above the signed range comes out negative, which its
    // callers have to allow for.
    return std::visit(
        [](auto held) -> std::int64_t {
            using T = decltype(held);
            if constexpr (std::is_same_v<T, double>) {
                // Converting an infinity or NaN to an integer is undefined, so these read as 0.
                if (!std::isfinite(held)) return 0;
                return static_cast<std::int64_t>(std::trunc(held));
            } else {
                return static_cast<std::int64_t>(held);
            }
        },
        value);
}

// The position of the row whose identifier equals `id`, compared length first.
template <class Row>
std::optional<int> findRow(const std::vector<Row>& rows, std::string_view id)
{
    // The position found is the identifier itself: the callers index the same table with it. Names
    // are matched exactly, case included, and the first match wins.
    for (std::size_t at = 0; at < rows.size(); ++at)
        if (rows[at].id.size() == id.size() && rows[at].id == id) return static_cast<int>(at);
    return std::nullopt;
}

}  // namespace

// The table that drives reading and changing of settings. A SettingId is a position in it, so
// adding or moving a row shifts the identifiers after it; look rows up by name rather than keeping
// numbers. `atMost` is inclusive and is checked on changes of the unsigned forms, before the
// derivation: with 5, "5" passes and "6" is refused. `fromRemote` is copied into the change. The
// derivation must suit the form, because convertSettingValue takes the value out by type and a
// mismatch throws.
const std::vector<SettingRow>& settingRows()
{
    static const std::vector<SettingRow> rows = {
        audio("audioLoadingBufferMaxSize", Form::Unsigned32, true),
        audio("audioGlobalPolarityInversion", Form::Flag, true),
        audio("audioPerTrackPolarityInversion", Form::Flag, true),
        audio("audioIsUsingEffectFilters", Form::Flag, false),
        audio("audioEffectFilterIdx1", Form::Unsigned64, true, {}, Derive::EffectSlot, 0),
        audio("audioEffectFilterIdx2", Form::Unsigned64, true, {}, Derive::EffectSlot, 1),
        audio("audioEffectFilterIdx3", Form::Unsigned64, true, {}, Derive::EffectSlot, 2),
        audio("audioEffectFilterIdx4", Form::Unsigned64, true, {}, Derive::EffectSlot, 3),
        audio("audioEffectFilterRealtime", Form::Flag, true),
        audio("audioEffectAuV3", Form::Flag, true),
        audio("audioForcedUpsampling", Form::Unsigned64, false, 5),
        audio("audioUpsamplingDsdTarget", Form::Unsigned64, true, 4),
        audio("audioUpsamplingAlgorithm", Form::Unsigned64, false, 1, Derive::AlgorithmPlusTwo),
        audio("audioSoxBandwidth", Form::Real, true),
        audio("audioSoxFilterLength", Form::Unsigned32, true),
        audio("audioSoxAntiAliasing", Form::Real, true),
        audio("audioSoxPhase", Form::Unsigned32, true),
        audio("audioR8bBandwidth", Form::Real, true),
        audio("audioR8bStopBandAttn", Form::Real, true),
        audio("audioR8bPhaseLinear", Form::Flag, true),
        audio("audioUpsampling44_1Target", Form::Unsigned32, true, {}, Derive::UpsamplingTarget, 44100),
        audio("audioUpsampling48Target", Form::Unsigned32, true, {}, Derive::UpsamplingTarget, 48000),
        audio("audioUpsampling88_2Target", Form::Unsigned32, true, {}, Derive::UpsamplingTarget, 88200),
        audio("audioUpsampling96Target", Form::Unsigned32, true, {}, Derive::UpsamplingTarget, 96000),
        audio("audioUpsampling176_4Target", Form::Unsigned32, true, {}, Derive::UpsamplingTarget, 176400),
        audio("audioUpsampling192Target", Form::Unsigned32, true, {}, Derive::UpsamplingTarget, 192000),
        audio("audioUpsampling352_8Target", Form::Unsigned32, true, {}, Derive::UpsamplingTarget, 352800),
        audio("audioUpsampling384Target", Form::Unsigned32, true, {}, Derive::UpsamplingTarget, 384000),
        audio("audioUpsamplingDsdSdmFilter", Form::Unsigned64, true, 10),
        audio("audioUpsamplingDsdSafeVolumeReduction", Form::Signed32, true),
        audio("audioSwVolume", Form::Flag, true),
        audio("audioVolumeLevellingType", Form::Unsigned64, true, 2),
        // A percentage of full volume: negative levels and levels above full are refused.
        audio("audioVolumeMaxLevel", Form::Signed32, true, {}, Derive::RealLevel),
        audio("audioVolumeDisableMaxAlert", Form::Flag, true),
        audio("audioDacOverrideMfr", Form::Flag, false),
        audio("audioDeviceUPnpMaxPcm", Form::Unsigned32, false),
        audio("audioDeviceUpnpMaxBitdepth", Form::Unsigned32, false),
        audio("audioDeviceUpnpAvoidRawPcm", Form::Flag, false),
        audio("audioDeviceUpnpGaplessWrk", Form::Flag, false),
        audio("audioDeviceUpnpBufferCutWrk", Form::Flag, false),
        audio("audioDeviceUpnpDsdMax", Form::Unsigned32, false),
        audio("audioDeviceChromecastForceHires", Form::Flag, false),
        audio("audioDeviceStereoOnly", Form::Flag, false),
        audio("audioDeviceHogMode", Form::Flag, true),
        audio("audioDeviceIntMode", Form::Flag, true),
        audio("audioDeviceDirectMode", Form::Flag, true),
        audio("audioDeviceIntModeType", Form::Signed32, true),
        audio("audioDeviceCoreAudioLargeIoBuf", Form::Flag, true),
        audio("audioDeviceAutodetectMqa", Form::Flag, true),
        audio("audioDeviceMqaOverride", Form::Unsigned64, false, 2),
        audio("audioDeviceDop", Form::Unsigned64, false, 2),
        audio("audioDeviceDsdPcmBoost", Form::Signed32, true),
        audio("audioDeviceBridgeMaxSplRate", Form::Unsigned64, true, 8),
        audio("audioDeviceBridgeSplChgLatency", Form::Unsigned64, true, 7),
        audio("audioDeviceBridgeMax24bit", Form::Flag, true),
        audio("audioDeviceSplChgMute", Form::Flag, true),
        row("folderShowDeepFetchedContents", Form::Flag, Owner::LibraryPreferences, false),
        row("syncFoldersAtStartup", Form::Flag, Owner::LocalLibrary, true),
        row("metadataCompletionUponSync", Form::Flag, Owner::LocalLibrary, true),
        row("storeFingerprintedMbid", Form::Flag, Owner::LocalLibrary, true),
        row("localCollationLocaleIndex", Form::Unsigned64, Owner::LocalLibrary, false),
        row("appearanceDarkMode", Form::Flag, Owner::General, true),
        row("appearanceLargeFont", Form::Flag, Owner::General, true),
        row("appearanceCurrentLanguage", Form::Unsigned64, Owner::General, false),
        row("appearanceTracksListShowImages", Form::Flag, Owner::General, true),
        row("appearanceStartupView", Form::Unsigned64, Owner::General, true, 5),
        row("appearanceSourceListShowLocalExtended", Form::Flag, Owner::General, false, {}, Derive::MainQueueStep),
        row("appearanceUseMediaKeys", Form::Flag, Owner::General, false, {}, Derive::MainQueueStep),
        row("appearanceUseMediaKeysForVolumeControl", Form::Flag, Owner::General, false, {}, Derive::MainQueueStep),
        row("appearanceUseAppleRemote", Form::Flag, Owner::General, false, {}, Derive::MainQueueStep),
        row("appearanceRemotePairingCodeRequired", Form::Flag, Owner::General, true),
        row("appearanceScreenSaverDisabled", Form::Flag, Owner::General, true),
        row("myaccountUpdateFreq", Form::Unsigned64, Owner::MyAccount, false, {}, Derive::Low32Bits),
        row("myaccountUpdateAuto", Form::Flag, Owner::MyAccount, false),
        row("myaccountUpdateCheck", Form::None, Owner::None, false),
    };
    return rows;
}

std::optional<SettingId> findSetting(std::string_view id)
{
    return findRow(settingRows(), id);
}

// Accepts exactly these four spellings. "TRUE", " 1" and empty text give nothing, which refuses
// the change instead of reading as off.
std::optional<bool> parseBoolValue(std::string_view text)
{
    if (text == "1" || text == "true") return true;
    if (text == "0" || text == "false") return false;
    return std::nullopt;
}

// Reads the digits at the start and ignores what follows: "12abc" gives 12. Empty text, a sign or
// a leading blank is refused, as is a number too long for 64 bits or above `max`.
std::optional<std::uint64_t> readLeadingUnsigned(std::string_view text, std::uint64_t max)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || value > max) return std::nullopt;
    return value;
}

std::optional<std::int32_t> readLeadingSigned32(std::string_view text)
{
    // from_chars takes "-" but neither "+" nor blanks, as the form wants.
    std::int32_t value = 0;
    // Text after the digits is ignored, so "-3dB" gives -3. A number outside 32 bits, such as
    // "2147483648", is an error here and not a clamped value.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc()) return std::nullopt;
    return value;
}

// Reads a real from the start of the text and has no way to refuse: "abc" and empty text give 0.
// Infinity is a possible result, which convertSettingValue turns away through withinSoundLimits.
double readLeadingReal(std::string_view text)
{
    // The cut comes before the blanks are skipped, so leading blanks use up part of the 31
    // characters.
    text = text.substr(0, kRealCharacters);
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    double sign = 1.0;
    // The sign is taken by hand because from_chars accepts no "+", and because a hexadecimal
    // prefix can only be recognised once the sign is gone: "-0x1p3" gives -8.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        if (text[at] == '-') sign = -1.0;
        ++at;
    }
    const std::string_view rest = text.substr(at);
    double value = 0.0;
    // from_chars reads hexadecimal digits without their prefix, so it is stripped first: "0x1.8p1"
    // is 1.5 times 2, or 3. Text of just "0x" goes to the decimal branch, which stops at the x
    // with 0.
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        const auto digits = rest.substr(2);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::hex).ec !=
            std::errc())
            value = 0.0;  // "0x" alone reads as the 0 before it
    } else if (!rest.empty() && rest[0] != '+' && rest[0] != '-') {
        // The check above keeps out a second sign. Without it from_chars would take the minus
        // itself and "--5" would read as 5 instead of zero.
        const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
        // On a range error from_chars leaves `value` untouched, so the result has to be chosen
        // here.
        if (result.ec == std::errc::result_out_of_range) {
            // Too large overflows to infinity, too small underflows to zero, as the standard
            // conversion gives them.
            const auto exponent = rest.find_first_of("eE");
            // The sign of the exponent decides: "1e400" becomes infinity and "1e-400" zero. Within
            // 31 characters a number without an exponent can reach neither limit.
            const bool tiny = exponent != std::string_view::npos && exponent + 1 < rest.size() && rest[exponent + 1] == '-';
            value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        } else if (result.ec != std::errc()) {
            value = 0.0;
        }
    }
    return sign * value;
}

// Turns the text a client sent into the change a presenter applies, or nothing when it is refused.
// The order matters: the form reads the text, the limits judge the number as the client wrote it,
// and the derivation then shifts or retypes it. An `id` outside the table throws from at().
std::optional<SettingChange> convertSettingValue(SettingId id, std::string_view text)
{
    const SettingRow& setting = settingRows().at(static_cast<std::size_t>(id));
    SettingChange change;
    change.id = id;
    change.fromRemote = setting.fromRemote;
    switch (setting.form) {
    case Form::None: return std::nullopt;
    case Form::Flag: {
        const auto flag = parseBoolValue(text);
        if (!flag) return std::nullopt;
        change.value = *flag;
        break;
    }
    case Form::Unsigned32:
    case Form::Unsigned64: {
        const auto number = readLeadingUnsigned(text, setting.form == Form::Unsigned32 ? kUnsigned32Max : kUnsigned64Max);
        // The bound applies to the client's number: audioUpsamplingAlgorithm accepts 0 and 1,
        // although 2 and 3 are what the presenter receives.
        if (!number || (setting.atMost && *number > *setting.atMost)) return std::nullopt;
        change.value = *number;
        break;
    }
    case Form::Signed32: {
        const auto number = readLeadingSigned32(text);
        if (!number) return std::nullopt;
        change.value = static_cast<std::int64_t>(*number);
        break;
    }
    case Form::Real: change.value = readLeadingReal(text); break;
    }
    // Must stay ahead of the derivations, as it expects the types the forms produce.
    if (!withinSoundLimits(id, change.value)) return std::nullopt;
    switch (setting.derivation) {
    case Derive::Plain:
    case Derive::MainQueueStep: break;
    // Clients count filters from 1 and use 0 for none. For audioEffectFilterIdx2, "3" becomes slot
    // 1, enabled, filter index 2; "0" becomes slot 1, disabled. The test for zero keeps v - 1 from
    // wrapping to the largest number.
    case Derive::EffectSlot: {
        const auto v = std::get<std::uint64_t>(change.value);
        change.slotOrRate = setting.argument;
        change.enabled = v != 0;
        change.value = v == 0 ? std::uint64_t{0} : v - 1;
        break;
    }
    case Derive::AlgorithmPlusTwo: change.value = std::get<std::uint64_t>(change.value) + 2; break;
    // The value stays as sent; the row's rate tells the presenter which source rate it is for,
    // 44100 for audioUpsampling44_1Target.
    case Derive::UpsamplingTarget: change.slotOrRate = setting.argument; break;
    // The level is sent as a whole number but handed over as a real: "75" becomes 75.0. This range
    // check stands here because `atMost` is not read for signed forms.
    case Derive::RealLevel: {
        const auto level = std::get<std::int64_t>(change.value);
        if (level < 0 || level > 100) return std::nullopt;
        change.value = static_cast<double>(level);
        break;
    }
    // Higher bits are dropped rather than refused: 4294967297 becomes 1.
    case Derive::Low32Bits: change.value = std::get<std::uint64_t>(change.value) & kUnsigned32Max; break;
    }
    return change;
}

// The way back from a held value to the text GET answers, undoing the derivations that shift
// numbers. It accepts any type the presenter holds, whatever the row's form.
std::string formatSettingValue(SettingId id, const SettingValue& value)
{
    const SettingRow& setting = settingRows().at(static_cast<std::size_t>(id));
    if (setting.form == Form::Flag) {
        // A number counts as on when its whole part is not zero, so a held 0.5 reads as "0".
        const bool on = std::holds_alternative<bool>(value) ? std::get<bool>(value) : wholeNumber(value) != 0;
        return on ? "1" : "0";
    }
    if (setting.form == Form::Real) {
        // Whole numbers and flags are widened too, so a held 20 reads as "20.000000".
        const double real = std::visit([](auto held) { return static_cast<double>(held); }, value);
        return fixedSix(real);
    }
    const std::int64_t number = wholeNumber(value);
    switch (setting.derivation) {
    case Derive::EffectSlot:  // the presenter holds the filter index, negative for none
        // The reverse of the effect slot step in convertSettingValue: filter index 2 reads as "3",
        // and -1 as "0".
        return number < 0 ? "0" : decimal(static_cast<std::uint64_t>(number) + 1);
    // Held 3 is the client's 1 and held 2 its 0. Any other held algorithm also reads as "0".
    case Derive::AlgorithmPlusTwo: return number == 3 ? "1" : "0";
    default: break;
    }
    // The start-up view has a bound on changes only; the other bounded rows read a held
    // value beyond theirs as "0".
    if (setting.atMost && setting.id != "appearanceStartupView" &&
        (number < 0 || static_cast<std::uint64_t>(number) > *setting.atMost))
        return "0";
    // Unsigned values are written from their own type, as `number` would show those above the
    // signed range as negative.
    if (std::holds_alternative<std::uint64_t>(value)) return decimal(std::get<std::uint64_t>(value));
    return decimal(number);
}

// Nothing is escaped. The route's pattern limits `id` to letters, digits and underscores, and
// formatSettingValue's texts need no escaping; another caller has to keep to that. The fixed parts
// take 21 characters, within the 24 reserved.
std::string settingParameterJson(std::string_view id, std::string_view value)
{
    std::string json;
    json.reserve(id.size() + value.size() + 24);
    json.append("{\"key\":\"").append(id).append("\",\"value\":\"").append(value).append("\"}");
    return json;
}

// ---- Actions ----

const std::vector<SettingsActionRow>& settingsActionRows()
{
    using Kind = SettingsActionKind;
    using Presenter = SettingsPresenterKind;
    // The second column names the presenter runSettingsAction must find, or it answers 404. The
    // kinds other than RescanRenderers and AudioPopupStep use that presenter unchecked, so their
    // rows must name one.
    static const std::vector<SettingsActionRow> rows = {
        {"audioVolumeStepDecrease", Presenter::Audio, Kind::PresenterAction},
        {"audioVolumeStepIncrease", Presenter::Audio, Kind::PresenterAction},
        {"audioRescanUpnp", std::nullopt, Kind::RescanRenderers},
        {"askStopPlayback", std::nullopt, Kind::AudioPopupStep},
        {"showPlaysWithCorvelanePopup", std::nullopt, Kind::AudioPopupStep},
        {"syncItunes", Presenter::LocalLibrary, Kind::PresenterAction},
        {"removeItunes", Presenter::LocalLibrary, Kind::PresenterAction},
        {"analyzeTracksWithNoMbid", Presenter::LocalLibrary, Kind::PresenterAction},
        {"localMaintenanceCheckIntegrity", Presenter::LocalLibrary, Kind::PresenterAction},
        {"localMaintenanceReindex", Presenter::LocalLibrary, Kind::PresenterAction},
        {"localMaintenanceDefrag", Presenter::LocalLibrary, Kind::PresenterAction},
        {"localMaintenanceSortKeys", Presenter::LocalLibrary, Kind::PresenterAction},
        {"appearanceRemoveAllPairedRemotes", Presenter::General, Kind::RemovePairedRemotes},
        {"appearanceResetAllWarnings", Presenter::General, Kind::PresenterAction},
        {"myaccountDebugLogStart", Presenter::MyAccount, Kind::DebugLogStart},
        {"myaccountDebugLogStop", Presenter::MyAccount, Kind::DebugLogStop},
        {"myaccountUpdateCheck", Presenter::MyAccount, Kind::PresenterAction},
    };
    return rows;
}

// Action positions are separate from setting positions. The name myaccountUpdateCheck is in both
// tables: as an action it runs, while as a setting it has no owner and cannot be read or changed.
std::optional<SettingsActionId> findSettingsAction(std::string_view id)
{
    return findRow(settingsActionRows(), id);
}

// ---- The settings pages ----

const std::vector<SettingsPage>& settingsPages()
{
    // The order here is the order clients receive. Counted from zero, myaccount stands at 4, the
    // same number as kMyAccountPage in the routes, so keep the two in step.
    static const std::vector<SettingsPage> pages = {
        {"audio", "SettingsAudioPage"},
        {"local", "SettingsLocalPage"},
        {"streaming", "SettingsStreamingPage"},
        {"appearance", "SettingsAppearancePage"},
        {"myaccount", "SettingsMyAccountPage"},
    };
    return pages;
}

// The table holds title keys, and the texts are looked up anew on each call. An exception from
// here makes the GET /settings route answer 400.
std::string settingsPagesJson()
{
    EventJson json;
    json.beginArray();
    for (const auto& page : settingsPages())
        json.beginObject()
            .key("id").string(page.id)
            .key("title").string(Util::localizedString(std::string(page.titleKey)))
            .endObject();
    json.endArray();
    return json.take();
}

}  // namespace Corvelane::Remote
