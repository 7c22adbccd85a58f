// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/strings/LocalizedString.h"
#include "renderers/upnp/ProtocolInfo.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/RendererPeerHarness.h"
#include "tests/renderers/upnp/ScriptedRendererSession.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpScriptedRendererTest {
namespace {

using Testing::fillDeviceSlot;
using Testing::fillPeerSlot;
using Testing::finishLoading;
using Testing::pumpUntil;

using Testing::kScriptedUdn;
using Testing::ScriptedRendererSession;
using Testing::scriptedCount;
using Testing::scriptedFetchedFile;
using Testing::scriptedFileBytes;

// What a sink list must make of the output, and the format played from the list it gives.
struct SinkCase {
    const char* name;
    const char* sink;
    ContainerKind container;
    const char* formatMime;
    const char* rawPcmMime;
    const char* dsdMime;
    enum Play { container16, raw24, dsd64 } play;
    const char* servedExtension;
    const char* servedType;  // the content type the renderer was offered, lowercase
};

const SinkCase kSinkCases[] = {
    {"Aiff", "http-get:*:audio/aiff:*", ContainerKind::aiff, "audio/aiff", "", "", SinkCase::container16, ".aif",
     "audio/aiff"},
    {"WaveWithRawL24",
     "http-get:*:audio/wav:*,http-get:*:audio/L16;rate=44100;channels=2:*,"
     "http-get:*:audio/L24;rate=44100;channels=2:DLNA.ORG_PN=LPCM",
     ContainerKind::wave, "audio/wav", "audio/L", "", SinkCase::raw24, ".pcm", "audio/l24"},
    {"Dsdiff", "http-get:*:audio/wav:*,http-get:*:audio/x-dff:*", ContainerKind::wave, "audio/wav", "", "audio/x-dff",
     SinkCase::dsd64, ".dff", "audio/x-dff"},
    {"DsdType", "http-get:*:audio/x-wav:*,http-get:*:audio/dsd:*", ContainerKind::wave, "audio/x-wav", "", "audio/dsd",
     SinkCase::dsd64, ".dff", "audio/dsd"},
};

void PrintTo(const SinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpnpScriptedSinks : public ::testing::TestWithParam<SinkCase> {};

// Each sink list is read into the container, content types and formats it allows; a track
// in the format taken from that list reaches the renderer under a type its list names, and
// the bytes it fetched decode (sox, ffmpeg) to the slot's samples.
TEST_P(UpnpScriptedSinks, TheFormatChosenFromTheSinkReachesTheRendererIntact)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const SinkCase& c = GetParam();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", c.sink})) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    EXPECT_EQ(device.containerKind, c.container);
    EXPECT_EQ(device.formatMime, c.formatMime);
    EXPECT_EQ(device.rawPcmMime, c.rawPcmMime);
    EXPECT_EQ(device.dsdMime, c.dsdMime);

    const auto entry = device.devicesCopy().front();
    ASSERT_FALSE(entry.streams.empty());
    const auto& formats = entry.streams.front().physicalFormats;
    std::optional<Audio::StreamFormat> played;
    for (const auto& f : formats) {
        const bool raw = (f.flags & Audio::StreamFormat::rawPcm) != 0;
        if (c.play == SinkCase::container16 && f.isIntegerPcm() && !raw && f.sampleRate == 44100 && f.validBits == 16)
            played = f;
        if (c.play == SinkCase::raw24 && raw && f.validBits == 24)
            played = f;
        if (c.play == SinkCase::dsd64 && f.isNativeDsd() && f.sampleRate == 2822400)
            played = f;
    }
    ASSERT_TRUE(played) << "no format for the case among " << formats.size();
    if (c.container == ContainerKind::aiff) {
        for (const auto& f : formats)
            EXPECT_EQ(f.flags & ~Audio::StreamFormat::rawPcm, 5u) << f.sampleRate;
    }
    if (c.play == SinkCase::dsd64) {
        EXPECT_TRUE(std::any_of(formats.begin(), formats.end(),
                                [](const Audio::StreamFormat& f) { return f.isNativeDsd() && f.sampleRate == 5644800; }));
    }

    // Half a second of the chosen format.
    const std::int64_t frames = played->sampleRate / 2;
    const auto data = fillPeerSlot(device, 0, *played, frames, 7);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(peer.waitFetched(0)) << peer.output();
    const std::string path = scriptedFetchedFile(peer.output(), 0);
    EXPECT_NE(path.find(c.servedExtension), std::string::npos) << path;
    EXPECT_NE(peer.output().find("accepted " + std::string(c.servedType)), std::string::npos) << peer.output();
    const auto fetched = scriptedFileBytes(path);

    switch (c.play) {
    case SinkCase::container16: {
        // sox reads the AIFF header and gives the samples back as they were sent.
        const auto decoded = ::Corvelane::Testing::runPeer({"sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-B", "-"});
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.errors;
        EXPECT_EQ(fetched.size(), data.size() + kAiffHeaderBytes);
        ASSERT_EQ(decoded.output.size(), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reinterpret_cast<const std::uint8_t*>(decoded.output.data())));
        break;
    }
    case SinkCase::raw24:
        // Bare big-endian 24-bit samples, as many as the slot holds.
        ASSERT_EQ(fetched.size(), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), fetched.begin()));
        break;
    case SinkCase::dsd64: {
        const auto probe = ::Corvelane::Testing::runPeer(
            {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels", "-of", "default=nw=1", path});
        ASSERT_EQ(probe.exitStatus, 0) << probe.errors;
        EXPECT_NE(probe.output.find("codec_name=dsd_msbf"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("sample_rate=352800"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("channels=2"), std::string::npos) << probe.output;
        // ffmpeg decodes the whole of it, and the data behind the header is the slot's.
        const auto decode = ::Corvelane::Testing::runPeer({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
        EXPECT_EQ(decode.exitStatus, 0) << decode.errors;
        EXPECT_TRUE(decode.errors.empty()) << decode.errors;
        ASSERT_EQ(fetched.size(), data.size() + kDsdiffHeaderBytes);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), fetched.begin() + kDsdiffHeaderBytes));
        break;
    }
    }
    device.stop();
}

INSTANTIATE_TEST_SUITE_P(Sinks, UpnpScriptedSinks, ::testing::ValuesIn(kSinkCases),
                         [](const ::testing::TestParamInfo<SinkCase>& info) { return std::string(info.param.name); });

// Renderers that chain two tracks their own way: what they do and what must come of it.
struct ChainCase {
    const char* name;
    const char* script;        // the renderer's scripted differences ("--option=value ...")
    bool nextAddressKept;      // the output still offers next addresses afterwards
    std::size_t plays;         // Play requests for both tracks (0: either way will do)
    // The first track is held loading until the output knows the renderer plays and offered
    // it the next address; otherwise both tracks are whole from the start.
    bool firstHeld = true;
    std::int64_t secondFrames = 44100;
};

// SetNextAVTransportURI refused with fault 401: the output stops offering next addresses and
// chains by stop, set and play, one Play per track; without events too, where the output
// follows the second track by asking alone. A renderer that never sends an event: the output
// learns its state by asking, announces the next track, follows the renderer onto it (one
// Play for both) and ends when it stops, without hanging; with a one-second first track it
// follows it although it ends before the play state is first asked for, and the second
// track, playing by then, is not announced as the next one once more. A stale STOPPED report
// while the renderer plays on is discarded without losing sight of the real end.
const ChainCase kChainCases[] = {
    {"FaultOnNextAddress", "--fault-next=401", false, 2},
    {"FaultOnNextAddressWithoutEvents", "--fault-next=401 --no-events", false, 2},
    {"NoEvents", "--no-events", true, 1},
    {"NoEventsShortFirstTrack", "--no-events", true, 0, false, 4 * 44100},
    {"LateStoppedReport", "--late-stopped", true, 1},
};

void PrintTo(const ChainCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpnpScriptedChains : public ::testing::TestWithParam<ChainCase> {};

// Two one-second WAVE tracks, the first held loading until the renderer was told of the
// second, reach the renderer whole, one after the other; the engine hears that the first
// slot ended, and playback stops after the second.
TEST_P(UpnpScriptedChains, BothTracksReachTheRendererWholeAndPlaybackEnds)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const ChainCase& c = GetParam();
    ScriptedRendererSession peer;
    std::vector<std::string> script{"--sink", "http-get:*:audio/wav:*"};
    std::istringstream options(c.script);
    for (std::string option; options >> option;) {
        const auto equals = option.find('=');
        script.push_back(option.substr(0, equals));
        if (equals != std::string::npos)
            script.push_back(option.substr(equals + 1));
    }
    ASSERT_TRUE(peer.start(script)) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    const std::int64_t frames = 44100;
    const auto first = fillDeviceSlot(device, 0, frames, 1, false, c.firstHeld ? frames / 2 : -1);
    const auto second = fillDeviceSlot(device, 1, c.secondFrames, 2, false);
    client.onFinished = [&](int slot) { device.unloadSlot(slot); };
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    device.prepareNextTrack(1);
    // The first track ends only once the output knows the renderer plays (from its event, or
    // by asking one that sends none) and it was offered the next address.
    if (c.firstHeld) {
        ASSERT_TRUE(pumpUntil(
            [&] {
                return device.playingReported.load() && device.transportState.load() == 1 &&
                       peer.output().find("action SetNextAVTransportURI") != std::string::npos;
            },
            30))
            << peer.output();
        finishLoading(device, 0);
    }
    ASSERT_TRUE(pumpUntil([&] { return !client.finished.empty(); }, 30)) << peer.output();
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 30)) << peer.output();
    ASSERT_TRUE(peer.waitFetched(1)) << peer.output();
    EXPECT_EQ(device.nextUriSupported.load(), c.nextAddressKept);
    EXPECT_EQ(client.finished, std::vector<int>{0});
    const auto fetchedFirst = ::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 0));
    const auto fetchedSecond = ::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 1));
    EXPECT_TRUE(fetchedFirst == first) << fetchedFirst.size() << " bytes of " << first.size() << "\n" << peer.output();
    EXPECT_TRUE(fetchedSecond == second) << fetchedSecond.size() << " bytes of " << second.size();
    if (c.plays) {
        EXPECT_EQ(scriptedCount(peer.output(), "action Play\n"), c.plays) << peer.output();
    }
    EXPECT_EQ(scriptedCount(peer.output(), "fetched "), 2u) << "each track fetched once\n" << peer.output();
    device.stop();
}

INSTANTIATE_TEST_SUITE_P(Chains, UpnpScriptedChains, ::testing::ValuesIn(kChainCases),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// How the next track comes to the output, when the renderer's word of its address comes
// against its answer to that address, and when the player lets go of the track that ended.
struct MoveOnCase {
    const char* name;
    enum Next {
        // Loaded once the first track plays and never announced: the renderer stops at the
        // first one's end, and the output gives it the second as its current address.
        loadedLate,
        // Loaded then and prepared: the first track lasts a fifth of a second, and ends while
        // that announcement waits (half a second, so early in a track), as above.
        preparedLate,
        // Loaded before the start, so announced as the renderer plays, which goes on to it by
        // itself; prepared once more then, that announcement waiting across the first's end.
        preparedAgain,
    } next;
    // SetAVTransportURI answered so long after the renderer took the address and sent its
    // event (a link slow one way): the event is heard while the output still waits.
    int answerHeldMs;
    // The player lets go of the ended track as it hears of the end, or only once the next
    // one plays (its main thread busy meanwhile).
    bool letGoAtTheEnd;
};

const MoveOnCase kMoveOnCases[] = {
    {"AnsweredAtOnceLetGoAtTheEnd", MoveOnCase::loadedLate, 0, true},
    {"AnsweredAtOnceLetGoLater", MoveOnCase::loadedLate, 0, false},
    {"AnsweredAfterItsEventLetGoAtTheEnd", MoveOnCase::loadedLate, 1500, true},
    {"AnsweredAfterItsEventLetGoLater", MoveOnCase::loadedLate, 1500, false},
    {"PreparedAsTheFirstEnds", MoveOnCase::preparedLate, 0, true},
    {"PreparedAgainAsTheFirstEnds", MoveOnCase::preparedAgain, 0, true},
};

void PrintTo(const MoveOnCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpnpScriptedMoveOn : public ::testing::TestWithParam<MoveOnCase> {};

// From the first track's end on (where the renderer stopped, or went on to the second by
// itself) the renderer is told no next address but none: neither the ended track nor the one
// now playing (a renderer taking one action at a time would hold the second track's Play
// behind it, and one that kept it would play a track again). Both tracks reach it whole,
// each once, and playback ends after the second.
TEST_P(UpnpScriptedMoveOn, NoTrackIsTheNextOfTheOneAfterTheEnd)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const MoveOnCase& c = GetParam();
    ScriptedRendererSession peer;
    std::vector<std::string> script{"--sink", "http-get:*:audio/wav:*"};
    if (c.answerHeldMs > 0) {
        script.push_back("--uri-answer-held");
        script.push_back(std::to_string(c.answerHeldMs));
    }
    ASSERT_TRUE(peer.start(script)) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    const auto first = fillDeviceSlot(device, 0, c.next == MoveOnCase::loadedLate ? 44100 : 44100 / 5, 1, false);
    std::vector<std::uint8_t> second;
    if (c.next == MoveOnCase::preparedAgain)
        second = fillDeviceSlot(device, 1, 44100, 2, false);
    client.onFinished = [&](int slot) {
        if (c.letGoAtTheEnd)
            device.unloadSlot(slot);
    };
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil(
        [&] { return device.playingReported.load() && device.transportState.load() == 1 && device.transportPhase.load() == 0; },
        30))
        << peer.output();
    if (c.next != MoveOnCase::preparedAgain)
        second = fillDeviceSlot(device, 1, 44100, 2, false);
    if (c.next != MoveOnCase::loadedLate)
        device.prepareNextTrack(1);
    // The second track's address played (the renderer's second "track" line).
    ASSERT_TRUE(pumpUntil([&] { return scriptedCount(peer.output(), "\ntrack ") >= 2; }, 30)) << peer.output();
    if (!c.letGoAtTheEnd)
        device.unloadSlot(0);
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 30)) << peer.output();
    ASSERT_TRUE(peer.waitFetched(1)) << peer.output();
    const std::string said = peer.output();
    // The first track's end, as the renderer stamped it: it stopped there ("ended"), or went
    // on to the second by itself ("chained"). Every next address that came after it is none
    // (one sent before it may be taken after it, and is withdrawn).
    const auto firstEnd = std::min(said.find("\nended "), said.find("\nchained "));
    ASSERT_NE(firstEnd, std::string::npos) << said;
    const long long endMs = std::stoll(said.substr(said.find(' ', firstEnd) + 1));
    for (auto at = said.find("\nnext "); at != std::string::npos; at = said.find("\nnext ", at + 1)) {
        std::istringstream line(said.substr(at + 6, said.find('\n', at + 1) - at - 6));
        long long cameMs = 0;
        std::string address;
        line >> cameMs >> address;
        if (cameMs > endMs) {
            EXPECT_EQ(address, "none") << "given a next address " << cameMs - endMs << " ms after the first track's end\n" << said;
        }
    }
    EXPECT_EQ(client.finished, std::vector<int>{0}) << said;
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(said, 0)) == first) << said;
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(said, 1)) == second) << said;
    EXPECT_EQ(scriptedCount(said, "fetched "), 2u) << "each track fetched once\n" << said;
    device.stop();
}

INSTANTIATE_TEST_SUITE_P(MoveOn, UpnpScriptedMoveOn, ::testing::ValuesIn(kMoveOnCases),
                         [](const ::testing::TestParamInfo<MoveOnCase>& info) { return std::string(info.param.name); });

class UpnpScriptedRemote : public ::testing::TestWithParam<const char*> {};

// The renderer's own remote control pauses and resumes it while the player plays: the player
// hears each change from the renderer's event (nothing else would tell it) and shows the
// output paused, then playing; the output stays running throughout. The renderer that sends
// its metadata unescaped inside the event is read all the same.
TEST_P(UpnpScriptedRemote, APauseAndResumeOnTheRendererReachThePlayer)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    std::vector<std::string> script{"--sink", "http-get:*:audio/wav:*"};
    if (*GetParam())
        script.push_back(GetParam());
    ASSERT_TRUE(peer.start(script)) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    // Held loading, so the track lasts as long as the test needs it.
    fillDeviceSlot(device, 0, 44100, 1, false, 22050);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil([&] { return device.playingReported.load() && device.transportState.load() == 1; }, 30))
        << peer.output();
    EXPECT_TRUE(device.isRunning());

    peer.pressRemote(true);
    ASSERT_TRUE(pumpUntil([&] { return !client.playStates.empty(); }, 30)) << peer.output();
    EXPECT_EQ(client.playStates, std::vector<int>{2});
    EXPECT_TRUE(device.isPaused());
    EXPECT_TRUE(device.isRunning());

    peer.pressRemote(false);
    ASSERT_TRUE(pumpUntil([&] { return client.playStates.size() == 2; }, 30)) << peer.output();
    EXPECT_EQ(client.playStates, (std::vector<int>{2, 1}));
    EXPECT_FALSE(device.isPaused());
    EXPECT_EQ(device.transportState.load(), 1);

    // The player's own pause is its own to show: no notice comes back for it.
    ASSERT_TRUE(device.setPaused(true));
    ASSERT_TRUE(pumpUntil([&] { return device.transportState.load() == 2; }, 30)) << peer.output();
    EXPECT_EQ(client.playStates.size(), 2u);
    device.stop();
    EXPECT_FALSE(device.isRunning());
}

INSTANTIATE_TEST_SUITE_P(Events, UpnpScriptedRemote, ::testing::Values("", "--bad-escape"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "BadlyEscaped" : "WellEscaped");
                         });

class UpnpScriptedPauseStops : public ::testing::TestWithParam<const char*> {};

// A renderer that takes the player's Pause for a Stop (it says STOPPED and forgets its place)
// is played on from the paused place when the player resumes: what it fetches then is the
// track from where it paused to its end, and it plays that to the end, where playback ends.
// Nothing stops the playback meanwhile; with its events and without.
TEST_P(UpnpScriptedPauseStops, AResumePlaysOnFromThePausedPlace)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    std::vector<std::string> script{"--sink", "http-get:*:audio/wav:*", "--pause-stops"};
    if (*GetParam())
        script.push_back(GetParam());
    ASSERT_TRUE(peer.start(script)) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    const auto data = fillDeviceSlot(device, 0, 6 * 44100, 1, false);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(peer.waitFetched(0)) << peer.output();
    // Two seconds in, as the renderer answers its place.
    ASSERT_TRUE(pumpUntil([&] { return device.slotAt(0).framesPlayed.load() >= 2 * 44100; }, 30)) << peer.output();
    ASSERT_TRUE(device.setPaused(true));
    ASSERT_TRUE(peer.renderer->waitForLine("paused at ", 30000)) << peer.output();
    const std::string said = peer.output();
    const long long pausedMs = std::stoll(said.substr(said.find("paused at ") + 10));
    ASSERT_TRUE(pumpUntil([&] { return peer.output().find("state STOPPED", said.find("paused at ")) != std::string::npos; }, 30));
    ASSERT_TRUE(device.setPaused(false));
    ASSERT_TRUE(peer.waitFetched(1)) << peer.output();
    EXPECT_TRUE(client.stops.empty()) << "stopped in the pause\n" << peer.output();
    const auto fetched = ::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 1));
    ASSERT_FALSE(fetched.empty()) << peer.output();
    ASSERT_LT(fetched.size(), data.size()) << "fetched from the start\n" << peer.output();
    EXPECT_TRUE(std::equal(fetched.begin(), fetched.end(), data.end() - static_cast<std::ptrdiff_t>(fetched.size())))
        << "not the rest of the track\n" << peer.output();
    // 4 bytes a frame: the place it fetched from, in milliseconds of the track.
    const long long fromMs = static_cast<long long>(data.size() - fetched.size()) / 4 * 1000 / 44100;
    EXPECT_NEAR(fromMs, pausedMs, 250) << peer.output();
    // It plays that to the end, where playback ends.
    const std::size_t resumedAt = peer.output().find("fetched 1 ");
    ASSERT_TRUE(pumpUntil([&] { return peer.output().find("state STOPPED", resumedAt) != std::string::npos; }, 30))
        << peer.output();
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 30)) << peer.output();
    EXPECT_NE(peer.output().find("state PLAYING", said.find("paused at ")), std::string::npos) << peer.output();
    device.stop();
}

INSTANTIATE_TEST_SUITE_P(Renderers, UpnpScriptedPauseStops, ::testing::Values("", "--no-events"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "WithoutEvents" : "WithEvents");
                         });

// A renderer that refuses Play with a fault, once or every time.
struct PlayRefusalCase {
    const char* name;
    const char* times;
    bool plays;
};

const PlayRefusalCase kPlayRefusals[] = {
    {"Once", "1", true},
    {"EveryTime", "100", false},
};

void PrintTo(const PlayRefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpnpScriptedPlayRefused : public ::testing::TestWithParam<PlayRefusalCase> {};

// A Play refused once (SOAP fault 500) is asked again, and the track reaches the renderer whole
// and plays to its end, nothing said; one refused every time is said, naming the renderer and
// in its own words, and playback stops.
TEST_P(UpnpScriptedPlayRefused, ARefusedPlayIsAskedAgainOrSaidWithTheReason)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const PlayRefusalCase& c = GetParam();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*", "--fault-play", "500:Busy decoding", "--fault-plays", c.times}))
        << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    const auto data = fillDeviceSlot(device, 0, 44100, 1, false);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 30)) << peer.output();
    EXPECT_NE(peer.output().find("refused Play"), std::string::npos) << peer.output();
    if (c.plays) {
        ASSERT_TRUE(peer.waitFetched(0)) << peer.output();
        EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 0)) == data) << peer.output();
        EXPECT_NE(peer.output().find("state PLAYING"), std::string::npos) << peer.output();
        EXPECT_EQ(scriptedCount(peer.output(), "action Play\n"), 2u) << peer.output();
        EXPECT_TRUE(client.fatalErrors.empty()) << client.fatalErrors.front() << "\n" << peer.output();
        // Stopped by the track's end, not by a fault said or unsaid.
        EXPECT_EQ(client.stops.front(), 0) << peer.output();
    } else {
        ASSERT_EQ(client.fatalErrors.size(), 1u) << peer.output();
        EXPECT_EQ(client.fatalErrors.front(), Util::fillPlaceholders(Util::localizedString("UpnpDeviceRefusedTrack"),
                                                                     {"Scripted renderer", "Busy decoding (error 500)"}));
        EXPECT_EQ(peer.output().find("state PLAYING"), std::string::npos) << peer.output();
    }
    device.stop();
}

INSTANTIATE_TEST_SUITE_P(Refusals, UpnpScriptedPlayRefused, ::testing::ValuesIn(kPlayRefusals),
                         [](const ::testing::TestParamInfo<PlayRefusalCase>& info) { return std::string(info.param.name); });

// Every way a start on the renderer fails (its address refused, Play refused every time, the
// audio never fetched, which the firewall's watch stops after a few seconds): once the player
// is told to stop, the controls it is offered are a stopped player's, Play among them and no
// seek, as nothing plays that a seek could move. The stop is the failure's, said in words,
// however the renderer's report of its state from before the start (the first event of a
// subscription says NO_MEDIA_PRESENT) reaches the main queue: none at all, or late, handled
// only once the start was answered, whether or not a slot was playing when it came.
TEST(UpnpScriptedRenderer, AStartThatFailsOffersPlayAndNoSeekOnceStopped)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* words;
    };
    const std::vector<Case> cases = {
        {"the address refused", {"--fault-uri", "716:Resource not found"}, "Resource not found (error 716)"},
        {"Play refused every time", {"--fault-play", "500:Busy decoding", "--fault-plays", "100"},
         "Busy decoding (error 500)"},
        {"the audio never fetched", {"--no-fetch"}, nullptr},
    };
    enum class StaleReport { none, beforeTheSlot, withTheSlot };
    const std::pair<StaleReport, const char*> orders[] = {
        {StaleReport::none, "no report from before the start"},
        {StaleReport::beforeTheSlot, "a report from before the slot was set, handled once the start answered"},
        {StaleReport::withTheSlot, "a report from after the slot was set, handled once the start answered"},
    };
    constexpr int kSeek = 0x20;
    constexpr int kPlay = 0x02;
    for (const auto& c : cases) {
        for (const auto& [order, orderName] : orders) {
            SCOPED_TRACE(std::string(c.what) + ", " + orderName);
            ScriptedRendererSession peer;
            std::vector<std::string> options = {"--sink", "http-get:*:audio/wav:*"};
            options.insert(options.end(), c.options.begin(), c.options.end());
            // The late report is the last one heard: the renderer's own reports of the
            // address and the Play, which would overtake it, never come.
            if (order != StaleReport::none)
                options.push_back("--no-events");
            ASSERT_TRUE(peer.start(options)) << peer.output();
            ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
            UpnpRendererDevice& device = *peer.session.device;
            auto& client = *peer.session.client;
            // As the stack's event thread gives it: queued for the main queue, which this
            // thread runs only once the start's own thread is through.
            const auto report = [&] {
                device.avTransport->onChange(UpnpAvTransportChange::transportState, "NO_MEDIA_PRESENT");
            };
            if (order == StaleReport::beforeTheSlot)
                report();
            fillDeviceSlot(device, 0, 44100 * 30, 1, false);
            device.playingSlot = 0;
            if (order == StaleReport::withTheSlot)
                report();
            ASSERT_EQ(device.startPlayback(), 0);
            if (order != StaleReport::none) {
                // The start's thread is through once it failed (no longer started) or the
                // renderer answered the Play (the monitor follows it as playing).
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (device.started.load() && device.transportState.load() != 1 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ASSERT_TRUE(!device.started.load() || device.transportState.load() == 1) << peer.output();
            }
            // The failure tells the stop and the controls in one notice.
            ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 30)) << peer.output();
            ASSERT_FALSE(client.masks.empty());
            EXPECT_EQ(client.masks.back() & kSeek, 0) << "controls " << client.masks.back();
            EXPECT_EQ(client.masks.back() & kPlay, kPlay) << "controls " << client.masks.back();
            // Told by the failure, in its own words, not ended as a track that played out.
            ASSERT_EQ(client.fatalErrors.size(), 1u) << "stopped with reason " << client.stops.front() << "\n"
                                                     << peer.output();
            EXPECT_EQ(client.fatalErrors.front(),
                      c.words ? Util::fillPlaceholders(Util::localizedString("UpnpDeviceRefusedTrack"),
                                                       {"Scripted renderer", c.words})
                              : Util::localizedString("AudioNetworkFirewallBlockingIssue"));
            device.stop();
        }
    }
}

// A renderer that says it plays and asks for the track before it answers the Play (its answer
// held 3 s): the output is shown waiting, not known to play, from half a second after the Play
// until that answer, so that the desktop is not told Playing over a renderer that may have
// stopped answering right there; once the Play is answered it plays.
TEST(UpnpScriptedRenderer, ARendererIsWaitedForUntilItAnswersThePlay)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*", "--play-answer-held", "3000"})) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    fillDeviceSlot(device, 0, 10 * 44100, 1, false);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil([&] { return peer.output().find("\nstate PLAYING\n") != std::string::npos &&
                                       device.firstRequestSeen.load(); }, 30))
        << peer.output();
    // Shown waiting within a moment, as a position left unanswered is, long before the answer.
    ASSERT_TRUE(pumpUntil([&] { return device.deviceWaiting(); }, 2)) << "shown playing before the Play was answered\n"
                                                                      << peer.output();
    ASSERT_TRUE(pumpUntil([&] { return !device.deviceWaiting(); }, 30)) << peer.output();
    // Waiting until the answer: the hold's 3 s from the moment the renderer played.
    const std::string said = peer.output();
    const auto playing = said.find(" PLAYING\n", said.find("action Play\n"));
    const auto stampAt = said.rfind("\nchanged ", playing);
    ASSERT_NE(stampAt, std::string::npos) << said;
    const auto playedAt =
        std::chrono::steady_clock::time_point(std::chrono::milliseconds(std::stoll(said.substr(stampAt + 9))));
    EXPECT_GE(std::chrono::steady_clock::now() - playedAt, std::chrono::milliseconds(2900)) << said;
    device.stop();
}

// A MediaRenderer that is an embedded device of another: found by its root device, its
// services (ConnectionManager, RenderingControl, AVTransport) taken from the embedded
// device's own list, and a track played to its end there.
TEST(UpnpScriptedRenderer, AnEmbeddedRendererIsFoundAndPlays)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const std::string hub = "uuid:5c1e2b3a-0000-4000-8000-00000000b1b1";
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*", "--embedded-in", hub})) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire(hub)) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    EXPECT_TRUE(device.hasVolumeControl.load());
    // The renderer's log reaches us through a pipe read on another thread: wait for the line.
    EXPECT_TRUE(peer.renderer->waitForLine("action GetVolume", 30000)) << peer.output();
    const auto data = fillDeviceSlot(device, 0, 22050, 3, false);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(peer.waitFetched(0)) << peer.output();
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 30)) << peer.output();
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 0)) == data);
    device.stop();
}

// A renderer whose control port refuses connections (the library's -204), or takes them and
// never answers, is unreachable: its selection fails in words that name it, it leaves the
// list at once and the player is asked to choose again.
TEST(UpnpScriptedRenderer, AControlPortThatRefusesOrNeverAnswersRemovesTheRenderer)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    for (const char* option : {"--refused-control", "--silent-control"}) {
        SCOPED_TRACE(option);
        ScriptedRendererSession peer;
        ASSERT_TRUE(peer.start({option})) << peer.output();
        ASSERT_TRUE(peer.session.discovered(kScriptedUdn)) << peer.output();
        UpnpRendererDevice& device = *peer.session.device;
        auto& client = *peer.session.client;
        const int reselects = client.reselects;
        bool done = false;
        bool ok = true;
        bool listedAfter = true;
        std::string words;
        device.openDevice(kScriptedUdn, "", [&](bool success, const std::string& text) {
            done = true;
            ok = success;
            words = text;
            const auto list = device.devicesCopy();
            listedAfter = std::any_of(list.begin(), list.end(), [](const auto& d) { return d.uid == kScriptedUdn; });
        });
        ASSERT_TRUE(pumpUntil([&] { return done; }, 40));
        EXPECT_FALSE(ok);
        EXPECT_FALSE(listedAfter);
        EXPECT_EQ(words, Util::fillPlaceholders(Util::localizedString("UpnpDeviceNotAnswering"), {"Scripted renderer"}));
        EXPECT_EQ(peer.output().find("action "), std::string::npos) << "no action reached the renderer\n" << peer.output();
        ASSERT_TRUE(pumpUntil([&] { return client.reselects > reselects; }, 30));
    }
}

// The renderer moves to another port while the first track plays, as one given a new address
// does: its old address stops taking connections with no bye-bye, and a second later it
// announces itself at the new one. The next track is announced once it left, so that request
// and the position requests meet the old address gone before the announcement arrives. The
// output follows it there: the next track reaches it whole and plays, the engine hears the
// first track end and the queue end, and the renderer is never given up.
TEST(UpnpScriptedRenderer, ARendererThatMovesMidQueueIsFollowedToItsNewAddress)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*", "--move-to", "49371", "--move-gap", "1000"})) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    const auto first = fillDeviceSlot(device, 0, 5 * 44100, 1, false);
    client.onFinished = [&](int slot) { device.unloadSlot(slot); };
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil([&] { return device.playingReported.load() && device.transportState.load() == 1; }, 30))
        << peer.output();
    ASSERT_TRUE(peer.waitFetched(0)) << peer.output();
    ::kill(peer.renderer->pid(), SIGWINCH);
    ASSERT_TRUE(peer.renderer->waitForLine("left", 30000)) << peer.output();
    // Loaded only now: a next track loaded before the start is announced as the renderer
    // reports that it plays, an announcement that would race the move.
    const auto second = fillDeviceSlot(device, 1, 2 * 44100, 2, false);
    device.prepareNextTrack(1);
    ASSERT_TRUE(peer.renderer->waitForLine("moved ", 30000)) << peer.output();
    ASSERT_TRUE(pumpUntil([&] { return !client.finished.empty(); }, 30)) << peer.output();
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 30)) << peer.output();
    ASSERT_TRUE(peer.waitFetched(1)) << peer.output();
    EXPECT_EQ(client.finished, std::vector<int>{0});
    EXPECT_EQ(std::count(client.stops.begin(), client.stops.end(), 1), 0) << "the renderer was given up\n" << peer.output();
    const auto fetchedFirst = ::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 0));
    const auto fetchedSecond = ::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 1));
    EXPECT_TRUE(fetchedFirst == first) << fetchedFirst.size() << " bytes of " << first.size() << "\n" << peer.output();
    EXPECT_TRUE(fetchedSecond == second) << fetchedSecond.size() << " bytes of " << second.size() << "\n" << peer.output();
    // The next track's address reached the renderer at its new place: nothing takes a
    // connection at the old one once it left.
    const std::string said = peer.output();
    const auto leftAt = said.find("\nleft\n");
    ASSERT_NE(leftAt, std::string::npos);
    EXPECT_NE(said.find("action SetNextAVTransportURI", leftAt), std::string::npos) << said;
    const auto devices = device.devicesCopy();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_NE(devices.front().networkAddress.find(":49371/"), std::string::npos) << devices.front().networkAddress;
    device.stop();
}

// Which of a renderer's answers come late, and how late, once the first track plays.
struct LateAnswerCase {
    const char* name;
    bool events;
    // The one action whose answers are late (a next address: an empty one too), none of which
    // the queue needs; null: every answer is late.
    const char* lateAction;
    int lateMs;
    // A stale STOPPED report follows the first PLAYING one, and the renderer turns slow as it
    // sends it: the question that report raises is still unanswered when the track ends.
    bool staleStop = false;
};

// The first track lasts 2 s after the renderer says it plays (about 5 s where it sends no
// events), and its next address goes out then: 1 s late is taken before the end, 3.5 s and
// 6 s well past it (6 s: past a quick question's wait too). Every action 0.8 s late is taken
// before the end, 2.5 s past it; so late from a stale STOPPED report at the start on, the
// question that report raises is answered after the track's end. The transport actions the output asks for after each Play
// are late alike, and needed by nothing.
constexpr const char* kNext = "SetNextAVTransportURI";
constexpr const char* kActions = "GetCurrentTransportActions";
const LateAnswerCase kLateAnswerCases[] = {
    {"OnTime", true, kNext, 0},
    {"OnTimeWithoutEvents", false, kNext, 0},
    {"NextAddressLateWithinTheTrack", true, kNext, 1000},
    {"NextAddressLateWithinTheTrackWithoutEvents", false, kNext, 1000},
    {"NextAddressLatePastTheEnd", true, kNext, 3500},
    {"NextAddressLatePastTheEndWithoutEvents", false, kNext, 3500},
    {"NextAddressLateWellPastTheEnd", true, kNext, 6000},
    {"NextAddressLateWellPastTheEndWithoutEvents", false, kNext, 6000},
    {"TransportActionsLatePastTheEnd", true, kActions, 3500},
    {"TransportActionsLatePastTheEndWithoutEvents", false, kActions, 3500},
    {"EveryActionLate", true, nullptr, 800},
    {"EveryActionLateWithoutEvents", false, nullptr, 800},
    {"EveryActionLatePastTheEnd", true, nullptr, 2500},
    {"EveryActionLatePastTheEndWithoutEvents", false, nullptr, 2500},
    {"EveryActionLateFromAStaleStop", true, nullptr, 2500, true},
};

void PrintTo(const LateAnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

// The millisecond stamp of the first "<head> MS ..." line of `said` at or after `from`, and
// where it is; -1 when there is none.
std::pair<long long, std::size_t> stampAfter(const std::string& said, const std::string& head, std::size_t from)
{
    const auto at = said.find("\n" + head + " ", from);
    if (at == std::string::npos)
        return {-1, std::string::npos};
    return {std::stoll(said.substr(at + head.size() + 2)), at};
}

class UpnpScriptedLateAnswers : public ::testing::TestWithParam<LateAnswerCase> {};

// Once the first track plays the renderer turns slow: its answers come late, those to one
// action the queue does not need (the next address, the transport actions), or all of them.
// Where only such an answer is late, the second track plays within about a second of the
// first's end, however late that answer, with events or without: nothing the queue needs waits
// for it, and the renderer is kept. Where the actions the queue needs are late, the silence between the tracks
// takes its time, and is shown from its second second (or, where the renderer sends no
// events, the second second after it answered a question) until the renderer plays again,
// never as playing. Either way both tracks reach the renderer whole, the renderer is kept, and playback
// ends after the second.
TEST_P(UpnpScriptedLateAnswers, TheGapBetweenTracksWaitsOnlyForAnswersTheQueueNeeds)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const LateAnswerCase& c = GetParam();
    ScriptedRendererSession peer;
    std::vector<std::string> script{"--sink", "http-get:*:audio/wav:*", "--slow-on-hup", std::to_string(c.lateMs)};
    if (!c.events)
        script.push_back("--no-events");
    if (c.lateAction) {
        script.push_back("--slow-only");
        script.push_back(c.lateAction);
    }
    if (c.staleStop) {
        script.push_back("--late-stopped");
        script.push_back("--slow-from-stale");
    }
    ASSERT_TRUE(peer.start(script)) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    // A renderer without events is first asked whether it plays after about 3 s: its first
    // track lasts that much longer.
    const auto first = fillDeviceSlot(device, 0, (c.events ? 2 : 5) * 44100, 1, false);
    client.onFinished = [&](int slot) { device.unloadSlot(slot); };
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    // The start sequence over: the next track is announced at once. (After a stale STOPPED
    // report the output holds the renderer stopped until it answers otherwise. Its PLAYING
    // report just before may never be heard: where both wait on a busy main thread, the later
    // one stands for the renderer's state and the earlier is dropped.)
    if (c.staleStop) {
        ASSERT_TRUE(peer.renderer->waitForLine("slow", 10000)) << peer.output();
    }
    ASSERT_TRUE(pumpUntil(
        [&] {
            return (c.staleStop || (device.playingReported.load() && device.transportState.load() == 1)) &&
                   device.transportPhase.load() == 0;
        },
        30))
        << peer.output();
    if (c.lateMs > 0 && !c.staleStop) {
        ::kill(peer.renderer->pid(), SIGHUP);
        ASSERT_TRUE(peer.renderer->waitForLine("slow", 10000)) << peer.output();
    }
    // Loaded now, so that its address goes out late. A next address answered past the end was
    // taken as the next of the second track: the second lasts until its withdrawal, as late,
    // has been answered.
    const auto second = fillDeviceSlot(device, 1, (c.lateMs >= 2000 ? c.lateMs / 1000 + 2 : 1) * 44100, 2, false);
    device.prepareNextTrack(1);
    // What the player would show, as often as the main thread looks.
    std::vector<std::pair<long long, bool>> shownSilent;
    const auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    ASSERT_TRUE(pumpUntil(
        [&] {
            shownSilent.emplace_back(nowMs(), device.deviceSilent());
            return !client.stops.empty();
        },
        60))
        << peer.output();
    ASSERT_TRUE(peer.waitFetched(1)) << peer.output();
    EXPECT_EQ(std::count(client.stops.begin(), client.stops.end(), 1), 0) << "the renderer was given up\n" << peer.output();
    EXPECT_EQ(client.finished, std::vector<int>{0});
    const std::string said = peer.output();
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(said, 0)) == first) << said;
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(said, 1)) == second) << said;
    // Where the renderer stopped at the first track's end with nothing to follow, the gap runs
    // until it played again; where it went on to the next address by itself there is none.
    const auto secondTrack = said.find("\ntrack ", said.find("\nfetched 0 "));
    const auto [endedAt, endedWhere] = stampAfter(said, "ended", 0);
    if (endedWhere == std::string::npos || (secondTrack != std::string::npos && endedWhere > secondTrack)) {
        const bool nextLate = !c.lateAction || std::string(c.lateAction) == kNext;
        EXPECT_TRUE(!nextLate || c.lateMs < 2000) << "chained although the next address came after the end\n" << said;
        return;
    }
    // Its "changed MS PLAYING" line, as it stamped it.
    std::smatch played;
    const std::string afterEnd = said.substr(endedWhere);
    ASSERT_TRUE(std::regex_search(afterEnd, played, std::regex("\nchanged ([0-9]+) PLAYING\n"))) << said;
    const long long playedAt = std::stoll(played[1].str());
    // The gap the output makes: from the end to the moment its Play reached the renderer,
    // whenever the renderer's own threads took it up.
    std::smatch playArrived;
    ASSERT_TRUE(std::regex_search(afterEnd, playArrived, std::regex("\narrived ([0-9]+) Play\n"))) << said;
    const long long gap = std::stoll(playArrived[1].str()) - endedAt;
    if (c.lateAction) {
        // About a second, with a loaded machine's slack.
        EXPECT_LT(gap, 1500) << "the second track waited on an answer it does not need\n" << said;
    }
    // Said from the second second the output can know of it until the renderer plays again:
    // from the end where the renderer tells it, else from the answer to its first question
    // after the end.
    // Its second second, with a loaded machine's slack (the event, the main thread).
    constexpr long long kSaidWithin = 2500;
    long long knownAt = endedAt;
    if (!c.events) {
        const auto [askedAt, askedWhere] = stampAfter(said, "asked", endedWhere);
        ASSERT_NE(askedWhere, std::string::npos) << said;
        knownAt = askedAt + c.lateMs;
    }
    std::string shownPlaying;
    for (const auto& [at, silent] : shownSilent)
        if (!silent && at >= knownAt + kSaidWithin && at <= playedAt - 200 && shownPlaying.empty())
            shownPlaying = std::to_string(at - endedAt);
    EXPECT_EQ(shownPlaying, "") << "shown playing so many ms into a silence of " << gap << " ms\n" << said;
    device.stop();
}

INSTANTIATE_TEST_SUITE_P(Late, UpnpScriptedLateAnswers, ::testing::ValuesIn(kLateAnswerCases),
                         [](const ::testing::TestParamInfo<LateAnswerCase>& info) { return std::string(info.param.name); });

// When the next track is prepared a second time while the renderer holds it as its next, or is
// still being told of it; its answers to next addresses late from then on, so that anything
// sent for the second preparation reaches it after the first track's end.
struct PreparedAgainCase {
    const char* name;
    bool events;
    bool whileOwed;  // prepared again while the first next address is still unanswered
    // How late each next address is answered from then on: a second one sent after the first
    // is answered past the first track's end (3 s after it plays; 6 s without events).
    int lateMs;
};

const PreparedAgainCase kPreparedAgainCases[] = {
    {"AfterItsAnswer", true, false, 3500},
    {"AfterItsAnswerWithoutEvents", false, false, 6500},
    {"WhileItIsOwed", true, true, 1500},
};

void PrintTo(const PreparedAgainCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpnpScriptedPreparedAgain : public ::testing::TestWithParam<PreparedAgainCase> {};

// The next track prepared once more for the same slot: the renderer receives each track exactly
// once, the first then the next, each whole; the engine hears the first end once, and playback
// ends after the next.
TEST_P(UpnpScriptedPreparedAgain, TheRendererReceivesEachTrackOnceInOrder)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const PreparedAgainCase& c = GetParam();
    ScriptedRendererSession peer;
    std::vector<std::string> script{"--sink", "http-get:*:audio/wav:*", "--slow-on-hup", std::to_string(c.lateMs), "--slow-only",
                                    "SetNextAVTransportURI"};
    if (!c.events)
        script.push_back("--no-events");
    ASSERT_TRUE(peer.start(script)) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    // A renderer without events is first asked whether it plays after about 3 s.
    const auto first = fillDeviceSlot(device, 0, (c.events ? 3 : 6) * 44100, 1, false);
    client.onFinished = [&](int slot) { device.unloadSlot(slot); };
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil(
        [&] { return device.playingReported.load() && device.transportState.load() == 1 && device.transportPhase.load() == 0; }, 30))
        << peer.output();
    const auto second = fillDeviceSlot(device, 1, 44100, 2, false);
    if (c.whileOwed) {
        ::kill(peer.renderer->pid(), SIGHUP);
        ASSERT_TRUE(peer.renderer->waitForLine("slow", 10000)) << peer.output();
        device.prepareNextTrack(1);
        ASSERT_TRUE(peer.renderer->waitForLine("action SetNextAVTransportURI", 10000)) << peer.output();
    } else {
        device.prepareNextTrack(1);
        // Its answer given: the track's address was the first accepted, the next one's the second.
        ASSERT_TRUE(pumpUntil([&] { return scriptedCount(peer.output(), "accepted ") >= 2u; }, 30)) << peer.output();
        ::kill(peer.renderer->pid(), SIGHUP);
        ASSERT_TRUE(peer.renderer->waitForLine("slow", 10000)) << peer.output();
    }
    device.prepareNextTrack(1);
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 60)) << peer.output();
    ASSERT_TRUE(peer.waitFetched(1)) << peer.output();
    const std::string said = peer.output();
    EXPECT_EQ(scriptedCount(said, "fetched "), 2u) << "a track reached the renderer twice\n" << said;
    EXPECT_EQ(scriptedCount(said, "\ntrack "), 2u) << said;
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(said, 0)) == first) << said;
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(said, 1)) == second) << said;
    EXPECT_EQ(client.finished, std::vector<int>{0}) << said;
    EXPECT_EQ(std::count(client.stops.begin(), client.stops.end(), 1), 0) << "the renderer was given up\n" << said;
    device.stop();
}

INSTANTIATE_TEST_SUITE_P(Again, UpnpScriptedPreparedAgain, ::testing::ValuesIn(kPreparedAgainCases),
                         [](const ::testing::TestParamInfo<PreparedAgainCase>& info) { return std::string(info.param.name); });

// A renderer whose link turned slow while it plays answers 4 s late, past the position
// request's wait: it is given up, and it is told to stop, where it would have played on
// with nothing left to stop it. Its Stop arrives and it stops.
TEST(UpnpScriptedRenderer, ARendererGivenUpWhileItPlaysIsToldToStop)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*", "--slow-on-hup", "4000"})) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    fillDeviceSlot(device, 0, 60 * 44100, 1, false);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil([&] { return device.playingReported.load() && device.transportState.load() == 1; }, 30))
        << peer.output();
    ::kill(peer.renderer->pid(), SIGHUP);
    ASSERT_TRUE(peer.renderer->waitForLine("slow", 10000)) << peer.output();
    const std::size_t slowAt = peer.output().find("\nslow");
    ASSERT_TRUE(pumpUntil([&] { return std::count(client.stops.begin(), client.stops.end(), 1) > 0; }, 30)) << peer.output();
    // The Stop is answered 4 s late; the renderer stops as it takes it, long before its minute.
    ASSERT_TRUE(pumpUntil([&] { return peer.output().find("state STOPPED", slowAt) != std::string::npos; }, 30))
        << peer.output();
    EXPECT_NE(peer.output().find("action Stop", slowAt), std::string::npos) << peer.output();
}

class UpnpScriptedTakenOver : public ::testing::TestWithParam<bool> {};

// Another control point takes the renderer while it plays the first track: it plays that one's
// address from then on, which its event (or, without events, its answer where it is) names.
// The player is told within 5 s that the renderer is taken, by its name; the stop that follows
// leaves the other's music playing: no Stop, no address cleared.
TEST_P(UpnpScriptedTakenOver, ARendererPlayingAnotherControlPointsAddressIsSaidTaken)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const bool events = GetParam();
    ScriptedRendererSession peer;
    std::vector<std::string> script{"--sink", "http-get:*:audio/wav:*", "--taken-after", "4000"};
    if (!events)
        script.push_back("--no-events");
    ASSERT_TRUE(peer.start(script)) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    fillDeviceSlot(device, 0, 30 * 44100, 1, false);
    fillDeviceSlot(device, 1, 30 * 44100, 2, false);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(peer.renderer->waitForLine("taken ", 30000)) << peer.output();
    const auto [takenAt, takenWhere] = stampAfter(peer.output(), "taken", 0);
    ASSERT_NE(takenWhere, std::string::npos) << peer.output();
    ASSERT_TRUE(pumpUntil([&] { return !client.taken.empty(); }, 30)) << "never said\n" << peer.output();
    const long long saidAt =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_LT(saidAt - takenAt, 5000) << peer.output();
    EXPECT_EQ(client.taken, std::vector<std::string>{"Scripted renderer"});
    EXPECT_EQ(std::count(client.stops.begin(), client.stops.end(), 1), 0) << "given up instead\n" << peer.output();
    // As the player does on these words.
    device.stop();
    ASSERT_TRUE(pumpUntil([&] { return !client.running.empty() && !client.running.back(); }, 30)) << peer.output();
    const std::string after = peer.output().substr(takenWhere);
    EXPECT_EQ(after.find("action Stop\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("action SetAVTransportURI\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("state STOPPED"), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(Events, UpnpScriptedTakenOver, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "WithEvents" : "WithoutEvents"); });

// A renderer that answers every question at once but where it is only after 4 s, past that
// question's wait: each such question is given up, never the renderer. It plays its first
// track to the end and the next after it, both whole, and playback ends there.
TEST(UpnpScriptedRenderer, ARendererLateOnlyWithItsPositionIsKept)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*", "--slow-on-hup", "4000", "--slow-only", "GetPositionInfo"}))
        << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    const auto first = fillDeviceSlot(device, 0, 8 * 44100, 1, false);
    const auto second = fillDeviceSlot(device, 1, 44100, 2, false);
    client.onFinished = [&](int slot) { device.unloadSlot(slot); };
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil([&] { return device.playingReported.load() && device.transportState.load() == 1; }, 30))
        << peer.output();
    ::kill(peer.renderer->pid(), SIGHUP);
    ASSERT_TRUE(peer.renderer->waitForLine("slow", 10000)) << peer.output();
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 60)) << peer.output();
    EXPECT_EQ(std::count(client.stops.begin(), client.stops.end(), 1), 0) << "the renderer was given up\n" << peer.output();
    ASSERT_TRUE(peer.waitFetched(1)) << peer.output();
    EXPECT_EQ(client.finished, std::vector<int>{0});
    // It was asked where it is, and late, more than once meanwhile.
    EXPECT_GE(scriptedCount(peer.output(), "action GetPositionInfo\n"), 2u) << peer.output();
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 0)) == first) << peer.output();
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 1)) == second) << peer.output();
}

// A renderer that answers one question of the start late, past its wait, while it answers all
// else at once: the media info (asked only to learn whether it takes a next address), its play
// mode, its transport actions. None of them is needed to play: the question is given up, never
// the renderer, and it plays its tracks whole, one after the other.
struct LateAtStartCase {
    const char* name;
    const char* lateAction;
    bool events;
};

void PrintTo(const LateAtStartCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpnpScriptedLateAtStart : public ::testing::TestWithParam<LateAtStartCase> {};

TEST_P(UpnpScriptedLateAtStart, AQuestionOfTheStartAnsweredLateGivesUpTheQuestionNeverTheRenderer)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const LateAtStartCase& c = GetParam();
    ScriptedRendererSession peer;
    std::vector<std::string> script{"--sink", "http-get:*:audio/wav:*", "--slow-on-hup", "4000", "--slow-only", c.lateAction};
    if (!c.events)
        script.push_back("--no-events");
    ASSERT_TRUE(peer.start(script)) << peer.output();
    // Slow from before the renderer is taken on.
    ::kill(peer.renderer->pid(), SIGHUP);
    ASSERT_TRUE(peer.renderer->waitForLine("slow", 10000)) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << "the renderer was not taken on\n" << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    const auto first = fillDeviceSlot(device, 0, 2 * 44100, 1, false);
    const auto second = fillDeviceSlot(device, 1, 44100, 2, false);
    client.onFinished = [&](int slot) { device.unloadSlot(slot); };
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil([&] { return (device.playingReported.load() && device.transportState.load() == 1) ||
                                       !client.stops.empty(); },
                          30))
        << peer.output();
    ASSERT_EQ(std::count(client.stops.begin(), client.stops.end(), 1), 0) << "the renderer was given up\n" << peer.output();
    device.prepareNextTrack(1);
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 60)) << peer.output();
    EXPECT_EQ(std::count(client.stops.begin(), client.stops.end(), 1), 0) << "the renderer was given up\n" << peer.output();
    ASSERT_TRUE(peer.waitFetched(1)) << peer.output();
    EXPECT_EQ(client.finished, std::vector<int>{0});
    EXPECT_GE(scriptedCount(peer.output(), std::string("action ") + c.lateAction + "\n"), 1u) << peer.output();
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 0)) == first) << peer.output();
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 1)) == second) << peer.output();
    device.stop();
}

const LateAtStartCase kLateAtStartCases[] = {
    {"MediaInfo", "GetMediaInfo", true},
    {"MediaInfoWithoutEvents", "GetMediaInfo", false},
    {"PlayMode", "SetPlayMode", true},
    {"PlayModeWithoutEvents", "SetPlayMode", false},
    {"TransportActions", "GetCurrentTransportActions", true},
    {"TransportActionsWithoutEvents", "GetCurrentTransportActions", false},
};

INSTANTIATE_TEST_SUITE_P(Start, UpnpScriptedLateAtStart, ::testing::ValuesIn(kLateAtStartCases),
                         [](const ::testing::TestParamInfo<LateAtStartCase>& info) { return std::string(info.param.name); });

// What the output has sent a renderer turned slow (every answer 10 s late) when the program
// quits: nothing more, its next address, its stop; with the worker pool free, or with every
// worker it runs at once taken, as on a machine too loaded to start a task before the quit is
// over.
struct QuitCase {
    const char* name;
    enum Pending { nothing, nextAddress, stopping } pending;
    bool poolTaken;
};

// Every worker the pool runs at once held, and tasks queued behind them, until released: a
// task queued meanwhile runs only after the release.
class TakenPool {
public:
    TakenPool()
    {
        // More than the pool ever runs at once: the last of them are queued, ahead of any
        // task queued after them.
        for (int i = 0; i < 1024; ++i)
            Dispatch::runAsync([state = m_state] {
                std::unique_lock lock(state->mutex);
                state->changed.wait(lock, [&] { return state->released; });
            });
    }
    ~TakenPool() { release(); }
    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

void PrintTo(const QuitCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpnpScriptedQuit : public ::testing::TestWithParam<QuitCase> {};

// The quit never waits on the renderer: it is over within 2 s whatever the renderer still has
// to answer, and the renderer was told to stop.
TEST_P(UpnpScriptedQuit, AQuitIsOverWithinTwoSecondsWhateverTheRendererOwes)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const QuitCase& c = GetParam();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*", "--slow-on-hup", "10000"})) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    fillDeviceSlot(device, 0, 60 * 44100, 1, false);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil(
        [&] { return device.playingReported.load() && device.transportState.load() == 1 && device.transportPhase.load() == 0; }, 30))
        << peer.output();
    ::kill(peer.renderer->pid(), SIGHUP);
    ASSERT_TRUE(peer.renderer->waitForLine("slow", 10000)) << peer.output();
    if (c.pending == QuitCase::nextAddress) {
        fillDeviceSlot(device, 1, 44100, 2, false);
        device.prepareNextTrack(1);
        ASSERT_TRUE(peer.renderer->waitForLine("action SetNextAVTransportURI", 10000)) << peer.output();
    } else if (c.pending == QuitCase::stopping) {
        device.stop();
        ASSERT_TRUE(peer.renderer->waitForLine("action Stop", 10000)) << peer.output();
    }
    std::optional<TakenPool> pool;
    if (c.poolTaken)
        pool.emplace();
    const auto began = std::chrono::steady_clock::now();
    peer.session.finish();
    const auto took = std::chrono::steady_clock::now() - began;
    pool.reset();
    EXPECT_LT(took, std::chrono::seconds(2)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n"
                                             << peer.output();
    EXPECT_TRUE(peer.renderer->waitForLine("action Stop", 10000)) << "the renderer was never told to stop\n" << peer.output();
}

INSTANTIATE_TEST_SUITE_P(Pending, UpnpScriptedQuit,
                         ::testing::Values(QuitCase{"Nothing", QuitCase::nothing, false},
                                           QuitCase{"NextAddress", QuitCase::nextAddress, false},
                                           QuitCase{"Stopping", QuitCase::stopping, false},
                                           QuitCase{"NothingWithThePoolTaken", QuitCase::nothing, true},
                                           QuitCase{"NextAddressWithThePoolTaken", QuitCase::nextAddress, true},
                                           QuitCase{"StoppingWithThePoolTaken", QuitCase::stopping, true}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// While the renderer plays and answers at its address, another renderer announces itself
// with the same UDN elsewhere (a second network of the same device, or a host claiming its
// identity): the requests stay where they were, and the next track reaches the renderer
// that plays; the other one is never asked anything.
TEST(UpnpScriptedRenderer, AnAnnouncementElsewhereDoesNotMoveARendererThatStillAnswers)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*"})) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    fillDeviceSlot(device, 0, 4 * 44100, 1, false);
    const auto second = fillDeviceSlot(device, 1, 1 * 44100, 2, false);
    client.onFinished = [&](int slot) { device.unloadSlot(slot); };
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(pumpUntil([&] { return device.playingReported.load() && device.transportState.load() == 1; }, 30))
        << peer.output();
    ::Corvelane::Testing::TempDir otherDir;
    ::Corvelane::Testing::BackgroundPeer other({::Corvelane::Testing::scriptedRendererPath(), "--interface", "v0", "--udn",
                                                kScriptedUdn, "--port", "49374", "--capture", otherDir.path().string()});
    ASSERT_TRUE(other.waitForLine("ready ", 30000)) << other.output();
    // Its announcement as it starts reaches the output seconds before the queue ends.
    device.prepareNextTrack(1);
    ASSERT_TRUE(pumpUntil([&] { return !client.finished.empty(); }, 30)) << peer.output();
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 30)) << peer.output();
    ASSERT_TRUE(peer.waitFetched(1)) << peer.output();
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(peer.output(), 1)) == second) << peer.output();
    EXPECT_EQ(other.output().find("action "), std::string::npos) << other.output();
    const auto devices = device.devicesCopy();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_NE(devices.front().networkAddress.find(":49300/"), std::string::npos) << devices.front().networkAddress;
    device.stop();
    other.stop();
}

// The answer to the raw PCM item is cut off after its first bytes, as a link that dropped it
// would: that says nothing of raw PCM, so this selection goes without it and the next one asks
// again. The renderer takes the item then, and that answer is kept: a third selection does not
// ask, and a raw slot reaches the renderer as L16, its bytes as they were.
TEST(UpnpScriptedRenderer, ARawPcmItemWhoseAnswerWasCutOffIsAskedAgainAndRawPcmThenUsed)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start({"--sink", "http-get:*:audio/wav:*,http-get:*:audio/L16;rate=44100;channels=2:DLNA.ORG_PN=LPCM",
                            "--cut-uri-answers", "1"}))
        << peer.output();
    ASSERT_TRUE(peer.session.discovered(kScriptedUdn)) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    const auto probesAsked = [&] { return scriptedCount(peer.output(), "/corvelane/audioTest.pcm\n"); };
    ASSERT_TRUE(peer.session.select(kScriptedUdn)) << peer.output();
    // The renderer's own lines reach the test through a pipe, after the answers they tell of.
    ASSERT_TRUE(peer.renderer->waitForLine("cut SetAVTransportURI", 30000)) << peer.output();
    EXPECT_EQ(device.rawPcmMime, "");
    pumpUntil([&] { return probesAsked() >= 1u; }, 30);
    EXPECT_EQ(probesAsked(), 1u) << peer.output();
    ASSERT_TRUE(peer.session.select(kScriptedUdn)) << peer.output();
    pumpUntil([&] { return probesAsked() >= 2u; }, 30);
    EXPECT_EQ(probesAsked(), 2u) << peer.output();
    EXPECT_EQ(device.rawPcmMime, "audio/L");
    ASSERT_TRUE(peer.session.select(kScriptedUdn)) << peer.output();
    EXPECT_EQ(probesAsked(), 2u) << "a kept yes is not asked again\n" << peer.output();
    EXPECT_EQ(device.rawPcmMime, "audio/L");
    ASSERT_TRUE(peer.session.acquire()) << peer.output();

    const auto data = fillDeviceSlot(device, 0, 22050, 5, true);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(peer.waitFetched(0)) << peer.output();
    const std::string said = peer.output();
    const auto fetched = said.find("fetched 0 ");
    std::istringstream line(said.substr(fetched, said.find('\n', fetched) - fetched));
    std::string word, bytes, path, address;
    line >> word >> word >> bytes >> path >> address;
    ASSERT_FALSE(address.empty()) << said;
    EXPECT_NE(said.find("accepted audio/l16 " + address + "\n"), std::string::npos) << said;
    EXPECT_TRUE(scriptedFileBytes(scriptedFetchedFile(said, 0)) == data) << said;
    device.stop();
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpScriptedRendererTest
}  // namespace Corvelane::Renderers

