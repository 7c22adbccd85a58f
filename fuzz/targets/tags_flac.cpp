// SPDX-License-Identifier: GPL-3.0-or-later
// A .flac file's tags read twice, by our own block reader (TrackFileInfo::read) and by TagLib
// (readWithTagLib): the block reader answers only for files it reads exactly as TagLib does,
// so any difference between the two records, like any crash, is a fault.

#include <cstdio>
#include <cstdlib>

#include "fuzz/support/FuzzFiles.h"
#include "fuzz/support/FuzzTarget.h"
#include "library/tags/TrackFileInfo.h"

CORVELANE_FUZZ_TARGET(tags_flac)
{
    const std::string path = Corvelane::Fuzz::writeInputFile("flac", data, size);
    if (path.empty())
        return 0;
    Corvelane::Tags::TrackFileInfo direct(path), reference(path);
    const bool directOk = direct.read();
    const bool referenceOk = reference.readWithTagLib();
    if (directOk != referenceOk || !(direct == reference)) {
        std::fprintf(stderr, "fuzz: the FLAC block reader and TagLib read different records\n");
        std::abort();
    }
    return 0;
}
