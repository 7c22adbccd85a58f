// SPDX-License-Identifier: GPL-3.0-or-later
// A sign-in and sign-out with the password kept by a real Secret Service: neither the
// password nor the session the service handed out reaches the log or the library file.

#include "streaming/hra/HraClient.h"

#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/CredentialStore.h"
#include "library/preferences/LibraryPreferences.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/streaming/hra/HraTestSupport.h"
#include "tests/support/PrivateSecretService.h"

#include <gtest/gtest.h>

namespace TestFile_streaming_hra_HraSecretsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::Service;

// Splits one check over two processes: the first test starts HraSignInSecrets under a private
// Secret Service and judges it by exit code and output, and the fixture's test does the work
// there. It stores a password through the library preferences, signs in with what it reads back,
// renews and signs out against the stub server. Then it searches the captured log and a dump of
// the library file for the password, its form-encoded spelling and the session id.
TEST(HraSecretsTest, SignInAndOutInAPrivateSecretService)
{
    if (insidePrivateSecretService()) GTEST_SKIP() << "runs only as the parent";
    std::string output;
    EXPECT_EQ(runUnderPrivateSecretService("HraSignInSecrets.*", &output), 0) << output;
    // GoogleTest also exits with 0 when the filter matches nothing or the test is skipped, so the
    // count of passed tests is what proves that the inner test ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

class HraSignInSecrets : public HraFixture {
protected:
    void SetUp() override
    {
        // A skip in SetUp leaves the test body out but TearDown still runs; there both pointers
        // are null and resetting them does nothing.
        if (!insidePrivateSecretService()) GTEST_SKIP() << "runs inside a private Secret Service";
        Util::resetApplicationSupportFolderForTesting();
        HraFixture::SetUp();
        database = makeNewLibrary(folder.file("library.sqlite"));
        preferences = std::make_shared<Data::LibraryPreferences>(
            *database, Data::openCredentialStore(Util::applicationSupportFolder()));
    }
    void TearDown() override
    {
        preferences.reset();
        database.reset();
    }
    TempDir folder;
    std::unique_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
};

TEST_F(HraSignInSecrets, NeitherThePasswordNorTheSessionIsKeptInTheClear)
{
    // The "&" separates fields in a form body and is sent as "%26"; the searches below therefore
    // look for both spellings.
    const std::string password = "pw-Secret&1";
    const std::string sessionId = "SESSION-7f3a";
    preferences->setStreamingUsername(Service::HRA, "listener");
    preferences->setStreamingPassword(Service::HRA, password);

    const auto signedIn = signIn(hraLoginReply("42", sessionId, R"(,"has_subscription":true)"),
                                 preferences->getStreamingUsername(Service::HRA),
                                 preferences->getStreamingPassword(Service::HRA));
    ASSERT_TRUE(signedIn.ok) << log->joined();
    // The service, and only the service, got the password.
    EXPECT_EQ(stub.requests("/user/login").back().body, "username=listener&password=pw-Secret%261");
    stub.answer("/user/keepAlive", 200, R"({"session_id":")" + sessionId + R"(","user_id":42})");
    ASSERT_TRUE(timer->fire());
    ASSERT_TRUE(stub.awaitRequests("/user/keepAlive", 1));
    stub.answer("/user/logout", 200, R"({"response_status":"OK"})");
    EXPECT_TRUE(signOut(true));

    std::string keyring;
    runCommand(std::string("secret-tool search --all application ") + Data::kCredentialApplicationId + " 2>&1",
               &keyring);
    // Without this hit the searches below would also pass for a password that was never stored.
    EXPECT_NE(keyring.find(password), std::string::npos) << "the Secret Service holds the password";

    const std::string lines = log->joined();
    for (const std::string& secret : {password, std::string("pw-Secret%261"), sessionId})
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;

    database.reset();
    std::string rows;
    ASSERT_EQ(runCommand("sqlite3 " + folder.file("library.sqlite") + " .dump", &rows), 0);
    // An empty dump would contain none of the strings either; a table definition shows there was
    // something to search.
    EXPECT_NE(rows.find("CREATE TABLE"), std::string::npos);
    for (const std::string& secret : {password, std::string("pw-Secret%261"), sessionId})
        EXPECT_EQ(rows.find(secret), std::string::npos) << secret;
}

}  // namespace TestFile_streaming_hra_HraSecretsTest
