// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The new file of a tag save (FileReplacement) as a TagLib stream. TagLib's own file stream
// writes through stdio and looks at no write's result: on a disk that fills while the tags
// are written, the lost bytes leave a broken file that the save would then rename over the
// original. This one writes with pwrite and keeps the first failure, so the save can refuse
// the file and say why.
//
// Included by the TagLib wrapper's .cpp files only. One thread at a time.

#include <string>

#include <taglib/tiostream.h>

namespace Corvelane::Platform {

class FileWriteStream final : public TagLib::IOStream {
public:
    // Over `fd` (open for reading and writing, left open) of a file TagLib is to take for
    // `name`: TagLib picks a file's class by its name first. Not open when the length
    // cannot be read.
    FileWriteStream(int fd, std::string name);

    TagLib::FileName name() const override { return m_name.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    // `replace` bytes at `start` give way to `data`; what follows moves by the difference.
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return m_fd >= 0; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return m_position; }
    long length() override { return m_length; }
    void truncate(long length) override;

    // The errno of the first read or write that failed; 0 while none did.
    int error() const { return m_error; }

private:
    bool m_write(const char* bytes, std::size_t count, long offset);
    // Moves the bytes from `from` to the end by `by` (either way), the length following.
    bool m_shift(long from, long by);

    int m_fd = -1;
    std::string m_name;
    long m_length = 0;
    long m_position = 0;
    int m_error = 0;
};

}  // namespace Corvelane::Platform
