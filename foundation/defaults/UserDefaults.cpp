// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/defaults/UserDefaults.h"

#include "foundation/log/Log.h"
#include "foundation/log/LogToFile.h"
#include "platform/userdefaults/DefaultsStore.h"

#include <charconv>
#include <cstdio>
#include <mutex>
#include <cmath>
#include <limits>

namespace Corvelane::Util {

namespace {

using Platform::DefaultsList;
using Platform::DefaultsScalar;
using Platform::DefaultsStore;
using Platform::DefaultsValue;

// Returns a view into the caller's text, so it is valid only as long as that text is.
std::string_view skipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r' || text.front() == '\f' || text.front() == '\v'))
        text.remove_prefix(1);
    return text;
}

// A text's leading integer, as a settings editor would have typed it: blanks, a sign,
// digits; anything after is ignored and an overflow saturates.
std::int64_t leadingInteger(std::string_view text)
{
    // For example, "  -12abc" gives -12, while "abc" or a lone sign gives 0 because no digit is
    // ever added.
    text = skipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    // The largest magnitude for the sign: 2^63 for a negative number, one less for a positive one,
    // as the signed range is not symmetric.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tests for overflow before multiplying, so the magnitude never exceeds the limit.
        // Positive case: with 922337203685477580 read so far, a 7 still fits and gives exactly the
        // maximum, while an 8 saturates.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // The magnitude 2^63 has no positive signed counterpart, so the minimum is returned directly
    // instead of being reached by negation.
    if (negative) return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                             : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

double leadingReal(std::string_view text)
{
    text = skipBlanks(text);
    // std::from_chars accepts a leading minus but not a plus, so the plus is dropped by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the number is ignored, but a number out of double's range gives 0.0, whereas
    // leadingInteger() saturates.
    return result.ec == std::errc() ? value : 0.0;
}

// Casting a NaN or an out-of-range double to an integer is undefined behaviour, so those cases are
// settled first. The bound is 2^63, which a double holds exactly; anything strictly between the
// two bounds is truncated toward zero, so -2.9 gives -2.
std::int64_t integerOfReal(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::string textOfScalar(const DefaultsScalar& scalar)
{
    if (const auto* s = std::get_if<std::string>(&scalar)) return *s;
    // Ample for both calls: a 64-bit integer needs at most 20 characters and the shortest
    // round-trip form of a double at most 24, so the error code is not checked.
    char buffer[64];
    std::to_chars_result r{};
    if (const auto* i = std::get_if<std::int64_t>(&scalar))
        r = std::to_chars(buffer, buffer + sizeof buffer, *i);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(scalar));
    // std::to_chars writes no terminating null, so the end pointer sets the length. The text does
    // not depend on the locale.
    return std::string(buffer, r.ptr);
}

// Guards g_pendingProblems, which reportProblem() fills and logPendingUserDefaultsProblems()
// empties.
std::mutex g_problemMutex;
std::vector<std::string> g_pendingProblems;

// A settings file that cannot be read or parsed is reported in the log; before the log is
// set up (its own set-up reads a setting) the line goes to standard error and waits for it.
void reportProblem(const std::string& line)
{
    if (isLoggingSetUp()) {
        logMessage(line, LogError);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::lock_guard lock(g_problemMutex);
    // A handful is all the log needs to see; the rest are repeats of the same file's trouble.
    if (g_pendingProblems.size() < 20) g_pendingProblems.push_back(line);
}

// Asks the store for its last write error, so call it straight after the write that failed.
void reportWriteFailure()
{
    const auto& store = DefaultsStore::standard();
    logMessage("Cannot write the user defaults file " + store.filePath() + ": " + store.lastWriteError(), LogError);
}

void store(const std::string& key, const DefaultsValue& value)
{
    // Kept for this run either way; only the next run would miss it.
    if (!DefaultsStore::standard().setValue(key, value)) reportWriteFailure();
}

}  // namespace

// Conversion goes by the type the value was stored with, so a setting edited by hand as the text
// "42" or the real 42.7 still reads as 42. A list gives 0, the same as a missing key.
std::int64_t UserDefaults::getInteger(const std::string& key)
{
    const auto value = DefaultsStore::standard().value(key);
    if (!value) return 0;
    if (const auto* i = std::get_if<std::int64_t>(&*value)) return *i;
    if (const auto* d = std::get_if<double>(&*value)) return integerOfReal(*d);
    if (const auto* s = std::get_if<std::string>(&*value)) return leadingInteger(*s);
    return 0;
}

// Integers above 2^53 in magnitude may be rounded, as a double cannot hold them all.
double UserDefaults::getDouble(const std::string& key)
{
    const auto value = DefaultsStore::standard().value(key);
    if (!value) return 0.0;
    if (const auto* i = std::get_if<std::int64_t>(&*value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&*value)) return *d;
    if (const auto* s = std::get_if<std::string>(&*value)) return leadingReal(*s);
    return 0.0;
}

std::string UserDefaults::getString(const std::string& key)
{
    const auto value = DefaultsStore::standard().value(key);
    if (!value || std::holds_alternative<DefaultsList>(*value)) return {};
    return std::visit(
        [](auto&& v) -> std::string {
            // The lambda is compiled for every alternative, the list included, though lists have
            // already returned above. The compile-time branch keeps the scalar conversion from
            // being instantiated for a list.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, DefaultsList>)
                return {};
            else
                return textOfScalar(DefaultsScalar{v});
        },
        *value);
}

std::vector<std::string> UserDefaults::getStringList(const std::string& key)
{
    std::vector<std::string> result;
    const auto value = DefaultsStore::standard().value(key);
    if (!value) return result;
    // A single text is not treated as a list of one; it gives an empty result. Numbers inside a
    // list become decimal text, so the registered default of "AirPlayDevices" reads as one item,
    // "0".
    if (const auto* list = std::get_if<DefaultsList>(&*value))
        for (const auto& item : *list) result.push_back(textOfScalar(item));
    return result;
}

bool UserDefaults::hasValue(const std::string& key)
{
    return DefaultsStore::standard().value(key).has_value();
}

void UserDefaults::setInteger(const std::string& key, std::int64_t value)
{
    store(key, value);
}

void UserDefaults::setDouble(const std::string& key, double value)
{
    store(key, value);
}

void UserDefaults::setString(const std::string& key, const std::string& value)
{
    store(key, value);
}

void UserDefaults::setStringList(const std::string& key, const std::vector<std::string>& value)
{
    DefaultsList list(value.begin(), value.end());
    store(key, list);
}

void UserDefaults::removeValue(const std::string& key)
{
    if (!DefaultsStore::standard().removeValue(key)) reportWriteFailure();
}

// Meant to run after registerUserDefaults(), which registers its own value for the keys it knows
// and would replace one set earlier.
void UserDefaults::registerInteger(const std::string& key, std::int64_t value)
{
    DefaultsStore::standard().registerDefaults({{key, DefaultsValue(value)}});
}

std::string UserDefaults::fileProblem()
{
    return DefaultsStore::standard().readProblem();
}

void registerUserDefaults()
{
    std::map<std::string, DefaultsValue> entries;
    // emplace() leaves an existing key alone, so a key present in more than one map keeps the
    // value from the first: integers, then reals, then texts.
    for (const auto& [key, value] : UserDefaults::integerDefaults) entries.emplace(key, value);
    for (const auto& [key, value] : UserDefaults::realDefaults) entries.emplace(key, value);
    for (const auto& [key, value] : UserDefaults::textDefaults) entries.emplace(key, value);

    // Entries added after the maps; where a key is in a map already, these replace it.
    const std::pair<const char*, DefaultsValue> overrides[] = {
        // Direct mode is off wherever the windowing layer has modern layout anchors, which
        // every toolkit we build on has.
        {"DirectMode", std::int64_t{0}},
        {"AirPlayDevices", DefaultsList{std::int64_t{0}}},
        {"IgnoreDSDWithVolumeControlWarning", std::int64_t{0}},
        {"UseChannelsStereoOnly", std::int64_t{0}},
        {"DSD2PCMBoostGain", std::int64_t{6}},
        {"MaxSampleRateLimitIndex", std::int64_t{0}},
        {"SampleRateSwitchingLatencyIndex", std::int64_t{0}},
        {"MaxBitdepth24bit", std::int64_t{0}},
        {"MuteDuringSplRateChange", std::int64_t{0}},
        {"InvertPolarity", std::int64_t{0}},
        {"InvertPolarityByTrackComment", std::int64_t{1}},
        {"UpnpMaxPcmRate", std::int64_t{192000}},
        {"UpnpMaxDsdRate", std::int64_t{128}},
        {"UpnpMaxPcmBitdepth", std::int64_t{24}},
        {"Sox0dbBandwidth", 99.5},
        {"SoxFilterLength", std::int64_t{30000}},
        // Registered as an integer; read as a real it is still 100.0.
        {"SoxAntiAliasing", std::int64_t{100}},
        {"SoxPhase", std::int64_t{66}},
        {"iTunesSkipUnselectedTracks", std::int64_t{1}},
        {"iTunesSeekSafeFactor", 1.0},
        {"iTunesDeactivateDefaultAudioDevice", std::int64_t{1}},
        {"CVLiTunesDeactivateVolumeControl", std::int64_t{0}},
        {"CVLiTunesDeactivatePlayPosition", std::int64_t{0}},
        // The updater's schedule: automatic checks once a day, never installing by itself.
        {"UpdateAutomaticChecks", std::int64_t{1}},
        {"UpdateCheckInterval", std::int64_t{86400}},
        {"UpdateAutomaticInstall", std::int64_t{0}},
    };
    // Assignment rather than emplace(), so these entries win over the maps, in type as well as
    // value.
    for (const auto& [key, value] : overrides) entries[key] = value;
    DefaultsStore::standard().registerDefaults(entries);
    // From here on the store's problems go through reportProblem(), which also works while the log
    // is not set up.
    DefaultsStore::standard().setProblemReporter(&reportProblem);
}

// Takes the queued lines out as it writes them, so a second call does not repeat them.
void logPendingUserDefaultsProblems()
{
    std::vector<std::string> lines;
    {
        std::lock_guard lock(g_problemMutex);
        // Swapped out so the lock is released before logging. If a logging call led back to
        // reportProblem(), holding this non-recursive mutex would deadlock.
        lines.swap(g_pendingProblems);
    }
    for (const auto& line : lines) logMessageToFile(line, LogError);
}

}  // namespace Corvelane::Util

namespace Corvelane::Data {

bool useLocalAudioEngine()
{
    if (!Util::UserDefaults::hasValue("LocalAudioEngine")) return false;
    // Compares the converted integer, so a stored text "1" or real 1.0 also counts, while 2 does
    // not, unlike settings where any nonzero value means on.
    return Util::UserDefaults::getInteger("LocalAudioEngine") == 1;
}

}  // namespace Corvelane::Data
