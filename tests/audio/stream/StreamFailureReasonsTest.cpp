// SPDX-License-Identifier: GPL-3.0-or-later
// Why a stream could not be had, as its reader keeps it for whoever tells the user: hosts on
// loopback that reset the connection as it is taken or once the request came, redirect to a
// local file, or answer a secure request in the clear.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio/stream/HttpFileReader.h"
#include "audio/stream/StreamFailure.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RawTcpHost.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_stream_StreamFailureReasonsTest {

using namespace Corvelane;
using namespace Corvelane::File;
using namespace Corvelane::Testing;

namespace {

const char* kindName(std::optional<StreamFailure> failure)
{
    if (!failure)
        return "none";
    switch (failure->kind) {
    case StreamFailureKind::status: return "status";
    case StreamFailureKind::webPage: return "webPage";
    case StreamFailureKind::redirectLoop: return "redirectLoop";
    case StreamFailureKind::tooManyRedirects: return "tooManyRedirects";
    case StreamFailureKind::plainHttpRedirect: return "plainHttpRedirect";
    case StreamFailureKind::redirectNotWeb: return "redirectNotWeb";
    case StreamFailureKind::hostNotFound: return "hostNotFound";
    case StreamFailureKind::connectionRefused: return "connectionRefused";
    case StreamFailureKind::connectionReset: return "connectionReset";
    case StreamFailureKind::notSecure: return "notSecure";
    case StreamFailureKind::unreadable: return "unreadable";
    case StreamFailureKind::certificateExpired: return "certificateExpired";
    case StreamFailureKind::certificateName: return "certificateName";
    case StreamFailureKind::certificateUntrusted: return "certificateUntrusted";
    case StreamFailureKind::silent: return "silent";
    }
    return "?";
}

}  // namespace

TEST(StreamFailureReasons, EachWayAHostFailsTheStreamIsKeptAsItsOwnReason)
{
    TempDir dir;
    const LoopbackTls tls = makeLoopbackCertificate(dir.path().string());
    RawTcpHost atAccept(RawAnswer::resetAtAccept);
    RawTcpHost afterRequest(RawAnswer::resetAfterRequest);
    RawTcpHost plain(RawAnswer::plainBadRequest);
    LoopbackHttpServer toFile([](const LoopbackRequest&) { return LoopbackReply::redirect(302, "file:///etc/passwd"); },
                              tls);
    const struct {
        const char* what;
        std::string url;
        const char* kind;
    } cases[] = {
        {"a host that resets the connection as it takes it", atAccept.url("http"), "connectionReset"},
        {"a secure host that resets the connection as it takes it", atAccept.url("https"), "connectionReset"},
        {"a host that resets the connection once the request came", afterRequest.url("http"), "connectionReset"},
        {"a secure host that resets the connection once the request came", afterRequest.url("https"),
         "connectionReset"},
        {"a redirect to a local file, refused", toFile.url("/track.flac"), "redirectNotWeb"},
        {"a secure address whose host answers in the clear", plain.url("https"), "notSecure"},
    };
    for (const auto& c : cases) {
        HttpReaderOptions options;
        options.caFile = tls.certificateFile;
        HttpFileReader reader(c.url, "", HttpFileReader::DefaultWindowSize, options);
        reader.startDownload(0);
        EXPECT_TRUE(reader.failed()) << c.what;
        EXPECT_STREQ(kindName(takeStreamFailure(c.url)), c.kind) << c.what;
    }
}

}  // namespace TestFile_audio_stream_StreamFailureReasonsTest
