// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavpack/WavPackFile.h"

#include <wavpack/wavpack.h>

namespace Corvelane::Platform {

namespace {
// Wraps one libwavpack context, held as void* so that the header needs no library types. The
// object exists only when opening succeeded and closes the context when destroyed, so the other
// methods use it without a null check. Decoding and seeking move the position kept in that
// context.
WavpackContext* ctx(void* p)
{
    return static_cast<WavpackContext*>(p);
}
}  // namespace

std::unique_ptr<WavPackFile> WavPackFile::open(const std::string& path, std::string& error)
{
    char text[81] = {};
    WavpackContext* context =
        WavpackOpenFileInput(path.c_str(), text, OPEN_WVC | OPEN_TAGS | OPEN_NORMALIZE | OPEN_FILE_UTF8 | OPEN_DSD_NATIVE, 0);
    if (!context) {
        error = text;
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<WavPackFile>(new WavPackFile(context));
}

WavPackFile::WavPackFile(void* context) : m_context(context) {}

WavPackFile::~WavPackFile()
{
    WavpackCloseFile(ctx(m_context));
}

bool WavPackFile::isFloat() const
{
    return WavpackGetMode(ctx(m_context)) & MODE_FLOAT;
}

bool WavPackFile::isHybrid() const
{
    return WavpackGetMode(ctx(m_context)) & MODE_HYBRID;
}

bool WavPackFile::isLossless() const
{
    return WavpackGetMode(ctx(m_context)) & MODE_LOSSLESS;
}

double WavPackFile::averageBitRate() const
{
    // The 1 counts the correction file in the rate.
    return WavpackGetAverageBitrate(ctx(m_context), 1);
}

bool WavPackFile::isDsd() const
{
    return WavpackGetQualifyMode(ctx(m_context)) & (QMODE_DSD_LSB_FIRST | QMODE_DSD_MSB_FIRST);
}

std::uint32_t WavPackFile::nativeSampleRate() const
{
    // For DSD this is the one-bit rate, while samples() counts bytes of eight bits: a second of
    // DSD64 has a rate of 2822400 and 352800 samples per channel.
    return WavpackGetNativeSampleRate(ctx(m_context));
}

std::int64_t WavPackFile::samples() const
{
    return WavpackGetNumSamples64(ctx(m_context));
}

std::uint32_t WavPackFile::channels() const
{
    return std::uint32_t(WavpackGetNumChannels(ctx(m_context)));
}

std::uint32_t WavPackFile::bitsPerSample() const
{
    return std::uint32_t(WavpackGetBitsPerSample(ctx(m_context)));
}

std::uint32_t WavPackFile::channelMask() const
{
    return std::uint32_t(WavpackGetChannelMask(ctx(m_context)));
}

std::uint32_t WavPackFile::unpack(std::int32_t* buffer, std::uint32_t count)
{
    // The count is per channel, so the buffer needs count times channels() values: 1024 stereo
    // frames take 2048.
    return WavpackUnpackSamples(ctx(m_context), buffer, count);
}

bool WavPackFile::seek(std::int64_t sample)
{
    // After a failed seek libwavpack allows the context only to be closed, not decoded further.
    return WavpackSeekSample64(ctx(m_context), sample);
}

}  // namespace Corvelane::Platform
