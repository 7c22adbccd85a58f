// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON results: section texts built from constructed records, whole documents of
// generated signals read back by python3's json module as an outside reader, and the compact
// text of the plain function.

#include "analysis/src/veriloxquali/VxQuali.h"
#include "analysis/src/veriloxquali_wrapper/VeriloxQualiC.h"
#include "analysis/src/vxqualiserialization/VxQualiSerialization.h"
#include "tests/analysis/quali/QualiSignals.h"
#include "tests/support/PeerProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace TestFile_analysis_quali_QualiJsonTest {

namespace {

using namespace QualiTests;

// Compares JSON results with expected text, either section by section or as whole documents.
// Section cases start from this record, whose verdict flags are all true, and change the few
// fields they are about, so the expected text shows what those fields bring in. Document cases run
// a generated signal through analyse() and pass its JSON to a python3 process, whose printed
// answer is compared. The last test uses the plain functions, where the caller frees each returned
// text and deletes the handle.
qualiResults clean()
{
    qualiResults r{};
    r.qualityIsOk = r.bitResolutionIsOk = r.bandwidthIsOk = r.dcIsOk = r.channelIsOk = r.analogClickIsOk =
        r.hardCutIsOk = true;
    return r;
}

struct SectionCase {
    const char* name;
    std::function<std::string()> text;
    const char* expected;
};

TEST(QualiJson, SectionsFromConstructedRecords)
{
    // Each call changes its own copy of the clean record, so no case can affect another. The cases
    // capture this lambda and the lists below by reference, which holds only while they run inside
    // this function.
    auto with = [](std::function<void(qualiResults&)> change) {
        qualiResults r = clean();
        change(r);
        return r;
    };
    const std::vector<dcIssue> dc = {{1, endSilence, 12000, 18000}};
    // Channels count from 0 here and from 1 in the JSON, and numbering restarts in each channel:
    // {0, 100, 104} is third in the list but entry "2" of "channel1". The entry for channel 5 is
    // left out of a two-channel text, while nbIssues stays 4 because it comes from the record.
    const std::vector<aclickIssue> clicks = {{0, 3, 7}, {1, 20, 24}, {0, 100, 104}, {5, 1, 2}};
    // The usedBits text puts the lowest bit first: mask 1 reads "10000000" and 0xFE reads
    // "01111111". Loudness values of -888 and below become the string "-inf", whereas -887.5
    // remains a number; it and -0.5 are exact in binary, so they print without stray digits.
    const std::vector<SectionCase> cases = {
        {"bits, mask 0", [&] { return vxq::getBitResolution(with([](auto& r) { r.bitResolutionIsOk = false; })).dump(); },
         R"({"isOk":false,"usedBits":"00000000"})"},
        {"bits, mask 1", [&] { return vxq::getBitResolution(with([](auto& r) { r.bitResolutionIsOk = false, r.usedBits = 1; })).dump(); },
         R"({"isOk":false,"usedBits":"10000000"})"},
        {"bits, mask 0xFE", [&] { return vxq::getBitResolution(with([](auto& r) { r.bitResolutionIsOk = false, r.usedBits = 0xFE; })).dump(); },
         R"({"isOk":false,"usedBits":"01111111"})"},
        {"bits ok", [&] { return vxq::getBitResolution(clean()).dump(); }, R"({"isOk":true})"},
        {"clean channels", [&] { return vxq::getChannel(clean()).dump(); }, R"({"isOk":true})"},
        {"mono", [&] { return vxq::getChannel(with([](auto& r) { r.channelIsOk = false, r.chIssue = chMono; })).dump(); },
         R"({"isMono":true,"isOk":false})"},
        {"empty", [&] { return vxq::getChannel(with([](auto& r) { r.channelIsOk = false, r.chIssue = chEmpty; })).dump(); },
         R"({"isEmpty":true,"isOk":false})"},
        {"silence", [&] { return vxq::getLoudness(with([](auto& r) { r.lufs = -888, r.dbfs = -900; })).dump(); },
         R"({"LUFS":"-inf","dBFS":"-inf"})"},
        {"just above -888", [&] { return vxq::getLoudness(with([](auto& r) { r.lufs = -887.5f, r.dbfs = -0.5f; })).dump(); },
         R"({"LUFS":-887.5,"dBFS":-0.5})"},
        {"white noise, no issue kind",
         [&] { return vxq::getBwResolution(with([](auto& r) { r.bandwidthIsOk = false, r.whiteNoise = true, r.detectedBandwidth = 22050; })).dump(); },
         R"({"isOk":false,"whiteNoise":true,"detectedBandwidth":22050})"},
        {"lossy", [&] { return vxq::getBwResolution(with([](auto& r) { r.bandwidthIsOk = false, r.bwIssue = bwLossy, r.detectedBandwidth = 16253; })).dump(); },
         R"({"isOk":false,"detectedBandwidth":16253,"isLossy":true})"},
        {"quality ok", [&] { return vxq::getHdQuality(with([](auto& r) { r.equivalentQuality = r.announcedQuality = hiRes96k; })).dump(); },
         R"({"isOk":true,"quality":"HiRes 96kHz"})"},
        {"quality off",
         [&] { return vxq::getHdQuality(with([](auto& r) { r.qualityIsOk = false, r.announcedQuality = cd, r.equivalentQuality = mp3_128kbps; })).dump(); },
         R"({"isOk":false,"announcedQuality":"Cd","equivalentQuality":"MP3 128kbps"})"},
        {"hard cut, no flag", [&] { return vxq::getHardCut(with([](auto& r) { r.hardCutIsOk = false; })).dump(); }, R"({"isOk":false})"},
        {"hard cut at the end", [&] { return vxq::getHardCut(with([](auto& r) { r.hardCutIsOk = false, r.isEndHardCut = true; })).dump(); },
         R"({"isOk":false,"isEndHardCut":true})"},
        {"end silence on the second channel only",
         [&] { return vxq::getDc(2, with([](auto& r) { r.dcIsOk = false, r.dcNbIssues = 1; }), dc).dump(); },
         R"({"isOk":false,"nbIssues":1,"channel2":{"1":{"startMs":12000,"endMs":18000,"type":"endSilence"}}})"},
        {"unknown DC kind", [&] { return vxq::getDcIssue({0, 9, 1, 2}).dump(); }, R"({"startMs":1,"endMs":2,"type":""})"},
        {"clicks per channel; one past the channel count counted, not listed",
         [&] { return vxq::getAnalogClick(2, with([](auto& r) { r.analogClickIsOk = false, r.analogClickNbIssues = 4; }), clicks).dump(); },
         R"({"isOk":false,"nbIssues":4,"channel1":{"1":{"startMs":3,"endMs":7},"2":{"startMs":100,"endMs":104}},"channel2":{"1":{"startMs":20,"endMs":24}}})"},
    };
    for (const SectionCase& c : cases) EXPECT_EQ(c.text(), c.expected) << c.name;
}

TEST(QualiJson, MembersFollowTheEnabledDetectors)
{
    Signal s = silence(2, 44100, 44100);
    addWhiteNoise(s, 0.3, 1);
    fade(s, 441);
    Options none;
    none.bitResolution = none.channel = none.dc = none.bandwidth = none.loudness = none.click = none.hardCut = false;
    // A document that never receives a member stays a JSON null, so it prints as null and not as
    // an empty object.
    EXPECT_EQ(analyse(s, none).json, "null");
    Options noBits;
    // Turning off this one detector removes the Quality section as well, and DC moves to the front
    // of the document.
    noBits.bitResolution = false;
    const std::string text = analyse(s, noBits).json;
    EXPECT_EQ(text.find("\"Quality\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Channel\""), std::string::npos);
    // rfind() limited to position 0 is a starts-with test.
    EXPECT_EQ(text.rfind("{\"DC\":", 0), 0u) << text;
}

// python3 reads the document and prints what the test asks for, one value per line.
std::string readBack(const std::string& document, const std::string& expression)
{
    // The expression goes unquoted into print(), so comma-separated parts come out on one line
    // with spaces between them, in Python's notation (True, single quotes) and with a closing
    // newline. The expected strings are written to match.
    const std::string program = "import json,sys\nd=json.load(sys.stdin)\nprint(" + expression + ")\n";
    auto result = Corvelane::Testing::runPeer({"/usr/bin/python3", "-c", program}, document);
    EXPECT_EQ(result.exitStatus, 0) << result.errors << document;
    return result.output;
}

// The signal is held as a function, so it is generated only when its row runs. Rows that leave out
// the last field get 24 bits.
struct DocumentCase {
    const char* name;
    std::function<Signal()> make;
    const char* expression; // evaluated by python3 over the parsed document d
    const char* expected;
    uint32_t bits = 24;
};

TEST(QualiJson, WholeDocumentsReadByAnOutsideParser)
{
    // Python dicts keep insertion order, so the printed key list also checks the order of the
    // sections. Loudness has no isOk member, hence the default of True in the first expression.
    const std::vector<DocumentCase> cases = {
        {"clean 24/96 pink noise",
         [] {
             Signal s = silence(2, 96000, 96000 * 5);
             addBandNoise(s, 20, 48000, 0.6, 1);
             fade(s, 960);
             return s;
         },
         "[k for k in d], all(v.get('isOk', True) for v in d.values()), d['Quality']",
         "['BitResolution', 'DC', 'Bandwidth', 'Channel', 'Quality', 'AnalogClick', 'HardCut', 'Loudness'] True "
         "{'isOk': True, 'quality': 'HiRes 96kHz'}\n"},
        {"lossy-sourced 16/44.1",
         [] {
             Signal s = silence(2, 44100, 44100 * 6);
             addBandNoise(s, 20, 16000, 0.6, 2);
             fade(s, 441);
             return s;
         },
         "d['Bandwidth']['isLossy'], 16000 <= d['Bandwidth']['detectedBandwidth'] <= 17000, d['Quality']['equivalentQuality']",
         "True True MP3 128kbps\n", 16},
        {"clicks in silence",
         [] {
             Signal s = silence(1, 44100, 44100);
             // Frames 220 and 221 lie at about 5 ms, in the middle of the reported 3 to 7 ms.
             s.at(220, 0) = 0.5f, s.at(221, 0) = -0.5f;
             return s;
         },
         "d['AnalogClick']", "{'isOk': False, 'nbIssues': 1, 'channel1': {'1': {'startMs': 3, 'endMs': 7}}}\n"},
        {"hard cuts",
         [] {
             Signal s = silence(1, 44100, 44100);
             // The phase of a quarter turn starts the sine at its peak. At 100 frames a period,
             // one second holds 441 whole periods, so the last frame is close to the peak too, and
             // both ends are cut.
             addSine(s, 441, 1.0, 1.5707963267948966);
             return s;
         },
         "d['HardCut']", "{'isOk': False, 'isStartHardCut': True, 'isEndHardCut': True}\n"},
        {"all zeros",
         [] { return silence(2, 44100, 44100 * 5); },
         "d['Channel'], d['Loudness'], d['BitResolution'], d['DC']['channel2']['1']['type'], d['Quality']",
         "{'isEmpty': True, 'isOk': False} {'LUFS': '-inf', 'dBFS': '-inf'} {'isOk': False, 'usedBits': '00000000'} "
         "endSilence {'isOk': False, 'announcedQuality': 'Cd', 'equivalentQuality': 'LowRes'}\n",
         16},
        {"DC plateau",
         [] {
             Signal s = silence(2, 44100, 44100 * 6);
             addBandNoise(s, 50, 15000, 0.5, 3);
             fade(s, 441);
             // Frame 88200 is at 2000 ms and the plateau lasts 200 ms. The samples alternate by
             // 0.0001 around 0.3, so they are never equal from one frame to the next, and the
             // expected type is analogSilence.
             for (uint64_t f = 88200; f < 88200 + 8820; ++f)
                 for (uint32_t c = 0; c < 2; ++c) s.at(f, c) = 0.3f + ((f & 1) ? 1e-4f : -1e-4f);
             // Fixing the frames on either side at 0.05 makes a step of about 0.25 at both ends
             // whatever the noise held there, so the start is exactly 2000 ms.
             s.at(88199, 0) = s.at(88199, 1) = 0.05f;
             s.at(88200 + 8820, 0) = s.at(88200 + 8820, 1) = 0.05f;
             return s;
         },
         "d['DC']['nbIssues'], d['DC']['channel1']['1']['type'], d['DC']['channel2']['1']['startMs']",
         "2 analogSilence 2000\n"},
        {"loudness as numbers",
         [] {
             Signal s = silence(2, 48000, 48000 * 3);
             addSine(s, 1000, 0.1);
             fade(s, 480);
             return s;
         },
         "type(d['Loudness']['LUFS']).__name__, round(d['Loudness']['dBFS'], 2)", "float -20.0\n"},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.bits = c.bits;
        o.appDcSettings = true;
        Analysis run = analyse(c.make(), o);
        EXPECT_EQ(readBack(run.json, c.expression), c.expected) << run.json;
    }
}

TEST(QualiJson, PlainFunctionTextIsOneCompactCallerOwnedLine)
{
    Signal s = silence(2, 44100, 44100);
    addBandNoise(s, 20, 16000, 0.5, 4);
    fade(s, 441);
    std::vector<int32_t> ints = toInt(s, 16);
    vxqHandle h = vxqCreateInstance(2, 44100, 16, 44100);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(vxqProcess(h, ints.data(), 44100), 0);
    ASSERT_NE(vxqCheck(h), nullptr);
    char* first = vxqGetResultsInJson(h);
    // A second call must give a separate buffer with the same text, so freeing one leaves the
    // other valid.
    char* second = vxqGetResultsInJson(h);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, second);
    const std::string text = first;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
    nlohmann::ordered_json document;
    // The cast from the handle is unchecked: it is right only while the handle holds a pointer of
    // exactly this type.
    static_cast<VeriloxQuali*>(h)->serializeResults(document);
    EXPECT_EQ(text, document.dump());
    // The texts are released with std::free, so the library has to allocate them with malloc or
    // its kin, not new.
    std::free(first);
    std::free(second);
    vxqDeleteInstance(h);
}

} // namespace

} // namespace TestFile_analysis_quali_QualiJsonTest
