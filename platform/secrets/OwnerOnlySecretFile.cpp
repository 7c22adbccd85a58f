// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvelane::Platform {

namespace {

using SecretMap = std::map<std::string, std::string>;

// A credentials file is a few hundred bytes; anything far larger is not ours.
constexpr off_t kMaximumFileSize = 1 << 20;

// Reads errno, so nothing that may change it can run between the failed call and this one.
[[noreturn]] void throwErrno(const std::string& what, const std::string& path)
{
    throw SecretStoreError(what + " " + path + ": " + std::strerror(errno));
}

// Closes its descriptor when the scope ends, also by an exception; a negative number means it
// holds none. Copies are deleted because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Leaves -1 behind, so the destructor does not close what the caller has taken over.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// A missing or empty file gives an empty map, so the first store can start from nothing. Every
// other failure throws, which keeps store and remove from replacing a file they could not read.
SecretMap readSecrets(const std::string& path)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. The checks that follow use
    // the descriptor, so they concern the very file being read even if the path is replaced
    // meanwhile.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return {};
        throwErrno("Cannot open credentials file", path);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throwErrno("Cannot inspect credentials file", path);
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        throw SecretStoreError("Credentials file is not a regular file of this user: " + path);
    if (info.st_size > kMaximumFileSize) throw SecretStoreError("Credentials file is too large: " + path);
    // Someone widened the rights (a copy, a backup restore): narrow them again before
    // anything else reads the secrets.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0)
        throwErrno("Cannot restrict credentials file", path);

    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwErrno("Cannot read credentials file", path);
        // The file became shorter after fstat. With a size of 300 and only 200 bytes read, the
        // resize below cuts the 100 padding zeros that would otherwise reach the parser.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);

    SecretMap secrets;
    // Empty text is not valid JSON and would be reported as damage below.
    if (text.empty()) return secrets;
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsObject())
        throw SecretStoreError("Credentials file is damaged: " + path);
    for (const auto& member : document.GetObject()) {
        if (member.value.IsString())
            secrets[std::string(member.name.GetString(), member.name.GetStringLength())] =
                std::string(member.value.GetString(), member.value.GetStringLength());
    }
    return secrets;
}

// Writes the whole map to a temporary file beside the target, then renames it into place; rename
// cannot cross file systems, hence the same folder.
void writeSecrets(const std::string& path, const SecretMap& secrets)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [account, secret] : secrets) {
        writer.Key(account.data(), static_cast<rapidjson::SizeType>(account.size()));
        writer.String(secret.data(), static_cast<rapidjson::SizeType>(secret.size()));
    }
    writer.EndObject();

    // mkstemp creates the file with mode 0600 from the start, so the secrets are never
    // readable by others, not even for a moment.
    std::string temporary = path + ".XXXXXX";
    // mkostemp replaces the X's in the string itself, so from here on it names the real file that
    // discard removes.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) throwErrno("Cannot create credentials file", temporary);
    auto discard = [&] { ::unlink(temporary.c_str()); };
    const char* data = buffer.GetString();
    std::size_t left = buffer.GetSize();
    while (left > 0) {
        // A write may take only part: if 200 of 300 bytes go out, the next round sends the
        // remaining 100.
        const ssize_t n = ::write(fd.get(), data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // unlink may overwrite errno, which throwErrno still needs for its message.
            const int saved = errno;
            discard();
            errno = saved;
            throwErrno("Cannot write credentials file", temporary);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents. Closing by hand lets a late write error be seen while the old file is
    // still in place.
    if (::fchmod(fd.get(), 0600) != 0 || ::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
        const int saved = errno;
        discard();
        errno = saved;
        throwErrno("Cannot write credentials file", temporary);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        discard();
        errno = saved;
        throwErrno("Cannot replace credentials file", path);
    }
    // Syncing the folder makes the rename itself last through a crash. It is best effort, since
    // the new file is already in place; a bare file name has no parent, so "." is used.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

OwnerOnlySecretFile::OwnerOnlySecretFile(std::string path) : m_path(std::move(path)) {}

std::optional<std::string> OwnerOnlySecretFile::lookup(const std::string& account)
{
    std::lock_guard lock(m_mutex);
    const SecretMap secrets = readSecrets(m_path);
    const auto found = secrets.find(account);
    if (found == secrets.end()) return std::nullopt;
    return found->second;
}

void OwnerOnlySecretFile::store(const std::string& account, const std::string& secret)
{
    // Held across both the read and the write: two threads storing different accounts would
    // otherwise start from the same map, and the later rename would drop the other's secret.
    std::lock_guard lock(m_mutex);
    SecretMap secrets = readSecrets(m_path);
    secrets[account] = secret;
    writeSecrets(m_path, secrets);
}

void OwnerOnlySecretFile::remove(const std::string& account)
{
    std::lock_guard lock(m_mutex);
    SecretMap secrets = readSecrets(m_path);
    // An unknown account leaves the file untouched.
    if (secrets.erase(account) == 0) return;
    writeSecrets(m_path, secrets);
}

}  // namespace Corvelane::Platform
