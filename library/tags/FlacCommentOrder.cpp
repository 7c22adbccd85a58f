// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tags/FlacCommentOrder.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvelane::Tags {

namespace {

struct CommentBlock {
    std::uint64_t offset = 0;  // of the block's data, after its header
    std::vector<std::uint8_t> data;
    std::string vendor;
    std::vector<std::string> fields;
};

class OpenFile {
public:
    OpenFile(const std::string& path, int flags) : fd(::open(path.c_str(), flags | O_CLOEXEC)) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool readAt(std::uint64_t at, void* out, std::size_t count) const
    {
        return fd >= 0 && ::pread(fd, out, count, off_t(at)) == ssize_t(count);
    }
    int fd;
};

std::uint32_t littleEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool parseComment(CommentBlock& block)
{
    const std::vector<std::uint8_t>& d = block.data;
    std::size_t at = 0;
    auto text = [&](std::string& out) {
        if (d.size() - at < 4)
            return false;
        const std::uint32_t length = littleEndian32(&d[at]);
        at += 4;
        if (d.size() - at < length)
            return false;
        out.assign(reinterpret_cast<const char*>(&d[at]), length);
        at += length;
        return true;
    };
    if (!text(block.vendor) || d.size() - at < 4)
        return false;
    const std::uint32_t count = littleEndian32(&d[at]);
    at += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string field;
        if (!text(field))
            return false;
        block.fields.push_back(std::move(field));
    }
    return true;
}

bool readBlock(const OpenFile& file, CommentBlock& block)
{
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0)
        return false;
    const std::uint64_t size = std::uint64_t(st.st_size);
    std::uint64_t at = 0;
    std::uint8_t h[10] = {};
    if (file.readAt(0, h, 10) && std::memcmp(h, "ID3", 3) == 0)
        at = 10 + (std::uint64_t(h[6] & 0x7f) << 21 | std::uint64_t(h[7] & 0x7f) << 14 |
                   std::uint64_t(h[8] & 0x7f) << 7 | std::uint64_t(h[9] & 0x7f)) + ((h[5] & 0x10) ? 10 : 0);
    if (!file.readAt(at, h, 4) || std::memcmp(h, "fLaC", 4) != 0)
        return false;
    at += 4;
    for (;;) {
        if (!file.readAt(at, h, 4))
            return false;
        const std::uint64_t length = std::uint64_t(h[1]) << 16 | std::uint64_t(h[2]) << 8 | h[3];
        if (length > size - at - 4)
            return false;
        if ((h[0] & 0x7f) == 4) {
            block.offset = at + 4;
            block.data.resize(std::size_t(length));
            return file.readAt(block.offset, block.data.data(), block.data.size()) && parseComment(block);
        }
        if (h[0] & 0x80)
            return false;
        at += 4 + length;
    }
}

std::string keyOf(const std::string& field)
{
    std::string key = field.substr(0, field.find('='));
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return key;
}

std::string valueOf(const std::string& field)
{
    const std::size_t eq = field.find('=');
    return eq == std::string::npos ? std::string() : field.substr(eq + 1);
}

void putLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

}  // namespace

bool readFlacCommentFields(const std::string& path, std::vector<std::string>& fields)
{
    const OpenFile file(path, O_RDONLY);
    CommentBlock block;
    if (!readBlock(file, block))
        return false;
    fields = std::move(block.fields);
    return true;
}

bool restoreFlacCommentOrder(const std::string& path, const std::vector<std::string>& original)
{
    const OpenFile file(path, O_RDWR);
    CommentBlock block;
    if (!readBlock(file, block))
        return true;
    const std::vector<std::string>& written = block.fields;
    std::vector<bool> used(written.size(), false);
    std::vector<std::string> ordered;
    auto take = [&](std::size_t i, const std::string& spelling) {
        used[i] = true;
        ordered.push_back(spelling + "=" + valueOf(written[i]));
    };
    // First the fields no edit touched, then a changed value where the value it replaces
    // stood, each under the key as the file spelled it.
    for (const std::string& was : original) {
        const std::string key = keyOf(was);
        const std::string spelling = was.substr(0, was.find('='));
        std::size_t same = written.size(), sameKey = written.size();
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (used[i] || keyOf(written[i]) != key)
                continue;
            if (valueOf(written[i]) == valueOf(was)) {
                same = i;
                break;
            }
            if (sameKey == written.size())
                sameKey = i;
        }
        if (same < written.size())
            take(same, spelling);
        else if (sameKey < written.size())
            take(sameKey, spelling);
    }
    for (std::size_t i = 0; i < written.size(); ++i)
        if (!used[i])
            ordered.push_back(written[i]);
    if (ordered == written)
        return true;

    std::vector<std::uint8_t> data;
    putLittleEndian32(data, std::uint32_t(block.vendor.size()));
    data.insert(data.end(), block.vendor.begin(), block.vendor.end());
    putLittleEndian32(data, std::uint32_t(ordered.size()));
    for (const std::string& field : ordered) {
        putLittleEndian32(data, std::uint32_t(field.size()));
        data.insert(data.end(), field.begin(), field.end());
    }
    // Keys differ only in case, so the fields take the bytes they took: anything else is no
    // comment TagLib wrote from this one, and stays as TagLib wrote it.
    if (data.size() != block.data.size())
        return true;
    return ::pwrite(file.fd, data.data(), data.size(), off_t(block.offset)) == ssize_t(data.size());
}

}  // namespace Corvelane::Tags
