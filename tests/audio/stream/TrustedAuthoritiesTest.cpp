// SPDX-License-Identifier: GPL-3.0-or-later
// Every web reader of the audio sources over TLS from a host whose certificate only the
// "TrustedCertificateFile" setting vouches for: playlists, segments and keys (the document
// fetch) and streams (the windowed reader and its probe) are read; without the setting the
// same host is refused.

#include "audio/stream/DocumentFetch.h"
#include "audio/stream/HttpFileReader.h"
#include "foundation/records/OnlineService.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_audio_stream_TrustedAuthoritiesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

struct TrustedHost {
    TempDir dir;
    LoopbackTls tls = makeLoopbackCertificate(dir.path().string());
    LoopbackHttpServer server{[](const LoopbackRequest&) {
                                  return LoopbackReply::make(200, "#EXTM3U\n#EXT-X-ENDLIST\n", "audio/mpegurl");
                              },
                              tls};
    ~TrustedHost() { Net::setTrustedCertificateFile(std::string()); }
};

// What each reader got from `url`: its bytes, empty when refused.
struct Reader {
    const char* what;
    std::function<std::string(const std::string& url)> read;
};

const std::vector<Reader>& readers()
{
    static const std::vector<Reader> all = {
        {"a playlist, segment or key", [](const std::string& url) { return Audio::fetchDocument(url).body; }},
        {"a stream",
         [](const std::string& url) {
             File::HttpFileReader reader(url, "", File::HttpFileReader::DefaultWindowSize);
             std::string bytes(64, '\0');
             if (!reader.startDownload(0)) return std::string();
             const std::int64_t n = reader.read(bytes.data(), std::int64_t(bytes.size()));
             return n > 0 ? bytes.substr(0, std::size_t(n)) : std::string();
         }},
        {"a stream's probe", [](const std::string& url) { return File::HttpFileReader::sniffMimeType(url).mimeType; }},
    };
    return all;
}

}  // namespace

TEST(TrustedAuthorities, EveryStreamReaderTrustsTheSettingAndOnlyIt)
{
    TrustedHost host;
    const std::string url = host.server.url("/list.m3u8");
    for (const auto& reader : readers()) {
        Net::setTrustedCertificateFile(std::string());
        EXPECT_EQ(reader.read(url), "") << reader.what << ": a host no authority vouches for";
        Net::setTrustedCertificateFile(host.tls.certificateFile);
        const std::string got = reader.read(url);
        EXPECT_TRUE(got.rfind("#EXTM3U", 0) == 0 || got == "audio/mpegurl") << reader.what << ": " << got;
    }
}

}  // namespace TestFile_audio_stream_TrustedAuthoritiesTest
