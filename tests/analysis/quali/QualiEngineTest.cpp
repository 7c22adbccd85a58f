// SPDX-License-Identifier: GPL-3.0-or-later
// The engine through the class interface: the factory's refusals with their messages, the
// block protocol, the integer-to-float conversion, the float buffer's sizing, the announced and
// equivalent classes, and the record handed out once.

#include "analysis/src/veriloxquali/VxQuali.h"
#include "tests/analysis/quali/QualiSignals.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestFile_analysis_quali_QualiEngineTest {

namespace {

using namespace QualiTests;

// Holds the analysis object to what a caller can observe: which descriptions are accepted, when
// process() and check() succeed, and what the results record contains. Some tests take the object
// from create() and feed it hand-made int32 blocks, while others let analyse() run a generated
// signal and hand back the object with its record. In both cases check() has a record to give only
// once the described number of frames is in. Tables hold the expected values, and a trace on each
// row names the one that failed.
struct Refusal {
    const char* name;
    uint32_t channels, rate, bits;
    uint64_t frames;
    const char* message; // null: accepted
};

// Each refused row has a single field out of range, so its message doesn't depend on the order in
// which the factory checks them. 4294967295 is the largest uint32_t: a signed conversion on its
// way into the text would print -1 and fail the comparison.
const std::vector<Refusal> kDescriptions = {
    {"no channel", 0, 44100, 16, 1000, "The number of channels 0 is not in the supported range [1, 6]"},
    {"seven channels", 7, 44100, 16, 1000, "The number of channels 7 is not in the supported range [1, 6]"},
    {"one channel", 1, 44100, 16, 1000, nullptr},
    {"six channels", 6, 192000, 32, 1000, nullptr},
    {"32 kHz", 2, 32000, 16, 1000, "unsupported sample rate: 32000 Hz"},
    {"8 bits", 2, 44100, 8, 1000, "unsupported number of bits per sample: 8"},
    {"corrupted mark", 2, 44100, 4294967295u, 1000, "unsupported number of bits per sample: 4294967295"},
    {"no frame", 2, 48000, 24, 0, "null number of samples"},
    {"every rate and depth", 2, 176400, 24, 1, nullptr},
};

TEST(QualiEngine, FactoryRefusesWhatItCannotAnalyseWithItsMessage)
{
    for (const Refusal& d : kDescriptions) {
        SCOPED_TRACE(d.name);
        if (!d.message) {
            auto object = VeriloxQuali::create(d.channels, d.rate, d.bits, d.frames);
            ASSERT_TRUE(object);
            EXPECT_STREQ(object->getVersion(), "2.2.5");
            EXPECT_FALSE(object->isFileCorruted());
            continue;
        }
        // The call has to throw, since the statement after it records a failure. Only
        // std::runtime_error is caught, so a different exception type fails the test too.
        try {
            VeriloxQuali::createRaw(d.channels, d.rate, d.bits, d.frames);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), d.message);
        }
    }
}

TEST(QualiEngine, BlocksAreTakenWholeUntilTheDescribedFramesAreIn)
{
    auto q = VeriloxQuali::create(2, 44100, 16, 1000);
    std::vector<int32_t> block(600 * 2, 0);
    EXPECT_EQ(q->process(block.data(), 0), 0);
    // A refused block must not be counted: if these 600 frames were, the next 600 would make 1200
    // of 1000 and check() would already return a record.
    EXPECT_EQ(q->process(nullptr, 600), -1);
    EXPECT_EQ(q->process(block.data(), 600), 0);
    EXPECT_EQ(q->check(), nullptr) << "600 of 1000 frames";
    EXPECT_EQ(q->process(block.data(), 600), 0) << "the second block is taken whole past 1000";
    EXPECT_EQ(q->process(block.data(), 600), -1);
    EXPECT_NE(q->check(), nullptr);
}

TEST(QualiEngine, NegativeFrameCountIsRefusedAndChangesNothing)
{
    auto q = VeriloxQuali::create(2, 44100, 16, 1000);
    std::vector<int32_t> block(1000 * 2, 0);
    EXPECT_EQ(q->process(block.data(), -5), -1);
    EXPECT_EQ(q->process(block.data(), INT_MIN), -1);
    EXPECT_EQ(q->check(), nullptr);
    // Exactly the described 1000 frames show that the count was still 0. Had it moved to -5, this
    // block would only reach 995 and check() would stay null.
    EXPECT_EQ(q->process(block.data(), 1000), 0);
    EXPECT_NE(q->check(), nullptr);
}

TEST(QualiEngine, ConversionTakesTheTopBitsOverTheLargestCode)
{
    struct Case {
        uint32_t bits;
        int32_t word;
        float dbfs;
    };
    // The sample peak shows the converted value: 32767 in the top 16 bits is exactly 1.0 whatever
    // the low 16 bits hold; the most negative code is slightly beyond -1.
    const std::vector<Case> cases = {
        {16, static_cast<int32_t>((32767u << 16) | 0xFFFFu), 0.0f},
        {16, INT32_MIN, 20.0f * std::log10(32768.0f / 32767.0f)},
        {24, static_cast<int32_t>(8388607u << 8), 0.0f},
        {32, INT32_MAX, 0.0f},
        {16, static_cast<int32_t>(16384u << 16), 20.0f * std::log10(16384.0f / 32767.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        auto q = VeriloxQuali::create(1, 48000, c.bits, 10);
        std::vector<int32_t> block(10, 0);
        // One sample of ten is nonzero, so the peak is the converted value of this word alone.
        block[5] = c.word;
        ASSERT_EQ(q->process(block.data(), 10), 0);
        const qualiResults* r = q->check();
        ASSERT_NE(r, nullptr);
        // The tolerance is tight enough to tell neighbouring codes apart: 32768/32767 is about
        // 0.00026 dB, well above 0.00001, so dividing by 32768 or letting the low 16 bits through
        // would show.
        EXPECT_NEAR(r->dbfs, c.dbfs, 1e-5f);
    }
}

TEST(QualiEngine, FloatBufferIsAllocatedAgainOnlyWhenTheBlockSizeChanges)
{
    auto q = VeriloxQuali::create(2, 44100, 16, 2500);
    auto& engine = dynamic_cast<vxq::VxQuali&>(*q).engine();
    std::vector<int32_t> block(1000 * 2, 0);
    // The three blocks add up to the described 2500 frames, so none is refused. The first
    // allocates for 1000 frames, the second reuses that buffer, and the third allocates again for
    // 500 although it would have fitted.
    for (int32_t frames : {1000, 1000, 500}) ASSERT_EQ(q->process(block.data(), frames), 0);
    EXPECT_EQ(engine.bufferAllocations(), 2u);
    EXPECT_EQ(engine.blockFrames(), 500u);
}

TEST(QualiEngine, QualityTextsAndModelsAreInert)
{
    EXPECT_STREQ(vxq::getQualityString(cd), "Cd");
    EXPECT_STREQ(vxq::getQualityString(semiHiRes88k), "Semi HiRes 88.2kHz");
    EXPECT_STREQ(vxq::getQualityString(hiRes192k), "HiRes 192kHz");
    EXPECT_STREQ(vxq::getQualityString(static_cast<qualityType>(14)), "");
    EXPECT_EQ(VeriloxQuali::newModel("anything"), nullptr);
    auto q = VeriloxQuali::create(1, 44100, 16, 10);
    EXPECT_EQ(q->getDropoutIssues(nullptr), -1);
    EXPECT_EQ(q->getClickIssues(nullptr), -1);
    EXPECT_EQ(q->getTickIssues(nullptr), -1);
}

TEST(QualiEngine, CorruptedMarkReplacesTheDocumentButNotTheRecord)
{
    Signal s = silence(2, 44100, 4410);
    addSine(s, 1000, 0.5);
    fade(s, 441);
    Analysis run = analyse(s, {.bits = 16});
    // The mark is set after the analysis has finished. It changes what serializeResults() writes,
    // while check() still returns the same record with its verdicts.
    run.object->setFileCorrupted(true);
    EXPECT_TRUE(run.object->isFileCorruted());
    nlohmann::ordered_json document;
    run.object->serializeResults(document);
    EXPECT_EQ(document.dump(), R"({"corruptedFile":true})");
    EXPECT_EQ(run.object->check(), run.results);
    EXPECT_EQ(run.results->chIssue, chMono) << "the same tone in both channels";
}

// Reading rows in pairs shows what moves the equivalent class. The two 16/44.1 rows cut at 16 kHz
// differ only in the bandwidth detector: switched off, the class stays cd; switched on, it drops
// to mp3_128kbps and qualityIsOk becomes false.
struct QualityCase {
    const char* name;
    uint32_t rate, bits;
    bool mono;          // left = right: the channel verdict fails
    bool bandwidthOn;   // the bandwidth detector enabled
    double highHz;      // content up to this frequency
    qualityType announced, equivalent;
};

// Announced from the description alone; equivalent from the verdicts.
const std::vector<QualityCase> kQualities = {
    {"24/96 full band", 96000, 24, false, true, 45000, hiRes96k, hiRes96k},
    {"16/96 is announced Cd", 96000, 16, false, true, 45000, cd, cd},
    {"16/44.1 full band", 44100, 16, false, true, 21500, cd, cd},
    {"16/44.1 mono is LowRes", 44100, 16, true, true, 21500, cd, lowRes},
    {"24/96 mono falls to the Cd/MP3 classes", 96000, 24, true, true, 45000, hiRes96k, lowRes},
    {"16/44.1 cut at 16 kHz, bandwidth off", 44100, 16, false, false, 16000, cd, cd},
    {"16/44.1 cut at 16 kHz", 44100, 16, false, true, 16000, cd, mp3_128kbps},
    {"24/176.4 full band", 176400, 24, false, true, 85000, hiRes192k, hiRes192k},
};

TEST(QualiEngine, AnnouncedAndEquivalentQuality)
{
    for (const QualityCase& c : kQualities) {
        SCOPED_TRACE(c.name);
        Signal s = silence(2, c.rate, c.rate * 6);
        // Seeds 7 and 8 give the two channels different noise, so only the rows that copy left to
        // right fail the channel verdict.
        addBandNoise(s, 20, c.highHz, 0.5, 7, {0});
        if (c.mono)
            for (uint64_t f = 0; f < s.frames(); ++f) s.at(f, 1) = s.at(f, 0);
        else
            addBandNoise(s, 20, c.highHz, 0.5, 8, {1});
        fade(s, c.rate / 10);
        Analysis run = analyse(s, {.bits = c.bits, .bandwidth = c.bandwidthOn});
        ASSERT_NE(run.results, nullptr);
        EXPECT_EQ(run.results->announcedQuality, c.announced);
        EXPECT_EQ(run.results->equivalentQuality, c.equivalent);
        EXPECT_EQ(run.results->qualityIsOk, c.announced == c.equivalent);
    }
}

TEST(QualiEngine, SecondCheckHandsOutTheSameVerdictAndCopiesNoMore)
{
    // A 2 s run of zeros inside the music: one digital-silence issue per channel.
    Signal s = silence(2, 44100, 44100 * 8);
    addBandNoise(s, 50, 15000, 0.5, 3);
    for (uint64_t f = 44100 * 3; f < 44100 * 5; ++f) s.at(f, 0) = s.at(f, 1) = 0.0f;
    s.at(44100 * 3 - 1, 0) = s.at(44100 * 3 - 1, 1) = 0.25f; // entered with a step above the flat limit
    fade(s, 4410);
    Analysis run = analyse(s, {.bits = 16});
    ASSERT_NE(run.results, nullptr);
    const int32_t count = run.results->dcNbIssues;
    ASSERT_GT(count, 0);
    // Asking again must return the same pointer with an unchanged count; a check() that gathered
    // the issues anew into the record would raise it.
    ASSERT_EQ(run.object->check(), run.results);
    EXPECT_EQ(run.results->dcNbIssues, count);
    // getDCIssues() is told no buffer size, so the caller must provide room for the count in the
    // record. The extra last entry, filled with 99, reveals a write beyond it.
    std::vector<dcIssue> issues(static_cast<size_t>(count) + 1, dcIssue{99, 99, 99, 99});
    EXPECT_EQ(run.object->getDCIssues(issues.data()), 0);
    EXPECT_EQ(issues.back().channel, 99u) << "copied past the count the record gives";
    EXPECT_EQ(issues[0].type, static_cast<uint32_t>(digitalSilence));
    EXPECT_EQ(run.object->getDCIssues(nullptr), -1);
    // The document lists each issue once, under its count.
    nlohmann::ordered_json document;
    run.object->serializeResults(document);
    EXPECT_EQ(document["DC"]["nbIssues"], count);
    EXPECT_EQ(document["DC"]["channel1"].size() + document["DC"]["channel2"].size(), static_cast<size_t>(count))
        << document["DC"].dump();
}

} // namespace

} // namespace TestFile_analysis_quali_QualiEngineTest
