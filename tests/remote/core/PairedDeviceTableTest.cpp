// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/PairedDeviceTable.h"

#include "foundation/defaults/UserDefaults.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "platform/secrets/SecretServiceStore.h"
#include "tests/support/PrivateSecretService.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace TestFile_remote_core_PairedDeviceTableTest {

using namespace Corvelane;
using Platform::SecretStore;
using Platform::SecretStoreError;
using Remote::PairedDeviceTable;
using Util::UserDefaults;

namespace {

constexpr const char* kLegacy = "{\"phone\":\"0a1b:2c3d:4e5f:6789\",\"tablet\":\"aaaa:bbbb:cccc:dddd\",\"bad\":7}";

// A store that reads but refuses every write, as a locked keyring does.
class ReadOnlyStore : public SecretStore {
public:
    std::optional<std::string> lookup(const std::string&) override { return std::nullopt; }
    void store(const std::string&, const std::string&) override { throw SecretStoreError("locked"); }
    void remove(const std::string&) override { throw SecretStoreError("locked"); }
    std::string description() const override { return "read-only"; }
};

// The migration every store must pass: the earlier clear-text table is served, moved into
// the store, and gone from the defaults; a later clear does not bring it back.
void checkLegacyMove(const std::shared_ptr<SecretStore>& store)
{
    UserDefaults::setString(PairedDeviceTable::kLegacyDefaultsKey, kLegacy);
    PairedDeviceTable table(store);
    const std::map<std::string, std::string> expected = {{"phone", "0a1b:2c3d:4e5f:6789"},
                                                         {"tablet", "aaaa:bbbb:cccc:dddd"}};
    EXPECT_EQ(table.all(), expected);
    EXPECT_EQ(store->lookup(PairedDeviceTable::kAccount), kLegacy);
    EXPECT_FALSE(UserDefaults::hasValue(PairedDeviceTable::kLegacyDefaultsKey));
    EXPECT_EQ(table.keyOf("phone"), "0a1b:2c3d:4e5f:6789");

    // Written back in byte order, without blanks.
    ASSERT_TRUE(table.setKey("laptop", "1111:2222:3333:4444"));
    EXPECT_EQ(store->lookup(PairedDeviceTable::kAccount),
              "{\"laptop\":\"1111:2222:3333:4444\",\"phone\":\"0a1b:2c3d:4e5f:6789\",\"tablet\":\"aaaa:bbbb:cccc:dddd\"}");
    table.clear();
    EXPECT_TRUE(table.all().empty());
}

class PairedDeviceTableTest : public ::testing::Test {
protected:
    void SetUp() override { Util::registerUserDefaults(); }
    Testing::TempHome home;
};

}  // namespace

TEST_F(PairedDeviceTableTest, MovesTheClearTextTableIntoTheOwnerOnlyFile)
{
    Testing::TempDir dir;
    const std::string path = dir.path().string() + "/secrets.json";
    checkLegacyMove(std::make_shared<Platform::OwnerOnlySecretFile>(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PairedDeviceTableTest, KeepsTheClearTextTableWhileTheStoreRefusesIt)
{
    UserDefaults::setString(PairedDeviceTable::kLegacyDefaultsKey, kLegacy);
    PairedDeviceTable table(std::make_shared<ReadOnlyStore>());
    // The pairings still work, and nothing is lost for the next run.
    EXPECT_EQ(table.keyOf("tablet"), "aaaa:bbbb:cccc:dddd");
    EXPECT_EQ(UserDefaults::getString(PairedDeviceTable::kLegacyDefaultsKey), kLegacy);
}

TEST_F(PairedDeviceTableTest, StoredTextsOfTheWrongShapeReadAsNoDevices)
{
    Testing::TempDir dir;
    auto store = std::make_shared<Platform::OwnerOnlySecretFile>(dir.path().string() + "/secrets.json");
    PairedDeviceTable table(store);
    for (const char* text : {"[]", "{", "{\"a\":1,\"b\":true}", "\"x\"", ""}) {
        store->store(PairedDeviceTable::kAccount, text);
        EXPECT_TRUE(table.all().empty()) << text;
    }
    store->store(PairedDeviceTable::kAccount, "{\"a\":1,\"b\":\"k\",\"b\":\"last\"}");
    EXPECT_EQ(table.all(), (std::map<std::string, std::string>{{"b", "last"}}));
}

// The addresses a restarted server trusts: each paired device's latest, a uuid with a blank
// kept whole, none of a device no longer paired, and none once the table is cleared.
TEST_F(PairedDeviceTableTest, TheLastLoginAddressesAreThoseOfDevicesStillPaired)
{
    Testing::TempDir dir;
    auto store = std::make_shared<Platform::OwnerOnlySecretFile>(dir.path().string() + "/secrets.json");
    PairedDeviceTable table(store);
    ASSERT_TRUE(table.setKey("phone", "1111:2222:3333:4444"));
    ASSERT_TRUE(table.setKey("my tablet", "aaaa:bbbb:cccc:dddd"));
    table.noteLoginAddress("phone", "127.0.0.5");
    table.noteLoginAddress("my tablet", "::ffff:127.0.0.6");
    table.noteLoginAddress("phone", "127.0.0.7");
    table.noteLoginAddress("gone", "127.0.0.8");
    EXPECT_EQ(table.lastLoginAddresses(), (std::vector<std::string>{"::ffff:127.0.0.6", "127.0.0.7"}));
    // Read again as the next start reads them.
    EXPECT_EQ(PairedDeviceTable(store).lastLoginAddresses(), (std::vector<std::string>{"::ffff:127.0.0.6", "127.0.0.7"}));
    table.clear();
    EXPECT_TRUE(table.lastLoginAddresses().empty());
    ASSERT_TRUE(table.setKey("phone", "1111:2222:3333:4444"));
    EXPECT_TRUE(table.lastLoginAddresses().empty()) << "paired again, it has not logged in since";
}

TEST(PairedDeviceTableSecretServiceTest, MovesTheClearTextTableIntoARealSecretService)
{
    if (Testing::insidePrivateSecretService()) GTEST_SKIP() << "runs only as the parent";
    std::string output;
    const int status = Testing::runUnderPrivateSecretService("PairedDeviceTableSecretServiceChild.*", &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(PairedDeviceTableSecretServiceChild, Migrates)
{
    if (!Testing::insidePrivateSecretService()) GTEST_SKIP() << "runs inside a private Secret Service";
    Testing::TempHome home;
    Util::registerUserDefaults();
    std::string why;
    std::shared_ptr<SecretStore> store = Platform::SecretServiceStore::connect("com.corvelane.forge.test", &why);
    ASSERT_NE(store, nullptr) << why;
    checkLegacyMove(store);
}

}  // namespace TestFile_remote_core_PairedDeviceTableTest
