// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON summary a window session prints as its last line: read from the peer's output, with
// the session's own exit status and its list of problems checked on the way.

#include "tests/support/PeerProgram.h"

#include <gtest/gtest.h>
#include <rapidjson/fwd.h>

namespace Corvelane::Testing {

// Success when the session ended with 0, its last line is a JSON object and its "problems"
// are an empty array; the failure says which, with the session's output.
::testing::AssertionResult readSessionSummary(const PeerResult& session, rapidjson::Document& summary);

}  // namespace Corvelane::Testing
