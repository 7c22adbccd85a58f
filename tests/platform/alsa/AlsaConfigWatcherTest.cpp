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
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return paths.size();
    }
    // Waits for a report of `path` after the first `from`, bounded: a watcher that hears
    // nothing fails instead of hanging.
    bool waitFor(const std::string& path, std::size_t from)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(paths.begin() + std::ptrdiff_t(from), paths.end(), path) != paths.end();
        });
    }
    std::vector<std::string> all()
    {
        std::lock_guard lock(mutex);
        return paths;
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

    const std::string snippet = dir.file("conf.d/50-dac.conf");
    // One change may be several events (a new file is made, then closed), told in order: each
    // row names another file than the row before it, so that its report is its own change's.
    const struct {
        const char* change;
        std::string reported;
        std::function<void()> make;
    } cases[] = {
        {"saved in place", config, [&] { write(config, "pcm.b { type null }\n"); }},
        {"a file that did not exist made", user, [&] { write(user, "pcm.d { type null }\n"); }},
        {"renamed over", config,
         [&] {
             write(config + ".new", "pcm.c { type null }\n");
             ASSERT_EQ(std::rename((config + ".new").c_str(), config.c_str()), 0);
         }},
        {"a snippet dropped in the folder", snippet, [&] { write(snippet, "pcm.e { type null }\n"); }},
        {"removed", user, [&] { std::filesystem::remove(user); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A file of no account beside the configuration first, which is never told.
        write(dir.file("notes.txt"), c.change);
        const std::size_t from = heard.count();
        c.make();
        EXPECT_TRUE(heard.waitFor(c.reported, from));
    }
    for (const auto& path : heard.all())
        EXPECT_TRUE(path == config || path == user || path == snippet) << path;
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
