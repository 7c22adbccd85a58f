// SPDX-License-Identifier: GPL-3.0-or-later
// Requests are taken only when meant for this computer and not sent by another site's page:
// the Host, the Origin and the body's type are judged before any route, on every kind of
// route and on the event socket's upgrade alike.

#include "tests/remote/core/RemoteFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <optional>

namespace TestFile_remote_core_RemoteRequestGateTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// The server listens on 127.0.0.2: an address of this computer that is no loopback name.
class RequestGateTest : public RemoteFixture {
protected:
    void configure(Remote::RemoteServerOptions& options) override { options.address = "127.0.0.2"; }

    // Sends `request` on a new connection to the server and reads to the first blank line
    // after the status (an upgrade stays open) or the end; the status, 0 for none.
    int statusOf(const std::string& request)
    {
        return pumping([this, request] {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
            int status = 0;
            if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
                std::string reply;
                char buffer[4096];
                pollfd p{fd, POLLIN, 0};
                while (reply.find("\r\n\r\n") == std::string::npos && poll(&p, 1, 10000) > 0) {
                    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0) break;
                    reply.append(buffer, static_cast<std::size_t>(n));
                }
                if (reply.rfind("HTTP/1.1 ", 0) == 0) status = std::atoi(reply.c_str() + 9);
            }
            close(fd);
            return status;
        });
    }
};

// The label the zeroconf daemon announces this computer by: the host name's first.
std::string machineName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.substr(0, lower.find('.'));
}

}  // namespace

TEST_F(RequestGateTest, OnlyRequestsForThisComputerFromNoOtherSiteReachAnyRoute)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("gate-app");
    ASSERT_EQ(token.size(), 16u);
    const std::string p = std::to_string(port);
    const std::string machine = machineName();
    ASSERT_FALSE(machine.empty());

    struct Host {
        std::optional<std::string> field;
        bool own;
    };
    const std::vector<Host> hosts = {
        {"127.0.0.2:" + p, true},  // the address the connection reached
        {"127.0.0.2", true},
        {machine + ".local:" + p, true},  // the zeroconf name
        {machine + ".local", true},
        {machine + ".LOCAL.", true},
        {"localhost:" + p, true},
        {"LocalHost", true},
        {"127.0.0.1:" + p, true},
        {"127.0.0.1", true},
        {"[::1]:" + p, true},
        {"[::1]", true},
        {"evil.example", false},
        {"evil.example:" + p, false},
        {"127.0.0.2.evil.example:" + p, false},
        {machine + ".local.evil.example", false},
        {"localhost.evil.example", false},
        {"203.0.113.9:" + p, false},  // an address that is not this computer's
        {"[2001:db8::1]:" + p, false},
        {"127.0.0.2:" + p + "@evil.example", false},
        {"", false},
        {std::nullopt, false},
    };
    struct Origin {
        std::optional<std::string> field;
        bool own;
    };
    const std::vector<Origin> origins = {
        {std::nullopt, true},  // a companion app sends none
        {"http://127.0.0.2:" + p, true},
        {"http://localhost:" + p, true},
        {"http://evil.example", false},
        {"http://127.0.0.2:1", false},  // another service of this computer
        {"http://127.0.0.2", false},
        {"https://127.0.0.2:" + p, false},
        {"null", false},
        {"", false},
    };
    struct Route {
        const char* name;
        std::string request;  // the head after the request line's fields, without Host and Origin
        std::string line;
        int served;
    };
    const std::string form = "command=initiate&uuid=gate-other&name=Page";
    const std::vector<Route> routes = {
        {"open", "", "GET /version HTTP/1.1", 200},
        {"pairing",
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) + "\r\n",
         "POST /remote/pairing HTTP/1.1", 204},
        {"token", "X-App-Auth: " + token + "\r\n", "GET /sourcelist HTTP/1.1", 200},
        {"event socket",
         "X-App-Auth: " + token +
             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
             "Sec-WebSocket-Version: 13\r\n",
         "GET /playbackevents HTTP/1.1", 101},
    };
    for (const auto& route : routes) {
        for (const auto& host : hosts) {
            for (const auto& origin : origins) {
                SCOPED_TRACE(std::string(route.name) + " Host " + host.field.value_or("(none)") + " Origin " +
                             origin.field.value_or("(none)"));
                std::string request = route.line + "\r\n";
                if (host.field) request += "Host: " + *host.field + "\r\n";
                if (origin.field) request += "Origin: " + *origin.field + "\r\n";
                request += route.request;
                if (route.served != 101) request += "Connection: close\r\n";
                request += "\r\n";
                if (route.served == 204) request += form;
                const int status = statusOf(request);
                if (host.own && origin.own) {
                    EXPECT_EQ(status, route.served);
                } else {
                    EXPECT_TRUE(status == 400 || status == 403) << status;
                }
            }
        }
    }
}

TEST_F(RequestGateTest, ABodyThatIsNoFormIsRefusedBeforeItsRoute)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("gate-body");
    const std::string host = "Host: 127.0.0.2:" + std::to_string(port) + "\r\n";
    struct Type {
        std::optional<std::string> field;
        bool form;
    };
    const std::vector<Type> types = {
        {"application/x-www-form-urlencoded", true},
        {"Application/X-WWW-Form-URLEncoded; charset=UTF-8", true},
        {"text/plain", false},
        {"text/plain; charset=UTF-8", false},
        {"multipart/form-data; boundary=x", false},
        {"application/json", false},
        {"application/x-www-form-urlencoded-not", false},
        {"", false},
        {std::nullopt, false},
    };
    struct Route {
        const char* name;
        std::string line;
        std::string fields;
        std::string body;
        int served;
    };
    // Without a body no type is asked for.
    EXPECT_EQ(statusOf("POST /transport/play HTTP/1.1\r\n" + host + "X-App-Auth: " + token +
                       "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"),
              200);
    // Each login ends the token before it: the token route goes first.
    const std::vector<Route> routes = {
        {"token", "POST /transport/play HTTP/1.1", "X-App-Auth: " + token + "\r\n", "x=1", 200},
        {"pairing", "POST /remote/pairing HTTP/1.1", "", "command=initiate&uuid=gate-plain&name=Page", 204},
        {"login", "POST /remote/login HTTP/1.1", "", "uuid=gate-body&key=" + pairedKey, 200},
    };
    for (const auto& route : routes) {
        for (const auto& type : types) {
            for (const bool chunked : {false, true}) {
                SCOPED_TRACE(std::string(route.name) + " " + type.field.value_or("(no type)") + (chunked ? " chunked" : ""));
                std::string request = route.line + "\r\n" + host + route.fields + "Connection: close\r\n";
                if (type.field) request += "Content-Type: " + *type.field + "\r\n";
                if (chunked) {
                    char size[16];
                    std::snprintf(size, sizeof size, "%zx", route.body.size());
                    request += "Transfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" + route.body + "\r\n0\r\n\r\n";
                } else {
                    request += "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n" + route.body;
                }
                const auto alerts = recorded().size();
                const int status = statusOf(request);
                if (type.form) {
                    EXPECT_EQ(status, route.served);
                } else {
                    EXPECT_EQ(status, 415);
                    // Refused before its route: no alert came on screen.
                    EXPECT_EQ(recorded().size(), alerts);
                }
            }
        }
    }
}

}  // namespace TestFile_remote_core_RemoteRequestGateTest
