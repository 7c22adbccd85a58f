// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small DST encoder for the tests: it writes every kind of frame header the decoder reads
// (shared and separate segmentations and mappings, coded and plain coefficients and
// probability tables, the half-probability start) around an arithmetic code of the
// prediction residual, and DSDIFF files holding such frames.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Testing {

struct DstEncoderOptions {
    int order = 16;                  // prediction filter order, 1 to 128
    int secondOrder = 0;             // when set, the order of every second filter (1 to 128)
    bool codedFilters = false;       // Rice-coded coefficients
    int filterMethod = 1;            // their predictor, 0 to 2
    int tableLength = 24;            // probability-table entries, 1 to 64
    bool codedTables = false;        // Rice-coded probability tables
    int tableMethod = 0;             // their predictor, 0 to 2
    bool halfProbability = false;    // the first `order` bits of every channel at 1/2
    int filterSegments = 1;          // filter segments per channel (1 or 2), each its own filter
    bool sharedSegmentation = true;  // probability tables follow the filters' segmentation
    bool sameForAllChannels = true;  // one segmentation and mapping for every channel
    bool plain = false;              // a plain DSD frame
    unsigned seed = 1;               // picks the filter coefficients
};

// One frame of channel-interleaved DSD (channels x bytes per channel, oldest bit most
// significant) as a DST frame. `multiple` is the DSD rate over 44100.
std::vector<std::uint8_t> encodeDstFrame(const std::vector<std::uint8_t>& dsd, int channels, int multiple,
                                         const DstEncoderOptions& options);

// A DSDIFF file of DST frames (one "DSTF" chunk each), with a frame index when asked.
std::vector<std::uint8_t> dstDsdiffFile(const std::vector<std::vector<std::uint8_t>>& frames, int channels,
                                        std::uint32_t rate, bool withIndex = false);
// Encodes `raw` frame by frame (its length a whole number of frames).
std::vector<std::vector<std::uint8_t>> encodeDstFrames(const std::vector<std::uint8_t>& raw, int channels,
                                                       int multiple, const DstEncoderOptions& options);
// The plain DSDIFF twin of `raw`.
std::vector<std::uint8_t> plainDsdiffFile(const std::vector<std::uint8_t>& raw, int channels, std::uint32_t rate);

}  // namespace Corvelane::Testing
