// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/support/FuzzTarget.h"

namespace Corvelane::Fuzz {

// Function-local, so registrations during static initialisation find the map already constructed.
std::map<std::string, Entry>& registeredEntries()
{
    static std::map<std::string, Entry> entries;
    return entries;
}

}  // namespace Corvelane::Fuzz
