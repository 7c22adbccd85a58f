// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/ApeLinkFile.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace Corvelane::Audio {

namespace {

// Reads a link file into the path of its image and a block range, or gives nothing if a check
// fails. The file's type and size are checked before it is opened, then its lines are gathered as
// key and value pairs in whatever order they come. Only after the last line are the header, the
// image name and the range checked together, and the image path is resolved last.
constexpr std::size_t MaxLinkFileBytes = 64 * 1024;

// Carriage returns go too, as getline leaves them on lines that end in CR LF.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The whole text must be one number that fits 64 bits: " 120\r" gives 120, while "12x" and an
// empty text give nothing.
std::optional<std::int64_t> number(const std::string& text)
{
    std::int64_t value = 0;
    const std::string t = trimmed(text);
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<ApeLinkFile> ApeLinkFile::read(const std::string& path)
{
    namespace fs = std::filesystem;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::size_t(st.st_size) > MaxLinkFileBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    bool header = false;
    std::optional<std::string> image;
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> finish;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line == "[Monkey's Audio Image Link File]") {
            header = true;
            continue;
        }
        // Split at the first equals sign, so an image name may hold others. A repeated key
        // replaces the earlier value.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        if (key == "Image File")
            image = trimmed(value);
        else if (key == "Start Block")
            start = number(value);
        else if (key == "Finish Block")
            finish = number(value);
    }
    if (!header || !image || image->empty() || !start || !finish || *start < 0 || *finish <= *start)
        return std::nullopt;
    // The image must lie in the link's own folder: a link file is outside input and must not
    // open any file of the system.
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::path(path).parent_path(), ec);
    if (ec)
        return std::nullopt;
    const fs::path target = fs::weakly_canonical(folder / fs::path(*image), ec);
    // Compared after links and ".." are resolved: "../a.ape" is refused, and so is "sub/a.ape".
    if (ec || target.parent_path() != folder)
        return std::nullopt;
    ApeLinkFile link;
    link.imagePath = target.string();
    link.startBlock = *start;
    link.finishBlock = *finish;
    return link;
}

}  // namespace Corvelane::Audio
