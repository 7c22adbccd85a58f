// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parts of the FFmpeg module its entry table (FfmpegModuleEntries.cpp) gathers.

#include "platform/ffmpeg/FfmpegModule.h"

namespace Corvelane::Platform {

// The entry table takes the functions declared here by address and by position, so a changed
// signature must be matched by its member in FfmpegModuleEntries.
std::unique_ptr<FfmpegAudioFile> openFfmpegFile(const std::string& path, std::string& error);
std::unique_ptr<FfmpegAudioFile> openFfmpegSource(FfmpegAudioFile::ByteSource source, std::string& error);
// Gives null with a reason in error when no decoder can be opened; otherwise the caller owns the
// result.
std::unique_ptr<FfmpegPacketDecoder> openFfmpegPacketDecoder(FfmpegPacketDecoder::Codec codec,
                                                             const std::vector<std::uint8_t>& config,
                                                             std::uint32_t sampleRate, std::uint32_t channels,
                                                             std::string& error);
// Chromaprint's calls (platform/chromaprint/module).
void* chromaprintNewContext();
void chromaprintFreeContext(void* context);
// Chromaprint expects start, then feed as often as there are samples, then finish; only after that
// is the fingerprint complete enough to read.
bool chromaprintStartContext(void* context, int sampleRate, int channels);
bool chromaprintFeedContext(void* context, const std::int16_t* samples, std::size_t count);
bool chromaprintFinishContext(void* context);
std::optional<std::string> chromaprintContextFingerprint(void* context);
std::vector<std::uint32_t> chromaprintContextRawFingerprint(void* context);
std::optional<std::size_t> chromaprintFingerprintItemCount(const std::string& fingerprint);

}  // namespace Corvelane::Platform
