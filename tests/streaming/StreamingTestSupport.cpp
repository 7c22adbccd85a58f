// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/streaming/StreamingTestSupport.h"

#include "foundation/records/OnlineService.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Corvelane::Testing {

// Lets a test block on an asynchronous web request and scripts the server that answers it. The
// completion from collectOutcome packs its arguments into an Outcome and hands it to the future,
// which waitFor reads. RoutedServer picks a reply by the request's path from a map the test fills,
// and LogLines gathers log lines. Both guard their state with a mutex, so tests can read or change
// it while requests are running.
std::pair<Net::HttpClient::Completion, std::future<Outcome>> collectOutcome()
{
    // A promise can only be moved, so it is held by pointer to keep the completion copyable.
    // Copies fulfil the same promise, and a second call would throw from set_value.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    Net::HttpClient::Completion completion = [promise](bool ok, std::int32_t status, std::size_t length,
                                                       const std::uint8_t* data, const Net::HttpClient::Headers& headers) {
        Outcome outcome;
        outcome.ok = ok;
        outcome.status = status;
        outcome.length = length;
        // Tells a null pointer from an empty body, since both leave body empty.
        outcome.nullData = data == nullptr;
        if (data) outcome.body.assign(reinterpret_cast<const char*>(data), length);
        outcome.headers = headers;
        outcome.onMainThread = Dispatch::isMainThread();
        promise->set_value(std::move(outcome));
    };
    return {std::move(completion), std::move(future)};
}

Outcome waitFor(std::future<Outcome>& future)
{
    // get() alone would block forever on a lost completion. It also empties the future, so each
    // future is waited for once.
    if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "the completion never came";
        return {};
    }
    return future.get();
}

// m_folder is declared before m_tls, so the folder exists when the certificate is made in it.
TrustedCertificate::TrustedCertificate() : m_tls(makeLoopbackCertificate(m_folder.path().string()))
{
    Net::setTrustedCertificateFile(m_tls.certificateFile);
}

TrustedCertificate::~TrustedCertificate()
{
    Net::setTrustedCertificateFile(std::string());
}

// m_server is declared last: the handler's mutex, routes and certificate exist before it starts
// and outlive it.
RoutedServer::RoutedServer()
    : m_server(
          [this](const LoopbackRequest& request) {
              Route route;
              {
                  // The route is copied under the lock but called after it, so a route may itself
                  // call route() without deadlock. "/a?b=1" looks up "/a"; without a '?' the whole
                  // target is the key.
                  std::lock_guard lock(m_mutex);
                  const auto found = m_routes.find(request.target.substr(0, request.target.find('?')));
                  if (found != m_routes.end()) route = found->second;
              }
              return route ? route(request) : LoopbackReply::make(404, "{}");
          },
          m_certificate.tls())
{
}

void RoutedServer::route(const std::string& path, Route route)
{
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

void RoutedServer::answer(const std::string& path, int status, std::string body)
{
    route(path, [status, body = std::move(body)](const LoopbackRequest&) { return LoopbackReply::make(status, body); });
}

std::vector<LoopbackRequest> RoutedServer::requests(const std::string& prefix) const
{
    std::vector<LoopbackRequest> found;
    // The prefix is compared with the whole target, query included, so "/a" also finds "/ab".
    for (auto& request : m_server.requests())
        if (request.target.compare(0, prefix.size(), prefix) == 0) found.push_back(request);
    return found;
}

std::size_t RoutedServer::requestCount() const
{
    return m_server.requests().size();
}

std::string RoutedServer::url(const std::string& path) const
{
    return m_server.url(path);
}

std::string RoutedServer::hostAndPort() const
{
    return m_server.hostAndPort();
}

std::function<void(const std::string&, int)> LogLines::sink()
{
    // The sink keeps a bare pointer to this object, which must outlive whatever holds the sink.
    return [this](const std::string& line, int level) {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line, level);
    };
}

std::vector<std::pair<std::string, int>> LogLines::copy() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool LogLines::contains(const std::string& text) const
{
    // Searches a copy because copy() takes the mutex itself, and locking it here too would
    // deadlock.
    for (const auto& [line, level] : copy())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace Corvelane::Testing
