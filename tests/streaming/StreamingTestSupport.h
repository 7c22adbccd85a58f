// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the streaming tests share: a trusted certificate for the loopback server, and the
// outcome of one web request collected from its completion.

#include "streaming/net/HttpClient.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// A TLS loopback server playing a web service: each path (the target without its query)
// answers through the route the test set for it, with 404 where there is none.
class RoutedServer {
public:
    using Route = std::function<LoopbackReply(const LoopbackRequest&)>;
    RoutedServer();
    void route(const std::string& path, Route route);
    void answer(const std::string& path, int status, std::string body);
    // The requests whose target starts with `prefix`, in the order they arrived.
    std::vector<LoopbackRequest> requests(const std::string& prefix = "/") const;
    std::size_t requestCount() const;
    std::string url(const std::string& path) const;
    std::string hostAndPort() const;
    const TempDir& folder() const { return m_certificate.folder(); }
    // The PEM file of the server's own certificate, for a test that trusts it by setting.
    const std::string& certificateFile() const { return m_certificate.tls().certificateFile; }

private:
    TrustedCertificate m_certificate;
    mutable std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
    LoopbackHttpServer m_server;
};

// Every line a client writes to its log, with its level.
class LogLines {
public:
    std::function<void(const std::string& line, int level)> sink();
    std::vector<std::pair<std::string, int>> copy() const;
    bool contains(const std::string& text) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, int>> m_lines;
};

}  // namespace Corvelane::Testing
