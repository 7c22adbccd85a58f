// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which requests the remote server takes at all, judged from their heads alone: those meant
// for this computer (a Host naming one of its addresses, its zeroconf name or a loopback
// name), not sent by a web page of another origin (a companion app sends no Origin), and whose
// body, when there is one, is a form as every route reads it. A page in the owner's browser
// can then neither reach the server under a name of its own (its Host is that name) nor have
// the browser send its requests here (the browser adds the page's Origin).

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Platform::Web {
struct Request;
}

namespace Corvelane::Remote {

class RemoteRequestGate {
public:
    // `port`: the server's port, read at each request.
    explicit RemoteRequestGate(std::function<std::uint16_t()> port);

    // 0 when the request is taken; otherwise the status that refuses it: 400 without a Host
    // or with one that is no host, 403 for a Host or an Origin not this computer's, 415 for
    // a body that is no form. Any thread.
    int refusal(const Platform::Web::Request& head) const;

    // Whether `host` (a Host field's host part, without its port) names this computer for a
    // connection that reached `localAddress`. Any thread.
    bool isOwnHost(std::string_view host, const std::string& localAddress) const;

    // An address as 16 bytes, an IPv4 one mapped.
    using AddressBytes = std::array<unsigned char, 16>;

private:
    bool m_isInterfaceAddress(const AddressBytes& address) const;

    std::function<std::uint16_t()> m_port;
    // The machine's interface addresses; read again when a Host names an address not among
    // them, at most once a second.
    mutable std::mutex m_mutex;
    mutable std::vector<AddressBytes> m_interfaceAddresses;
    mutable std::chrono::steady_clock::time_point m_readAt{};
};

}  // namespace Corvelane::Remote
