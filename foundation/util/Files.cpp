#include "foundation/util/Files.h"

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

}  // namespace Corvelane::Util
