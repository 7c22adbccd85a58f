// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/conversion/CheckConverterFormats.h"

#include <stdexcept>

namespace Corvelane::Audio {

namespace {

// Checks an input and an output stream format and builds the sample converter between them. The
// input must be float with 32 or 64 valid bits, the channel counts must match, and the output
// subformat selects PCM, float or DSD words. A subformat counts as known only if its tail matches
// too.
bool standardTail(const StreamFormat& f)
{
    static const std::array<std::uint8_t, 8> tail{0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    return f.subFormat3 == 0x0010 && f.subFormat4 == tail;
}

}  // namespace

// Throws on the first mismatch; the converter is assigned last, so a rejected pair leaves it as it
// was.
void checkConverterFormats(SampleConverter& converter, const StreamFormat& input, const StreamFormat& output)
{
    if (input.channels != output.channels)
        throw std::runtime_error("Input Output num channels differ");
    if (!(input.subFormat1 == StreamFormat::kSubFormatFloat && input.subFormat2 == 0 && standardTail(input)))
        throw std::runtime_error("Not float input format");
    if (input.validBits != 64 && input.validBits != 32)
        throw std::runtime_error("Wrong input format");
    SampleLayout layout;
    layout.validBits = output.validBits;
    layout.containerBits = output.bitsPerSample;
    // Only byte order and alignment reach the layout; other flags are masked out.
    layout.flags = output.flags & (StreamFormat::bigEndian | StreamFormat::alignedLow);
    if (output.subFormat1 == StreamFormat::kSubFormatPcm && output.subFormat2 == 0 && standardTail(output))
        layout.encoding = SampleEncoding::Pcm;
    else if (output.subFormat1 == StreamFormat::kSubFormatFloat && output.subFormat2 == 0 && standardTail(output))
        layout.encoding = SampleEncoding::Float;
    else if (output.subFormat1 == StreamFormat::kSubFormatDsd && output.subFormat2 == 0x0CEA && standardTail(output))
        layout.encoding = SampleEncoding::DsdWord;
    else
        throw std::runtime_error("Wrong output format");
    converter = SampleConverter::make(input.validBits == 64, output.channels, layout);
}

StreamFormat chainInputFormat(std::uint32_t rate, std::uint16_t channels)
{
    return StreamFormat::makePcm(rate, channels, 64, 64, true, 0);
}

}  // namespace Corvelane::Audio
