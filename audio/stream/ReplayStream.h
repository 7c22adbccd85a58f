// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A forward-only byte stream (segments of a live stream) that can still go back to its
// first bytes: decoders read a header, then seek back to the start to read it again.

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/stream/UrlReader.h"

namespace Corvelane::Audio {

class ReplayStream final : public File::UrlReader {
public:
    // Keeps up to `keepBytes` of the first bytes of `inner`.
    explicit ReplayStream(std::shared_ptr<File::UrlReader> inner, std::size_t keepBytes = 1 << 20);

    std::int64_t read(void* buffer, std::size_t bytes) override;
    // Any position within the kept first bytes, or forward.
    int seek(std::int64_t offset, Whence whence) override;
    std::int64_t tell() const override { return m_position; }
    std::int64_t length() const override { return m_inner->length(); }
    std::string mimeType() const override { return m_inner->mimeType(); }
    void interrupt() override { m_inner->interrupt(); }
    void close() override { m_inner->close(); }
    bool atEnd() const override { return m_position >= m_innerPosition && m_inner->atEnd(); }
    bool isLocalFile() const override { return false; }
    bool isRemote() const override { return true; }

private:
    std::shared_ptr<File::UrlReader> m_inner;
    std::size_t m_keep;
    std::vector<std::uint8_t> m_kept;
    std::int64_t m_position = 0;       // of the next byte handed out
    std::int64_t m_innerPosition = 0;  // bytes taken from the inner stream
};

}  // namespace Corvelane::Audio
