// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/LoadableModule.h"

#include "platform/process/BuildPaths.h"
#include "platform/xdg/XdgFolders.h"

#include <dlfcn.h>

#include <filesystem>

namespace Corvelane::Platform {

// Builds the ordered list of paths for a module file, then opens them one after another until one
// yields the wanted symbol. The order decides which copy wins, so the installed module comes
// before the build tree's. An unknown program folder just leaves the first path out.
std::vector<std::string> loadableModuleCandidates(const std::string& fileName, const std::string& buildFolder)
{
    std::vector<std::string> candidates;
    if (const std::string programFolder = executableFolder(); !programFolder.empty())
        candidates.push_back(
            (std::filesystem::path(programFolder) / BuildPaths::moduleDirFromProgram() / fileName).lexically_normal().string());
    candidates.push_back((std::filesystem::path(buildFolder) / fileName).string());
    return candidates;
}

void* loadModuleSymbol(const std::vector<std::string>& candidates, const char* symbol, std::string& problem)
{
    problem.clear();
    for (const std::string& path : candidates) {
        if (!problem.empty()) problem += "; ";
        // With an error code the check doesn't throw: a path that can't be examined counts as
        // absent and the search goes on.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            problem += path + ": no such file";
            continue;
        }
        // Local binding: the module's libraries resolve nothing of the program's or of another
        // module's.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // The loader's text names the file already.
            const char* why = dlerror();
            problem += why ? std::string(why) : path + ": cannot be loaded";
            continue;
        }
        if (void* address = dlsym(module, symbol)) {
            // Drops the failures of earlier candidates, so text in `problem` goes only with a null
            // result.
            problem.clear();
            return address;
        }
        problem += path + ": no " + symbol;
        dlclose(module);
    }
    // The loop never ran, so without this the null result would carry no reason.
    if (candidates.empty()) problem = "nowhere to look";
    return nullptr;
}

}  // namespace Corvelane::Platform
