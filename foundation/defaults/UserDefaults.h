// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Typed access to the per-user settings (audio device and engine choices, resampler
// parameters, renderer limits, interface choices, start-up flags) and their built-in
// defaults. The library's own settings live in the library database instead.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Corvelane::Util {

class UserDefaults {
public:
    // The built-in defaults, registered at start-up before any setting is read.
    static const std::map<std::string, std::int64_t> integerDefaults;
    static const std::map<std::string, double> realDefaults;
    static const std::map<std::string, std::string> textDefaults;

    // The value as an integer: a real is truncated, a text read by its leading number;
    // 0 when there is neither a value nor a default. Any thread.
    static std::int64_t getInteger(const std::string& key);
    // The value as a real; 0.0 when absent. Any thread.
    static double getDouble(const std::string& key);
    // The value as text (a number gives its decimal text); empty when absent or a list.
    // Any thread.
    static std::string getString(const std::string& key);
    // A list of texts; empty when absent or not a list. Any thread.
    static std::vector<std::string> getStringList(const std::string& key);
    // True when the key has a stored value or a registered default. Any thread.
    static bool hasValue(const std::string& key);

    // Store a value; it persists for the next run. Any thread.
    static void setInteger(const std::string& key, std::int64_t value);
    static void setDouble(const std::string& key, double value);
    // An empty text is stored as such; it does not remove the key.
    static void setString(const std::string& key, const std::string& value);
    static void setStringList(const std::string& key, const std::vector<std::string>& value);
    // Removes the stored value, so the registered default shows again. Any thread.
    static void removeValue(const std::string& key);
    // Replaces the registered default of `key` for this run; a stored value still wins and
    // nothing is written. For a default that depends on what the machine offers. Any thread.
    static void registerInteger(const std::string& key, std::int64_t value);
    // Why the settings file of this run could not be read, with the place where reading
    // stopped: what the window says once, and what a missing setting is put down to. Empty
    // when it was read. Any thread.
    static std::string fileProblem();
};

// Registers the built-in defaults with the store (the three maps, then the entries that
// override or add to them). Once, at the very start of the program, before any setting is
// read. Any thread.
void registerUserDefaults();

// Writes to the log file what went wrong with the settings file before the log existed (the
// terminal was told then). Called by the log's set-up.
void logPendingUserDefaultsProblems();

}  // namespace Corvelane::Util

namespace Corvelane::Data {

// True only when "LocalAudioEngine" holds exactly 1. Any thread.
bool useLocalAudioEngine();

}  // namespace Corvelane::Data
