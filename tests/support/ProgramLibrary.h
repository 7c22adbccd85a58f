#pragma once
// The program's own library of FLAC files, made as a user makes it: a music folder of tagged
// files (TITLE each title, ARTIST "Band", ALBUM "Record", TRACKNUMBER from 1) written by sox
// and flac, which a headless run of the program in `home` takes in through the remote
// interface before it quits.

#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace Corvelane::Testing {

// Empty when the library holds the files, else what went wrong, with the run's logs. The
// files are `seconds` long, named 1.flac, 2.flac, ... in `music` (which is made).
std::string makeProgramFlacLibrary(const TempHome& home, const std::string& music,
                                   const std::vector<std::string>& titles, int seconds);

}  // namespace Corvelane::Testing
