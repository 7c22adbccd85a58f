// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/support/FuzzFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Corvelane::Fuzz {

namespace {

// Keeps one temporary folder per process, created by the first call that needs it and deleted with
// its contents during static destruction. Both public functions reach it through folder(), and an
// empty path makes them report failure.
struct InputFolder {
    std::string path;
    InputFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/cvl-fuzz-XXXXXX";
        // mkdtemp rewrites the six X's in place, so pattern must be a writable string; on failure
        // path stays empty.
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~InputFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

InputFolder& folder()
{
    static InputFolder instance;
    return instance;
}

}  // namespace

bool placeBesideInput(const std::string& source, const std::string& name)
{
    std::error_code error;
    return !folder().path.empty() &&
           std::filesystem::copy_file(source, folder().path + "/" + name,
                                      std::filesystem::copy_options::overwrite_existing, error);
}

std::string writeInputFile(const std::string& extension, const std::uint8_t* data, std::size_t size)
{
    const InputFolder& folder = Fuzz::folder();
    if (folder.path.empty())
        return {};
    const std::string file = folder.path + "/input." + extension;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return {};
    // An empty input skips fwrite and still leaves a valid empty file.
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    // fclose comes first so that the handle is released even after a short write, and because
    // buffered bytes may fail only when flushed here.
    return std::fclose(out) == 0 && written ? file : std::string();
}

}  // namespace Corvelane::Fuzz
