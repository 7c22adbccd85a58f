// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The least byte reader the leaf sources read their containers through: a local file, a block
// of memory or (File::UrlReader) an http or https resource, with the operations a network
// reader offers (length, content type, interrupt), so a source parses every kind of input the
// same way.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteSource.h"

namespace Corvelane::Audio {

class ByteReader {
public:
    enum class Whence { start, current, end };

    virtual ~ByteReader() = default;
    // Bytes delivered, 0 at the end, negative on failure. Reading thread.
    virtual std::int64_t read(void* buffer, std::size_t bytes) = 0;
    // 0, or -1 when the position cannot be reached (before the start or a failed seek).
    virtual int seek(std::int64_t offset, Whence whence) = 0;
    virtual std::int64_t tell() const = 0;
    // The total length; INT64_MAX when the input does not say.
    virtual std::int64_t length() const = 0;
    // True for a stream from the network: parsers then stop at the sound data.
    virtual bool isNetworkStream() const { return false; }
    // The transfer behind a network stream failed (its bytes stopped for good); a local
    // file never does.
    virtual bool transferFailed() const { return false; }
    // The stream ended where its host said it would, short of the length its decoder reads in
    // it: asks for its bytes from `from` (at or before that end) on, past it. True when they
    // come: the next read gives the byte at `from`. Reading thread.
    virtual bool continuePastEnd(std::int64_t from)
    {
        (void)from;
        return false;
    }
    // The content type of a response; empty for a file.
    virtual std::string mimeType() const { return {}; }
    // A blocked read returns. Any thread.
    virtual void interrupt() {}

    // Reads exactly `bytes` bytes; false on a short read.
    bool readFully(void* buffer, std::size_t bytes);
};

// A "file://" location or a plain path, opened for reading; an http or https address is read
// through the windowed network reader (a non-empty `postData` makes its requests POSTs).
// Throws std::runtime_error ("Invalid path" for an empty path, "Cannot start URL download"
// when no reply came) when it cannot be opened. Blocks while a web address answers.
std::unique_ptr<ByteReader> openByteReader(const std::string& location, const std::string& postData = {});

// `reader` as the outside decoders read it, on the decoding thread. With `seekable` false the
// source has no seek and no length (a live stream).
Platform::ByteSource byteSourceOf(std::shared_ptr<ByteReader> reader, bool seekable);

class FileByteReader final : public ByteReader {
public:
    // Throws std::runtime_error when `path` cannot be opened.
    explicit FileByteReader(const std::string& path);
    ~FileByteReader() override;
    FileByteReader(const FileByteReader&) = delete;
    FileByteReader& operator=(const FileByteReader&) = delete;

    std::int64_t read(void* buffer, std::size_t bytes) override;
    int seek(std::int64_t offset, Whence whence) override;
    std::int64_t tell() const override;
    std::int64_t length() const override { return m_length; }

private:
    std::FILE* m_file = nullptr;
    std::int64_t m_length = 0;
};

class MemoryByteReader final : public ByteReader {
public:
    explicit MemoryByteReader(std::vector<std::uint8_t> data, std::string mimeType = {}, bool network = false)
        : m_data(std::move(data)), m_mimeType(std::move(mimeType)), m_network(network)
    {
    }

    std::int64_t read(void* buffer, std::size_t bytes) override;
    int seek(std::int64_t offset, Whence whence) override;
    std::int64_t tell() const override { return m_position; }
    std::int64_t length() const override { return std::int64_t(m_data.size()); }
    bool isNetworkStream() const override { return m_network; }
    std::string mimeType() const override { return m_mimeType; }

private:
    std::vector<std::uint8_t> m_data;
    std::string m_mimeType;
    bool m_network = false;
    std::int64_t m_position = 0;
};

}  // namespace Corvelane::Audio
