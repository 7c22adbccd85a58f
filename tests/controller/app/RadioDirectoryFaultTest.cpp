// SPDX-License-Identifier: GPL-3.0-or-later
// The radio directory's failed sign-in in words: the host and what happened, never the
// request's query; the same host failing the same way gives the same key.

#include "controller/app/RadioDirectoryFault.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_controller_app_RadioDirectoryFaultTest {

using namespace Corvelane::Controller;

TEST(RadioDirectoryFault, EachFaultIsSaidInWordsWithItsHost)
{
    const std::string query = "?appversion=1.0.0%20%281%29&locale=en";
    struct Case {
        const char* behaviour;
        std::string message;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"no HTTP answer: refused or silent", "Radios link login error 0 for " + query + " :\n",
         "The radio directory at 127.0.0.1:9 did not answer: the connection was refused, or no reply came in time."},
        {"a failed transfer with a status", "Radios link login error 429 for " + query + " :\n",
         "The radio directory at 127.0.0.1:9 failed the sign-in with HTTP status 429."},
        {"a reply that is not the directory's", "Radios Link: Login error",
         "The radio directory at 127.0.0.1:9 answered with something that is not a directory's reply."},
        {"a refusal with the directory's words", "Radios Link: Login error for " + query + " :\nno such device\n",
         "The radio directory at 127.0.0.1:9 refused the sign-in: no such device"},
        {"a refusal without words", "Radios Link: Login error for " + query + " :\n",
         "The radio directory at 127.0.0.1:9 refused the sign-in."},
    };
    for (const auto& c : cases) {
        const RadioDirectoryFault fault = radioDirectoryFault("127.0.0.1:9", c.message);
        EXPECT_EQ(fault.text.rfind(c.said, 0), 0u) << c.behaviour << ": " << fault.text;
        EXPECT_EQ(fault.text.find("appversion"), std::string::npos) << c.behaviour << ": " << fault.text;
        EXPECT_EQ(fault.key, radioDirectoryFault("127.0.0.1:9", c.message).key) << c.behaviour;
        EXPECT_NE(fault.key, radioDirectoryFault("127.0.0.1:10", c.message).key)
            << c.behaviour << ": another host is something that changed";
    }
    EXPECT_NE(radioDirectoryFault("h", cases[0].message).key, radioDirectoryFault("h", cases[1].message).key)
        << "another fault is something that changed";
}

}  // namespace TestFile_controller_app_RadioDirectoryFaultTest
