// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vips/VipsModule.h"

#include "platform/process/BuildPaths.h"
#include "platform/process/LoadableModule.h"
#include "platform/vips/VipsPicture.h"

namespace Corvelane::Platform {

// Finds the picture module's shared library, resolves its entry point and hands its operations to
// the callers, keeping the outcome of the first attempt for the life of the process.
std::vector<std::string> vipsModuleCandidates()
{
    return loadableModuleCandidates(kVipsModuleName, BuildPaths::vipsModuleBuildDir());
}

const VipsOperations* loadVipsModule(const std::vector<std::string>& candidates, std::string& problem)
{
    auto entry = reinterpret_cast<VipsOperationsFunction>(loadModuleSymbol(candidates, kVipsOperationsSymbol, problem));
    return entry ? entry() : nullptr;
}

const VipsOperations& vipsOperations()
{
    struct Loaded {
        const VipsOperations* operations = nullptr;
        std::string problem;
    };
    // A function-local static, so threads that arrive together wait for one load. A failure is
    // stored with its text, which each later call puts in its exception.
    static const Loaded loaded = [] {
        Loaded result;
        result.operations = loadVipsModule(vipsModuleCandidates(), result.problem);
        return result;
    }();
    if (!loaded.operations)
        throw VipsError("The picture module (" + std::string(kVipsModuleName) + ") cannot be loaded: " + loaded.problem);
    return *loaded.operations;
}

}  // namespace Corvelane::Platform
