#pragma once
// The JSON summary a window session prints as its last line: read from the peer's output, with
// the session's own exit status and its list of problems checked on the way.

#include "tests/support/PeerProgram.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace Corvelane::Testing {

// Success when the session ended with 0, its last line is a JSON object and its "problems"
// are an empty array; the failure says which, with the session's output.
inline ::testing::AssertionResult readSessionSummary(const PeerResult& session, rapidjson::Document& summary)
{
    if (session.exitStatus != 0)
        return ::testing::AssertionFailure() << "the session ended with " << session.exitStatus << "\n"
                                             << session.errors << session.output;
    summary.Parse(lastOutputLine(session.output).c_str());
    if (summary.HasParseError() || !summary.IsObject())
        return ::testing::AssertionFailure() << "no summary line\n" << session.output << session.errors;
    if (!summary.HasMember("problems") || !summary["problems"].IsArray() || !summary["problems"].Empty())
        return ::testing::AssertionFailure() << "problems: " << lastOutputLine(session.output);
    return ::testing::AssertionSuccess();
}

}  // namespace Corvelane::Testing
