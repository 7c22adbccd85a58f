// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The remote fixture in start-up phase 3 with one device logged in, and requests sent with
// its token through curl.

#include "tests/remote/core/RemoteFixture.h"
#include "tests/support/SourceTree.h"

#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Testing {

class LoggedInFixture : public RemoteFixture {
protected:
    void SetUp() override
    {
        RemoteFixture::SetUp();
        control->setStartupPhase(3);
        Dispatch::MainQueue::instance().runPending();
        token = pairAndLogin("logged-in-device");
    }
    // Also runs what the request left on the main queue (fire-and-forget jobs).
    CurlReply send(const std::string& method, const std::string& path, const std::string& body = "")
    {
        std::vector<std::string> args{"-X", method, "-H", "X-App-Auth: " + token};
        if (!body.empty()) args.insert(args.end(), {"--data", body});
        args.push_back(url(path));
        auto reply = curl(args);
        Dispatch::MainQueue::instance().runPending();
        return reply;
    }
    // A header field's value as curl wrote it; empty when absent.
    static std::string header(const CurlReply& reply, const std::string& name)
    {
        const auto at = reply.headers.find(name + ": ");
        if (at == std::string::npos) return "";
        const auto start = at + name.size() + 2;
        return reply.headers.substr(start, reply.headers.find("\r\n", start) - start);
    }

    // Runs `action` while one event client per token watches until its expected messages
    // (text, count) arrived; the clients' outputs.
    std::vector<PeerResult> watch(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>>& clients,
                                  const std::function<void()>& action)
    {
        const std::string script = sourceDir() + "/tests/remote/event_client.py";
        const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
        std::vector<std::future<PeerResult>> running;
        for (const auto& [clientToken, expected] : clients) {
            std::string steps = "[";
            for (const auto& [text, count] : expected) {
                std::string quoted;
                for (const char c : text) {
                    // A reload event's line feed travels inside the JSON argument as "\n".
                    if (c == '\n') {
                        quoted += "\\n";
                        continue;
                    }
                    if (c == '"' || c == '\\') quoted += '\\';
                    quoted += c;
                }
                if (steps.size() > 1) steps += ",";
                steps += "{\"until\":\"" + quoted + "\",\"count\":" + std::to_string(count) + "}";
            }
            steps += "]";
            running.push_back(std::async(std::launch::async, [script, address, clientToken, steps] {
                return runPeer({"/usr/bin/python3", script, address, clientToken, steps});
            }));
        }
        pumpUntil([&] { return control->currentServer()->connectionCount() == clients.size(); });
        action();
        std::vector<PeerResult> results;
        for (auto& client : running) {
            pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
            results.push_back(client.get());
        }
        return results;
    }
    std::string token;
};

}  // namespace Corvelane::Testing
