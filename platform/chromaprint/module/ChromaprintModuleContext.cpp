// SPDX-License-Identifier: GPL-3.0-or-later
// Chromaprint's side of platform/chromaprint's wrapper, in the FFmpeg module: Chromaprint
// links FFmpeg's codecs, so it loads with them.
#include "platform/ffmpeg/module/FfmpegModuleParts.h"

#include <chromaprint.h>

#include <algorithm>
#include <climits>

namespace Corvelane::Platform {

namespace {
// Turns Chromaprint's C calls, which report success as 1, into bools, optionals and owned
// containers. The context travels as an untyped pointer, cast back here. What the library
// allocates is copied and released before returning, so callers have nothing to free but the
// context.
ChromaprintContext* context(void* raw) { return static_cast<ChromaprintContext*>(raw); }
}  // namespace

void* chromaprintNewContext() { return chromaprint_new(CHROMAPRINT_ALGORITHM_TEST2); }

void chromaprintFreeContext(void* raw) { chromaprint_free(context(raw)); }

bool chromaprintStartContext(void* raw, int sampleRate, int channels)
{
    return chromaprint_start(context(raw), sampleRate, channels) == 1;
}

bool chromaprintFeedContext(void* raw, const std::int16_t* samples, std::size_t count)
{
    // A count of 0 succeeds without calling the library.
    while (count > 0) {
        // The library counts in int, so 3000000000 samples go as 2147483646 and then 852516354.
        // INT_MAX is odd; clearing its lowest bit keeps stereo pairs whole across parts.
        const int part = count > std::size_t(INT_MAX) ? INT_MAX & ~1 : int(count);
        if (chromaprint_feed(context(raw), samples, part) != 1)
            return false;
        samples += part;
        count -= std::size_t(part);
    }
    return true;
}

bool chromaprintFinishContext(void* raw) { return chromaprint_finish(context(raw)) == 1; }

std::optional<std::string> chromaprintContextFingerprint(void* raw)
{
    char* text = nullptr;
    if (chromaprint_get_fingerprint(context(raw), &text) != 1 || !text)
        return std::nullopt;
    std::string copy(text);
    chromaprint_dealloc(text);
    return copy;
}

std::vector<std::uint32_t> chromaprintContextRawFingerprint(void* raw)
{
    std::uint32_t* items = nullptr;
    int size = 0;
    if (chromaprint_get_raw_fingerprint(context(raw), &items, &size) != 1 || !items)
        return {};
    // A negative size is taken as 0, as the range would otherwise end before it begins.
    std::vector<std::uint32_t> copy(items, items + std::max(size, 0));
    chromaprint_dealloc(items);
    return copy;
}

std::optional<std::size_t> chromaprintFingerprintItemCount(const std::string& fingerprint)
{
    std::uint32_t* items = nullptr;
    int size = 0;
    int algorithm = 0;
    // The last argument, 1, marks the text as Base64, not raw bytes.
    if (chromaprint_decode_fingerprint(fingerprint.data(), int(fingerprint.size()), &items, &size, &algorithm, 1) != 1)
        return std::nullopt;
    chromaprint_dealloc(items);
    return size < 0 ? 0 : std::size_t(size);
}

}  // namespace Corvelane::Platform
