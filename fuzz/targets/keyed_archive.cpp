// SPDX-License-Identifier: GPL-3.0-or-later
// A stored setting of an older edition read as a property list (binary or XML) and decoded
// as a keyed archive.

#include <string>
#include <string_view>

#include "fuzz/support/FuzzTarget.h"
#include "library/migration/KeyedArchive.h"

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(keyed_archive)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    (void)Data::decodeKeyedArchive(bytes, error);
    (void)Data::readPropertyList(bytes, error);
    (void)Data::looksLikePropertyList(bytes);
    return 0;
}
