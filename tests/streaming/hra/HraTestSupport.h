// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HRA service played by a TLS loopback server, and a client made against it with a
// hand-fired keep-alive timer and a captured log.

#include "streaming/hra/HraClient.h"

#include "tests/streaming/StreamingTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// Holds a route's reply until the test opens it.
class HraGate {
public:
    void open();
    void pass();
    void awaitWaiting(int count);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

class HraStub {
public:
    using Route = std::function<LoopbackReply(const LoopbackRequest&)>;
    HraStub();

    // Routes match the path after "/api/hra" exactly; others answer 404 with "{}".
    void route(const std::string& path, Route route);
    void answer(const std::string& path, int status, std::string body);
    std::string apiBase() const { return m_server.url("/api/hra"); }
    std::vector<LoopbackRequest> requests() const { return m_server.requests(); }
    std::vector<LoopbackRequest> requests(const std::string& path) const;
    // Waits until `count` requests for the path have arrived.
    bool awaitRequests(const std::string& path, std::size_t count);

private:
    TrustedCertificate m_certificate;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<std::string, Route> m_routes;
    std::map<std::string, std::size_t> m_counts;
    LoopbackHttpServer m_server;
};

// The keep-alive timer the tests fire by hand: its handle lives while the client keeps it.
struct HraFakeTimer {
    std::mutex mutex;
    std::vector<std::uint64_t> intervals;
    std::function<void()> run;
    std::weak_ptr<void> handle;
    // Runs the timer's function once when its handle is still held; false otherwise.
    bool fire();
};

struct HraLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    void write(const std::string& line);
    bool contains(const std::string& line);
    bool await(const std::string& line);
    std::string joined();
};

std::shared_ptr<Streaming::HraClient> makeHraClient(const std::string& apiBase, const std::shared_ptr<HraLog>& log,
                                                    const std::shared_ptr<HraFakeTimer>& timer);

// {"user_id":"42","session_id":"S"} as the login reply carries it, with extra members.
std::string hraLoginReply(const std::string& userId, const std::string& sessionId, const std::string& extra = "");

// The value of a callback's future; a default one, and a failure, when it never comes.
template <typename T>
T hraAwait(std::future<T>& future)
{
    if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "no callback";
        return T{};
    }
    return future.get();
}

// The value of a form field of a body, "" when absent.
std::string hraFormField(const std::string& body, const std::string& name);

struct HraSignIn {
    bool ok = false;
    std::string detail;
};

// A client against the stub, signed in or out by the tests.
class HraFixture : public ::testing::Test {
protected:
    void SetUp() override;
    HraSignIn signIn(const std::string& reply, const std::string& user = "listener",
                     const std::string& password = "pw");
    void signInSubscribed();
    bool signOut(bool revoke);
    // Runs an operation with one boolean result and waits for it.
    bool result(const std::function<void(Streaming::HraClient::ResultCallback)>& call);

    HraStub stub;
    std::shared_ptr<HraLog> log = std::make_shared<HraLog>();
    std::shared_ptr<HraFakeTimer> timer = std::make_shared<HraFakeTimer>();
    std::shared_ptr<Streaming::HraClient> client;
};

}  // namespace Corvelane::Testing
