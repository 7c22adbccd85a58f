#pragma once
// What the streaming tests share: a trusted certificate for the loopback server, and the
// outcome of one web request collected from its completion.

#include "streaming/net/HttpClient.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>

namespace Corvelane::Testing {

struct Outcome {
    bool ok = false;
    std::int32_t status = -1;
    std::size_t length = 0;
    bool nullData = false;
    std::string body;
    Net::HttpClient::Headers headers;
    bool onMainThread = false;
};

// A completion that fills the future's outcome; the future is the event tests wait on.
std::pair<Net::HttpClient::Completion, std::future<Outcome>> collectOutcome();
// Waits for the completion (a generous limit only so that a lost completion fails the test).
Outcome waitFor(std::future<Outcome>& future);

// A certificate for 127.0.0.1 made with `openssl req`, trusted through the CA-file setting while
// the object lives.
class TrustedCertificate {
public:
    TrustedCertificate();
    ~TrustedCertificate();
    const LoopbackTls& tls() const { return m_tls; }
    const TempDir& folder() const { return m_folder; }

private:
    TempDir m_folder;
    LoopbackTls m_tls;
};

}  // namespace Corvelane::Testing
