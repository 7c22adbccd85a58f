// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program and the FFmpeg module (the one library that links FFmpeg, and Chromaprint,
// which links FFmpeg's codecs) share, so that a start maps none of FFmpeg and the many codec
// libraries it brings: the module is loaded at the first file decoded or fingerprinted. Only
// our platform types and standard types cross; the module links nothing of ours.

#include "platform/ffmpeg/FfmpegAudioFile.h"
#include "platform/ffmpeg/FfmpegPacketDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Platform {

struct FfmpegModuleEntries {
    // FfmpegAudioFile::open and FfmpegPacketDecoder::open, as their comments say.
    std::unique_ptr<FfmpegAudioFile> (*openFile)(const std::string& path, std::string& error);
    std::unique_ptr<FfmpegAudioFile> (*openSource)(FfmpegAudioFile::ByteSource source, std::string& error);
    std::unique_ptr<FfmpegPacketDecoder> (*openPacketDecoder)(FfmpegPacketDecoder::Codec codec,
                                                              const std::vector<std::uint8_t>& config,
                                                              std::uint32_t sampleRate, std::uint32_t channels,
                                                              std::string& error);
    // Chromaprint's context (algorithm 1) and its calls, for platform/chromaprint's wrapper;
    // null from chromaprintNew when no context can be made.
    void* (*chromaprintNew)();
    void (*chromaprintFree)(void* context);
    bool (*chromaprintStart)(void* context, int sampleRate, int channels);
    bool (*chromaprintFeed)(void* context, const std::int16_t* samples, std::size_t count);
    bool (*chromaprintFinish)(void* context);
    std::optional<std::string> (*chromaprintFingerprint)(void* context);
    std::vector<std::uint32_t> (*chromaprintRawFingerprint)(void* context);
    std::optional<std::size_t> (*chromaprintItemCount)(const std::string& fingerprint);
};

// The module's one entry point, resolved by name; C linkage keeps the name plain. The entries
// live as long as the module, which stays loaded.
using FfmpegModuleFunction = const FfmpegModuleEntries* (*)();
inline constexpr const char* kFfmpegModuleSymbol = "corvelaneFfmpegEntries";
inline constexpr const char* kFfmpegModuleName = "libcorvelane-ffmpeg.so";

// The module's entries, loaded once (loadableModuleCandidates); null when it cannot be loaded,
// with why in `problem` (the same text on every call). Any thread.
const FfmpegModuleEntries* ffmpegModule(std::string& problem);

}  // namespace Corvelane::Platform
