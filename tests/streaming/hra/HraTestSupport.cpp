// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/streaming/hra/HraTestSupport.h"

#include "streaming/net/HttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Corvelane::Testing {

// Plays the service to an HraClient and turns its callbacks into plain return values. HraStub
// looks each request up in a route table; the fixture sets a route, calls the client and waits in
// hraAwait on the promise that the callback fulfils. The log, the timer, the gate and the stub's
// table are each guarded by their own mutex. The condition waits end after 120 seconds, and the
// gate then goes on without reporting it.
void HraGate::open()
{
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

void HraGate::pass()
{
    std::unique_lock lock(m_mutex);
    // Counted up on arrival and never down, so awaitWaiting(2) means two arrivals in all, even if
    // the gate has since opened. Once open, the gate stays open and later calls pass straight
    // through.
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return m_open; });
}

void HraGate::awaitWaiting(int count)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return m_waiting >= count; });
}

// The server is the last member declared, so the certificate, table, counts and mutex its handler
// uses exist before it and outlive it. A target such as "/api/hra/user/login" is looked up as
// "/user/login"; a query string stays part of the path and keeps a plain route from matching.
HraStub::HraStub()
    : m_server(
          [this](const LoopbackRequest& request) {
              Route route;
              const std::string prefix = "/api/hra";
              const std::string path =
                  request.target.compare(0, prefix.size(), prefix) == 0 ? request.target.substr(prefix.size()) : "";
              {
                  std::lock_guard lock(m_mutex);
                  const auto found = m_routes.find(path);
                  // Copied out so that the route runs without the lock; a route that waits at a
                  // gate would otherwise block the other requests and calls to route().
                  if (found != m_routes.end()) route = found->second;
              }
              LoopbackReply reply = route ? route(request) : LoopbackReply::make(404, "{}");
              {
                  std::lock_guard lock(m_mutex);
                  // Counted once the route has returned, so awaitRequests does not see a request
                  // that is still held at a gate.
                  ++m_counts[path];
                  m_arrived.notify_all();
              }
              return reply;
          },
          m_certificate.tls())
{
}

void HraStub::route(const std::string& path, Route route)
{
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

void HraStub::answer(const std::string& path, int status, std::string body)
{
    route(path, [status, body](const LoopbackRequest&) { return LoopbackReply::make(status, body); });
}

std::vector<LoopbackRequest> HraStub::requests(const std::string& path) const
{
    std::vector<LoopbackRequest> found;
    for (auto& request : m_server.requests())
        if (request.target == "/api/hra" + path) found.push_back(request);
    return found;
}

bool HraStub::awaitRequests(const std::string& path, std::size_t count)
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::seconds(120), [&] { return m_counts[path] >= count; });
}

bool HraFakeTimer::fire()
{
    std::function<void()> function;
    {
        std::lock_guard lock(mutex);
        if (handle.expired()) return false;
        // The function is copied and called without the lock, because a client that starts a new
        // timer from it takes the same mutex in makeHraClient.
        function = run;
    }
    function();
    return true;
}

void HraLog::write(const std::string& line)
{
    std::lock_guard lock(mutex);
    lines.push_back(line);
    changed.notify_all();
}

bool HraLog::contains(const std::string& line)
{
    std::lock_guard lock(mutex);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HraLog::await(const std::string& line)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(120),
                            [&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
}

std::string HraLog::joined()
{
    std::lock_guard lock(mutex);
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

std::shared_ptr<Streaming::HraClient> makeHraClient(const std::string& apiBase, const std::shared_ptr<HraLog>& log,
                                                    const std::shared_ptr<HraFakeTimer>& timer)
{
    Streaming::HraClient::Setup setup;
    setup.apiBase = apiBase;
    setup.log = [log](const std::string& line) { log->write(line); };
    setup.timer = [timer](std::uint64_t intervalMs, std::function<void()> run) {
        auto handle = std::make_shared<int>(0);
        std::lock_guard lock(timer->mutex);
        timer->intervals.push_back(intervalMs);
        // A new timer replaces the one before: fire() reaches only the latest function, and only
        // until the client lets go of the returned handle, of which a weak pointer is kept here.
        timer->run = std::move(run);
        timer->handle = handle;
        return std::shared_ptr<void>(handle);
    };
    auto client = std::make_shared<Streaming::HraClient>(std::move(setup));
    client->weakSelf = client;
    Net::HttpClient::Options options;
    options.httpsOnly = true;
    options.idleTimeout = std::chrono::milliseconds(2000);
    client->replaceHttpClient(std::make_shared<Net::HttpClient>(options));
    return client;
}

// The user id is pasted in without quotes, so "42" becomes the JSON number 42, and extra has to
// start with its own comma.
std::string hraLoginReply(const std::string& userId, const std::string& sessionId, const std::string& extra)
{
    return R"({"response_status":"OK","user_id":)" + userId + R"(,"session_id":")" + sessionId +
           R"(","country":"DE")" + extra + "}";
}

std::string hraFormField(const std::string& body, const std::string& name)
{
    const std::string key = name + "=";
    std::size_t at = 0;
    while (at <= body.size()) {
        // With "username=listener&password=pw" and "password", the first field ends at 17 and does
        // not match, the second starts at 18 and gives "pw". The last field has no "&", so its end
        // is the body's size. The value is returned still percent-encoded.
        const std::size_t end = std::min(body.find('&', at), body.size());
        if (body.compare(at, key.size(), key) == 0) return body.substr(at + key.size(), end - at - key.size());
        at = end + 1;
    }
    return {};
}

void HraFixture::SetUp()
{
    client = makeHraClient(stub.apiBase(), log, timer);
}

HraSignIn HraFixture::signIn(const std::string& reply, const std::string& user, const std::string& password)
{
    stub.answer("/user/login", 200, reply);
    // Shared with the callback, so a late answer after the wait has given up still finds the
    // promise alive.
    auto promise = std::make_shared<std::promise<HraSignIn>>();
    auto future = promise->get_future();
    client->login(user, password, [promise](bool ok, const std::string& detail) { promise->set_value({ok, detail}); });
    return hraAwait(future);
}

void HraFixture::signInSubscribed()
{
    const auto signedIn = signIn(hraLoginReply("42", "S", R"(,"has_subscription":true)"));
    ASSERT_TRUE(signedIn.ok) << log->joined();
}

bool HraFixture::signOut(bool revoke)
{
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    client->logout(revoke, [promise](bool ok) { promise->set_value(ok); });
    return hraAwait(future);
}

bool HraFixture::result(const std::function<void(Streaming::HraClient::ResultCallback)>& call)
{
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    call([promise](bool ok) { promise->set_value(ok); });
    return hraAwait(future);
}

}  // namespace Corvelane::Testing
