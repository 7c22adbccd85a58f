// SPDX-License-Identifier: GPL-3.0-or-later
// Raw bytes from a web server as the request layer reads them: status line, headers,
// chunked or compressed bodies and redirects. Every address, a redirect's included, is
// reached through the loopback server acting as the proxy, so nothing leaves the machine.

#include <cstdlib>
#include <exception>
#include <string>

#include "fuzz/support/FuzzTarget.h"
#include "fuzz/support/ReplyServer.h"
#include "library/images/PictureSignature.h"
#include "platform/curl/HttpExchange.h"

using namespace Corvelane;

namespace {

std::string loopbackAddress()
{
    auto& server = Fuzz::ReplyServer::instance();
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port());
    for (const char* name : {"no_proxy", "NO_PROXY", "https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"})
        ::unsetenv(name);
    ::setenv("http_proxy", address.c_str(), 1);
    ::setenv("ALL_PROXY", address.c_str(), 1);
    ::setenv("all_proxy", address.c_str(), 1);
    return address;
}

}  // namespace

CORVELANE_FUZZ_TARGET(http_reply)
{
    static const std::string address = loopbackAddress();
    Fuzz::ReplyServer::instance().setReply(std::string(reinterpret_cast<const char*>(data), size));
    Platform::HttpRequest request;
    request.url = address + "/cover.jpg";
    request.sessionHeaders = {"Authorization: Bearer fuzz"};
    request.connectTimeout = std::chrono::milliseconds(2000);
    request.idleTimeout = std::chrono::milliseconds(2000);
    request.totalTimeout = std::chrono::milliseconds(5000);
    request.maxReplyBytes = 1u << 20;
    try {
        const auto response = Platform::performHttpRequest(request);
        (void)Data::hasPictureSignature(response.body.data(), response.body.size());
    } catch (const std::exception&) {
    }
    return 0;
}
