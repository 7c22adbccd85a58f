// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rules of the older editions: their smart playlists and filters were predicate objects
// archived with the keyed archiver (in older playlist rows, and as Base64 in the smart remark
// of exported M3U files). They are read with the one bounded keyed-archive reader and turned
// node by node into this edition's rule tree. Anything the conversion does not know selects
// nothing (the constant false) rather than something else; only an archive that cannot be
// read, or whose root is no predicate, is an error.

#include "library/migration/PropertyList.h"
#include "library/predicates/Predicate.h"

#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Data {

// The text of every failure of `decodeArchivedPredicate`.
inline constexpr const char* kIncorrectArchivedPredicate = "Incorrect NSPredicate archive";

// Bounds of an archived rule: a rule is a few kilobytes, so these are far above any real one.
PlistLimits archivedPredicateLimits();

// Decodes Base64 text of a keyed archive (characters outside the Base64 alphabet, such as
// line breaks and spaces, are skipped) and converts its root predicate. Throws
// std::runtime_error(kIncorrectArchivedPredicate) for text or an archive that cannot be
// read, and for a root, operand or member of the wrong kind. Any thread.
Predicate decodeArchivedPredicate(std::string_view base64Text);

// The conversion of an archive's decoded root (as `decodeKeyedArchive` gives it); throws as
// above when it is no predicate. Any thread.
Predicate predicateFromArchivedObject(const PlistValue& root);

// The key path a decoded key-path expression names (its own member, or the specifier it
// applies), unchanged; nothing for any other object or a member of the wrong kind. Any thread.
std::optional<std::string> archivedExpressionKeyPath(const PlistValue& expression);

}  // namespace Corvelane::Data
