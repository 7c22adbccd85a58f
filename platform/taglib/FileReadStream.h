// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file opened for reading its tags, as a TagLib stream. TagLib's own file stream asks the
// file for its length on every block it reads (two seeks and a refill of its buffer each
// time), which a FLAC file's metadata walk turns into dozens of system calls. This one
// takes the length once at open, keeps a window of the file in memory and reads the rest
// with pread. Writing is refused (the stream says it is read-only); files to be saved are
// opened through FileWriteStream.
//
// Included by the TagLib wrapper's .cpp files only. One thread at a time.

#include <memory>
#include <string>

#include <taglib/tiostream.h>

namespace Corvelane::Platform {

class FileReadStream final : public TagLib::IOStream {
public:
    // Null when the file cannot be opened for reading or its length cannot be read.
    static std::unique_ptr<FileReadStream> open(const std::string& path);
    ~FileReadStream() override;
    FileReadStream(const FileReadStream&) = delete;
    FileReadStream& operator=(const FileReadStream&) = delete;

    TagLib::FileName name() const override { return m_path.c_str(); }
    // At most `length` bytes from the position, fewer at the end of the file; the position
    // moves past what was read.
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long = 0, unsigned long = 0) override {}
    void removeBlock(unsigned long = 0, unsigned long = 0) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return m_fd >= 0; }
    // A position before the start leaves the position where it was; one past the end is
    // kept, and reads there give nothing.
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return m_position; }
    long length() override { return m_length; }
    void truncate(long) override {}

private:
    FileReadStream(std::string path, int fd, long length);
    // Reads up to `count` bytes at `offset` into `out`; the count read (0 on error or at the end).
    std::size_t readAt(long offset, char* out, std::size_t count) const;

    std::string m_path;
    int m_fd = -1;
    long m_length = 0;
    long m_position = 0;
    // m_windowFilled bytes of the file from m_windowStart; small reads are served from here.
    // Allocated at the first small read, never cleared: only the bytes read are used.
    std::unique_ptr<char[]> m_window;
    std::size_t m_windowFilled = 0;
    long m_windowStart = 0;
};

}  // namespace Corvelane::Platform
