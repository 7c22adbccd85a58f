// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the renderer failure program tests share: a listener whose preferred output is a
// network renderer, and what a run left with the renderer and in the library. Only those
// tests' files include it.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Testing::RendererFailures {

// A quit whatever the renderer does: about a second on an idle machine (the state saved, playback
// stopped, the library closed), with room for a loaded one; a quit held by the renderer would wait
// for the network's time-outs.
inline constexpr double kQuitBound = 2.0 + 4.0;

// A listener whose preferred output is the renderer `udn` on the namespace's interface, with a
// track of `seconds` to play and its local device a file (what plays there is seen in it).
struct RendererListener {
    TempHome home;
    WindowSession window{home};
    const std::string track = home.dir().file("long.flac");
    const std::string local = home.dir().file("local.raw");

    RendererListener(const std::string& udn, int seconds)
    {
        EXPECT_EQ(makeFixtureFile(track, "sox -n -r 44100 -b 16 -c 2 {out} synth " + std::to_string(seconds) +
                                                      " whitenoise vol 0.5"),
                  0);
        std::ofstream(home.dir().file("asound.conf")) << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm "
                                                         "\"null\"\n file \"" << local << "\"\n format \"raw\"\n}\n";
        Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
        Util::UserDefaults::setInteger("PreferredAudioDeviceType", 1);
        Util::UserDefaults::setString("PreferredAudioDeviceUID", udn);
    }
};

// The 16-bit little-endian samples of `file`, as sox decodes them (empty when it cannot).
inline std::string sixteenBitSamples(const std::string& file)
{
    const std::string raw = file + ".s16";
    if (runCommand("sox '" + file + "' -b 16 -e signed-integer -L -t raw '" + raw + "'") != 0) return {};
    return readFile(raw);
}

// The queue the quit saved still holds the track (the titles of `queue`, a line each), and the
// library is whole.
inline void expectQueueAndLibraryKept(RendererListener& listener, const std::string& queue = "long\n")
{
    const std::string library = listener.home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string saved = sqliteShell(
        library, "SELECT t.title FROM preferences p, json_each(p.value) q, tracks t WHERE p.name = 'SavedPlayQueue' "
                 "AND t.rowid = json_extract(q.value, '$.track_id') ORDER BY q.key");
    EXPECT_EQ(saved, queue);
    EXPECT_EQ(sqliteShell(library, "PRAGMA integrity_check"), "ok\n");
}

// Both tracks reached the scripted renderer whole, each at its own address (its captures
// fetch-<first>.wav and the one after), and it played them; `said` is the renderer's output.
inline void expectBothTracksFetchedAndPlayed(RendererListener& listener, const std::string& next, const std::string& said,
                                             int first = 0)
{
    for (const auto& [index, file] : {std::pair<int, std::string>{first, listener.track}, {first + 1, next}}) {
        SCOPED_TRACE(file);
        const std::string text = sixteenBitSamples(file);
        ASSERT_FALSE(text.empty());
        const std::vector<std::uint8_t> expected(text.begin(), text.end());
        const std::string fetched = listener.home.dir().file("fetch-" + std::to_string(index) + ".wav");
        const auto samples = capturedWaveSamples(fetched);
        ASSERT_EQ(samples.size(), expected.size()) << said;
        const auto differs = std::mismatch(samples.begin(), samples.end(), expected.begin());
        EXPECT_EQ(differs.first, samples.end())
            << "the renderer got the track sample for sample; they differ from byte " << (differs.first - samples.begin())
            << ": " << int(*differs.first) << " for " << int(*differs.second);
    }
    std::set<std::string> played;
    const std::regex trackLine("(^|\n)track ([^\n]+)");
    for (auto it = std::sregex_iterator(said.begin(), said.end(), trackLine); it != std::sregex_iterator(); ++it)
        played.insert((*it)[2].str());
    EXPECT_GE(played.size(), 2u) << said;
}

// A sink list with raw PCM beside WAV: the selection offers the renderer its raw PCM item.
inline constexpr const char* kRawPcmSink = "http-get:*:audio/wav:*,http-get:*:audio/L16;rate=44100;channels=2:DLNA.ORG_PN=LPCM";

// The seconds a session printed after `name`, or -1 when it printed none.
inline double printedSeconds(const std::string& output, const std::string& name)
{
    std::smatch found;
    return std::regex_search(output, found, std::regex(name + " ([0-9.]+)")) ? std::stod(found[1].str()) : -1.0;
}

// The session's quit ended the program well within the quit's own time.
inline void expectQuitInTime(const WindowSession& window)
{
    std::smatch found;
    ASSERT_TRUE(std::regex_search(window.output, found, std::regex("quit after ([0-9.]+)"))) << window.output;
    EXPECT_LT(std::stod(found[1].str()), kQuitBound) << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

}  // namespace Corvelane::Testing::RendererFailures
