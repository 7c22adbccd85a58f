#include "foundation/util/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

namespace Corvelane::Util {

std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in chunks rather than by the reported size: files under /proc report none.
    std::string text;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > maxBytes) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return text;
}

bool writeFileReplacing(const std::string& path, const std::string& bytes, bool ownerOnly)
{
    // Unique per process and call: two writers of one file never share a temporary.
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    if (ownerOnly) {
        // Made with its mode before anything is written: the bytes are never readable by others.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
    }
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace Corvelane::Util
