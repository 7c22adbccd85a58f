// SPDX-License-Identifier: GPL-3.0-or-later
// The requests the tests send through runCurl without starting curl: for each command line,
// the server sees the request the curl program sends, and the caller gets the reply, the
// headers and the exit status the program gives.

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PeerProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_foundation_util_CurlPeerTest {

using namespace Corvelane::Testing;

TEST(CurlPeer, EachCommandLineSendsAndGetsWhatTheCurlProgramDoes)
{
    // The reply repeats the target in its body and the method in a header, so a wrong request also
    // shows up in what the caller gets back.
    LoopbackHttpServer server([](const LoopbackRequest& request) {
        if (request.target == "/broken") {
            // A line that is no status line, then the connection closed.
            LoopbackReply reply;
            reply.closeAfter = 0;
            return reply;
        }
        return LoopbackReply::make(request.target == "/missing" ? 404 : 200, "body of " + request.target, "text/plain",
                                   "X-Method: " + request.method + "\r\n");
    });
    std::string closedPort;
    {
        // This server lives only to the end of the block. Its address is kept, and afterwards
        // nothing listens there.
        LoopbackHttpServer gone([](const LoopbackRequest&) { return LoopbackReply::make(200, ""); });
        closedPort = gone.url("/nobody");
    }
    struct Case {
        const char* behaviour;
        std::vector<std::string> arguments;
        // True unless a row says otherwise; it decides whether the two requests are looked for.
        bool reachesServer = true;
    };
    const std::vector<Case> cases = {
        {"a plain GET", {server.url("/plain")}},
        {"a form posted", {"--data", "a=1&b=two", server.url("/form")}},
        {"several --data joined with '&'", {"--data", "a=1", "--data", "b=2", server.url("/joined")}},
        {"an empty body still posts", {"--data", "", server.url("/empty")}},
        {"a method of its own with a body",
         {"-X", "PUT", "-H", "Content-Type: application/json", "--data", "{\"k\":1}", server.url("/put")}},
        {"a method without a body", {"-X", "DELETE", server.url("/delete")}},
        {"headers added, replaced and removed",
         {"-H", "X-App-Auth: 0123", "-H", "Accept: text/plain", "-H", "User-Agent:", server.url("/headers")}},
        {"an error status is no failure", {server.url("/missing")}},
        {"from another loopback address", {"--interface", "127.0.0.2", server.url("/from")}},
        {"a reply that is no HTTP", {server.url("/broken")}},
        {"nothing listening", {closedPort}, false},
    };
    // The server keeps every request since the start, so seen marks where the current case's
    // requests begin.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The order of these two calls matters: below, the request at index seen is taken as the
        // one from runCurl and the next as the program's.
        const CurlReply ours = runCurl(c.arguments);
        const CurlReply program = runCurlProgram(c.arguments);
        EXPECT_EQ(ours.exitStatus, program.exitStatus);
        EXPECT_EQ(ours.status, program.status);
        EXPECT_EQ(ours.body, program.body);
        EXPECT_EQ(ours.headers, program.headers);
        const auto requests = server.requests();
        if (!c.reachesServer) {
            // A refused connection leaves the list as it was, and seen stays put for the next
            // case.
            EXPECT_EQ(requests.size(), seen);
            continue;
        }
        // Exactly one request from each side: a retry or a missing request fails here, before the
        // two indexes are used. After the second case, for example, seen goes from 2 to 4. The
        // broken reply counts as well, since its request did arrive.
        ASSERT_EQ(requests.size(), seen + 2);
        const LoopbackRequest& sent = requests[seen];
        const LoopbackRequest& expected = requests[seen + 1];
        seen += 2;
        EXPECT_EQ(sent.method, expected.method);
        EXPECT_EQ(sent.target, expected.target);
        // The headers are compared whole, so one that only a single side adds or leaves out is a
        // failure.
        EXPECT_EQ(sent.headers, expected.headers);
        EXPECT_EQ(sent.body, expected.body);
    }
}

}  // namespace TestFile_foundation_util_CurlPeerTest
