// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "platform/secrets/SecretServiceStore.h"
#include "tests/support/PrivateSecretService.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace TestFile_platform_secrets_SecretStoreTest {

using namespace Corvelane::Platform;
using namespace Corvelane::Testing;

namespace {

// Puts both secret stores, the owner-only file and the Secret Service client, through one shared
// exercise, then checks what is particular to each: the file's rights and the contents it refuses,
// and the client's answer when there is no bus. The service part is a pair of tests, a parent that
// starts the child test under a private service and the child that does the storing. The
// application name below is used both to connect and in the secret-tool lookups, which find an
// item only if the two agree.
constexpr const char* kApplication = "com.corvelane.forge.test";

// Gives the permission bits without the file type. If stat fails, the expectation is recorded and
// the zeroed struct yields 0, which matches no mode expected here.
mode_t fileMode(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next line can read it. Earlier contents are replaced.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The behaviour both stores share: accounts are independent, a store replaces, a removal
// forgets, and secrets come back byte for byte.
void exerciseStore(SecretStore& store)
{
    // Quotes, a backslash, a line break, a tab, braces and a letter of more than one byte:
    // characters that escaping in a file or on the way to a service could alter.
    const std::string awkward = "pä\"ss\\wörd'\n \t{}";
    // The store must come in empty. It is left with qobuz stored and tidal removed, and the
    // callers' later checks build on that.
    EXPECT_EQ(store.lookup("tidal"), std::nullopt);
    store.store("tidal", "first");
    store.store("qobuz", awkward);
    EXPECT_EQ(store.lookup("tidal"), "first");
    EXPECT_EQ(store.lookup("qobuz"), awkward);
    EXPECT_EQ(store.lookup("hrastreaming"), std::nullopt);
    store.store("tidal", "second");
    EXPECT_EQ(store.lookup("tidal"), "second");
    store.remove("tidal");
    store.remove("tidal");  // forgetting twice is no error
    EXPECT_EQ(store.lookup("tidal"), std::nullopt);
    EXPECT_EQ(store.lookup("qobuz"), awkward);
}

}  // namespace

TEST(OwnerOnlySecretFileTest, KeepsSecretsPerAccountInAnOwnerOnlyFile)
{
    TempDir dir;
    OwnerOnlySecretFile store(dir.file("credentials.json"));
    exerciseStore(store);
    EXPECT_EQ(fileMode(store.path()), 0600u);
    // A second object over the same file sees the same secrets: nothing is cached.
    OwnerOnlySecretFile again(store.path());
    EXPECT_EQ(again.lookup("tidal"), std::nullopt);
    EXPECT_EQ(again.lookup("qobuz"), std::string("pä\"ss\\wörd'\n \t{}"));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(OwnerOnlySecretFileTest, NarrowsWidenedRightsBeforeReading)
{
    TempDir dir;
    const std::string path = dir.file("credentials.json");
    // The rights of a new file depend on the umask, so the mode is set explicitly afterwards to be
    // wider than the owner's.
    writeText(path, R"({"tidal":"secret"})");
    ::chmod(path.c_str(), 0644);
    OwnerOnlySecretFile store(path);
    EXPECT_EQ(store.lookup("tidal"), "secret");
    EXPECT_EQ(fileMode(path), 0600u);
}

TEST(OwnerOnlySecretFileTest, RefusesFilesItCannotTrustAndKeepsThem)
{
    struct Case {
        const char* name;
        std::string contents;  // empty: a symbolic link to another file
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"tidal\":"},
        {"not an object", "[\"tidal\",\"x\"]"},
        {"deep nesting", std::string(100000, '[')},
        {"symbolic link", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("credentials.json");
        if (c.contents.empty()) {
            // The link's target holds valid JSON with the account in it, so only the link itself
            // can be the reason for the refusal.
            writeText(dir.file("elsewhere"), R"({"tidal":"x"})");
            std::filesystem::create_symlink(dir.file("elsewhere"), path);
        } else {
            writeText(path, c.contents);
        }
        OwnerOnlySecretFile store(path);
        EXPECT_THROW(store.lookup("tidal"), SecretStoreError);
        // Storing must fail as well as reading: a store that began afresh here would overwrite
        // what the file holds.
        EXPECT_THROW(store.store("tidal", "new"), SecretStoreError);
        if (!c.contents.empty()) {
            EXPECT_EQ(readFile(path), c.contents);
        }
    }
}

TEST(SecretServiceStoreTest, AnswersNothingWithoutASessionBus)
{
    TempDir dir;
    // Both variables are changed because D-Bus clients that find no address may look for a socket
    // in the runtime folder, which is empty here. The tester's own session bus stays out of reach.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    std::string why;
    EXPECT_EQ(SecretServiceStore::connect(kApplication, &why), nullptr);
    EXPECT_FALSE(why.empty());
}

TEST(SecretServiceStoreTest, KeepsSecretsInARealSecretService)
{
    // Inside the private service this test must not start another one.
    if (insidePrivateSecretService()) GTEST_SKIP() << "runs only as the parent";
    std::string output;
    const int status = runUnderPrivateSecretService("SecretServiceStoreChild.*", &output);
    EXPECT_EQ(status, 0) << output;
    // The exit status is also 0 when the child test is skipped or the filter matches nothing; only
    // this line shows that it ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(SecretServiceStoreChild, StoresReadsAndForgets)
{
    // Run directly, the test could reach the tester's own keyring and write to it.
    if (!insidePrivateSecretService()) GTEST_SKIP() << "runs inside a private Secret Service";
    std::string why;
    auto store = SecretServiceStore::connect(kApplication, &why);
    ASSERT_NE(store, nullptr) << why;
    exerciseStore(*store);

    // The Secret Service's own client sees our item under the documented attributes.
    std::string seen;
    EXPECT_EQ(runCommand(std::string("secret-tool lookup application ") + kApplication + " account qobuz", &seen), 0);
    EXPECT_EQ(seen, "pä\"ss\\wörd'\n \t{}");
    // The exercise removed tidal, so the lookup by the other client has to fail too.
    EXPECT_NE(runCommand(std::string("secret-tool lookup application ") + kApplication + " account tidal", &seen), 0);
}

}  // namespace TestFile_platform_secrets_SecretStoreTest
