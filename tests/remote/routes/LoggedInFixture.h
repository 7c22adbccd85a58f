#pragma once
// The remote fixture in start-up phase 3 with one device logged in, and requests sent with
// its token through curl.

#include "tests/remote/core/RemoteFixture.h"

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

    std::string token;
};

}  // namespace Corvelane::Testing
