// SPDX-License-Identifier: GPL-3.0-or-later
// The control requests the renderer output sends, against a loopback server that answers as
// renderers do, faults and all, or takes the request and never answers.
#include "platform/upnp/SoapExchange.h"

#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace TestFile_platform_upnp_SoapExchangeTest {

using namespace Corvelane;
using Clock = std::chrono::steady_clock;

// The service type appears twice in a request: in the SOAPACTION header before the "#", and as the
// namespace of the action element in the body.
const char* const kType = "urn:schemas-upnp-org:service:AVTransport:1";

// Wraps the given body content in a SOAP envelope. The line breaks around it and the space before
// the closing tag are deliberate input: the reader has to find the response element among
// whitespace text.
std::string envelope(const std::string& inner)
{
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>\r\n" +
           inner + "\r\n</s:Body> </s:Envelope>";
}

// Builds a UPnP fault. The error code has a space on either side, so "714" travels as " 714 " and
// must still be read as the number 714.
std::string fault(const std::string& code, const std::string& description)
{
    return envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                    "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode> " +
                    code + " </errorCode><errorDescription>" + description +
                    "</errorDescription></UPnPError></detail></s:Fault>");
}

TEST(SoapExchange, RepliesAsRenderersGiveThemAreRead)
{
    const std::string answer =
        envelope("<u:GetTransportInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">\r\n"
                 "<CurrentTransportState>PLAYING</CurrentTransportState>\r\n</u:GetTransportInfoResponse>");
    // One answer and what must be read from it. A code of 0 is success, a fault gives the
    // renderer's own number, and an answer that can't be used gives kUpnpBadResponse. An empty
    // state means the response document isn't looked at.
    struct Case {
        const char* name;
        Testing::LoopbackReply reply;
        int code;
        std::string state;  // CurrentTransportState read from the answer
        std::string faultText;
    };
    std::string chunked;
    // Cuts the answer into pieces of 50 bytes, so that elements are split across chunks. Each
    // piece is preceded by its size in hexadecimal: a full one is announced as "32", the last one
    // by whatever is left. The chunk of size 0 added after the loop ends the body.
    for (std::size_t at = 0; at < answer.size(); at += 50) {
        const std::string piece = answer.substr(at, 50);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    // Takes the header lines as written, so a case can choose their spelling and how the end of
    // the body is marked.
    const auto raw = [](std::string head, std::string body) {
        Testing::LoopbackReply reply;
        reply.head = std::move(head);
        reply.body = std::move(body);
        return reply;
    };
    const Case cases[] = {
        {"an answer with its length, the headers in capitals as libupnp's devices write them",
         raw("HTTP/1.1 200 OK\r\nCONTENT-LENGTH: " + std::to_string(answer.size()) +
                 "\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nEXT:\r\n",
             answer),
         0, "PLAYING", ""},
        {"an answer in chunks", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/xml\r\n", chunked),
         0, "PLAYING", ""},
        {"an answer ended by the close", raw("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n", answer), 0, "PLAYING", ""},
        {"a fault keeps the renderer's code and words",
         Testing::LoopbackReply::make(500, fault("714", "Illegal MIME-type"), "text/xml"), 714, "", "Illegal MIME-type"},
        {"an error page that is no fault", Testing::LoopbackReply::make(500, "<html>oops</html>", "text/html"),
         Platform::kUpnpBadResponse, "", ""},
        {"an answer for another action", Testing::LoopbackReply::make(200, envelope("<u:PlayResponse/>"), "text/xml"),
         Platform::kUpnpBadResponse, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps the request count below exact. The handler refers to
        // the case by reference, which holds because the server is gone before the loop moves on.
        Testing::LoopbackHttpServer server([&](const Testing::LoopbackRequest&) {
            Testing::LoopbackReply reply = c.reply;
            // rfind with position 0 tests for a prefix. Among the heads written by hand, it
            // matches the one with neither a length nor chunks, whose body ends where the
            // connection does, so the reply announces the close.
            if (reply.head.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n", 0) == 0)
                reply.head += "Connection: close\r\n";
            return reply;
        });
        const auto reply = Platform::sendSoapAction(server.url("/avt/control"), kType, "GetTransportInfo",
                                                    {{"InstanceID", "0"}}, std::chrono::seconds(5));
        EXPECT_EQ(reply.code, c.code);
        EXPECT_EQ(reply.faultText, c.faultText);
        // The document is checked for validity first, with an ASSERT, so that a failed parse stops
        // the test before anything is read from it.
        if (!c.state.empty()) {
            ASSERT_TRUE(reply.response.valid());
            EXPECT_EQ(reply.response.firstText("CurrentTransportState").value_or(""), c.state);
        }
        // What the renderer was sent: the action, named in its header, its arguments escaped.
        const auto requests = server.requests();
        // Exactly one request, also for the faults and the unusable answers: sendSoapAction must
        // not send the action a second time by itself.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, "/avt/control");
        // The header value includes its quotation marks, and the header is looked up by its
        // lower-case name.
        EXPECT_EQ(requests[0].headers.at("soapaction"), std::string("\"") + kType + "#GetTransportInfo\"");
        EXPECT_NE(requests[0].body.find("<u:GetTransportInfo xmlns:u=\"" + std::string(kType) +
                                        "\"><InstanceID>0</InstanceID></u:GetTransportInfo>"),
                  std::string::npos)
            << requests[0].body;
    }
}

TEST(SoapExchange, ArgumentValuesAreEscaped)
{
    // Between them the two values hold all five characters XML has predefined entities for: the
    // ampersand in the address, and the angle brackets, quotation mark and apostrophe in the
    // metadata. The metadata is itself XML, and must arrive as text instead of as child elements.
    const std::string body = Platform::soapActionBody(kType, "SetAVTransportURI",
                                                      {{"CurrentURI", "http://a/b?c=1&d=2"},
                                                       {"CurrentURIMetaData", "<DIDL-Lite a=\"x\">'</DIDL-Lite>"}});
    EXPECT_NE(body.find("<CurrentURI>http://a/b?c=1&amp;d=2</CurrentURI>"), std::string::npos) << body;
    EXPECT_NE(body.find("<CurrentURIMetaData>&lt;DIDL-Lite a=&quot;x&quot;&gt;&apos;&lt;/DIDL-Lite&gt;</CurrentURIMetaData>"),
              std::string::npos)
        << body;
}

// A renderer that took the request and never answers ends the wait at the deadline, and an
// abort ends it at once; a port nobody listens on is no renderer at all.
TEST(SoapExchange, ASilentRendererEndsAtTheDeadlineOrTheAbort)
{
    // The same silent server serves both the deadline and the abort part, so its list of requests
    // keeps growing from one to the next.
    Testing::LoopbackHttpServer server([](const Testing::LoopbackRequest&) { return Testing::LoopbackReply::silence(); });
    auto started = Clock::now();
    auto reply = Platform::sendSoapAction(server.url("/avt/control"), kType, "Play", {{"InstanceID", "0"}},
                                          std::chrono::milliseconds(400));
    EXPECT_EQ(reply.code, Platform::kUpnpTimedOut);
    // The lower bound leaves 10 ms for timer rounding below the 400 ms deadline, and the upper one
    // leaves room for a busy machine.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(390));
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2000));

    // An eventfd created with 0 isn't readable. Writing to it makes it readable, and it stays so
    // until someone reads it, which lets one signal end several actions.
    const int abort = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(abort, 0);
    // The wait is for two requests because the Play that ran into its deadline is already counted
    // as the first. Signalling only then means the abort arrives while the second Play is waiting
    // for its answer, not before it was sent.
    std::thread aborter([&] {
        // Once the request is there, the stack is told to leave.
        while (server.requests().size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // An eventfd takes its increment as an 8-byte integer, hence the type and the expected
        // result of 8.
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(abort, &one, sizeof one), 8);
    });
    started = Clock::now();
    // The deadline of 30 seconds is far above the 5 seconds allowed below, so a quick return can
    // only come from the abort.
    reply = Platform::sendSoapAction(server.url("/avt/control"), kType, "Play", {{"InstanceID", "0"}},
                                     std::chrono::seconds(30), abort);
    aborter.join();
    // An abort gives the same code as a passed deadline, so a caller can't tell the two apart by
    // the code.
    EXPECT_EQ(reply.code, Platform::kUpnpTimedOut);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    // Still readable: every later action gives up at once, too.
    reply = Platform::sendSoapAction(server.url("/avt/control"), kType, "Play", {}, std::chrono::seconds(30), abort);
    EXPECT_EQ(reply.code, Platform::kUpnpTimedOut);
    ::close(abort);

    // A port bound but not listening refuses the connection.
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
    // tells which. The socket stays open until the request is over, so that no other program can
    // take the port and listen on it meanwhile.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
    reply = Platform::sendSoapAction("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/avt/control", kType,
                                     "Play", {}, std::chrono::seconds(5));
    ::close(closed);
    // A refused connection has its own code, distinct from the time-out a silent renderer gives.
    EXPECT_EQ(reply.code, Platform::kUpnpSocketConnect);
}

}  // namespace TestFile_platform_upnp_SoapExchangeTest
