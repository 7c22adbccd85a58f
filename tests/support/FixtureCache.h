// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fixture files that a tool makes the same way every time (a tone by sox, a FLAC encoded from
// it), made once for every test process of this user's build folders and copied to each
// caller: program tests each run in a process of their own, and many of them made the very
// same files, as a new checkout's tests made again what an earlier build's had.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// Makes the file at `path` with the shell command `recipe`, in which "{out}" stands for the
// (quoted) file it writes, and which writes nothing else; the file it names keeps the
// extension of `path`, which tools such as sox read the format from. An earlier run of the same
// recipe, in this process or another of any of this user's build folders (fixtureCacheDir()),
// is copied instead: the caller gets a file of its own either way, so no test's writes reach
// another's. The recipe is the whole key, so a command whose output differs run to run (sox's
// noise without -R) gives every caller the same one of its outputs. Returns 0 when the file is
// there, as runCommand does for a command that succeeded, else 1.
int makeFixtureFile(const std::string& path, const std::string& recipe);

// Makes at `path` a FLAC file of the audio of `wav` (a kept file, as cachedFixtureFile names it)
// tagged with `tags` ("TITLE=First" each, in that order): the audio is encoded once for
// every build folder and each file is a copy of that encoding tagged by metaflac, so that files
// that differ in their tags alone cost one encoding between them. Returns 0 when made, else 1.
int makeTaggedFlac(const std::string& path, const std::string& wav, const std::vector<std::string>& tags);

// The kept file itself, made first when no process has made it yet; empty when the recipe
// failed. For a tool's input that other recipes name (a path that is the same in every
// process), never to be written. A recipe may make a folder at {out} as well.
std::string cachedFixtureFile(const std::string& recipe, const std::string& extension);

// A kept file of `bytes` (made in memory by a test: raw audio a tool is to read), named by
// their hash and length in the same folder, for recipes to name as their input: recipes that
// read the same bytes then share a key, whichever test and process made them. Written once,
// never to be written by a caller; empty when it could not be written.
std::string keptBytes(const std::vector<std::uint8_t>& bytes, const std::string& extension);

// What a peer answers about the bytes of the file at `path` (the MD5 of its decoded audio),
// kept in the same folder under the hash of those bytes and `question` (the peer's command):
// a file whose bytes an earlier call saw, in any process, gets that call's answer without the
// peer; any other bytes ask it. `ask` runs the peer; an empty answer is not kept.
std::string keptAnswer(const std::string& path, const std::string& question, const std::function<std::string()>& ask);

// A folder to name in LOCPATH that holds `locale` ("de_DE.UTF-8": the source locale, then the
// character map) compiled by localedef, made once for every build folder: compiling one takes
// about two CPU-seconds, and the system need not have it. Empty when localedef failed.
std::string localeFolder(const std::string& locale);

// Whether `folder` may hold the files: a folder (not a link to one) of this user that no other
// user may write in, made for this user alone where it was not there. Files another user could
// put there would be the tests' inputs.
bool ownFixtureFolder(const std::string& folder);

// The folder the files are kept in: the one the build names for this user's build folders
// (CORVELANE_FIXTURE_CACHE; scripts/test.sh takes out what is old), or where it names none or
// it is not this user's alone (ownFixtureFolder), below the build folder, so a new build
// starts without any. The key of a file is its recipe and the installed packages, never the
// build folder: a recipe names kept files by their path in this folder, the same for every
// build.
std::string fixtureCacheDir();

}  // namespace Corvelane::Testing
