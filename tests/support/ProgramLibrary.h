// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own library of FLAC files, made as a user makes it: a music folder of tagged
// files (TITLE each title, ARTIST "Band", ALBUM "Record", TRACKNUMBER from 1) written by sox,
// flac and metaflac, which a headless run of the program in `home` takes in through the remote
// interface before it quits.

#include "tests/support/TempDir.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// Empty when the library holds the files, else what went wrong, with the run's logs. The
// files are `seconds` long, named 1.flac, 2.flac, ... in `music` (which is made). With
// `albums`, file N is on album N of it (its track numbers counted per album) instead of "Record";
// with `dates`, file N carries DATE N of it. `retag`, when given, is handed each file (its path
// and index) before the program reads the folder, to add tags with a tool of its choice; it
// answers empty, or what went wrong.
using FileRetag = std::function<std::string(const std::string& path, std::size_t index)>;
std::string makeProgramFlacLibrary(const TempHome& home, const std::string& music,
                                   const std::vector<std::string>& titles, int seconds,
                                   const std::vector<std::string>& albums = {},
                                   const std::vector<std::string>& dates = {}, const FileRetag& retag = {});
// The program started again in `home` until its library's tracks page lists `count` tracks
// (what it found at its start), then quit. Empty when it did, else what went wrong.
std::string programTracksAfterStart(const TempHome& home, std::size_t count);
// The program started in `home` without a display or session bus; once it has started, `step`
// is given its remote port and its terminal file and answers empty or what went wrong; then
// the program is quit. Empty when all of it went well, else what went wrong, with its log.
using ProgramStep = std::function<std::string(const std::string& port, const std::string& terminal)>;
std::string whileProgramRuns(const TempHome& home, const ProgramStep& step);
// A step for whileProgramRuns: pairs as a companion app, adds `folder` through the remote, and
// waits up to `seconds` until the program's terminal shows `told`. Empty when it did.
ProgramStep addFolderUntilTold(const std::string& folder, const std::string& told, int seconds = 120);
// A step for whileProgramRuns: waits up to `seconds` until the program's terminal shows each of
// `told`, without a word to the program. Empty when it did.
ProgramStep untilTold(const std::vector<std::string>& told, int seconds = 120);
// A step for whileProgramRuns: pairs as a companion app, adds `folder` through the remote, and
// waits until the program's tracks page lists `count` tracks. Empty when it did.
ProgramStep addFolderUntilListed(const std::string& folder, std::size_t count);
// A step for whileProgramRuns: pairs as a companion app, removes the watched `folder` through
// the remote, which is to answer `answered`, and waits until the program's tracks page lists
// exactly `count` tracks (no count: lists nothing). Empty when it did.
ProgramStep removeFolderUntilListed(const std::string& folder, std::optional<std::size_t> count, int answered = 204);
// A step for whileProgramRuns with the program's start held at a place (CORVELANE_HOLD_START_SYNC
// naming `pipe`): pairs as a companion app, waits until the program is held, asks for the removal
// of the watched `folder` through the remote, lets the program go once its settings page lists no
// folder at `goneFirst` any more, and waits for the answer 204 and until the tracks page lists
// exactly `count` tracks. Empty when all of it came.
ProgramStep removeFolderWhileHeld(const std::string& folder, const std::string& pipe, const std::string& goneFirst,
                                  std::size_t count);
// For a step of its own: pairs as a companion app and logs in; the session's token, or empty
// with what went wrong in `failed`. The program takes one pairing a while: a step pairs once.
std::string companionLogin(const std::string& port, const std::string& terminal, std::string& failed);
// Waits up to a minute until the program's tracks page lists exactly `count` tracks. Empty
// when it did, else what it listed.
std::string untilTracksListed(const std::string& port, const std::string& token, std::size_t count);
// An ALSA configuration in `home` whose default device is the null one, for ALSA_CONFIG_PATH:
// the program plays without a sound card. Its path.
std::string nullAlsaConfig(const TempHome& home);
// The library `database` opens the window on its tracks ("localTracks"): how the window tests
// reach the track table.
void startOnLibraryTracks(const std::string& database);

}  // namespace Corvelane::Testing
