// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SessionSummary.h"

#include <rapidjson/document.h>

namespace Corvelane::Testing {

::testing::AssertionResult readSessionSummary(const PeerResult& session, rapidjson::Document& summary)
{
    // Checked before the summary, since a session that failed may not have printed one.
    if (session.exitStatus != 0)
        return ::testing::AssertionFailure() << "the session ended with " << session.exitStatus << "\n"
                                             << session.errors << session.output;
    // Parse copies the strings into the document, so `summary` does not depend on the line it was
    // read from.
    summary.Parse(lastOutputLine(session.output).c_str());
    if (summary.HasParseError() || !summary.IsObject())
        return ::testing::AssertionFailure() << "no summary line\n" << session.output << session.errors;
    // A missing list fails like a filled one. HasMember comes first because rapidjson's operator[]
    // asserts on an absent name.
    if (!summary.HasMember("problems") || !summary["problems"].IsArray() || !summary["problems"].Empty())
        return ::testing::AssertionFailure() << "problems: " << lastOutputLine(session.output);
    return ::testing::AssertionSuccess();
}

}  // namespace Corvelane::Testing
