// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA configuration's files are watched the ways they are changed: saved in place, put in
// place by a rename, removed, or a snippet dropped into a folder the configuration loads whole;
// another file beside them is no change of the configuration.

#include "platform/alsa/AlsaConfigWatcher.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_platform_alsa_AlsaConfigWatcherTest {
namespace {

using Platform::AlsaConfigWatcher;

struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;

    void add(const std::string& path)
    {
        std::lock_guard lock(mutex);
        paths.push_back(path);
        changed.notify_all();
    }
    // Waits for the report, bounded: a watcher that hears nothing fails instead of hanging.
    bool waitFor(const std::string& path)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return std::find(paths.begin(), paths.end(), path) != paths.end(); });
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(paths, {});
    }
};

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

TEST(AlsaConfigWatcher, EachWayTheConfigurationChangesIsReportedAndNothingElse)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("conf.d"));
    const std::string config = dir.file("asound.conf");
    const std::string user = dir.file("asoundrc");
    write(config, "pcm.a { type null }\n");
    Heard heard;
    AlsaConfigWatcher watcher([&heard](const std::string& path) { heard.add(path); },
                              {config, user, dir.file("conf.d") + "/"});
    ASSERT_TRUE(watcher.watching());

    const struct {
        const char* change;
        std::string reported;
        std::function<void()> make;
    } cases[] = {
        {"saved in place", config, [&] { write(config, "pcm.b { type null }\n"); }},
        {"renamed over", config,
         [&] {
             write(config + ".new", "pcm.c { type null }\n");
             ASSERT_EQ(std::rename((config + ".new").c_str(), config.c_str()), 0);
         }},
        {"a file that did not exist made", user, [&] { write(user, "pcm.d { type null }\n"); }},
        {"removed", user, [&] { std::filesystem::remove(user); }},
        {"a snippet dropped in the folder", dir.file("conf.d/50-dac.conf"),
         [&] { write(dir.file("conf.d/50-dac.conf"), "pcm.e { type null }\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A file of no account beside the configuration first: only the change after it may
        // be told.
        write(dir.file("notes.txt"), c.change);
        c.make();
        EXPECT_TRUE(heard.waitFor(c.reported));
        for (const auto& path : heard.take())
            EXPECT_TRUE(path == c.reported) << path;
    }
}

TEST(AlsaConfigWatcher, TheFilesWatchedAreThoseAlsaReadsForThisProcess)
{
    const struct {
        const char* configPath;  // ALSA_CONFIG_PATH, or none
        std::vector<std::string> first;  // the files the configuration starts from
    } cases[] = {
        {"/tmp/one.conf", {"/tmp/one.conf"}},
        {"/tmp/one.conf:/tmp/two.conf /tmp/three.conf", {"/tmp/one.conf", "/tmp/two.conf", "/tmp/three.conf"}},
        {nullptr, {"/opt/alsa/alsa.conf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configPath ? c.configPath : "(none)");
        ScopedEnv path("ALSA_CONFIG_PATH", c.configPath ? std::optional<std::string>(c.configPath) : std::nullopt);
        ScopedEnv top("ALSA_CONFIG_DIR", std::string("/opt/alsa"));
        ScopedEnv home("HOME", std::string("/home/listener"));
        ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
        const auto paths = Platform::alsaConfigurationPaths();
        ASSERT_GE(paths.size(), c.first.size());
        EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + std::ptrdiff_t(c.first.size())), c.first);
        for (const char* loaded : {"/opt/alsa/alsa.conf.d/", "/etc/alsa/conf.d/", "/etc/asound.conf",
                                   "/home/listener/.asoundrc", "/home/listener/.config/alsa/asoundrc"})
            EXPECT_NE(std::find(paths.begin(), paths.end(), loaded), paths.end()) << loaded;
    }
}

}  // namespace TestFile_platform_alsa_AlsaConfigWatcherTest
}  // namespace Corvelane::Testing
