// SPDX-License-Identifier: GPL-3.0-or-later
// Why a stream could not be had, as its reader keeps it for whoever tells the user: hosts on
// loopback that reset the connection as it is taken or once the request came, redirect to a
// local file, or answer a secure request in the clear; addresses that give a station's playlist
// (.pls, .m3u) in place of its stream.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio/stream/HttpFileReader.h"
#include "audio/stream/StreamFailure.h"
#include "tests/audio/stream/StreamChecks.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RawTcpHost.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_stream_StreamFailureReasonsTest {

using namespace Corvelane;
using namespace Corvelane::File;
using namespace Corvelane::Testing;

namespace {

// Drives the HTTP reader and the source factory against loopback hosts that fail in a known way,
// then checks which reason was kept for the address. Each case pairs an address with the expected
// kind as text; after the attempt the test takes the failure by that same address and kindName()
// turns it into text to compare. The first test uses HttpFileReader directly, the second goes
// through openNetworkSource(). The attempt has to come first, since it is what leaves the reason
// behind.
const char* kindName(std::optional<StreamFailure> failure)
{
    // No kept failure gets a name of its own, so a case whose reason was never recorded fails with
    // "none" in the message and not with an access to an empty optional.
    if (!failure)
        return "none";
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added. A value outside the list falls through to "?", which matches no
    // expected kind.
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
    case StreamFailureKind::playlist: return "playlist";
    case StreamFailureKind::changed: return "changed";
    }
    return "?";
}

}  // namespace

TEST(StreamFailureReasons, EachWayAHostFailsTheStreamIsKeptAsItsOwnReason)
{
    TempDir dir;
    // The same certificate serves two ends: the redirecting host presents it, and the readers
    // below get its file as their CA file. Without that the redirect case could end as a
    // certificate failure before any redirect was seen.
    const LoopbackTls tls = makeLoopbackCertificate(dir.path().string());
    RawTcpHost atAccept(RawAnswer::resetAtAccept);
    RawTcpHost afterRequest(RawAnswer::resetAfterRequest);
    RawTcpHost plain(RawAnswer::plainBadRequest);
    LoopbackHttpServer toFile([](const LoopbackRequest&) { return LoopbackReply::redirect(302, "file:///etc/passwd"); },
                              tls);
    // Two hosts appear under both http and https. The scheme makes the addresses differ, so each
    // case looks up its own reason although the host is shared.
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
        // failed() is asked straight after this call, so the test also requires that the outcome
        // is settled by the time startDownload() returns.
        reader.startDownload(0);
        EXPECT_TRUE(reader.failed()) << c.what;
        // The lookup uses the address the reader was given, not the one a redirect points to: the
        // refused file target is found under the address of the host that sent it.
        EXPECT_STREQ(kindName(takeStreamFailure(c.url)), c.kind) << c.what;
    }
}

TEST(StreamFailureReasons, AStationsPlaylistInPlaceOfItsStreamIsKeptAsAPlaylist)
{
    // The handler captures this string by reference. It is declared before the host, so it is
    // destroyed after it.
    const std::string entry = "http://127.0.0.1:9/station.mp3\n";
    LoopbackHttpServer host([&](const LoopbackRequest& request) {
        if (request.target == "/station.pls")
            return LoopbackReply::make(200, "[playlist]\nNumberOfEntries=1\nFile1=" + entry, "audio/x-scpls");
        if (request.target == "/station.m3u")
            return LoopbackReply::make(200, entry, "audio/x-mpegurl");
        // The type is one used for HLS, but the body holds only plain entries and no #EXT-X- tags,
        // so the type alone must not make it a stream.
        if (request.target == "/stations")
            return LoopbackReply::make(200, "#EXTM3U\n#EXTINF:-1,Station\n" + entry, "audio/mpegurl");
        // The type says nothing of a playlist here, which leaves the .pls ending of the address to
        // tell.
        if (request.target == "/list.pls")
            return LoopbackReply::make(200, "[playlist]\nFile1=" + entry, "text/plain");
        // "/gone.pls" ends up here. Its name looks like a playlist, yet the expected kind is
        // "status": a failed answer outranks the ending.
        return LoopbackReply::make(404, "not here", "text/plain");
    });
    const struct {
        const char* what;
        const char* target;
        const char* kind;
    } cases[] = {
        {"a .pls by its type", "/station.pls", "playlist"},
        {"an .m3u of addresses by its type", "/station.m3u", "playlist"},
        {"a list of addresses served as an HLS playlist", "/stations", "playlist"},
        {"a .pls by its name alone", "/list.pls", "playlist"},
        {"a .pls its host does not have: the host's answer", "/gone.pls", "status"},
    };
    for (const auto& c : cases) {
        const std::string url = host.url(c.target);
        // No MIME type is passed, so the factory gets an empty one and the host's answer and the
        // address have to decide. The attempt must also yield no source, not just leave a reason.
        EXPECT_FALSE(openNetworkSource(url)) << c.what;
        EXPECT_STREQ(kindName(takeStreamFailure(url)), c.kind) << c.what;
    }
}

}  // namespace TestFile_audio_stream_StreamFailureReasonsTest
