// SPDX-License-Identifier: GPL-3.0-or-later
// What a remote-control receiver's event node hands over, read from a pipe carrying the same
// records: each button's press, repeat and release, among the scan codes and report ends the
// kernel sends with them.

#include "platform/evdev/RemoteControlInput.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace Corvelane::Testing {
namespace TestFile_platform_evdev_RemoteControlInputTest {
namespace {

using Platform::RemoteKey;
using Platform::RemoteKeyEvent;
using Change = RemoteKeyEvent::Change;

// Feeds hand-made kernel input records through a pipe to readRemoteKeys and checks the key changes
// it reports. A test writes its records to one end, and the read helper drains the other,
// collecting the events and the returned flag that tells whether the device is to be kept. Both
// ends are non-blocking, so an empty pipe answers at once. Closing the write end gives the end of
// the stream, which is a different answer from having nothing to read.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe()
    {
        EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    }
    ~Pipe()
    {
        // A test may close an end itself and leave -1 in its place, so that the descriptor is not
        // closed twice.
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void write(const std::vector<input_event>& events) const
    {
        const auto size = static_cast<ssize_t>(events.size() * sizeof(input_event));
        // A short write would leave part of a record in the pipe, so the whole size must go in at
        // once.
        ASSERT_EQ(::write(fds[1], events.data(), static_cast<std::size_t>(size)), size);
    }
};

input_event event(unsigned short type, unsigned short code, int value)
{
    // Zeroes the time stamp too, which the tests leave unset.
    input_event made{};
    made.type = type;
    made.code = code;
    made.value = value;
    return made;
}

// A receiver's report of one button change: the scan code, the key, the report's end.
std::vector<input_event> report(unsigned short key, int value)
{
    return {event(EV_MSC, MSC_SCAN, 0x800f0422), event(EV_KEY, key, value), event(EV_SYN, SYN_REPORT, 0)};
}

std::vector<std::pair<RemoteKey, Change>> read(const Pipe& pipe, bool& alive)
{
    std::vector<std::pair<RemoteKey, Change>> heard;
    alive = Platform::readRemoteKeys(pipe.fds[0], [&heard](const RemoteKeyEvent& e) { heard.emplace_back(e.key, e.change); });
    return heard;
}

TEST(RemoteControlInput, EachButtonChangeIsReadWithWhatTheButtonStandsFor)
{
    struct Case {
        const char* what;
        unsigned short key;
        int value;
        RemoteKey expected;
        Change change;
    };
    // The kernel's key values are 1 for a press, 0 for a release and 2 for an automatic repeat.
    const Case cases[] = {
        {"play-pause pressed", KEY_PLAYPAUSE, 1, RemoteKey::playPause, Change::pressed},
        {"play-pause released", KEY_PLAYPAUSE, 0, RemoteKey::playPause, Change::released},
        {"next held", KEY_NEXTSONG, 2, RemoteKey::next, Change::held},
        {"previous", KEY_PREVIOUSSONG, 1, RemoteKey::previous, Change::pressed},
        {"stop of a CD remote", KEY_STOPCD, 0, RemoteKey::stop, Change::released},
        {"volume up", KEY_VOLUMEUP, 1, RemoteKey::volumeUp, Change::pressed},
        {"volume down held", KEY_VOLUMEDOWN, 2, RemoteKey::volumeDown, Change::held},
        {"the centre button", KEY_OK, 0, RemoteKey::select, Change::released},
        {"a digit the player has no use for", KEY_NUMERIC_1, 1, RemoteKey::other, Change::pressed},
    };
    for (const auto& c : cases) {
        Pipe pipe;
        pipe.write(report(c.key, c.value));
        // Starts as the opposite of what is expected, so the check passes only if the read sets
        // it.
        bool alive = false;
        const auto heard = read(pipe, alive);
        EXPECT_TRUE(alive) << c.what;
        // Three records go in and one event comes out: the scan code and the report's end must not
        // be heard as keys.
        ASSERT_EQ(heard.size(), 1u) << c.what;
        EXPECT_EQ(heard[0].first, c.expected) << c.what;
        EXPECT_EQ(heard[0].second, c.change) << c.what;
    }
}

TEST(RemoteControlInput, SeveralReportsAreReadInOrderAndNothingWaitingKeepsTheDevice)
{
    Pipe pipe;
    std::vector<input_event> events;
    // Round 0 is the press, rounds 1 to 10 are repeats and round 11 is the release: 36 records
    // that must give 12 events in one read.
    for (int round = 0; round < 12; ++round)
        for (const auto& e : report(KEY_VOLUMEUP, round == 0 ? 1 : round == 11 ? 0 : 2)) events.push_back(e);
    pipe.write(events);
    bool alive = false;
    const auto heard = read(pipe, alive);
    EXPECT_TRUE(alive);
    ASSERT_EQ(heard.size(), 12u);
    EXPECT_EQ(heard.front().second, Change::pressed);
    EXPECT_EQ(heard[5].second, Change::held);
    EXPECT_EQ(heard.back().second, Change::released);
    // The first read drained the pipe, but its write end is still open, so this one finds nothing
    // waiting rather than the end of the stream.
    EXPECT_TRUE(read(pipe, alive).empty());
    EXPECT_TRUE(alive) << "an empty node is no lost device";
}

TEST(RemoteControlInput, ADeviceThatEndsOrHandsOverPartsOfRecordsIsLetGo)
{
    {
        Pipe pipe;
        ::close(std::exchange(pipe.fds[1], -1));
        bool alive = true;
        EXPECT_TRUE(read(pipe, alive).empty());
        EXPECT_FALSE(alive) << "the end of the stream";
    }
    {
        Pipe pipe;
        const input_event half = event(EV_KEY, KEY_PLAYPAUSE, 1);
        // The write end stays open here, so the device is let go because of the incomplete record
        // and not because the stream ended.
        ASSERT_EQ(::write(pipe.fds[1], &half, sizeof half / 2), static_cast<ssize_t>(sizeof half / 2));
        bool alive = true;
        EXPECT_TRUE(read(pipe, alive).empty());
        EXPECT_FALSE(alive) << "half a record";
    }
}

}  // namespace
}  // namespace TestFile_platform_evdev_RemoteControlInputTest
}  // namespace Corvelane::Testing
