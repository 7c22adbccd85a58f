// SPDX-License-Identifier: GPL-3.0-or-later
// The FFmpeg module's entry point: the table of what it offers the program.
#include "platform/ffmpeg/module/FfmpegModuleParts.h"

extern "C" __attribute__((visibility("default"))) const Corvelane::Platform::FfmpegModuleEntries* corvelaneFfmpegEntries()
{
    using namespace Corvelane::Platform;
    static const FfmpegModuleEntries entries{
        &openFfmpegFile,
        &openFfmpegSource,
        &openFfmpegPacketDecoder,
        &chromaprintNewContext,
        &chromaprintFreeContext,
        &chromaprintStartContext,
        &chromaprintFeedContext,
        &chromaprintFinishContext,
        &chromaprintContextFingerprint,
        &chromaprintContextRawFingerprint,
        &chromaprintFingerprintItemCount,
    };
    return &entries;
}
