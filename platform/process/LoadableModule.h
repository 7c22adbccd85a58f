// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own loadable modules: libraries of ours that link a large outside library
// (libvips, poppler) and are opened at their first use, so that a start maps none of it.

#include <string>
#include <vector>

namespace Corvelane::Platform {

// Where the module file `fileName` is looked for, in order: beside the program's libraries
// where it is installed, then `buildFolder`, the folder the build tree makes it in.
std::vector<std::string> loadableModuleCandidates(const std::string& fileName, const std::string& buildFolder);

// The address of `symbol` in the first candidate that loads and has it; null when none does,
// with each candidate's failure in `problem`. A module that loads stays loaded. Any thread.
void* loadModuleSymbol(const std::vector<std::string>& candidates, const char* symbol, std::string& problem);

}  // namespace Corvelane::Platform
