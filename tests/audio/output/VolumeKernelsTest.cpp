#include "audio/output/VolumeKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace Corvelane::Audio {
namespace {

TEST(VolumeKernels, WriteExactDeviceSamples)
{
    struct Case {
        const char* name;
        StreamFormat format;
        double volume;
        bool muted;
        std::vector<std::uint8_t> expected;  // for the inputs 0.5, -1.0, 1.0
    };
    const auto nm = StreamFormat::nonMixable;
    const std::vector<Case> cases = {
        {"16 LE full scale clips", StreamFormat::makePcm(44100, 1, 16, 16, false, nm), 1.0, false,
         {0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F}},
        {"16 BE", StreamFormat::makePcm(44100, 1, 16, 16, false, nm | StreamFormat::bigEndian), 1.0, false,
         {0x40, 0x00, 0x80, 0x00, 0x7F, 0xFF}},
        {"16 at half volume", StreamFormat::makePcm(44100, 1, 16, 16, false, nm), 0.5, false,
         {0x00, 0x20, 0x00, 0xC0, 0x00, 0x40}},
        {"muted", StreamFormat::makePcm(44100, 1, 16, 16, false, nm), 1.0, true, {0, 0, 0, 0, 0, 0}},
        {"24 high in 32", StreamFormat::makePcm(44100, 1, 32, 24, false, nm), 1.0, false,
         {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0x7F}},
        {"24 low in 32", StreamFormat::makePcm(44100, 1, 32, 24, false, nm | StreamFormat::alignedLow), 1.0, false,
         {0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}},
        {"24 packed", StreamFormat::makePcm(44100, 1, 24, 24, false, nm), 1.0, false,
         {0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}},
        {"32", StreamFormat::makePcm(44100, 1, 32, 32, false, nm), 1.0, false,
         {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"float", StreamFormat::makePcm(44100, 1, 32, 32, true, 0), 1.0, false,
         {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x80, 0x3F}},
    };
    const double input[] = {0.5, -1.0, 1.0};
    for (const auto& c : cases) {
        auto processor = makeVolumeProcessor(c.format, 16);
        processor->setGain(c.volume, c.muted);
        std::vector<std::uint8_t> out(c.expected.size(), 0xEE);
        processor->kernel(input, out.data(), 3, processor->gain);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(processor->bufferBytes, 16u * c.format.blockAlign) << c.name;
    }
}

TEST(VolumeKernels, RefuseFormatsWithoutAKernel)
{
    const std::vector<StreamFormat> formats = {StreamFormat::makePcm(44100, 2, 32, 20, false, 0),
                                               StreamFormat::makeDsd(2822400, 2, 8, 0),
                                               StreamFormat::makePcm(44100, 2, 8, 8, false, 0)};
    for (const auto& f : formats) {
        try {
            makeVolumeProcessor(f, 16);
            ADD_FAILURE() << "accepted " << f.validBits << " bits";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Wrong output format");
        }
    }
}

}  // namespace
}  // namespace Corvelane::Audio
