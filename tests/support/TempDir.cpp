// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TempDir.h"

#include "tests/support/AudioFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Corvelane::Testing {

// Gives tests temporary folders, environment overrides and whole homes that are undone when their
// objects go, with helpers for commands and files beside them. A home is a folder plus overrides
// that point into it; the folder is the first member, so it exists before its paths are used and
// is removed only after the variables are put back. A test program's home also names its folder in
// a variable its children inherit, and they build theirs inside it.
TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent)
{
    // mkdtemp writes the final name over the X's in place, so it needs a writable string, not a
    // temporary's c_str().
    std::string pattern = (parent / "cvl-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // Both calls below report through this instead of throwing, since an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    // A test may have taken the owner's rights from the folder; without them its contents could
    // not be listed or removed. Only the folder itself gets them back, not those below it.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path memoryTempFolder()
{
    std::error_code error;
    const std::filesystem::path memory = "/dev/shm";
    if (std::filesystem::is_directory(memory, error) && access(memory.c_str(), W_OK | X_OK) == 0)
        return memory;
    return std::filesystem::temp_directory_path();
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : m_name(std::move(name))
{
    // Copied, since the setenv below may change or free what getenv points to. A variable that was
    // not set leaves m_old empty, and the destructor then unsets it instead of leaving an empty
    // value.
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value)
        setenv(m_name.c_str(), value->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

TempHome::TempHome() : TempHome(std::filesystem::temp_directory_path()) {}

TempHome::TempHome(const std::filesystem::path& parent)
    : m_dir(parent),
      m_data("XDG_DATA_HOME", m_dir.file("data")),
      m_config("XDG_CONFIG_HOME", m_dir.file("config")),
      m_remoteAddress("CORVELANE_REMOTE_ADDRESS", "127.0.0.1"),
      m_pulseRuntime("PULSE_RUNTIME_PATH", m_dir.file("pulse"))
{
    std::filesystem::create_directories(dataHome());
    std::filesystem::create_directories(configHome());
}

namespace {

constexpr const char* kProgramHomeVariable = "CVL_TEST_PROGRAM_HOME";

}  // namespace

TestProgramHome::TestProgramHome()
{
    if (const char* parent = std::getenv(kProgramHomeVariable)) {
        // A parent it cannot write in (a child run as another user) leaves the usual place.
        try {
            m_home = std::make_unique<TempHome>(parent);
        } catch (const std::exception&) {
        }
    }
    if (!m_home) m_home = std::make_unique<TempHome>();
    // Set only after the parent's value was read above, so a child of this program nests in this
    // home and not beside it. Declared after m_home, it is restored before the folder goes.
    m_mark = std::make_unique<ScopedEnv>(kProgramHomeVariable, m_home->dir().path().string());
}

int runCommand(const std::string& commandLine, std::string* output)
{
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    // Read to the end before pclose, or a command with more output than the pipe holds could not
    // finish.
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    const int status = pclose(pipe);
    if (output) *output = std::move(text);
    // "exit 3" gives 3; a shell ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

FileHolds::FileHolds(std::string path, std::string text) : m_path(std::move(path)), m_text(std::move(text)) {}

bool FileHolds::operator()()
{
    if (m_text.empty()) return true;
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return false;
    }
    // Compared by device and inode, since a replaced file keeps its path; a size below what was
    // already read means it was cut short.
    const bool same = m_opened && status.st_dev == m_device && status.st_ino == m_inode &&
                      static_cast<unsigned long long>(status.st_size) >= m_read.size();
    if (!same) {
        m_read.clear();
        m_found = false;
    }
    m_opened = true;
    m_device = status.st_dev;
    m_inode = status.st_ino;
    // A match that ends in the new bytes starts at most the text's length less one before them.
    const std::size_t before = m_read.size();
    // With 10 bytes read and a text of 5, the search starts at index 6: a match there covers 6 to
    // 10, and 10 is the first new byte.
    const std::size_t from = before >= m_text.size() ? before - m_text.size() + 1 : 0;
    char buffer[65536];
    for (;;) {
        // The file is opened afresh at each call, so the offset comes from what is already held.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(m_read.size()));
        if (got <= 0) break;
        m_read.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Found once, the text stays found in the file it was found in, however often it is asked.
    m_found = m_found || (m_read.size() > before && m_read.find(m_text, same ? from : 0) != std::string::npos);
    return m_found;
}

NamespaceRun runSelfInNamespace(const std::string& unshareOptions, const char* marker, const std::string& filter)
{
    NamespaceRun run;
    // A trial run of "true" with the same options, so that a refusal is not mistaken for a failing
    // test.
    if (runCommand("unshare " + unshareOptions + " true 2>/dev/null") != 0)
        return run;
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0)
        return run;
    self.resize(static_cast<std::size_t>(n));
    run.permitted = true;
    // The shell puts the marker in the environment of this one command. The options go in unquoted
    // and may be several words; the filter is quoted, or the shell could expand a * in it.
    run.status = runCommand(std::string(marker) + "=1 unshare " + unshareOptions + " " + shellQuote(self)
                                + " --gtest_filter=" + shellQuote(filter) + " 2>&1",
                            &run.output);
    return run;
}

}  // namespace Corvelane::Testing
