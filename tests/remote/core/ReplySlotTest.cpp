// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/beast/HttpServer.h"
#include "remote/core/ReplySlot.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Corvelane::Remote {
namespace TestFile_remote_core_ReplySlotTest {
namespace {

// Checks that a reply writer sends one reply for its request, however often it is copied, called
// or dropped, and that each form of writer turns its arguments into the right status. A recording
// response stands in for the connection and puts the writes it accepts into a log. The log belongs
// to the test and is declared before the writer, because it is read after the response may be
// gone.
struct Written {
    int status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> fields;
};

class RecordingResponse final : public Platform::Web::Response {
public:
    explicit RecordingResponse(std::vector<Written>& log) : m_log(log) {}
    bool write(int status, std::string body, std::vector<std::pair<std::string, std::string>> fields) override
    {
        // Refuses a second write as a connection would. Neither the flag nor the log is locked, so
        // the threads below rely on the writer letting a single call through.
        if (m_written) return false;
        m_written = true;
        m_log.push_back({status, std::move(body), std::move(fields)});
        return true;
    }
    bool written() const override { return m_written; }

private:
    std::vector<Written>& m_log;
    bool m_written = false;
};

TEST(ReplySlot, AnswersOnceWhateverTheNumberOfCopies)
{
    std::vector<Written> log;
    auto writer = jsonReplyWriter(std::make_shared<RecordingResponse>(log));
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([writer, i] { writer(true, "{\"n\":" + std::to_string(i) + "}"); });
    for (auto& t : threads) t.join();
    // Drops the last copy before the log is read: a writer that has answered must not add its 503
    // on the way out.
    writer = {};
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].status, 200);
    ASSERT_EQ(log[0].fields.size(), 1u);
    EXPECT_EQ(log[0].fields[0].second, "application/json");
}

TEST(ReplySlot, DroppedUnwrittenAnswers503WithNoBody)
{
    std::vector<Written> log;
    {
        auto writer = statusReplyWriter(std::make_shared<RecordingResponse>(log));
        auto copy = writer;  // a job that gave up holds a copy too
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].status, 503);
    EXPECT_TRUE(log[0].body.empty());
    EXPECT_TRUE(log[0].fields.empty());
}

TEST(ReplySlot, FormsMapTheirArgumentsToStatuses)
{
    struct Case {
        std::function<void(std::shared_ptr<Platform::Web::Response>)> call;
        int status;
        std::string body;
        bool json;
    };
    // For jsonReplyWriter a false first argument gives 404 and discards the text, while true with
    // an empty text gives 400.
    const std::vector<Case> cases = {
        {[](auto r) { statusReplyWriter(r)(true); }, 200, "", false},
        {[](auto r) { statusReplyWriter(r)(false); }, 400, "", false},
        {[](auto r) { jsonReplyWriter(r)(false, "{}"); }, 404, "", false},
        {[](auto r) { jsonReplyWriter(r)(true, ""); }, 400, "", false},
        {[](auto r) { jsonReplyWriter(r)(true, "[1]"); }, 200, "[1]", true},
        {[](auto r) { documentReplyWriter(r)(true, "{}"); }, 200, "{}", true},
        {[](auto r) { documentReplyWriter(r)(false, "{\"error\":\"unavailable\"}"); }, 409,
         "{\"error\":\"unavailable\"}", false},
        {[](auto r) { outcomeReplyWriter(r)(true, "ignored"); }, 204, "", false},
        {[](auto r) { outcomeReplyWriter(r)(false, "why"); }, 409, "why", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<Written> log;
        // The writer is a temporary that dies within the call, so one log entry also means no 503
        // followed.
        cases[i].call(std::make_shared<RecordingResponse>(log));
        ASSERT_EQ(log.size(), 1u) << i;
        EXPECT_EQ(log[0].status, cases[i].status) << i;
        EXPECT_EQ(log[0].body, cases[i].body) << i;
        EXPECT_EQ(!log[0].fields.empty(), cases[i].json) << i;
    }
    std::vector<Written> log;
    // A text reply has a content type as well, so it would not fit the table, where a field means
    // JSON.
    textReplyWriter(std::make_shared<RecordingResponse>(log))("42%");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].fields.at(0).second, "text/plain");
}

}  // namespace
}  // namespace TestFile_remote_core_ReplySlotTest
}  // namespace Corvelane::Remote
