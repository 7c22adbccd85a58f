// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Objects the older editions archived with the keyed archiver (a property list holding
// "$archiver", "$top" and "$objects", every object a dictionary naming its class through a
// reference): decoded into plain values. Strings, numbers, data, dates, URLs, arrays, sets
// and dictionaries become the matching plain value; the few other classes the older
// settings hold (sort descriptors, predicates, their operators and expressions) become a
// dictionary of their decoded members with "$classname" added. Any other class, a reference outside the
// objects, a reference loop or an object nested too deeply is an error, never a guess.

#include "library/migration/PropertyList.h"

#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Data {

// Decodes the root object (the "root" entry of "$top", else its only entry) of an archive
// given as binary or XML property-list bytes. Nothing, with a short reason in `error`, for
// anything that is not such an archive. Any thread.
std::optional<PlistValue> decodeKeyedArchive(std::string_view bytes, std::string& error,
                                             const PlistLimits& limits = {});

// The same, for an archive already read as a property list.
std::optional<PlistValue> decodeKeyedArchive(const PlistValue& archive, std::string& error,
                                             const PlistLimits& limits = {});

// Whether the bytes begin as a stored property list does (binary, or XML naming a plist),
// so a stored setting still in the older form can be told from text or JSON. Any thread.
bool looksLikePropertyList(std::string_view bytes);

}  // namespace Corvelane::Data
