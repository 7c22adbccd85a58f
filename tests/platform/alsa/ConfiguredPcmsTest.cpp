// SPDX-License-Identifier: GPL-3.0-or-later
// The PCMs a user's ALSA configuration defines, read through alsa-lib's name hints, against
// what aplay -L lists for the same configuration.

#include "platform/alsa/AlsaPcm.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace TestFile_platform_alsa_ConfiguredPcmsTest {

using namespace Corvelane;

TEST(ConfiguredPcms, TheUsersOwnPcmsAreListedAsAplayListsThem)
{
    if (Testing::runCommand("command -v aplay >/dev/null") != 0)
        GTEST_SKIP() << "aplay missing";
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
        if (!line.empty() && line[0] != ' ' && line != "null" && line.rfind("hw:", 0) != 0 && line.rfind("plughw:", 0) != 0)
            peer.push_back(line);
    EXPECT_EQ(names, peer);
}

}  // namespace TestFile_platform_alsa_ConfiguredPcmsTest
