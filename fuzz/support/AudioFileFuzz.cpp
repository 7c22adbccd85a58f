// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/support/AudioFileFuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "audio/source/AudioFileLoader.h"
#include "audio/source/DsdAudioFileLoader.h"
#include "audio/source/PcmLimits.h"
#include "audio/source/SegmentDecoder.h"
#include "foundation/log/Log.h"
#include "fuzz/support/FuzzFiles.h"

namespace Corvelane::Fuzz {

namespace {

using Audio::AudioFileLoader;

// Enough to run every decoder past its headers and a few packets, not whole files.
constexpr std::int64_t ChunkFrames = 4096;
constexpr std::int64_t MaxFramesRead = 4 * ChunkFrames;
// The chain holds seconds of every channel at the file's rate: at the sources' own bounds
// (the fastest rate in 64 channels) that is gigabytes by design, and a run would measure the
// allocator, not the decoders. Past the fastest rate in eight channels the chain is skipped.
constexpr std::uint64_t MaxChainSamplesPerSecond = std::uint64_t(Audio::MaxPcmSampleRate) * 8;

void readSome(AudioFileLoader& source, std::vector<std::int32_t>& values)
{
    std::int64_t total = 0;
    while (total < MaxFramesRead) {
        int status = 0;
        const std::int64_t got = source.readIntegerFrames(values.data(), ChunkFrames, &status);
        if (got <= 0 || status < 0)
            break;
        total += got;
    }
}

}  // namespace

namespace {

// Prepares an opened PCM source as the loading task does, then reads it in bounded pieces
// around seeks.
void exercisePcm(const std::shared_ptr<AudioFileLoader>& source, const char* extension)
{
    // A PCM source past the rate bound would size its chain from a hostile header: the
    // sources refuse such headers, and one that does not is a fault worth a crash report.
    if (source->bitsPerSample != 1 && source->sampleRate > Audio::MaxPcmSampleRate) {
        std::fprintf(stderr, "fuzz: a .%s source opened at %u Hz, past the bound of %u Hz\n", extension,
                     source->sampleRate, Audio::MaxPcmSampleRate);
        std::abort();
    }
    if (std::uint64_t(source->sampleRate) * std::max(source->channels, source->decodedChannels) >
        MaxChainSamplesPerSecond) {
        source->close();
        return;
    }
    try {
        if (!source->prepareConversion())
            return;
        source->setupMqa(false);
        if (source->prepareProcessing(nullptr, false) != 0)
            return;
        const std::uint32_t width =
            std::max({source->channels, source->decodedChannels, source->processChannels, source->outputChannels, 1u});
        std::vector<std::int32_t> values(std::size_t(ChunkFrames) * width);
        readSome(*source, values);
        // A seek into the middle and back to the start walks the decoders' seek tables.
        if (source->totalFrames > 0 && source->seek(source->totalFrames / 2, false) >= 0)
            readSome(*source, values);
        if (source->seek(0, false) >= 0)
            readSome(*source, values);
    } catch (const std::exception&) {
        // A clear error is a correct answer to a damaged file.
    }
    source->close();
}

}  // namespace

int fuzzAudioFile(const char* extension, const std::uint8_t* data, std::size_t size)
{
    const std::string path = writeInputFile(extension, data, size);
    if (path.empty())
        return 0;
    Audio::AudioDeviceDescription device;
    if (auto source = AudioFileLoader::create("file://" + path, 8, device, "", ""))
        exercisePcm(source, extension);
    return 0;
}

int fuzzSegment(const char* contentType, const std::uint8_t* data, std::size_t size)
{
    auto reader = std::make_shared<Audio::MemoryByteReader>(std::vector<std::uint8_t>(data, data + size), contentType, true);
    Audio::AudioDeviceDescription device;
    if (auto source = Audio::createSegmentDecoder(reader, "https://segments.invalid/segment", 8, device, contentType))
        exercisePcm(source, "segment");
    return 0;
}

namespace {

// Raw reads after seeks, then the filters of route 0, on an opened DSD source.
void exerciseDsd(Audio::DsdAudioFileLoader* source)
{
    const std::uint32_t channels = std::max(source->channels, 1u);
    std::vector<std::uint8_t> raw(std::size_t(ChunkFrames) * channels);
    // Raw reads first: they walk the container; then the filters of route 0.
    for (std::int64_t position : {std::int64_t(0), source->totalFrames / 16, source->totalFrames / 8 - 1})
        if (source->seekRawDsd(position) >= 0)
            for (int i = 0; i < 4 && source->readRawDsd(raw.data(), ChunkFrames, i % 2) > 0; ++i) {
            }
    if (source->prepareConversion()) {
        const std::uint32_t width = std::max({source->processChannels, source->decodedChannels, 1u});
        std::vector<std::vector<double>> planes(width, std::vector<double>(std::size_t(ChunkFrames)));
        std::vector<double*> buffers;
        for (auto& plane : planes)
            buffers.push_back(plane.data());
        for (std::int64_t at : {std::int64_t(0), source->totalFrames / 2}) {
            if (source->seek(at, false) < 0)
                continue;
            std::int32_t status = 0;
            for (int i = 0; i < 4 && status == 0; ++i)
                if (source->readPlanar(buffers.data(), ChunkFrames, status) <= 0)
                    break;
        }
    }
}

Audio::AudioDeviceDescription dsdTestDevice()
{
    Audio::AudioDeviceDescription device;
    device.sampleRates = {44100, 88200, 176400};
    return device;
}

}  // namespace

int fuzzDsdFile(const char* extension, const std::uint8_t* data, std::size_t size)
{
    const std::string path = writeInputFile(extension, data, size);
    if (path.empty())
        return 0;
    auto opened = AudioFileLoader::create("file://" + path, 2, dsdTestDevice(), "", "");
    auto source = std::dynamic_pointer_cast<Audio::DsdAudioFileLoader>(opened);
    if (!source)
        return 0;
    exerciseDsd(source.get());
    source->close();
    return 0;
}

int fuzzSacdImage(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The sectors before the master table are never read: the input starts at it, and its
    // first byte picks the sector layout the padding is laid out in.
    const std::size_t sectorBytes = data[0] & 1 ? 2064 : 2048;
    std::vector<std::uint8_t> image(SacdMasterTocSector * sectorBytes, 0);
    image.insert(image.end(), data + 1, data + size);
    const std::string path = writeInputFile("iso", image.data(), image.size());
    if (path.empty())
        return 0;
    auto opened = AudioFileLoader::create("file://" + path, 6, dsdTestDevice(), "", "");
    auto source = std::dynamic_pointer_cast<Audio::DsdAudioFileLoader>(opened);
    if (!source)
        return 0;
    // Every listed track is chosen in turn (a few at most) and read, as a playlist would.
    const auto tracks = source->containedTracks();
    for (std::size_t t = 0; t < tracks.size() && t < 4; ++t) {
        source->applyTrackSourceInfo(tracks[t]);
        exerciseDsd(source.get());
    }
    if (tracks.empty())
        exerciseDsd(source.get());
    source->close();
    return 0;
}

}  // namespace Corvelane::Fuzz
