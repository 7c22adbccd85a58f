// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The byte stream every network audio source reads: a local "file://" address through the
// standard file interface, any http or https address through an HttpFileReader. Readers of
// segmented streams (the HLS receiver, the MPEG-TS demultiplexer, the DASH segment stream)
// derive from it and serve bytes of their own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/source/ByteReader.h"
#include "audio/stream/HttpFileReader.h"

namespace Corvelane::File {

class UrlReader : public Audio::ByteReader {
public:
    // Opens `url` and, for a web address, waits for the first reply's head. Throws
    // std::runtime_error: "Invalid path" (an empty file path), "Cannot start URL download",
    // or "Cannot open file" when a local file does not open.
    UrlReader(const std::string& url, const std::string& postBody,
              HttpReaderOptions options = HttpReaderOptions());
    ~UrlReader() override;

    // An address taken from a playlist or a manifest: only http and https, never a local
    // file. Throws as the constructor does ("Cannot start URL download" for any other scheme).
    static std::shared_ptr<UrlReader> openRemote(const std::string& url, const std::string& postBody = {});

    std::int64_t read(void* buffer, std::size_t bytes) override;
    int seek(std::int64_t offset, Whence whence) override;
    std::int64_t tell() const override;
    std::int64_t length() const override;
    bool isNetworkStream() const override { return isRemote(); }
    bool transferFailed() const override;
    bool continuePastEnd(std::int64_t from) override;
    std::string mimeType() const override;
    // Ends a blocked read at once (it returns -1). The transfer's place is then lost: reads
    // fail, and so does a seek from the current place, until a seek from the start or the end
    // sets it again.
    // Any thread.
    void interrupt() override;

    // Releases the file or the transfer; later operations fail. Owner's thread.
    virtual void close();
    virtual bool atEnd() const;
    virtual bool isLocalFile() const { return m_file != nullptr; }
    virtual bool isRemote() const { return m_http != nullptr; }
    const std::string& url() const { return m_url; }

protected:
    // For derived readers that serve bytes of their own.
    explicit UrlReader(std::string url) : m_url(std::move(url)) {}
    // The seek of a forward-only stream now at `position`: the bytes up to the target are read
    // and dropped. 0, or -1 for a target behind, another whence, or an end before the target.
    int m_seekByReading(std::int64_t offset, Whence whence, std::int64_t position);

private:
    std::string m_url;
    std::unique_ptr<Audio::ByteReader> m_file;
    std::shared_ptr<HttpFileReader> m_http;
    std::atomic<bool> m_placeLost{false};
};

}  // namespace Corvelane::File
