// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One ICU collator (RAII) and the sort keys it makes. A collator is immutable once made, so
// several threads may make keys with it at once.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Platform {

class IcuCollator {
public:
    enum class Kind {
        // Digit runs compare by value; default (tertiary) strength.
        NumericSort,
        // Secondary strength: case ignored, accents kept.
        CaseInsensitiveSearch,
    };

    // A collator for the locale, or nullptr when ICU cannot make one.
    static std::unique_ptr<IcuCollator> create(const std::string& localeName, Kind kind);
    ~IcuCollator();
    IcuCollator(const IcuCollator&) = delete;
    IcuCollator& operator=(const IcuCollator&) = delete;

    // The collator's sort key of UTF-8 text without its terminating zero byte; empty when the
    // text converts to an empty ICU text. Malformed UTF-8 becomes replacement characters.
    std::string sortKey(std::string_view utf8) const;
    // Full ICU name of the locale the collator actually serves.
    std::string validLocaleName() const;

private:
    struct Impl;
    explicit IcuCollator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// A locale ICU has collation data for: its ICU name and its name in another language.
struct IcuCollationLocale {
    std::string id;
    std::string displayName;
};
// Every such locale, in ICU's order, named in `displayLocale` ("fr", "de_CH"). The list
// differs between ICU versions. Any thread.
std::vector<IcuCollationLocale> icuCollationLocales(const std::string& displayLocale);
// The display name of one locale id in `displayLocale`. Any thread.
std::string icuLocaleDisplayName(const std::string& id, const std::string& displayLocale);

}  // namespace Corvelane::Platform
