// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming-services event as a python3-websockets client receives it.

#include "tests/remote/routes/LoggedInFixture.h"

namespace Corvelane::Testing {
namespace TestFile_remote_core_StreamingServicesEventTest {
namespace {

// Checks that a logged-in client is sent the streaming-services status as an event. The host
// callback returns the fixture's string, and the client expects that same text behind the letter
// N. The lambda triggers the send, and "DONE" in the single result's output is the pass condition.
class StreamingServicesEventTest : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        host.streamingServicesStatus = [this] { return status; };
    }
    std::string status = R"({"qobuz":{"displayName":"Qobuz","loggedIn":false}})";
};

TEST_F(StreamingServicesEventTest, LoggedInClientsReceiveTheStatusDocument)
{
    const auto results = watch({{token, {{"N" + status, 1}}}}, [&] { control->sendStreamingServicesStatus(); });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].output.find("DONE"), std::string::npos) << results[0].output << results[0].errors;
}

}  // namespace
}  // namespace TestFile_remote_core_StreamingServicesEventTest
}  // namespace Corvelane::Testing
