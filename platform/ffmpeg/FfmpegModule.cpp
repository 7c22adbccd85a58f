// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ffmpeg/FfmpegModule.h"

#include "platform/process/BuildPaths.h"
#include "platform/process/LoadableModule.h"

namespace Corvelane::Platform {

// Loads the codec module on first use and forwards the static open() calls to its table of
// entries. Each open() goes through ffmpegModule(), so whichever comes first pays for the load and
// the rest share its outcome.
const FfmpegModuleEntries* ffmpegModule(std::string& problem)
{
    struct Loaded {
        const FfmpegModuleEntries* entries = nullptr;
        std::string problem;
    };
    // Threads arriving during the first call wait for it. A failure is kept too, so no later call
    // tries again.
    static const Loaded loaded = [] {
        Loaded result;
        auto entry = reinterpret_cast<FfmpegModuleFunction>(loadModuleSymbol(
            loadableModuleCandidates(kFfmpegModuleName, BuildPaths::ffmpegModuleBuildDir()), kFfmpegModuleSymbol,
            result.problem));
        result.entries = entry ? entry() : nullptr;
        // Covers both a symbol not found and an entry point that answers null.
        if (!result.entries)
            result.problem = "the FFmpeg module (" + std::string(kFfmpegModuleName) + ") cannot be loaded: " + result.problem;
        return result;
    }();
    // Overwrites the caller's text on success too: judge by the pointer.
    problem = loaded.problem;
    return loaded.entries;
}

std::unique_ptr<FfmpegAudioFile> FfmpegAudioFile::open(const std::string& path, std::string& error)
{
    const FfmpegModuleEntries* module = ffmpegModule(error);
    return module ? module->openFile(path, error) : nullptr;
}

std::unique_ptr<FfmpegAudioFile> FfmpegAudioFile::open(ByteSource source, std::string& error)
{
    // Without the module, `source` is not moved on and ends with this call.
    const FfmpegModuleEntries* module = ffmpegModule(error);
    return module ? module->openSource(std::move(source), error) : nullptr;
}

std::unique_ptr<FfmpegPacketDecoder> FfmpegPacketDecoder::open(Codec codec, const std::vector<std::uint8_t>& config,
                                                               std::uint32_t sampleRate, std::uint32_t channels,
                                                               std::string& error)
{
    // On null, `error` already holds the load problem.
    const FfmpegModuleEntries* module = ffmpegModule(error);
    return module ? module->openPacketDecoder(codec, config, sampleRate, channels, error) : nullptr;
}

}  // namespace Corvelane::Platform
