// SPDX-License-Identifier: GPL-3.0-or-later
// An album save killed at random points: every file of the album decodes afterwards, its
// checksums hold (flac -t) and its audio is the audio it had, whichever save was cut short.
// The kill lands after a random number of writes into the album's folder, as the kernel
// reports them: somewhere inside a file's rewrite, with no clock deciding where.

#include "presenters/metadata/AlbumFileTags.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestFile_presenters_metadata_AlbumSaveKillTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

namespace {

// One decode of the file gives both: flac's own verdict (a decode checks the frames' CRCs and
// the audio's MD5 as flac -t does, failing as it fails) and the MD5 of the audio it gave.
struct Decoded {
    int status = -1;
    std::string audioHash;
};
Decoded decode(const std::string& flac)
{
    Decoded d;
    std::string out;
    runCommand("{ { flac -s -d -c --force-raw-format --endian=little --sign=signed " + shellQuote(flac) +
                   " 2>/dev/null; echo $? >&3; } | md5sum; } 3>&1",
               &out);
    // The decoder's status line comes first (md5sum prints once its input has ended).
    const std::size_t line = out.find('\n');
    if (line == std::string::npos)
        return d;
    d.status = std::atoi(out.substr(0, line).c_str());
    d.audioHash = out.substr(line + 1);
    return d;
}

// A picture of `size` bytes that reads as a JPEG: each save alternates sizes, so the tag
// grows past the padding and every file is rewritten from its tag on.
std::vector<std::uint8_t> cover(std::size_t size, std::mt19937& random)
{
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    return bytes;
}

// Saves the album again and again, telling `progress` after each whole save, until killed.
// The first save's label and cover sizes come from the seed: a kill that lands in the first
// few saves still meets every combination of them over the rounds.
[[noreturn]] void saveUntilKilled(const std::vector<std::string>& paths, int progress, unsigned seed)
{
    std::mt19937 random(seed);
    for (int round = static_cast<int>(seed % 14);; ++round) {
        AlbumTagValues values;
        values.title = "Album " + std::to_string(round);
        values.albumArtists = std::vector<Tags::SortableName>{{"Artist", std::nullopt}};
        values.label = std::string(static_cast<std::size_t>(1000 + round % 7 * 3000), 'l');
        values.frontCover = cover(round % 2 ? 90000 : 30000, random);
        const AlbumFileWrite written = writeAlbumFileTags(paths, values);
        const char byte = written.failures ? 'F' : 'S';
        if (::write(progress, &byte, 1) != 1 || written.failures)
            ::_exit(3);
    }
}

}  // namespace

TEST(AlbumSaveKill, EveryFileStaysSoundWhateverPointTheSaveIsKilledAt)
{
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> audio;
    for (int i = 0; i < 5; ++i) {
        const std::string path = dir.file("track" + std::to_string(i) + ".flac");
        ASSERT_EQ(runCommand("sox -n -r 44100 -b 16 -c 2 " + shellQuote(path) + " synth 3 whitenoise vol 0.3"), 0);
        paths.push_back(path);
        audio.push_back(decode(path).audioHash);
        ASSERT_EQ(audio.back().size(), 36u) << audio.back();
    }
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    int saves = 0;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_MODIFY), 0);
    for (int round = 0; round < 20; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            saveUntilKilled(paths, pipeEnds[1], seed + static_cast<unsigned>(round));
        }
        ::close(pipeEnds[1]);
        // A save of the five files makes about 18 writes: the kill lands inside one of the
        // first six or so, at any of its writes. More whole saves before it add nothing.
        const int wanted = static_cast<int>(random() % 120) + 1;
        bool failed = false;
        bool ended = false;
        for (int writes = 0; writes < wanted && !ended;) {
            pollfd ready[2] = {{watch, POLLIN, 0}, {pipeEnds[0], POLLIN, 0}};
            ASSERT_GT(::poll(ready, 2, -1), 0);
            if (ready[1].revents) {
                char byte = 0;
                if (::read(pipeEnds[0], &byte, 1) != 1)
                    ended = true;
                failed = failed || byte != 'S';
                saves += byte == 'S';
            }
            if (ready[0].revents) {
                alignas(inotify_event) char buffer[4096];
                const ssize_t n = ::read(watch, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    writes += (event->mask & IN_MODIFY) != 0;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeEnds[0]);
        ASSERT_FALSE(failed || ended) << "a save reported a failure in round " << round;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const Decoded decoded = decode(paths[i]);
            EXPECT_EQ(decoded.status, 0) << paths[i] << " in round " << round;
            EXPECT_EQ(decoded.audioHash, audio[i]) << paths[i] << " in round " << round;
        }
        if (HasFailure())
            break;
    }
    ::close(watch);
    EXPECT_GT(saves, 0) << "no save was ever completed between two kills";
}

}  // namespace TestFile_presenters_metadata_AlbumSaveKillTest
