// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/upnp/UpnpServedFileServer.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Corvelane::Platform {
namespace TestFile_platform_upnp_UpnpServedFileServerTest {
namespace {

// "/corvelane/track.wav": 1000 known bytes; "/corvelane/endless.pcm": no length, 300 bytes.
class FixedFiles final : public UpnpWebFiles {
public:
    // Byte i of the track is the letter at i modulo 26, so byte 0 is "a", byte 10 is "k" and byte
    // 26 is "a" again: a range shifted by one byte gives different text. The other file is a
    // single repeated letter, so there it's the length of the body that shows where a range began.
    FixedFiles()
    {
        for (int i = 0; i < 1000; ++i)
            m_track.push_back(static_cast<char>('a' + i % 26));
        m_endless.assign(300, 'e');
    }
    // A length of -1 means the length isn't known, which differs from 0, a file known to be empty.
    // No value means there's no such file, and the tests expect 404 for it.
    std::optional<UpnpServedFileInfo> fileInfo(const std::string& path) override
    {
        if (path == "/corvelane/track.wav")
            return UpnpServedFileInfo{1000, "audio/wav"};
        if (path == "/corvelane/endless.pcm")
            return UpnpServedFileInfo{-1, "audio/L16"};
        if (path == "/corvelane/empty.wav")
            return UpnpServedFileInfo{0, "audio/wav"};
        return std::nullopt;
    }
    // Returns 0 for an unknown path, so handles start at 1. Each open gets its own position, which
    // lets several connections read the same file independently.
    std::uint64_t openFile(const std::string& path) override
    {
        std::lock_guard lock(m_mutex);
        const std::string* data = path == "/corvelane/track.wav"    ? &m_track
                                  : path == "/corvelane/endless.pcm" ? &m_endless
                                  : path == "/corvelane/empty.wav"   ? &m_empty
                                                                     : nullptr;
        if (!data)
            return 0;
        m_open[++m_next] = {data, 0};
        return m_next;
    }
    int readFile(std::uint64_t handle, std::uint8_t* buffer, std::size_t size) override
    {
        std::lock_guard lock(m_mutex);
        auto& [data, position] = m_open.at(handle);
        // The position is capped at the size before subtracting, because a seek may have gone past
        // the end and the unsigned result would wrap. At position 290 of 300 a read of 4096 bytes
        // gives 10; at position 5000 it gives 300 - 300 = 0, which signals the end.
        const std::size_t n = std::min(size, data->size() - std::min(position, data->size()));
        std::memcpy(buffer, data->data() + position, n);
        position += n;
        return static_cast<int>(n);
    }
    // Takes only offsets from the start (whence 0) and refuses negative ones. Seeking past the end
    // succeeds, so for a file without a length the server learns from the next read, which gives 0
    // bytes, that nothing is there.
    int seekFile(std::uint64_t handle, std::int64_t offset, int whence) override
    {
        std::lock_guard lock(m_mutex);
        if (whence != 0 || offset < 0)
            return -1;
        m_open.at(handle).second = static_cast<std::size_t>(offset);
        return 0;
    }
    // Counts the calls, not the entries removed, so a handle closed twice would show up as one too
    // many in closedCount.
    void closeFile(std::uint64_t handle) override
    {
        std::lock_guard lock(m_mutex);
        m_open.erase(handle);
        ++closed;
    }
    int closedCount()
    {
        std::lock_guard lock(m_mutex);
        return closed;
    }
    // Needs no lock, since the track is filled in the constructor and not changed afterwards.
    const std::string& track() const { return m_track; }

private:
    std::mutex m_mutex;
    std::string m_track;
    std::string m_endless;
    const std::string m_empty;
    // Maps a handle to its bytes and the current read position. The pointers lead to the strings
    // above, so they hold as long as this object does.
    std::map<std::uint64_t, std::pair<const std::string*, std::size_t>> m_open;
    std::uint64_t m_next = 0;
    int closed = 0;
};

// The source address is a parameter because the server limits connections by peer address;
// different loopback addresses let one machine act as many peers.
int connectFrom(const std::string& from, std::uint16_t port)
{
    return Corvelane::Testing::connectLoopbackFrom(from, port);
}

// MSG_NOSIGNAL turns a write to a closed connection into an error that fails the check, where a
// SIGPIPE would end the whole test program. The function returns void because ASSERT_EQ requires
// it.
void sendText(int fd, const std::string& text)
{
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Everything the server sends until it closes the connection (a reset counts as a close).
std::string readToClose(int fd)
{
    std::string out;
    char buffer[4096];
    for (;;) {
        // Blocks without a time limit of its own, so a caller must have given the server a reason
        // to close: a "Connection: close" header, the connection limit or the head time-out.
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

struct Answer {
    int status = 0;
    std::string head;
    std::string body;
};

// Splits one answer at the first blank line. Text without a complete head leaves the status at 0,
// which matches none of the expected codes.
Answer parseAnswer(const std::string& text)
{
    Answer answer;
    const auto end = text.find("\r\n\r\n");
    // In "HTTP/1.1 206" the three digits start at offset 9, so at least 12 characters are needed.
    if (text.size() < 12 || end == std::string::npos)
        return answer;
    answer.status = std::stoi(text.substr(9, 3));
    answer.head = text.substr(0, end);
    answer.body = text.substr(end + 4);
    return answer;
}

// Sends one request on a connection of its own and returns the parsed answer. Since it returns a
// value it can't use ASSERT, so a failed connect is reported with EXPECT and gives an empty
// answer.
Answer fetch(std::uint16_t port, const std::string& method, const std::string& path, const std::string& range = {},
             const std::string& from = "127.0.0.1")
{
    const int fd = connectFrom(from, port);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    // The request asks for the close, because readToClose would otherwise wait on a connection the
    // server keeps alive.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: renderer\r\nConnection: close\r\n";
    if (!range.empty())
        request += "Range: " + range + "\r\n";
    sendText(fd, request + "\r\n");
    const Answer answer = parseAnswer(readToClose(fd));
    close(fd);
    return answer;
}

class UpnpServedFileServerTest : public ::testing::Test {
protected:
    // Each test calls this first, with its own limits; until then there's no server and the port
    // is 0. The port comes from the server's start, so no fixed one has to be free.
    void start(UpnpServedFileConfig config)
    {
        config.address = "127.0.0.1";
        server = std::make_unique<UpnpServedFileServer>("/corvelane", files, config);
        port = server->start();
    }
    // Stops the server even when an ASSERT left the test early; the check covers a test that ended
    // before start.
    void TearDown() override
    {
        if (server)
            server->stop();
    }

    // Shared with the server and kept here as well, so the tests can compare bodies with the track
    // and count the closed files.
    std::shared_ptr<FixedFiles> files = std::make_shared<FixedFiles>();
    std::unique_ptr<UpnpServedFileServer> server;
    std::uint16_t port = 0;
};

TEST_F(UpnpServedFileServerTest, AnswersGetAndHeadWithByteRanges)
{
    start({});
    const std::string& track = files->track();
    struct Case {
        std::string method, path, range;
        int status;
        std::string body;
        std::string headHas;
    };
    // A suffix range counts from the end: "bytes=-5" of 1000 starts at 995. An end past the file
    // is cut to the last byte, so 900-5000 gives 900-999, 100 bytes. A unit other than bytes is
    // ignored and the whole file is sent with 200. HEAD reports the length GET would, but sends no
    // body. Without a known length, the content range names neither the end nor the size.
    const std::vector<Case> cases = {
        {"GET", "/corvelane/track.wav", "", 200, track, "Content-Length: 1000"},
        {"GET", "/corvelane/track.wav", "bytes=10-19", 206, track.substr(10, 10), "Content-Range: bytes 10-19/1000"},
        {"GET", "/corvelane/track.wav", "bytes=990-", 206, track.substr(990), "Content-Range: bytes 990-999/1000"},
        {"GET", "/corvelane/track.wav", "bytes=-5", 206, track.substr(995), "Content-Range: bytes 995-999/1000"},
        {"GET", "/corvelane/track.wav", "bytes=900-5000", 206, track.substr(900), "Content-Length: 100"},
        {"GET", "/corvelane/track.wav", "bytes=1000-", 416, "", "Content-Range: bytes */1000"},
        {"GET", "/corvelane/track.wav", "lines=1-2", 200, track, "Accept-Ranges: bytes"},
        {"HEAD", "/corvelane/track.wav", "", 200, "", "Content-Length: 1000"},
        {"HEAD", "/corvelane/track.wav", "bytes=100-", 206, "", "Content-Length: 900"},
        {"GET", "/corvelane/endless.pcm", "", 200, std::string(300, 'e'), "Content-Type: audio/L16"},
        {"GET", "/corvelane/endless.pcm", "bytes=100-", 206, std::string(200, 'e'), "Content-Range: bytes 100-/*"},
        {"GET", "/corvelane/abc", "", 404, "", ""},
        {"HEAD", "/corvelane/other.wav", "", 404, "", ""},
    };
    // The count checked after the loop is 8: six GETs of the track and two of the file without a
    // length. The HEAD requests, the 416 and the 404s must therefore add nothing to it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path + " " + c.range);
        const Answer answer = fetch(port, c.method, c.path, c.range);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        // An empty headHas is found in any text, so the 404 cases check only the status and the
        // body.
        EXPECT_NE(answer.head.find(c.headHas), std::string::npos) << answer.head;
    }
    // Every file opened (each GET answered 200 or 206) was closed before its reply ended.
    EXPECT_EQ(files->closedCount(), 8);
}

// A range that starts at or past the end of what is served is answered 416 with the size (or
// "*" where none is known), never 206 with nothing in it: of a track of known length, of an
// empty one, and of one served without a length, in every form of range.
TEST_F(UpnpServedFileServerTest, ARangePastTheEndIsAnswered416)
{
    start({});
    struct Case {
        std::string path, range, contentRange;
    };
    // "bytes=-0" asks for the last zero bytes and so starts at 1000, past the end. In the empty
    // file even offset 0 is past the end. For the file without a length, fileInfo gives no hint
    // that 300 is the end; the server has to find that out from the file before it sends a status
    // line, which can't be taken back.
    const std::vector<Case> cases = {
        {"/corvelane/track.wav", "bytes=1000-", "bytes */1000"},
        {"/corvelane/track.wav", "bytes=1000-1000", "bytes */1000"},
        {"/corvelane/track.wav", "bytes=1000-4000", "bytes */1000"},
        {"/corvelane/track.wav", "bytes=5000-", "bytes */1000"},
        {"/corvelane/track.wav", "bytes=-0", "bytes */1000"},
        {"/corvelane/empty.wav", "bytes=0-", "bytes */0"},
        {"/corvelane/empty.wav", "bytes=0-0", "bytes */0"},
        {"/corvelane/empty.wav", "bytes=-5", "bytes */0"},
        {"/corvelane/endless.pcm", "bytes=300-", "bytes */*"},
        {"/corvelane/endless.pcm", "bytes=300-400", "bytes */*"},
        {"/corvelane/endless.pcm", "bytes=5000-", "bytes */*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.range);
        const Answer answer = fetch(port, "GET", c.path, c.range);
        EXPECT_EQ(answer.status, 416) << answer.head;
        EXPECT_NE(answer.head.find("Content-Range: " + c.contentRange), std::string::npos) << answer.head;
        EXPECT_EQ(answer.body, "");
    }
    // The ranges just inside the end are still served.
    EXPECT_EQ(fetch(port, "GET", "/corvelane/track.wav", "bytes=999-").body, files->track().substr(999));
    // Offset 299 is the last of the 300 bytes, one below the first offset refused above.
    EXPECT_EQ(fetch(port, "GET", "/corvelane/endless.pcm", "bytes=299-").body, "e");
}

TEST_F(UpnpServedFileServerTest, KeptAliveConnectionTakesTheNextRangeAfterTheLast)
{
    start({});
    const int fd = connectFrom("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    // Both requests go out in a single send, so the second may already sit in the server's buffer
    // while it answers the first; it must be kept, not dropped. Only the second asks for the
    // close, which is what ends readToClose.
    sendText(fd, "GET /corvelane/track.wav HTTP/1.1\r\nHost: r\r\nRange: bytes=0-1\r\n\r\n"
                 "GET /corvelane/track.wav HTTP/1.1\r\nHost: r\r\nRange: bytes=2-3\r\nConnection: close\r\n\r\n");
    const std::string text = readToClose(fd);
    close(fd);
    // The search starts at 1 to skip the status line of the first answer at 0. Cutting there makes
    // the first body exact: any byte sent beyond "ab" would show up in it.
    const auto second = text.find("HTTP/1.1 206", 1);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_EQ(parseAnswer(text.substr(0, second)).body, "ab");
    EXPECT_EQ(parseAnswer(text.substr(second)).body, "cd");
}

// 200 peers each hold a connection with an unfinished request head, four to an address: the
// renderer's own GET is answered in full while every one of them is still open, and a fifth
// connection from one of their addresses is closed without an answer.
TEST_F(UpnpServedFileServerTest, RendererIsServedWhileTwoHundredSlowPeersHoldOn)
{
    UpnpServedFileConfig config;
    config.connectionsPerPeer = 4;
    // With the default limit left in place, slow peers might be closed for their unfinished heads,
    // and the test could no longer tell that from a close caused by the load.
    config.headTimeout = std::chrono::hours(1);  // they hold on for the whole test
    start(config);
    std::vector<int> slow;
    for (int address = 0; address < 50; ++address)
        for (int i = 0; i < 4; ++i) {
            const int fd = connectFrom("127.0.0." + std::to_string(10 + address), port);
            ASSERT_GE(fd, 0);
            // The blank line that ends a head is left out, so the server has to go on waiting for
            // the rest.
            sendText(fd, "GET /corvelane/track.wav HTTP/1.1\r\nX-Slow: 1\r\n");
            slow.push_back(fd);
        }

    const Answer answer = fetch(port, "GET", "/corvelane/track.wav");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, files->track());

    // One over the cap: closed as accepted, its whole request unanswered.
    const int over = connectFrom("127.0.0.10", port);
    ASSERT_GE(over, 0);
    // The result of send is ignored on purpose: the server may have closed the connection already,
    // and both outcomes are fine. 56 is the length of the request text.
    send(over, "GET /corvelane/track.wav HTTP/1.1\r\nConnection: close\r\n\r\n", 56, MSG_NOSIGNAL);
    EXPECT_EQ(readToClose(over), "");
    close(over);
    EXPECT_EQ(server->refusedConnections(), 1u);

    // Every slow peer is still connected: nothing to read and no close.
    int open = 0;
    for (const int fd : slow) {
        char byte = 0;
        // A read that doesn't wait tells the states apart: EAGAIN means open with nothing sent, 0
        // means closed by the server, and 1 means an answer arrived. Only the first adds to the
        // count.
        const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
        open += n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    EXPECT_EQ(open, 200);
    EXPECT_EQ(server->timedOutConnections(), 0u);
    for (const int fd : slow)
        close(fd);
}

// A request head that does not arrive within the head time-out closes the connection.
TEST_F(UpnpServedFileServerTest, UnfinishedRequestHeadIsClosedAtTheHeadTimeout)
{
    UpnpServedFileConfig config;
    // Short enough to keep the test quick; the close itself is awaited by readToClose, so no sleep
    // has to be matched to it.
    config.headTimeout = std::chrono::milliseconds(20);
    start(config);
    const int fd = connectFrom("127.0.0.20", port);
    ASSERT_GE(fd, 0);
    sendText(fd, "GET /corvelane/track.wav HTTP/1.1\r\nX-Slow: 1\r\n");
    // The connection ends without any answer, not even an error status, and is counted as timed
    // out, not as refused.
    EXPECT_EQ(readToClose(fd), "");
    close(fd);
    EXPECT_EQ(server->timedOutConnections(), 1u);
}

}  // namespace
}  // namespace TestFile_platform_upnp_UpnpServedFileServerTest
}  // namespace Corvelane::Platform
