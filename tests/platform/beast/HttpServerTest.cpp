// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/beast/HttpServer.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace TestFile_platform_beast_HttpServerTest {

using namespace Corvelane::Platform::Web;
using Corvelane::Testing::connectLoopback;
using Corvelane::Testing::connectLoopbackFrom;
using Corvelane::Testing::runCurl;

namespace {

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServerConfig config;
        config.address = "127.0.0.1";
        config.handlerThreads = 4;
        configure(config);
        server = std::make_unique<HttpServer>(config);
        server->addRoute("GET", "^/version$", [](auto response, auto) { response->writeJson(200, "{\"v\":1}"); });
        server->addRoute("GET", "^/file", [](auto response, auto request) {
            response->write(200, FormFields::parse(request->query).get("url").value_or("-"));
        });
        server->addRoute("POST", "^/transport/seek", [](auto response, auto request) {
            response->write(200, FormFields::parse(request->body).get("position").value_or("-"));
        });
        server->addRoute("GET", "^/items/([0-9]+)$", [](auto response, auto request) {
            response->write(200, request->groups.at(0) + "|" + request->header("x-app-auth").value_or("none"));
        });
        server->addRoute("GET", "^/later$", [](auto response, auto) {
            std::thread([response] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                response->write(204);
            }).detach();
        });
        // Answered from a thread of no server's, as the main queue answers; /big only once
        // the test says so, with a body no socket buffer takes at once.
        server->addRoute("GET", "^/elsewhere/([0-9]+)$", [](auto response, auto request) {
            std::thread([response, request] { response->write(200, "n" + request->groups.at(0)); }).detach();
        });
        server->addRoute("GET", "^/big$", [this](auto response, auto) {
            std::thread([this, response] {
                bigAllowed.get_future().wait();
                response->write(200, std::string(kBigBody, 'b'));
                bigWritten.set_value();
            }).detach();
        });
        server->addRoute("GET", "^/dropped$", [](auto, auto) {});
        server->addRoute("GET", "^/held$", [this](auto response, auto) {
            std::lock_guard lock(mutex);
            held.push_back(response);  // never written
        });
        // Routes answered on the I/O thread, at once or after passing work to the pool.
        server->addRoute(
            "GET", "^/quick/([a-z]+)$",
            [](auto response, auto request) { response->write(200, "quick " + request->groups.at(0)); },
            RouteThread::Io);
        server->addRoute(
            "GET", "^/quick-throws$", [](auto, auto) -> void { throw std::runtime_error("boom"); }, RouteThread::Io);
        server->addRoute(
            "GET", "^/handed$",
            [this](auto response, auto) { server->runOnPool([response] { response->write(202, "from pool"); }); },
            RouteThread::Io);
        server->addRoute("GET", "^/quick-dropped$", [](auto, auto) {}, RouteThread::Io);
        server->addRoute("GET", "^/throws$", [](auto, auto) -> void { throw std::runtime_error("boom"); });
        server->addRoute("GET", "^/twice$", [](auto response, auto) {
            const bool first = response->write(200, "first");
            const bool second = response->write(500, "second");
            EXPECT_TRUE(first);
            EXPECT_FALSE(second);
        });
        server->addRoute("GET", "^/block$", [this](auto response, auto) {
            std::unique_lock lock(mutex);
            condition.wait(lock, [this] { return released; });
            response->write(200, "unblocked");
        });
        server->addRoute("GET", "^/release$", [this](auto response, auto) {
            {
                std::lock_guard lock(mutex);
                released = true;
            }
            condition.notify_all();
            response->write(200, "released");
        });
        port = server->start();
    }
    void TearDown() override
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        condition.notify_all();
        server->stop();
    }
    virtual void configure(ServerConfig&) {}

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    std::unique_ptr<HttpServer> server;
    std::uint16_t port = 0;
    std::mutex mutex;
    std::condition_variable condition;
    bool released = false;
    std::vector<std::shared_ptr<Response>> held;
    static constexpr std::size_t kBigBody = 32 * 1024 * 1024;
    std::promise<void> bigAllowed, bigWritten;
};

// One response of a kept-alive connection: the text from `pending` (what the previous read
// took beyond its response) and the socket up to the end of its body.
std::string readOneResponse(int fd, std::string& pending)
{
    char buffer[65536];
    std::size_t headerEnd;
    while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return {};
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t lengthAt = pending.find("Content-Length: ");
    if (lengthAt == std::string::npos || lengthAt > headerEnd) return {};
    const std::size_t total = headerEnd + 4 + std::stoul(pending.substr(lengthAt + 16));
    while (pending.size() < total) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return {};
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    std::string response = pending.substr(0, total);
    pending.erase(0, total);
    return response;
}

bool sendAll(int fd, const std::string& text)
{
    return send(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// Everything the peer sends until it closes.
std::string readToEnd(int fd)
{
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
}

}  // namespace

TEST_F(HttpServerTest, RoutesMatchTheWholePathPerMethodAndAnythingElseGetsNoByte)
{
    struct Case {
        std::vector<std::string> args;
        int status;  // 0: closed without a reply (curl exit 52)
        std::string body;
    };
    const std::vector<Case> cases = {
        {{url("/version")}, 200, "{\"v\":1}"},
        {{url("/version/")}, 0, ""},                        // trailing slash is another path
        {{url("/Version")}, 0, ""},                         // paths compare exactly
        {{"-X", "POST", url("/version")}, 0, ""},           // method without a route
        {{"-X", "PUT", url("/version")}, 0, ""},
        {{"-I", url("/version")}, 0, ""},                   // HEAD
        {{url("/file?url=a%2Fb&URL=second")}, 200, "a/b"},  // the query is not the path; first wins
        {{url("/files")}, 0, ""},                           // no "$", still a whole match
        {{"--data", "Position=1+2%21", url("/transport/seek")}, 200, "1 2!"},
        {{"--data", "x=1", url("/transport/seeking")}, 0, ""},
        {{"-H", "x-app-auth: tok", url("/items/42")}, 200, "42|tok"},
        {{url("/items/4a")}, 0, ""},
        {{url("/throws")}, 500, ""},
        {{url("/twice")}, 200, "first"},
        {{url("/later")}, 204, ""},
        {{url("/dropped")}, 0, ""},                         // a reply released unwritten
        {{url("/quick/abc")}, 200, "quick abc"},
        {{url("/quick/ABC")}, 0, ""},
        {{url("/quick-throws")}, 500, ""},
        {{url("/handed")}, 202, "from pool"},
        {{url("/quick-dropped")}, 0, ""},
    };
    for (const auto& c : cases) {
        const auto reply = runCurl(c.args);
        SCOPED_TRACE(c.args.back());
        if (c.status == 0) {
            EXPECT_EQ(reply.exitStatus, 52);
            EXPECT_EQ(reply.headers, "");
        } else {
            EXPECT_EQ(reply.exitStatus, 0);
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.body, c.body);
        }
    }
}

TEST_F(HttpServerTest, JsonRepliesCarryTheirTypeAndLength)
{
    const auto reply = runCurl({url("/version")});
    EXPECT_NE(reply.headers.find("Content-Type: application/json\r\n"), std::string::npos) << reply.headers;
    EXPECT_NE(reply.headers.find("Content-Length: 7\r\n"), std::string::npos) << reply.headers;
}

TEST_F(HttpServerTest, BodiesOverTheLimitGet413)
{
    Corvelane::Testing::TempDir dir;
    for (const std::size_t size : {std::size_t(1024 * 1024), std::size_t(2 * 1024 * 1024)}) {
        {
            std::ofstream out(dir.file("body"), std::ios::binary | std::ios::trunc);
            out << "position=" << std::string(size - 9, 'x');
        }
        const auto reply = runCurl({"--data-binary", "@" + dir.file("body"), url("/transport/seek")});
        SCOPED_TRACE(size);
        EXPECT_EQ(reply.status, size > 1024 * 1024 ? 413 : 200);
    }
}

// A head that frames its body two ways, or one way the server cannot read, is refused and
// the connection closed: what follows it on the connection is never taken for a request.
TEST_F(HttpServerTest, AHeadThatFramesItsBodyAmbiguouslyIsRefusedAndNothingAfterItIsAnswered)
{
    struct Case {
        std::string fields;
        std::string body;
        int status;  // 200: served, and the request after it too
    };
    const std::string chunked = "a\r\nposition=7\r\n0\r\n\r\n";
    const std::vector<Case> cases = {
        // A coding beside a length, in either order, the coding known or not.
        {"Transfer-Encoding: gzip\r\nContent-Length: 10\r\n", "position=7", 400},
        {"Content-Length: 10\r\nTransfer-Encoding: gzip\r\n", "position=7", 400},
        {"Transfer-Encoding: identity\r\nContent-Length: 10\r\n", "position=7", 400},
        {"Transfer-Encoding: chunked\r\nContent-Length: 10\r\n", chunked, 400},
        {"Content-Length: 10\r\nTransfer-Encoding: chunked\r\n", chunked, 400},
        // Codings the server cannot read, or chunked not last or twice.
        {"Transfer-Encoding: gzip\r\n", "position=7", 400},
        {"Transfer-Encoding: xchunked\r\n", chunked, 400},
        {"Transfer-Encoding: chunked, gzip\r\n", chunked, 400},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunked, 400},
        {"Transfer-Encoding: chunked, chunked\r\n", chunked, 400},
        {"Transfer-Encoding: gzip, chunked\r\n", chunked, 501},
        // Lengths that differ or are no number.
        {"Content-Length: 10\r\nContent-Length: 11\r\n", "position=7", 400},
        {"Content-Length: 10, 11\r\n", "position=7", 400},
        {"Content-Length: ten\r\n", "position=7", 400},
        {"Content-Length: -10\r\n", "position=7", 400},
        {"Content-Length: +10\r\n", "position=7", 400},
        {"Content-Length: 0x0a\r\n", "position=7", 400},
        // Framed one way: served, and the next request answered.
        {"Content-Length: 10\r\n", "position=7", 200},
        {"Content-Length: 10, 10\r\n", "position=7", 200},
        {"Transfer-Encoding: chunked\r\n", chunked, 200},
        {"Transfer-Encoding: Chunked\r\n", chunked, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, "POST /transport/seek HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.fields + "\r\n" + c.body +
                                    "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        const std::string all = readToEnd(fd);
        close(fd);
        if (c.status == 200) {
            EXPECT_EQ(all.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << all;
            EXPECT_NE(all.find("\r\n\r\n7HTTP/1.1 200 OK\r\n"), std::string::npos) << all;
            EXPECT_EQ(all.substr(all.size() - 7), "{\"v\":1}") << all;
        } else {
            EXPECT_EQ(all.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << all;
            // One reply only, without a body: the rest of the connection was never read.
            EXPECT_EQ(all.find("HTTP/1.1", 1), std::string::npos) << all;
            EXPECT_NE(all.find("Connection: close\r\n"), std::string::npos) << all;
            EXPECT_EQ(all.substr(all.find("\r\n\r\n") + 4), "") << all;
        }
    }
}

TEST_F(HttpServerTest, OversizedHeadersAreRefusedWithoutAReply)
{
    const auto reply = runCurl({"-H", "X-Big: " + std::string(9000, 'a'), url("/version")});
    EXPECT_NE(reply.exitStatus, 0);
    EXPECT_EQ(reply.status, 0);
}

TEST_F(HttpServerTest, KeepsTheConnectionAliveBetweenRequests)
{
    const auto peer = Corvelane::Testing::runPeer({"curl", "-sv", "-o", "/dev/null", "-o", "/dev/null",
                                                   url("/version"), url("/items/1")});
    EXPECT_EQ(peer.exitStatus, 0);
    EXPECT_NE(peer.errors.find("Re-using existing connection"), std::string::npos) << peer.errors;
}

TEST_F(HttpServerTest, ABlockedHandlerLeavesTheOthersServed)
{
    auto blocked = std::async(std::launch::async, [this] { return runCurl({url("/block")}); });
    // The I/O threads are free while a handler waits, so the release gets through.
    const auto release = runCurl({url("/release")});
    EXPECT_EQ(release.body, "released");
    EXPECT_EQ(blocked.get().body, "unblocked");
}

TEST_F(HttpServerTest, StopClosesIdleConnectionsAndLaterRequestsAreRefused)
{
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    const std::string partial = "GET /version HTTP/1.1\r\nHost: x\r\n";  // never finished
    ASSERT_EQ(send(fd, partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));
    server->stop();
    EXPECT_EQ(readToEnd(fd), "");
    close(fd);
    EXPECT_LT(connectLoopback(port), 0);
}

// Replies written from threads the server does not own go out from there, and the
// connection's next request is read after each: many requests in turn on one connection.
TEST_F(HttpServerTest, RepliesFromOtherThreadsKeepTheConnectionServingInTurn)
{
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    std::string pending;
    for (int n = 0; n < 200; ++n) {
        ASSERT_TRUE(sendAll(fd, "GET /elsewhere/" + std::to_string(n) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        const std::string response = readOneResponse(fd, pending);
        ASSERT_EQ(response.rfind("HTTP/1.1 200", 0), 0u) << n << ": " << response;
        ASSERT_EQ(response.substr(response.size() - std::to_string(n).size() - 1), "n" + std::to_string(n));
    }
    close(fd);
}

// A reply larger than the socket takes at once, written from another thread while the peer
// reads nothing, arrives whole; the request sent behind it on the same connection is then
// answered.
TEST_F(HttpServerTest, AReplyTheSocketCannotTakeAtOnceArrivesWholeBeforeTheNextOne)
{
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "GET /big HTTP/1.1\r\nHost: x\r\n\r\nGET /version HTTP/1.1\r\nHost: x\r\n\r\n"));
    bigAllowed.set_value();
    bigWritten.get_future().wait();
    std::string pending;
    const std::string big = readOneResponse(fd, pending);
    ASSERT_EQ(big.rfind("HTTP/1.1 200", 0), 0u);
    const std::size_t bodyAt = big.find("\r\n\r\n") + 4;
    EXPECT_EQ(big.size() - bodyAt, kBigBody);
    EXPECT_EQ(big.find_first_not_of('b', bodyAt), std::string::npos);
    const std::string next = readOneResponse(fd, pending);
    EXPECT_EQ(next.rfind("HTTP/1.1 200", 0), 0u) << next;
    EXPECT_EQ(next.substr(next.size() - 7), "{\"v\":1}");
    close(fd);
}

namespace {

class ShortTimeoutTest : public HttpServerTest {
protected:
    void configure(ServerConfig& config) override { config.requestTimeout = std::chrono::milliseconds(200); }
};

}  // namespace

class ShortContentTimeoutTest : public HttpServerTest {
protected:
    void configure(ServerConfig& config) override { config.contentTimeout = std::chrono::milliseconds(200); }
};

TEST_F(ShortContentTimeoutTest, AReplyNeverWrittenClosesTheConnectionAfterTheContentTimeout)
{
    // The held reply stays referenced, so only the timeout can end the wait.
    const auto reply = runCurl({url("/held")});
    EXPECT_EQ(reply.exitStatus, 52);
    // The connection was dropped, the server still answers.
    EXPECT_EQ(runCurl({url("/quick/ok")}).body, "quick ok");
}

TEST_F(ShortTimeoutTest, AnUnfinishedRequestIsClosedAfterTheRequestTimeout)
{
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    const std::string partial = "GET /version HTTP/1.1\r\n";
    ASSERT_EQ(send(fd, partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));
    EXPECT_EQ(readToEnd(fd), "");  // returns once the server gives up
    close(fd);
}

// The sweep that enforces the time-outs runs only while a connection is open: each round
// opens a connection after the previous ones have gone, and its unfinished request must
// still be closed, as must the next one after a complete request on its own connection.
TEST_F(ShortTimeoutTest, EachNewConnectionIsWatchedAgainAfterTheOthersHaveGone)
{
    for (int round = 0; round < 3; ++round) {
        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0);
        const std::string partial = "GET /version HTTP/1.1\r\n";
        ASSERT_EQ(send(fd, partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));
        EXPECT_EQ(readToEnd(fd), "") << "round " << round;
        close(fd);
        EXPECT_EQ(runCurl({url("/quick/ok")}).body, "quick ok") << "round " << round;
    }
}

class CappedTest : public HttpServerTest {
protected:
    void configure(ServerConfig& config) override
    {
        config.connectionsPerPeer = 2;
        config.maxConnections = 4;
    }
    // True when the connection's request is answered (it was admitted), false when the
    // server closed it unanswered.
    static bool served(int fd)
    {
        std::string pending;
        return sendAll(fd, "GET /version HTTP/1.1\r\nHost: x\r\n\r\n") &&
               readOneResponse(fd, pending).find("{\"v\":1}") != std::string::npos;
    }
};

// A peer past its own cap, and any peer once all connections together reach theirs, is closed
// as it is accepted; a connection that goes frees its place for the next.
TEST_F(CappedTest, ConnectionsPastThePeerOrTheTotalCapAreClosedAndAFreedPlaceServesAgain)
{
    struct Case {
        const char* what;
        const char* from;
        bool admitted;
    };
    const std::vector<Case> cases = {
        {"a first peer's first connection", "127.0.0.11", true},
        {"its second", "127.0.0.11", true},
        {"its third, past its cap", "127.0.0.11", false},
        {"a second peer's first", "127.0.0.12", true},
        {"its second, the fourth in all", "127.0.0.12", true},
        {"a third peer's first, past the total cap", "127.0.0.13", false},
    };
    std::vector<int> held;
    std::uint64_t refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = connectLoopbackFrom(c.from, port);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(served(fd), c.admitted);
        if (c.admitted) {
            held.push_back(fd);
        } else {
            ++refused;
            close(fd);
        }
    }
    EXPECT_EQ(server->refusedCount(), refused);
    EXPECT_EQ(server->openConnections(), 4u);

    close(held.front());
    held.erase(held.begin());
    // The close reaches the server on its own time: the place is free once it counts three
    // (the bound only keeps a broken count from hanging the run).
    for (int look = 0; look < 6000 && server->openConnections() != 3u; ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server->openConnections(), 3u);
    const int next = connectLoopbackFrom("127.0.0.13", port);
    ASSERT_GE(next, 0);
    EXPECT_TRUE(served(next)) << "the freed place takes a new peer";
    close(next);
    for (const int fd : held) close(fd);
}

class CrowdedTest : public HttpServerTest {
protected:
    void configure(ServerConfig& config) override
    {
        config.maxConnections = 4;
        config.reservedForTrusted = 1;
        config.requestTimeout = std::chrono::seconds(60);
        config.shortestRequestTimeout = std::chrono::milliseconds(100);
    }
    // True once the server has closed the connection without a byte; false when it sent one or
    // the guard's bound passed.
    static bool closedUnanswered(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        char byte = 0;
        return poll(&p, 1, 20000) == 1 && recv(fd, &byte, 1, 0) <= 0;
    }
};

// Strangers get all places but the kept one; with a trusted address in that one the server is
// full, and the strangers' unfinished heads, allowed a minute on a quiet server, are dropped
// at once. The trusted address keeps its whole time-out: its head, finished after the
// strangers were dropped, is answered.
TEST_F(CrowdedTest, AKeptPlaceTakesATrustedAddressAndAFullServerDropsStrangersSlowHeads)
{
    server->trustPeer("127.0.0.31");
    const std::string part = "GET /version HTTP/1.1\r\nHost: x\r\n";
    std::vector<int> strangers;
    for (const char* from : {"127.0.0.32", "127.0.0.33", "127.0.0.32"}) {
        strangers.push_back(connectLoopbackFrom(from, port));
        ASSERT_GE(strangers.back(), 0);
        ASSERT_TRUE(sendAll(strangers.back(), part));
    }
    const int fourth = connectLoopbackFrom("127.0.0.34", port);
    ASSERT_GE(fourth, 0);
    sendAll(fourth, part + "\r\n");  // a whole request: only a refusal leaves it unanswered
    EXPECT_TRUE(closedUnanswered(fourth)) << "a stranger past the places not kept";
    close(fourth);

    const int trusted = connectLoopbackFrom("127.0.0.31", port);
    ASSERT_GE(trusted, 0);
    ASSERT_TRUE(sendAll(trusted, part));
    for (const int fd : strangers) {
        EXPECT_TRUE(closedUnanswered(fd)) << "a slow stranger on a full server";
        close(fd);
    }
    std::string pending;
    ASSERT_TRUE(sendAll(trusted, "\r\n"));
    EXPECT_NE(readOneResponse(trusted, pending).find("{\"v\":1}"), std::string::npos);
    close(trusted);
}

namespace {

// Socket descriptors of this process numbered FD_SETSIZE or above.
int socketsAboveSelectRange()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int number = std::stoi(entry.path().filename().string());
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && number >= FD_SETSIZE && target.string().rfind("socket:", 0) == 0) ++count;
    }
    return count;
}

}  // namespace

// With an open-files limit past FD_SETSIZE, accepted connections take numbers above it and
// leave the low ones to libraries that wait with select(), which abort on any higher.
TEST_F(HttpServerTest, AcceptedConnectionsTakeDescriptorsAboveTheSelectRange)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max <= FD_SETSIZE + 64) GTEST_SKIP() << "the hard open-files limit is too low here";
    rlimit raised = before;
    raised.rlim_cur = std::max<rlim_t>(before.rlim_cur, FD_SETSIZE + 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    const int already = socketsAboveSelectRange();
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    EXPECT_LT(fd, FD_SETSIZE) << "the client's own socket took the lowest free number";
    std::string pending;
    ASSERT_TRUE(sendAll(fd, "GET /version HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_NE(readOneResponse(fd, pending).find("{\"v\":1}"), std::string::npos);
    EXPECT_EQ(socketsAboveSelectRange(), already + 1) << "the accepted connection sits above the range";
    close(fd);
    setrlimit(RLIMIT_NOFILE, &before);
}

// A handler that lets go of the last owner of the server destroys the server on that thread,
// a handler thread or an I/O thread: the stop cannot wait there for its own threads, so they
// end once the handler has returned, and then the port is closed.
TEST(HttpServerOwner, AHandlerDroppingTheLastOwnerStopsTheServerFromItsOwnThread)
{
    struct Owner {
        std::unique_ptr<HttpServer> server;
        std::promise<void> gone;
        ~Owner()
        {
            server.reset();
            gone.set_value();
        }
    };
    struct Case {
        const char* what;
        RouteThread thread;
    };
    const Case cases[] = {{"on a handler thread", RouteThread::Pool}, {"on an I/O thread", RouteThread::Io}};
    for (const auto& c : cases) {
        auto owner = std::make_shared<Owner>();
        auto ownerGone = owner->gone.get_future();
        // Goes with the server's state, routes and all, once every thread of it is done.
        std::promise<void> stateGone;
        auto stateGoneFuture = stateGone.get_future();
        std::shared_ptr<void> sentinel(nullptr, [&stateGone](void*) { stateGone.set_value(); });
        auto held = std::make_shared<std::shared_ptr<Owner>>(owner);
        ServerConfig config;
        config.address = "127.0.0.1";
        config.ioThreads = 1;
        config.handlerThreads = 2;
        owner->server = std::make_unique<HttpServer>(config);
        owner->server->addRoute(
            "GET", "^/last$",
            [held, sentinel](auto response, auto) {
                response->write(200, "bye");
                // The owner goes here, with the server inside it.
                std::exchange(*held, nullptr).reset();
            },
            c.thread);
        sentinel.reset();
        held.reset();
        const std::uint16_t port = owner->server->start();
        owner.reset();

        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_TRUE(sendAll(fd, "GET /last HTTP/1.1\r\nHost: x\r\n\r\n")) << c.what;
        ownerGone.wait();
        stateGoneFuture.wait();
        readToEnd(fd);
        close(fd);
        EXPECT_LT(connectLoopback(port), 0) << c.what << ": the listener is closed";
    }
}

// The pool's threads past the first join it after start has returned: every one of them
// still serves, and the stop still waits for every one.
TEST(HttpServerPool, EveryHandlerThreadServesAtOnceAndTheStopJoinsThemAll)
{
    constexpr int kThreads = 6;
    ServerConfig config;
    config.address = "127.0.0.1";
    config.handlerThreads = kThreads;
    auto server = std::make_unique<HttpServer>(config);
    std::mutex mutex;
    std::condition_variable condition;
    int inside = 0;
    // Each request holds its thread until all of them are inside: only a pool of kThreads
    // threads answers them.
    server->addRoute("GET", "^/together$", [&](auto response, auto) {
        std::unique_lock lock(mutex);
        ++inside;
        condition.notify_all();
        const bool all = condition.wait_for(lock, std::chrono::seconds(60), [&] { return inside == kThreads; });
        lock.unlock();
        response->write(all ? 200 : 503, std::to_string(inside));
    });
    const std::uint16_t port = server->start();
    std::vector<int> sockets;
    for (int i = 0; i < kThreads; ++i) {
        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, "GET /together HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        sockets.push_back(fd);
    }
    for (const int fd : sockets) {
        const std::string reply = readToEnd(fd);
        close(fd);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    }
    server->stop();
    server.reset();
}

// A server of fifty handler threads holds one of them until requests come that need more (as
// the program's remote server, which most of its life serves nobody): one request answered,
// one handler thread, not fifty.
TEST(HttpServerPool, AServerThatServedOneRequestHoldsOneHandlerThread)
{
    // The process's threads named as the server names its handlers, as top -H lists them.
    const auto handlers = [] {
        int count = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            count += name == "http handler";
        }
        return count;
    };
    ServerConfig config;
    config.address = "127.0.0.1";
    config.handlerThreads = 50;
    auto server = std::make_unique<HttpServer>(config);
    server->addRoute("GET", "^/one$", [](auto response, auto) { response->write(200, "one"); });
    // Threads of a server stopped before (joined) may still be listed a moment longer.
    const int before = handlers();
    const std::uint16_t port = server->start();
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "GET /one HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const std::string reply = readToEnd(fd);
    close(fd);
    ASSERT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_LE(handlers() - before, 1);
    EXPECT_GE(handlers(), 1);
    server->stop();
    server.reset();
}

TEST(FormFields, DecodesAndComparesNamesWithoutCase)
{
    const auto form = FormFields::parse("a=1&B=two+words&b=later&pct=%41%2x%&empty=&flag");
    EXPECT_EQ(form.get("A"), "1");
    EXPECT_EQ(form.get("b"), "two words");
    EXPECT_EQ(form.get("pct"), "A%2x%");
    EXPECT_EQ(form.get("empty"), "");
    EXPECT_EQ(form.get("flag"), "");
    EXPECT_EQ(form.get("missing"), std::nullopt);
}

}  // namespace TestFile_platform_beast_HttpServerTest
