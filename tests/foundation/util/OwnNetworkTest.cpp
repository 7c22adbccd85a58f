// SPDX-License-Identifier: GPL-3.0-or-later
// The network namespace a test program enters at its start is the one
// scripts/in-network-namespace.sh (unshare and ip) puts a program in: the same ids, interfaces
// and addresses, a namespace of its own, and the same word to what it starts; where the kernel
// refuses the namespace (user namespaces in a chroot), both alike run the program where it is.

#include "tests/support/OwnNetwork.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace TestFile_foundation_util_OwnNetworkTest {

using namespace Corvelane::Testing;

// What a program sees of its network and ids; $1 is the namespace this test runs in.
const char* const kProbe =
    "id -u; id -g; echo \"request=${CORVELANE_TEST_OWN_NETWORK-unset} private=${CORVELANE_PRIVATE_NETWORK-unset}\"; "
    "[ \"$(readlink /proc/self/ns/net)\" = \"$1\" ] && echo 'the same namespace' || echo 'a namespace of its own'; "
    "ip -o link show; ip -o addr show";

std::string ownNamespace()
{
    char link[256] = {};
    const ssize_t n = ::readlink("/proc/self/ns/net", link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

// The probe run by a child that enters the namespace as a test program's start does, as the
// user `uid` (this one when negative).
std::string enteredAtTheStart(int uid, int* status)
{
    const TempDir dir;
    const std::string out = dir.file("probe.out");
    const std::string parent = ownNamespace();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
        if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(uid)) != 0 ||
                         ::setuid(static_cast<uid_t>(uid)) != 0))
            ::_exit(126);
        // A test program is started anew (exec), which leaves it dumpable and so the owner of
        // its /proc files, the id maps among them; a change of user without one does not.
        if (uid >= 0) ::prctl(PR_SET_DUMPABLE, 1);
        ::setenv(kOwnNetworkRequest, "1", 1);
        ::unsetenv("CORVELANE_PRIVATE_NETWORK");
        if (!enterOwnNetworkIfAsked()) ::_exit(125);
        ::execl("/bin/sh", "sh", "-c", kProbe, "sh", parent.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int waited = 0;
    ::waitpid(child, &waited, 0);
    *status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128;
    return readFile(out);
}

std::string throughTheScript(int uid, int* status)
{
    // A clone may be readable by its owner alone (as `mktemp -d` makes a folder), where another
    // user cannot open the script in the tree: that user runs a copy of it.
    const TempDir copyDir;
    std::string scriptPath = sourceDir() + "/scripts/in-network-namespace.sh";
    if (uid >= 0) {
        const std::string copy = copyDir.file("in-network-namespace.sh");
        std::filesystem::copy_file(scriptPath, copy);
        const auto open = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                          std::filesystem::perms::others_exec;
        std::filesystem::permissions(copyDir.path(), open);
        std::filesystem::permissions(copy, open);
        scriptPath = copy;
    }
    const std::string as = uid >= 0 ? "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) +
                                          " --clear-groups "
                                    : std::string();
    std::string output;
    *status = runCommand("env -u CORVELANE_PRIVATE_NETWORK " + as +
                             shellQuote(scriptPath) + " sh -c " +
                             shellQuote(kProbe) + " sh " + shellQuote(ownNamespace()) + " 2>/dev/null",
                         &output);
    return output;
}

TEST(OwnNetwork, TheNamespaceATestProgramEntersIsTheOneTheScriptGives)
{
    struct Case {
        const char* name;
        int uid;
    };
    std::vector<Case> cases = {{"as this user", -1}};
    // Root makes the namespace itself; anyone else makes a user namespace first.
    if (::geteuid() == 0) cases.push_back({"as a user without privileges", 65534});
    std::string refused;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inside a chroot and some containers the kernel refuses user namespaces (and so an
        // ordinary user's network namespace): both ways then run the program where it is.
        const std::string as = c.uid >= 0 ? "setpriv --reuid=" + std::to_string(c.uid) + " --regid=" +
                                                std::to_string(c.uid) + " --clear-groups "
                                          : std::string();
        const bool namespaces =
            runCommand(as + "unshare " + (c.uid < 0 && ::geteuid() == 0 ? "-n" : "-rn") + " true 2>/dev/null") == 0;
        int scriptStatus = -1;
        int enteredStatus = -1;
        const std::string script = throughTheScript(c.uid, &scriptStatus);
        const std::string entered = enteredAtTheStart(c.uid, &enteredStatus);
        EXPECT_EQ(scriptStatus, 0);
        EXPECT_EQ(enteredStatus, 0);
        EXPECT_EQ(entered, script);
        if (!namespaces) {
            EXPECT_NE(script.find("\nrequest=unset private=unset\nthe same namespace\n"), std::string::npos) << script;
            refused += std::string(refused.empty() ? "" : "; ") + c.name;
            continue;
        }
        // Both made one, here, with lo up and its addresses, and said so to what they start.
        EXPECT_NE(script.find("\nrequest=unset private=1\na namespace of its own\n1: lo: <LOOPBACK,UP,LOWER_UP>"),
                  std::string::npos)
            << script;
        EXPECT_NE(script.find("inet 127.0.0.1/8 scope host lo"), std::string::npos) << script;
    }
    if (!refused.empty())
        GTEST_SKIP() << "the kernel refuses a network namespace here (" << refused
                     << ": user namespaces are not allowed, as in a chroot); the script and the start were seen "
                        "to run the program in this network alike";
}

// A program not asked to enter stays where it is and sets nothing.
TEST(OwnNetwork, AProgramNotAskedStaysInItsNetwork)
{
    ::unsetenv(kOwnNetworkRequest);
    const std::string before = ownNamespace();
    const char* privateBefore = std::getenv("CORVELANE_PRIVATE_NETWORK");
    const std::string expected = privateBefore ? privateBefore : "unset";
    ASSERT_TRUE(enterOwnNetworkIfAsked());
    EXPECT_EQ(ownNamespace(), before);
    const char* privateAfter = std::getenv("CORVELANE_PRIVATE_NETWORK");
    EXPECT_EQ(privateAfter ? privateAfter : "unset", expected);
}

}  // namespace TestFile_foundation_util_OwnNetworkTest
