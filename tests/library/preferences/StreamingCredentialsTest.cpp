// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/CredentialStore.h"
#include "library/preferences/LegacySecret.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/support/PrivateSecretService.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace TestFile_library_preferences_StreamingCredentialsTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;
using Corvelane::Platform::OwnerOnlySecretFile;
using Corvelane::Platform::SecretStore;
using Corvelane::Platform::SecretStoreError;
using Corvelane::Streaming::Service;

namespace {

// These tests follow a streaming password from LibraryPreferences into a secret store and check
// that it does not end up in the library file. The stores are an owner-only file, one that throws
// on every call, and a real Secret Service run in a child process. Rows in the older scrambled
// form are planted directly in the preferences table to exercise the move into the store. Several
// tests finish by searching raw file bytes for the password, so this constant must be distinctive
// enough not to occur there by chance.
constexpr const char* kPassword = "Pw-7f3e9c1d!Secret";

// The form an earlier version kept in the table.
std::string scrambled(const std::string& password)
{
    const std::string key = Corvelane::Streaming::legacySecretKey();
    std::string bytes = password;
    // XOR with the same key byte undoes itself, so a reader with this key gets the password back.
    // The index does not wrap, so the password must not be longer than the key.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i]);
    return Corvelane::Util::percentEncode(bytes);
}

// A store that refuses everything, as a locked or absent keyring does.
class RefusingStore : public SecretStore {
public:
    // Throwing, where an empty optional would mean that no entry exists, lets the tests tell a
    // failing store from an empty one.
    std::optional<std::string> lookup(const std::string&) override { throw SecretStoreError("locked"); }
    void store(const std::string&, const std::string&) override { throw SecretStoreError("locked"); }
    void remove(const std::string&) override { throw SecretStoreError("locked"); }
    std::string description() const override { return "refusing store"; }
};

// Gives each test its own temporary home and a new library file with its schema. Tests build
// LibraryPreferences themselves, because the secret store differs between them. m_home is declared
// before m_database, so the database is destroyed while its folder still exists.
class StreamingCredentialsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is forgotten here, after m_home has been constructed, and again in TearDown,
        // so that a path from one test is not carried into the next.
        Corvelane::Util::resetApplicationSupportFolderForTesting();
        m_database = std::make_unique<LibraryDatabase>(m_home.dir().file("library.sqlite"));
        m_database->createSchema();
    }
    void TearDown() override { Corvelane::Util::resetApplicationSupportFolderForTesting(); }

    void storeRow(const std::string& name, const std::string& value)
    {
        // Writes past LibraryPreferences, so a test can plant a row that the current setters would
        // not produce.
        m_database->runSync([&] {
            Corvelane::Platform::SqliteStatement statement(
                m_database->connection(), "INSERT OR REPLACE INTO preferences (name, value) VALUES (?, ?)");
            statement.bindText(1, name).bindText(2, value);
            statement.run();
        });
    }

    bool hasRow(const std::string& name)
    {
        // The query selects a constant, so the result of step alone tells whether the row exists.
        return m_database->runSync([&] {
            Corvelane::Platform::SqliteStatement statement(m_database->connection(),
                                                           "SELECT 1 FROM preferences WHERE name = ?");
            statement.bindText(1, name);
            return statement.step();
        });
    }

    // Every byte of the library file and its journal, as a reader of the disk sees them.
    std::string libraryFileBytes()
    {
        // The database is closed before its files are read, so this must be the last use of
        // m_database in a test.
        m_database->close();
        return readFile(m_home.dir().file("library.sqlite")) + readFile(m_home.dir().file("library.sqlite-journal"));
    }

    TempHome m_home;
    std::unique_ptr<LibraryDatabase> m_database;
};

}  // namespace

TEST_F(StreamingCredentialsTest, KeepsPasswordsOutOfTheTableAndPerService)
{
    // The store is shared with the preferences, which lets the test look into it directly below.
    auto secrets = std::make_shared<OwnerOnlySecretFile>(m_home.dir().file("secrets.json"));
    LibraryPreferences preferences(*m_database, secrets);
    preferences.setStreamingUsername(Service::TIDAL, "listener@example.org");
    preferences.setStreamingPassword(Service::TIDAL, kPassword);
    preferences.setStreamingPassword(Service::Qobuz, "other");

    EXPECT_EQ(preferences.getStreamingPassword(Service::TIDAL), kPassword);
    EXPECT_EQ(preferences.getStreamingPassword(Service::Qobuz), "other");
    EXPECT_EQ(preferences.getStreamingPassword(Service::HRA), "");
    EXPECT_EQ(preferences.getStreamingUsername(Service::TIDAL), "listener@example.org");
    EXPECT_EQ(preferences.getStreamingUsername(Service::Qobuz), "");
    // The entry is filed under the service's short name, the same suffix that the preference keys
    // carry.
    EXPECT_EQ(secrets->lookup("tidal"), kPassword);

    // An empty password clears the entry for this service only; the TIDAL one must survive.
    preferences.setStreamingPassword(Service::Qobuz, "");
    EXPECT_EQ(preferences.getStreamingPassword(Service::Qobuz), "");
    EXPECT_EQ(preferences.getStreamingPassword(Service::TIDAL), kPassword);
    EXPECT_EQ(libraryFileBytes().find(kPassword), std::string::npos);
}

TEST_F(StreamingCredentialsTest, MovesAnOlderScrambledPasswordOnceIntoTheSecureStore)
{
    auto secrets = std::make_shared<OwnerOnlySecretFile>(m_home.dir().file("secrets.json"));
    LibraryPreferences preferences(*m_database, secrets);
    storeRow("StreamingPasswordtidal", scrambled(kPassword));
    storeRow("StreamingPasswordqobuz", scrambled("qobuz-old"));

    // This first read does the move: it unscrambles the row, puts the password in the store and
    // deletes the row.
    EXPECT_EQ(preferences.getStreamingPassword(Service::TIDAL), kPassword);
    EXPECT_FALSE(hasRow("StreamingPasswordtidal"));
    EXPECT_EQ(secrets->lookup("tidal"), kPassword);
    EXPECT_EQ(preferences.getStreamingPassword(Service::TIDAL), kPassword);  // now from the store

    // A sign-out removes the older row too, so the old password never comes back.
    preferences.setStreamingPassword(Service::Qobuz, "");
    EXPECT_FALSE(hasRow("StreamingPasswordqobuz"));
    EXPECT_EQ(preferences.getStreamingPassword(Service::Qobuz), "");

    // Nothing of the scrambled forms stays readable in the file's freed pages.
    const std::string file = libraryFileBytes();
    // The scrambled form must be searched for as such, since a search for the plain password would
    // miss it.
    EXPECT_EQ(file.find(scrambled(kPassword)), std::string::npos);
    EXPECT_EQ(file.find(scrambled("qobuz-old")), std::string::npos);
}

TEST_F(StreamingCredentialsTest, LeavesTheOlderRowWhenTheSecureStoreRefusesAndNeverLogsThePassword)
{
    if (Corvelane::Util::isLoggingSetUp()) GTEST_SKIP() << "the log already writes elsewhere in this process";
    Corvelane::Util::setUpLogging();
    ::testing::internal::CaptureStderr();

    LibraryPreferences preferences(*m_database, std::make_shared<RefusingStore>());
    storeRow("StreamingPasswordtidal", scrambled(kPassword));
    // The password is still returned from the row although the store throws. The row may go only
    // after the store has accepted the password, or the only copy would be lost.
    EXPECT_EQ(preferences.getStreamingPassword(Service::TIDAL), kPassword);
    EXPECT_TRUE(hasRow("StreamingPasswordtidal"));  // tried again at the next read
    EXPECT_EQ(preferences.getStreamingPassword(Service::TIDAL), kPassword);
    // The refusal does not reach the caller as an exception. The password is dropped and not
    // written to the table instead, so the read below gives an empty string.
    preferences.setStreamingPassword(Service::HRA, kPassword);
    EXPECT_EQ(preferences.getStreamingPassword(Service::HRA), "");
    EXPECT_FALSE(hasRow("StreamingPasswordhrastreaming"));

    const std::string logFile = Corvelane::Util::applicationSupportFolder() + "/corvelane_forge.log";
    // Logging is shut down before the file is read, so that the text searched below is complete.
    Corvelane::Util::shutdownLogging();
    const std::string errorOutput = ::testing::internal::GetCapturedStderr();
    const std::string logText = readFile(logFile);
    // Shows that the failure was logged with the store's description. Without this, the two
    // searches for the password would also succeed on an empty log.
    EXPECT_NE(logText.find("refusing store"), std::string::npos) << logText;
    EXPECT_EQ(logText.find(kPassword), std::string::npos);
    EXPECT_EQ(errorOutput.find(kPassword), std::string::npos);
}

TEST_F(StreamingCredentialsTest, FallsBackToAnOwnerOnlyFileWithoutASecretService)
{
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // With no bus address set, D-Bus clients may still try a socket named bus in this folder, so
    // it is pointed at a temporary one without such a socket.
    ScopedEnv runtime("XDG_RUNTIME_DIR", m_home.dir().path().string());
    const std::string folder = Corvelane::Util::applicationSupportFolder();
    auto secrets = openCredentialStore(folder);
    LibraryPreferences preferences(*m_database, secrets);
    preferences.setStreamingPassword(Service::TIDAL, kPassword);
    EXPECT_EQ(preferences.getStreamingPassword(Service::TIDAL), kPassword);

    const std::string file = folder + "/" + kCredentialFileName;
    struct stat info {};
    // An assertion that ends the test, because info holds no file mode when stat fails.
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner and nothing
    // to group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The fallback file holds the password as readable text, so its protection rests on the mode
    // checked above.
    EXPECT_NE(readFile(file).find(kPassword), std::string::npos);
    EXPECT_EQ(libraryFileBytes().find(kPassword), std::string::npos);
}

TEST_F(StreamingCredentialsTest, UsesARealSecretServiceWhenOneAnswers)
{
    // The child process is this test program again, so the guard keeps it from starting another
    // child.
    if (insidePrivateSecretService()) GTEST_SKIP() << "runs only as the parent";
    std::string output;
    EXPECT_EQ(runUnderPrivateSecretService("StreamingCredentialsChild.*", &output), 0) << output;
    // Exit code 0 is not enough, because a skipped test or a filter that matches nothing also ends
    // with 0. The count must be changed when a test is added to the child suite.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// The half that runs inside the private Secret Service, started by the test above; in an ordinary
// run it skips itself. It checks both a newly set password and one that starts out in the fallback
// file.
TEST(StreamingCredentialsChild, KeepsThePasswordInTheSecretService)
{
    if (!insidePrivateSecretService()) GTEST_SKIP() << "runs inside a private Secret Service";
    TempDir dir;
    Corvelane::Util::resetApplicationSupportFolderForTesting();
    const std::string folder = Corvelane::Util::applicationSupportFolder();
    // A password kept in the file while no service answered moves into the service.
    OwnerOnlySecretFile(folder + "/" + kCredentialFileName).store("qobuz", "from-the-file");

    LibraryDatabase database(dir.file("library.sqlite"));
    database.createSchema();
    LibraryPreferences preferences(database, openCredentialStore(folder));
    preferences.setStreamingPassword(Service::TIDAL, kPassword);
    EXPECT_EQ(preferences.getStreamingPassword(Service::TIDAL), kPassword);
    EXPECT_EQ(preferences.getStreamingPassword(Service::Qobuz), "from-the-file");
    // A new store object reads the file afresh and shows that the entry was moved, not copied.
    EXPECT_EQ(OwnerOnlySecretFile(folder + "/" + kCredentialFileName).lookup("qobuz"), std::nullopt);

    std::string seen;
    // secret-tool is a separate program, so this proves that the password is in the service itself
    // and can be found by its application and account attributes.
    EXPECT_EQ(runCommand(std::string("secret-tool lookup application ") + kCredentialApplicationId + " account tidal",
                         &seen),
              0);
    EXPECT_EQ(seen, kPassword);
    EXPECT_EQ(runCommand(std::string("secret-tool lookup application ") + kCredentialApplicationId + " account qobuz",
                         &seen),
              0);
    EXPECT_EQ(seen, "from-the-file");
    database.close();
    EXPECT_EQ(readFile(dir.file("library.sqlite")).find(kPassword), std::string::npos);
}

}  // namespace TestFile_library_preferences_StreamingCredentialsTest
