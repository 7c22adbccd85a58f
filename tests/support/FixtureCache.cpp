// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FixtureCache.h"

#include "FixtureCacheFolder.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace Corvelane::Testing {

namespace {

// FNV-1a: the same key in every process and build, unlike std::hash.
std::uint64_t keyOf(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The package database changes whenever a tool is installed or upgraded, and a file an older
// sox or flac made is then no longer what the recipe makes. Read once a process: a package
// installed while the tests run (an apt-get beside them) must not give one test two keys for
// one file, its second call then making the file again in another place. The database's place
// may be given in CORVELANE_PACKAGE_DATABASE (the test of this rule changes one of its own).
const std::string& toolsStamp()
{
    static const std::string stamp = [] {
        const char* given = std::getenv("CORVELANE_PACKAGE_DATABASE");
        std::error_code error;
        const auto time = std::filesystem::last_write_time(given && *given ? given : "/var/lib/dpkg/status", error);
        return error ? std::string("-") : std::to_string(time.time_since_epoch().count());
    }();
    return stamp;
}

std::string withOutput(std::string recipe, const std::string& out)
{
    static const std::string mark = "{out}";
    for (std::size_t at = recipe.find(mark); at != std::string::npos; at = recipe.find(mark, at + out.size()))
        recipe.replace(at, mark.size(), out);
    return recipe;
}

// Held while one caller makes a file: a caller beside it (another test process, or a thread of
// this one) that asks for the same file waits until it is there rather than making it again,
// as tests started together with the same fixture otherwise all would. The lock's file goes
// when the lock does: a caller that opens it anew looks for the made file again once it holds it.
class MakingLock {
public:
    explicit MakingLock(std::filesystem::path path)
        : m_path(std::move(path)), m_fd(::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~MakingLock()
    {
        if (m_fd < 0) return;
        ::unlink(m_path.c_str());
        ::close(m_fd);
    }
    MakingLock(const MakingLock&) = delete;
    MakingLock& operator=(const MakingLock&) = delete;

private:
    std::filesystem::path m_path;
    int m_fd;
};

bool copyTo(const std::filesystem::path& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

}  // namespace

bool ownFixtureFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string fixtureCacheDir()
{
    static const std::string folder = [] {
        const std::string shared = kSharedFixtureCacheDir;
        if (!shared.empty() && ownFixtureFolder(shared)) return shared;
        return buildDir() + "/tests/fixture-cache";
    }();
    return folder;
}

std::string cachedFixtureFile(const std::string& recipe, const std::string& extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(keyOf(recipe + '\n' + extension + '\n' + toolsStamp())));
    std::filesystem::path folder = fixtureCacheDir();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        // A build folder this process may not write (a test run as another user): the files
        // are kept for this process alone.
        static TempDir own;
        folder = own.path();
    }
    const std::filesystem::path made = folder / (name + extension);
    if (std::filesystem::exists(made))
        return made.string();
    const MakingLock making(folder / (".lock-" + made.filename().string()));
    if (std::filesystem::exists(made))
        return made.string();
    // Made under a name of its own and renamed whole, so that another process never reads a
    // file still being written; two processes making the same file at once both rename.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path work =
        folder / (".making-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + extension);
    const int status = runCommand(withOutput(recipe, shellQuote(work.string())));
    if (status == 0)
        std::filesystem::rename(work, made, error);
    // A folder is never renamed over another: the one a process beside this one made first is
    // the same, and kept.
    const bool madeBeside = status == 0 && error && std::filesystem::exists(made);
    if (status != 0 || error) {
        std::filesystem::remove_all(work, error);
        if (!madeBeside) return {};
    }
    return made.string();
}

std::string keptAnswer(const std::string& path, const std::string& question, const std::function<std::string()>& ask)
{
    const std::string bytes = readFile(path);
    char name[64];
    std::snprintf(name, sizeof name, "answer-%016llx-%016llx-%zu",
                  static_cast<unsigned long long>(keyOf(question + '\n' + toolsStamp())),
                  static_cast<unsigned long long>(keyOf(bytes)), bytes.size());
    const std::filesystem::path folder = fixtureCacheDir();
    const std::filesystem::path kept = folder / name;
    if (std::filesystem::exists(kept))
        return readFile(kept.string());
    std::string answer = ask();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (answer.empty() || error)
        return answer;
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path work =
        folder / (".making-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    {
        std::ofstream out(work, std::ios::binary);
        out << answer;
        if (!out.flush()) error = std::make_error_code(std::errc::io_error);
    }
    if (!error)
        std::filesystem::rename(work, kept, error);
    if (error)
        std::filesystem::remove(work, error);
    return answer;
}

std::string keptBytes(const std::vector<std::uint8_t>& bytes, const std::string& extension)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Named as the made files are (a key of 16 digits and the extension), which is what
    // scripts/trim-fixture-cache.sh takes out when it is old.
    char name[32];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(keyOf("bytes\n" + std::to_string(keyOf(text)) + '\n' +
                                                        std::to_string(bytes.size()) + '\n' + extension)));
    const std::filesystem::path folder = fixtureCacheDir();
    const std::filesystem::path kept = folder / (name + extension);
    std::error_code error;
    if (std::filesystem::exists(kept, error) && std::filesystem::file_size(kept, error) == bytes.size())
        return kept.string();
    std::filesystem::create_directories(folder, error);
    if (error) return {};
    // Written under a name of its own and renamed whole, as the made files are.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path work =
        folder / (".making-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + extension);
    {
        std::ofstream out(work, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out.flush()) error = std::make_error_code(std::errc::io_error);
    }
    if (!error) std::filesystem::rename(work, kept, error);
    if (error) {
        std::filesystem::remove(work, error);
        return {};
    }
    return kept.string();
}

int makeFixtureFile(const std::string& path, const std::string& recipe)
{
    const std::string made = cachedFixtureFile(recipe, std::filesystem::path(path).extension().string());
    return !made.empty() && copyTo(made, path) ? 0 : 1;
}

int makeTaggedFlac(const std::string& path, const std::string& wav, const std::vector<std::string>& tags)
{
    const std::string untagged = cachedFixtureFile("flac -s -f -o {out} " + shellQuote(wav), ".flac");
    if (untagged.empty()) return 1;
    std::string recipe = "cp " + shellQuote(untagged) + " {out} && metaflac";
    for (const std::string& tag : tags) recipe += " " + shellQuote("--set-tag=" + tag);
    return makeFixtureFile(path, recipe + " {out}");
}

std::string localeFolder(const std::string& locale)
{
    const std::size_t dot = locale.find('.');
    const std::string source = locale.substr(0, dot);
    const std::string charmap = dot == std::string::npos ? "UTF-8" : locale.substr(dot + 1);
    return cachedFixtureFile("mkdir {out} && localedef -i " + shellQuote(source) + " -f " + shellQuote(charmap) +
                                 " {out}/" + shellQuote(locale),
                             "");
}

}  // namespace Corvelane::Testing
