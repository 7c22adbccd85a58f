// SPDX-License-Identifier: GPL-3.0-or-later
// The smart remark of an M3U file from elsewhere: Base64 text of a keyed archive converted
// into a rule tree, and the tree written out as rule JSON and as SQL.

#include <stdexcept>
#include <string_view>

#include "fuzz/support/FuzzTarget.h"
#include "library/predicates/ArchivedPredicate.h"

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(archived_rule)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const Data::Predicate rule = Data::decodeArchivedPredicate(text);
        (void)Data::Predicate::toJsonText(rule);
        (void)Data::Predicate::toSqlWhere(rule, "t");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
