// SPDX-License-Identifier: GPL-3.0-or-later
// The PCMs a user's ALSA configuration defines, read through alsa-lib's name hints, against
// what aplay -L lists for the same configuration.

#include "platform/alsa/AlsaPcm.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace TestFile_platform_alsa_ConfiguredPcmsTest {

using namespace Corvelane;

TEST(ConfiguredPcms, TheUsersOwnPcmsAreListedAsAplayListsThem)
{
    if (Testing::runCommand("command -v aplay >/dev/null") != 0)
        FAIL() << "aplay missing";
    Testing::TempDir dir;
    {
        std::ofstream config(dir.file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\n"
                  "pcm.!default { type file slave.pcm \"null\" file \"" << dir.file("default.raw") << "\" format \"raw\" }\n"
                  "pcm.recorder { type file slave.pcm \"null\" file \"" << dir.file("recorder.raw") << "\" format \"raw\"\n"
                  "  hint { show on description \"Recorder file\" } }\n"
                  "pcm.plainfile { type file slave.pcm \"null\" file \"" << dir.file("plain.raw") << "\" format \"raw\" }\n";
    }
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));
    const auto pcms = Platform::listConfiguredPcms();
    std::vector<std::string> names;
    for (const auto& pcm : pcms) names.push_back(pcm.name);
    for (const char* name : {"default", "recorder", "plainfile"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(std::find(names.begin(), names.end(), "null"), names.end()) << "the null device is no output";
    const auto recorder = std::find_if(pcms.begin(), pcms.end(), [](const auto& p) { return p.name == "recorder"; });
    ASSERT_NE(recorder, pcms.end());
    EXPECT_EQ(recorder->description, "Recorder file");

    // The same names, in the same order, as aplay -L gives (its unindented lines), without
    // what we leave out.
    std::string listed;
    ASSERT_EQ(Testing::runCommand("aplay -L", &listed), 0);
    std::vector<std::string> peer;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != ' ' && line != "null" && line.rfind("hw:", 0) != 0 && line.rfind("plughw:", 0) != 0 &&
            (line != "jack" || Platform::jackServerMayRun("/dev/shm")))
            peer.push_back(line);
    EXPECT_EQ(names, peer);
}

// What JACK leaves in its folder, with and without a server: only its clients' database is
// there when none runs, and the JACK PCM is then not listed (its open could only fail).
TEST(ConfiguredPcms, TheJackPcmIsListedOnlyWhileAJackServerMayRun)
{
    struct Case {
        const char* what;
        std::vector<std::string> files, folders;
        bool server;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, false},
        {"the clients' database alone", {}, {"jack_db-0", "jack_db-65534"}, false},
        {"other programs' files", {"pulse-shm-1", "jackal", "sem.jack"}, {"runtime-root"}, false},
        {"a server's socket", {"jack_default_0_0"}, {"jack_db-0"}, true},
        {"a server for every user", {"jack_default_0"}, {}, true},
        {"a server's registry", {"jack-shm-registry"}, {}, true},
        {"an older server's folder", {}, {"jack-0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Testing::TempDir folder;
        for (const auto& name : c.files) std::ofstream(folder.file(name)) << "";
        for (const auto& name : c.folders) std::filesystem::create_directory(folder.file(name));
        EXPECT_EQ(Platform::jackServerMayRun(folder.path().string()), c.server);
    }
    EXPECT_FALSE(Platform::jackServerMayRun("/nonexistent/folder"));

    // The system's configuration names a JACK PCM where its plugin is installed.
    if (Testing::runCommand("command -v aplay >/dev/null") != 0)
        FAIL() << "aplay missing";
    Testing::TempDir dir;
    std::ofstream(dir.file("asound.conf")) << "</usr/share/alsa/alsa.conf>\npcm.jack { type jack }\n";
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));
    std::string listed;
    ASSERT_EQ(Testing::runCommand("aplay -L", &listed), 0);
    ASSERT_NE(("\n" + listed).find("\njack\n"), std::string::npos) << listed;
    const auto pcms = Platform::listConfiguredPcms();
    const bool jackListed = std::any_of(pcms.begin(), pcms.end(), [](const auto& p) { return p.name == "jack"; });
    EXPECT_EQ(jackListed, Platform::jackServerMayRun("/dev/shm") && ::access("/dev/shm", W_OK) == 0);
}

}  // namespace TestFile_platform_alsa_ConfiguredPcmsTest
