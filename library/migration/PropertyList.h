// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Property lists the older editions stored (preferences, filter and column layouts, sort
// orders), in either of their two forms: binary ("bplist00") and XML. Both come from files
// we did not write, so every count, offset and reference is checked before it is used, and a
// list that would unfold into more values than a stored setting could hold is refused.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Data {

struct PlistMember;

struct PlistValue {
    enum class Kind { null, boolean, integer, real, date, data, string, uid, array, dictionary };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;  // also the reference of a uid
    double real = 0;           // also a date: seconds since 2001-01-01 00:00 UTC
    std::string bytes;         // a string (UTF-8) or data
    std::vector<PlistValue> items;
    std::vector<PlistMember> members;  // of a dictionary, in stored order

    // The member of a dictionary, nullptr when absent or not a dictionary.
    const PlistValue* member(std::string_view key) const;
    bool is(Kind k) const { return kind == k; }
};

// One entry of a dictionary.
struct PlistMember {
    std::string key;
    PlistValue value;
};

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
inline constexpr double kPlistDateEpoch = 978307200.0;

struct PlistLimits {
    std::size_t maxBytes = std::size_t(16) << 20;
    std::size_t maxValues = 200000;  // values produced, shared ones counted each time met
    std::size_t maxDepth = 64;
};

// Reads a binary or an XML property list. Nothing, with a short reason in `error`, for
// anything else, for damaged input, and for input that breaks `limits`. Any thread.
std::optional<PlistValue> readPropertyList(std::string_view bytes, std::string& error,
                                           const PlistLimits& limits = {});

}  // namespace Corvelane::Data
