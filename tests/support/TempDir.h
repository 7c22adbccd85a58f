// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A temporary folder removed with its contents when the object goes, and an environment
// override restored likewise.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Testing {

class TempDir {
public:
    TempDir();
    // Inside `parent` instead of the temporary folder.
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Where a test keeps files it writes, flushes, creates and removes by the thousand: the memory
// file system (/dev/shm) where the system has one this process may write in, else the
// temporary folder. For tests whose checks do not hang on the disk (the process is never cut
// off part way, or a cut is made by the test's own layer, which counts and undoes the same
// calls on either file system): beside other tests writing to the same disk, the disk's own
// work for those calls came to most of their time.
std::filesystem::path memoryTempFolder();

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A fresh XDG data and config home inside a temporary folder, for the life of the object.
class TempHome {
public:
    TempHome();
    explicit TempHome(const std::filesystem::path& parent);
    const TempDir& dir() const { return m_dir; }
    std::string dataHome() const { return m_dir.file("data"); }
    std::string configHome() const { return m_dir.file("config"); }

private:
    TempDir m_dir;
    ScopedEnv m_data;
    ScopedEnv m_config;
    // A program started in this home serves its remote clients on loopback only.
    ScopedEnv m_remoteAddress;
    // PulseAudio's clients (the program, through ALSA's pulse plugin) keep their runtime
    // folder in the home: without XDG_RUNTIME_DIR they make one in the temporary folder that
    // nothing removes.
    ScopedEnv m_pulseRuntime;
};

// The home a test program runs in (made by its main): inside the home of the test program
// that started it where there is one, so that what a child program leaves behind, ended by
// a kill, an _exit or a death test's exit, goes when its parent's home goes.
class TestProgramHome {
public:
    TestProgramHome();
    const TempHome& home() const { return *m_home; }

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ScopedEnv> m_mark;
};

// Runs a shell command line (fixture makers and peers only) and returns its exit status;
// its standard output goes to `output` when given.
int runCommand(const std::string& commandLine, std::string* output = nullptr);

// This test program run again inside `unshare <options>`, with `marker`=1 in its environment
// and only the tests `filter` names. `permitted` is false (and nothing ran) when this machine
// refuses such a namespace, so the caller can skip.
struct NamespaceRun {
    bool permitted = false;
    int status = -1;
    std::string output;
};
NamespaceRun runSelfInNamespace(const std::string& unshareOptions, const char* marker, const std::string& filter);

// Reads a whole file; empty when missing.
std::string readFile(const std::string& path);
// Writes `bytes` as the whole file at `path`.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Whether the file at `path`, which a program appends to, holds `text` yet: a condition for a
// wait that asks it again and again. Each call reads only the bytes added since the one before
// and looks for the text only where a new match could start, so a long wait on a growing log
// costs what the log grew, not its size at every look. A missing file holds nothing yet; one
// that shrank or was replaced is read again from its start.
class FileHolds {
public:
    FileHolds(std::string path, std::string text);
    bool operator()();

private:
    std::string m_path;
    std::string m_text;
    std::string m_read;
    // Where the file read so far came from, to tell a new file from the one that grew.
    unsigned long long m_device = 0, m_inode = 0;
    bool m_opened = false;
    bool m_found = false;
};

}  // namespace Corvelane::Testing
