// SPDX-License-Identifier: GPL-3.0-or-later
// An exported iTunes/Music library property list read into its records.

#include <string>

#include "fuzz/support/FuzzTarget.h"
#include "platform/itunes/ITunesLibraryReader.h"

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(itunes_library)
{
    Platform::ITunesLibrary library;
    std::string error;
    (void)Platform::parseITunesLibraryXml(std::string(reinterpret_cast<const char*>(data), size), library, error);
    return 0;
}
