#include "tests/streaming/StreamingTestSupport.h"

#include "foundation/records/OnlineService.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Corvelane::Testing {

std::pair<Net::HttpClient::Completion, std::future<Outcome>> collectOutcome()
{
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    Net::HttpClient::Completion completion = [promise](bool ok, std::int32_t status, std::size_t length,
                                                       const std::uint8_t* data, const Net::HttpClient::Headers& headers) {
        Outcome outcome;
        outcome.ok = ok;
        outcome.status = status;
        outcome.length = length;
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
    if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "the completion never came";
        return {};
    }
    return future.get();
}

TrustedCertificate::TrustedCertificate() : m_tls(makeLoopbackCertificate(m_folder.path().string()))
{
    Net::setTrustedCertificateFile(m_tls.certificateFile);
}

TrustedCertificate::~TrustedCertificate()
{
    Net::setTrustedCertificateFile(std::string());
}

}  // namespace Corvelane::Testing
