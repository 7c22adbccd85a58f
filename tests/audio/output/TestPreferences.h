// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Preferences from a map for the life of the object; every other key reads as never set.

#include "audio/output/PreferenceReader.h"

#include <map>
#include <memory>
#include <string>

namespace Corvelane::Audio::Testing {

// Numbers are held as doubles and served through the PreferenceReader interface, with getInteger
// cutting off any fraction, so 2.7 reads as 2; PreferencesScope installs such a reader for the
// whole process.
class MapPreferences final : public PreferenceReader {
public:
    std::map<std::string, double> values;
    std::int64_t getInteger(const std::string& key) const override
    {
        auto it = values.find(key);
        return it == values.end() ? 0 : static_cast<std::int64_t>(it->second);
    }
    double getDouble(const std::string& key) const override
    {
        auto it = values.find(key);
        return it == values.end() ? 0.0 : it->second;
    }
};

struct PreferencesScope {
    explicit PreferencesScope(std::map<std::string, double> values = {})
    {
        auto prefs = std::make_shared<MapPreferences>();
        prefs->values = std::move(values);
        setPreferences(prefs);
    }
    // Installs null, not the reader that was there before, so when scopes nest, the end of the
    // inner one also takes away the outer one's values.
    ~PreferencesScope() { setPreferences(nullptr); }
    PreferencesScope(const PreferencesScope&) = delete;
    PreferencesScope& operator=(const PreferencesScope&) = delete;
};

}  // namespace Corvelane::Audio::Testing
