// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed HTTP reader against a loopback server: bytes equal the served file, the window
// slides or asks again with "Range", servers that ignore "Range" or answer another range,
// lengths the server does not give, stalls, interrupts, and addresses that are no web
// addresses.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "audio/stream/HttpFileReader.h"
#include "audio/stream/IcyMetadataFilter.h"
#include "audio/stream/StreamFailure.h"
#include "audio/stream/UrlReader.h"
#include "tests/audio/stream/StreamChecks.h"
#include "tests/audio/stream/StreamServer.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_stream_HttpFileReaderTest {

using namespace Corvelane;
using namespace Corvelane::File;
using namespace Corvelane::Testing;

namespace {

constexpr std::int64_t Endless = std::numeric_limits<std::int64_t>::max();

std::string patternBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    std::uint32_t x = 12345;
    for (auto& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return bytes;
}

// Everything the reader hands out from its position on, in reads of `chunk` bytes.
std::string drain(HttpFileReader& reader, std::size_t chunk = 4096)
{
    std::string got;
    std::string buffer(chunk, '\0');
    for (;;) {
        const std::int64_t n = reader.read(buffer.data(), std::int64_t(chunk));
        if (n <= 0)
            break;
        got.append(buffer, 0, std::size_t(n));
    }
    return got;
}

// Waits until the transfer has stopped by itself (the window is full or the body ended).
void awaitTransferStop(HttpFileReader& reader)
{
    while (reader.transferRunning())
        std::this_thread::yield();
}

}  // namespace

TEST(HttpFileReader, AResourceShorterThanTheWindowComesInOneRequestWithoutRange)
{
    StreamServer server;
    const std::string body = patternBytes(70500);
    server.put("/a.bin", body, "audio/mpeg; charset=binary");
    HttpFileReader reader(server.url("/a.bin"), "", HttpFileReader::DefaultWindowSize);
    ASSERT_TRUE(reader.startDownload(0));
    EXPECT_EQ(reader.mimeType(), "audio/mpeg");
    EXPECT_EQ(reader.totalLength(), 70500);
    EXPECT_TRUE(sameBytes(drain(reader, 3000), body));
    char extra;
    EXPECT_EQ(reader.read(&extra, 1), 0);
    EXPECT_EQ(server.rangesOf("/a.bin"), std::vector<std::string>{""});
}

TEST(HttpFileReader, AConsumerLaggingPastTheWindowAsksAgainFromItsPosition)
{
    StreamServer server;
    const std::string body = patternBytes(300000);
    server.put("/big.bin", body, "audio/mpeg");
    HttpFileReader reader(server.url("/big.bin"), "", 65536);
    ASSERT_TRUE(reader.startDownload(0));
    std::string got(1000, '\0');
    ASSERT_EQ(reader.read(got.data(), 1000), 1000);
    awaitTransferStop(reader);  // the window filled while the consumer lagged
    got += drain(reader);
    EXPECT_TRUE(sameBytes(got, body));
    const auto ranges = server.rangesOf("/big.bin");
    ASSERT_GE(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    // The window slid past the consumed bytes before it filled, or filled before the
    // consumer took any.
    EXPECT_TRUE(ranges[1] == "bytes=66536-300000" || ranges[1] == "bytes=65536-300000") << ranges[1];
}

TEST(HttpFileReader, SeeksMoveThePositionAndAReadOutsideTheWindowAsksForIt)
{
    StreamServer server;
    const std::string body = patternBytes(200000);
    server.put("/s.bin", body, "audio/mpeg");
    UrlReader reader(server.url("/s.bin"), "");
    HttpFileReader direct(server.url("/s.bin"), "", 50000);
    ASSERT_TRUE(direct.startDownload(0));
    awaitTransferStop(direct);
    direct.setReadPosition(150000);
    std::string got(100, '\0');
    ASSERT_EQ(direct.read(got.data(), 100), 100);
    EXPECT_TRUE(sameBytes(got, body.substr(150000, 100)));
    EXPECT_EQ(server.rangesOf("/s.bin").back(), "bytes=150000-200000");

    // The byte-stream face: a seek to the very end reads nothing, positions outside are refused.
    EXPECT_EQ(reader.length(), 200000);
    EXPECT_EQ(reader.seek(0, UrlReader::Whence::end), 0);
    char byte;
    EXPECT_EQ(reader.read(&byte, 1), 0);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.seek(-1, UrlReader::Whence::start), -1);
    EXPECT_EQ(reader.seek(1, UrlReader::Whence::current), -1);
    EXPECT_EQ(reader.tell(), 200000);
    EXPECT_EQ(reader.seek(-10, UrlReader::Whence::end), 0);
    std::string tail(10, '\0');
    EXPECT_EQ(reader.read(tail.data(), 10), 10);
    EXPECT_TRUE(sameBytes(tail, body.substr(199990)));
}

TEST(HttpFileReader, AServerThatIgnoresRangeHasItsBytesBeforeThePositionPassedOver)
{
    StreamServer server(/*ignoreRange=*/true);
    const std::string body = patternBytes(120000);
    server.put("/r.bin", body, "audio/mpeg");
    HttpFileReader reader(server.url("/r.bin"), "", 40000);
    ASSERT_TRUE(reader.startDownload(0));
    awaitTransferStop(reader);
    reader.setReadPosition(90000);
    EXPECT_TRUE(sameBytes(drain(reader, 7000), body.substr(90000)));
}

TEST(HttpFileReader, AnAnswerFromAnotherPositionFailsTheRead)
{
    // A server that answers every range from its own idea of where to start.
    const std::string body = patternBytes(30000);
    LoopbackHttpServer server([&](const LoopbackRequest& request) {
        if (request.headers.count("range"))
            return LoopbackReply::make(206, body.substr(0, 100), "audio/mpeg",
                                       "Content-Range: bytes 0-99/30000\r\n");
        return LoopbackReply::make(200, body, "audio/mpeg");
    });
    HttpFileReader reader(server.url("/x"), "", 10000);
    ASSERT_TRUE(reader.startDownload(0));
    awaitTransferStop(reader);
    reader.setReadPosition(20000);
    char buffer[100];
    EXPECT_EQ(reader.read(buffer, 100), -1);
    EXPECT_TRUE(reader.failed());
}

TEST(HttpFileReader, LengthsTheServerDoesNotGive)
{
    struct Case {
        const char* name;
        bool sendLength;
        std::string headers;
        std::size_t size;
        std::int64_t lengthAtStart;
    };
    const std::vector<Case> cases = {
        {"no length: endless until the body ends", false, "", 300000, Endless},
        {"Icecast's tiny length means endless", true, "Server: IceCast\r\n", 900, Endless},
        {"a version after the name is another server", true, "Server: Icecast 2.4.4\r\n", 900, 900},
        {"a real length above the Icecast limit", true, "Server: icecast\r\n", 10000, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamServer server;
        StreamServer::File file;
        file.body = patternBytes(c.size);
        file.contentType = "audio/aacp";
        file.extraHeaders = c.headers;
        file.sendLength = c.sendLength;
        server.put("/live", file);
        // A window smaller than every body: the transfer cannot end before the check.
        HttpFileReader reader(server.url("/live"), "", 512);
        ASSERT_TRUE(reader.startDownload(0));
        EXPECT_EQ(reader.totalLength(), c.lengthAtStart);
        EXPECT_TRUE(sameBytes(drain(reader), file.body));
    }
}

TEST(HttpFileReader, ABodyWithoutALengthTellsItsLengthWhenItEnds)
{
    StreamServer server;
    StreamServer::File file;
    file.body = patternBytes(5000);
    file.sendLength = false;
    server.put("/short", file);
    HttpFileReader reader(server.url("/short"), "", HttpFileReader::DefaultWindowSize);
    ASSERT_TRUE(reader.startDownload(0));
    EXPECT_TRUE(sameBytes(drain(reader), file.body));
    EXPECT_EQ(reader.totalLength(), 5000);
}

TEST(HttpFileReader, AStalledServerEndsInAnIdleTimeOutError)
{
    LoopbackHttpServer server([](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::make(200, std::string(50000, 'x'), "audio/mpeg");
        reply.stallAfter = 1000;
        return reply;
    });
    HttpFileReader::Options options;
    options.idle = std::chrono::milliseconds(1000);
    HttpFileReader reader(server.url("/stall"), "", HttpFileReader::DefaultWindowSize, options);
    ASSERT_TRUE(reader.startDownload(0));
    std::string buffer(5000, '\0');
    // The first 1000 bytes come; the rest never does, and the transfer gives up: what came is
    // handed out, then the failure.
    EXPECT_EQ(reader.read(buffer.data(), 5000), 1000);
    EXPECT_EQ(buffer.substr(0, 1000), std::string(1000, 'x'));
    EXPECT_EQ(reader.read(buffer.data(), 5000), -1);
    EXPECT_TRUE(reader.failed());
}

TEST(HttpFileReader, InterruptEndsABlockedReadAtOnce)
{
    LoopbackHttpServer server([](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::make(200, std::string(50000, 'x'), "audio/mpeg");
        reply.stallAfter = 10;
        return reply;
    });
    UrlReader reader(server.url("/stall"), "");
    auto blocked = std::async(std::launch::async, [&] {
        std::string buffer(5000, '\0');
        return reader.read(buffer.data(), buffer.size());
    });
    // The read may not have begun waiting when the first interrupt comes: interrupt until it
    // returns (the idle time-out, 30 s, is far away).
    while (blocked.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        reader.interrupt();
    EXPECT_EQ(blocked.get(), -1);
}

// A stop between two reads loses the stream's place: what follows must not be the file's
// first bytes taken for the ones after the place, so reads fail until a seek sets it again.
TEST(HttpFileReader, AfterAnInterruptReadsFailUntilASeekSetsThePlace)
{
    const std::string body = patternBytes(200000);
    StreamServer server;
    server.put("/a.mp3", body, "audio/mpeg");
    UrlReader reader(server.url("/a.mp3"), "");
    std::string buffer(1000, '\0');
    ASSERT_EQ(reader.read(buffer.data(), buffer.size()), 1000);
    reader.interrupt();
    EXPECT_EQ(reader.read(buffer.data(), buffer.size()), -1);
    EXPECT_EQ(reader.seek(10, Audio::ByteReader::Whence::current), -1) << "the place a relative seek starts from is gone";
    ASSERT_EQ(reader.seek(150000, Audio::ByteReader::Whence::start), 0);
    ASSERT_EQ(reader.read(buffer.data(), buffer.size()), 1000);
    EXPECT_EQ(buffer, body.substr(150000, 1000));
}

TEST(HttpFileReader, HttpsIsReadWithTheServersCertificateVerified)
{
    TempDir dir;
    const LoopbackTls tls = makeLoopbackCertificate(dir.path().string());
    const std::string body = patternBytes(200000);
    LoopbackHttpServer server([&](const LoopbackRequest&) { return LoopbackReply::make(200, body, "audio/mpeg"); },
                              tls);
    HttpReaderOptions trusted;
    trusted.caFile = tls.certificateFile;
    UrlReader reader(server.url("/a.mp3"), "", trusted);
    EXPECT_EQ(reader.mimeType(), "audio/mpeg");
    std::string got(body.size(), '\0');
    ASSERT_TRUE(reader.readFully(got.data(), got.size()));
    EXPECT_TRUE(sameBytes(got, body));
    // A certificate nobody vouches for is refused.
    EXPECT_THROW(UrlReader(server.url("/a.mp3"), ""), std::runtime_error);
}

TEST(UrlReader, AddressesThatCannotBeReadFailConstructionWithTheirText)
{
    TempDir dir;
    LoopbackHttpServer loops([](const LoopbackRequest& request) {
        return LoopbackReply::redirect(302, request.target + "x");
    });
    LoopbackHttpServer toFile([](const LoopbackRequest&) { return LoopbackReply::redirect(302, "file:///etc/passwd"); });
    struct Case {
        std::string url;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"file://", "Invalid path"},
        {"file://" + dir.file("missing.mp3"), "Cannot open file"},
        {"ftp://127.0.0.1/x.mp3", "Cannot start URL download"},
        {"gopher://127.0.0.1/x", "Cannot start URL download"},
        {"http://", "Cannot start URL download"},
        {loops.url("/loop"), "Cannot start URL download"},
        {toFile.url("/to-file"), "Cannot start URL download"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            UrlReader reader(c.url, "");
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).substr(0, c.error.size()), c.error);
        }
    }
    EXPECT_THROW(UrlReader::openRemote("file://" + dir.file("x")), std::runtime_error);
}

TEST(HttpFileReader, SniffingFindsTheTypeInTheHeadOrInTheBody)
{
    StreamServer server;
    struct Case {
        const char* path;
        std::string contentType;
        std::string body;
        std::string headers;
        bool sendLength;
        std::string type;
        std::int64_t length;
    };
    const std::vector<Case> cases = {
        {"/plain", "Audio/MPEG; charset=x", "abc", "", true, "audio/mpeg", 3},
        {"/no-length", "audio/aac", "abc", "", false, "audio/aac", Endless},
        {"/icecast", "audio/mpeg", "abc", "Server: icecast\r\n", true, "audio/mpeg", Endless},
        {"/in-body", "application/octet-stream", "ICY 200 OK\r\nCONTENT-TYPE:Audio/AACP\r\n\r\n", "", true, "audio/aacp", -1},
        {"/in-body-blank", "application/octet-stream", "Content-Type: audio/mpeg ; x=y\r\n", "", true, "audio/mpeg", -1},
        {"/nothing", "application/octet-stream", "no header here", "", true, "", -1},
    };
    for (const auto& c : cases) {
        StreamServer::File file;
        file.body = c.body;
        file.contentType = c.contentType;
        file.extraHeaders = c.headers;
        file.sendLength = c.sendLength;
        server.put(c.path, file);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const MimeSniffResult result = HttpFileReader::sniffMimeType(server.url(c.path));
        EXPECT_EQ(result.mimeType, c.type);
        EXPECT_EQ(result.contentLength, c.length < 0 ? std::int64_t(c.body.size()) : c.length);
    }
    const MimeSniffResult missing = HttpFileReader::sniffMimeType(server.url("/missing"));
    EXPECT_EQ(missing.mimeType, "");
    EXPECT_EQ(missing.contentLength, 0);
}

TEST(HttpFileReader, ASilentServerSniffsAsNothingWithinTheLimit)
{
    LoopbackHttpServer server([](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n";
        reply.body = std::string(100000, 'x');
        reply.stallAfter = 0;
        return reply;
    });
    const MimeSniffResult result = HttpFileReader::sniffMimeType(server.url("/quiet"), std::chrono::milliseconds(1000));
    EXPECT_EQ(result.mimeType, "");
    EXPECT_EQ(result.contentLength, 0);
}

TEST(HttpFileReaderResume, AConnectionThatBreaksOffIsAskedAgainFromItsByteWhereTheHostServesRanges)
{
    const std::string body = patternBytes(300000);
    const struct {
        const char* what;
        bool ranges;        // the host says it serves byte ranges
        bool breaksAlways;  // every later answer breaks off too
        bool whole;         // the reader hands out the whole body
        std::size_t asked;  // requests in all
        bool redirected = false;  // the track is opened at an address that redirects to it
    } cases[] = {
        {"breaks off once where ranges are served: read whole", true, false, true, 2},
        {"breaks off every time: three more tries, then the read fails", true, true, false, 4},
        {"no ranges served: the read fails at once", false, false, false, 1},
        // The address the track was asked at sends it on (307): the redirect is asked once,
        // the resume goes straight to where it led.
        {"behind a redirect, breaks off once: asked again where the redirect led", true, false, true, 3, true},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer server([&](const LoopbackRequest& request) {
            if (request.target == "/moved") return LoopbackReply::redirect(307, "/track.flac");
            const auto range = request.headers.find("range");
            const std::size_t first = range == request.headers.end() ? 0 : std::stoul(range->second.substr(6));
            LoopbackReply reply =
                first == 0 ? LoopbackReply::make(200, body, "audio/flac", c.ranges ? "Accept-Ranges: bytes\r\n" : "")
                           : LoopbackReply::make(206, body.substr(first), "audio/flac",
                                                 "Accept-Ranges: bytes\r\nContent-Range: bytes " + std::to_string(first) +
                                                     "-" + std::to_string(body.size() - 1) + "/" +
                                                     std::to_string(body.size()) + "\r\n");
            // The first answer breaks off part-way; with `breaksAlways` every later one before
            // its first byte, so that no try makes progress.
            if (first == 0)
                reply.closeAfter = 100000;
            else if (c.breaksAlways)
                reply.closeAfter = 0;
            return reply;
        });
        HttpFileReader reader(server.url(c.redirected ? "/moved" : "/track.flac"), "", HttpFileReader::DefaultWindowSize);
        ASSERT_TRUE(reader.startDownload(0)) << c.what;
        const std::string got = drain(reader);
        if (c.whole)
            EXPECT_TRUE(got == body) << c.what << ": " << got.size() << " bytes";
        else
            EXPECT_LT(got.size(), body.size()) << c.what;
        EXPECT_EQ(reader.failed(), !c.whole) << c.what;
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), c.asked) << c.what;
        std::size_t redirects = 0;
        for (const auto& request : requests)
            redirects += request.target == "/moved";
        EXPECT_EQ(redirects, c.redirected ? 1u : 0u) << c.what;
    }
}

// A connection that breaks off is asked again from its byte; only an answer of the same
// resource is read on from there. Another body (another length, another version by its
// validators, a range of a file of another length or from another byte) would play another
// file's bytes from the old offset: the read stops where the first body's bytes end, and the
// reason is kept for the words that tell it.
TEST(HttpFileReaderResume, AResumeAnsweredWithAnotherFileIsNotReadOnFromTheOldOffset)
{
    const std::string body = patternBytes(300000);
    // Another rendition of the track: other bytes, another length.
    const std::string other = patternBytes(390000).substr(7);
    const std::string validators = "ETag: \"v1\"\r\nLast-Modified: Sun, 03 Jan 2027 10:00:00 GMT\r\n";
    const auto range = [](std::size_t first, std::size_t last, std::size_t total) {
        return "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
               std::to_string(total) + "\r\n";
    };
    const struct {
        const char* what;
        bool firstValidators;  // the first answer gives an ETag and Last-Modified
        // The answer to the resume from byte `from`: its status, body and extra headers.
        std::function<LoopbackReply(std::size_t from)> resume;
        bool whole;
        bool changed;  // the reason kept is that the host sent another file
    } cases[] = {
        {"206, the same file from the byte", true,
         [&](std::size_t from) {
             return LoopbackReply::make(206, body.substr(from), "audio/flac",
                                        validators + range(from, body.size() - 1, body.size()));
         },
         true, false},
        {"200, the same file whole, the same validators", true,
         [&](std::size_t) { return LoopbackReply::make(200, body, "audio/flac", validators); }, true, false},
        {"200, the same file whole, no validators either time", false,
         [&](std::size_t) { return LoopbackReply::make(200, body, "audio/flac"); }, true, false},
        {"200, another body of another length", true,
         [&](std::size_t) { return LoopbackReply::make(200, other, "audio/flac", validators); }, false, true},
        {"200, another body of another length, no validators", false,
         [&](std::size_t) { return LoopbackReply::make(200, other, "audio/flac"); }, false, true},
        {"200, a body of the same length but another ETag", true,
         [&](std::size_t) {
             return LoopbackReply::make(200, other.substr(0, body.size()), "audio/flac",
                                        "ETag: \"v2\"\r\nLast-Modified: Sun, 03 Jan 2027 10:00:00 GMT\r\n");
         },
         false, true},
        {"200, a body of the same length but another Last-Modified", true,
         [&](std::size_t) {
             return LoopbackReply::make(200, other.substr(0, body.size()), "audio/flac",
                                        "ETag: \"v1\"\r\nLast-Modified: Sun, 03 Jan 2027 11:00:00 GMT\r\n");
         },
         false, true},
        {"206 from the byte, of a file of another length", true,
         [&](std::size_t from) {
             return LoopbackReply::make(206, other.substr(from), "audio/flac",
                                        validators + range(from, other.size() - 1, other.size()));
         },
         false, true},
        {"206 from the byte, another ETag", true,
         [&](std::size_t from) {
             return LoopbackReply::make(206, other.substr(from, body.size() - from), "audio/flac",
                                        "ETag: \"v2\"\r\n" + range(from, body.size() - 1, body.size()));
         },
         false, true},
        {"206 from another byte", true,
         [&](std::size_t) {
             return LoopbackReply::make(206, body, "audio/flac", validators + range(0, body.size() - 1, body.size()));
         },
         false, false},
        {"206 without a Content-Range", true,
         [&](std::size_t from) { return LoopbackReply::make(206, body.substr(from), "audio/flac", validators); },
         false, false},
    };
    for (const auto& c : cases) {
        const std::string url = "/track.flac";
        LoopbackHttpServer server([&](const LoopbackRequest& request) {
            const auto asked = request.headers.find("range");
            if (asked == request.headers.end()) {
                LoopbackReply reply = LoopbackReply::make(
                    200, body, "audio/flac", std::string("Accept-Ranges: bytes\r\n") + (c.firstValidators ? validators : ""));
                reply.closeAfter = 100000;
                return reply;
            }
            return c.resume(std::stoul(asked->second.substr(6)));
        });
        HttpFileReader reader(server.url(url), "", HttpFileReader::DefaultWindowSize);
        ASSERT_TRUE(reader.startDownload(0)) << c.what;
        const std::string got = drain(reader);
        EXPECT_EQ(server.requests().size(), 2u) << c.what;
        if (c.whole) {
            EXPECT_TRUE(got == body) << c.what << ": " << got.size() << " bytes";
            EXPECT_FALSE(reader.failed()) << c.what;
        } else {
            // Every byte handed out is the first file's, in its place, and none after it.
            EXPECT_EQ(got.size(), 100000u) << c.what;
            EXPECT_TRUE(got == body.substr(0, got.size())) << c.what;
            EXPECT_TRUE(reader.failed()) << c.what;
        }
        const auto kept = takeStreamFailure(server.url(url));
        EXPECT_EQ(kept && kept->kind == StreamFailureKind::changed, c.changed) << c.what;
    }
}

// A host that goes quiet part-way is asked again from its byte once the idle limit passes,
// as one that dropped the connection; one that sends its head and then nothing at all is
// given up on at the first byte's limit, long before the idle one.
TEST(HttpFileReaderResume, AnIdleTimeOutIsAskedAgainFromItsByteAndASilentStartGivesUpAtItsOwnLimit)
{
    const std::string body = patternBytes(300000);
    const struct {
        const char* what;
        std::size_t stallAt;  // the first answer's bytes before it goes quiet
        bool whole;
        std::size_t asked;
    } cases[] = {
        {"quiet half-way once: asked again from its byte, read whole", 150000, true, 2},
        {"the head and then nothing: the read fails at the first byte's limit", 0, false, 1},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer server([&](const LoopbackRequest& request) {
            const auto range = request.headers.find("range");
            if (range == request.headers.end()) {
                LoopbackReply reply = LoopbackReply::make(200, body, "audio/flac", "Accept-Ranges: bytes\r\n");
                reply.stallAfter = c.stallAt;
                return reply;
            }
            const std::size_t first = std::stoul(range->second.substr(6));
            return byteRangeReply(body, first, "audio/flac");
        });
        HttpFileReader::Options options;
        options.idle = std::chrono::milliseconds(1000);
        options.firstByte = std::chrono::milliseconds(1000);
        HttpFileReader reader(server.url("/track.flac"), "", HttpFileReader::DefaultWindowSize, options);
        ASSERT_TRUE(reader.startDownload(0)) << c.what;
        const std::string got = drain(reader);
        if (c.whole)
            EXPECT_TRUE(got == body) << c.what << ": " << got.size() << " bytes";
        else
            EXPECT_TRUE(got.empty()) << c.what;
        EXPECT_EQ(reader.failed(), !c.whole) << c.what;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), c.asked) << c.what;
        if (c.asked > 1) {
            EXPECT_EQ(requests[1].headers.at("range"), "bytes=150000-300000") << c.what;
        }
    }
    // The first byte's limit is the idle limit's at most, and shorter by default: a silent start
    // is told within seconds, a stall that has played for a while waits longer.
    EXPECT_LT(HttpFileReader::Options().firstByte, HttpFileReader::Options().idle);
    EXPECT_LE(HttpFileReader::Options().firstByte, std::chrono::milliseconds(10000));
}

TEST(HttpFileReaderResume, ALiveStreamItsHostClosesIsJoinedAgainWithoutRangeAndEndsAfterTheTries)
{
    // What the station sends on the first connection, and what it sends later on a new one.
    const std::string first = patternBytes(100000);
    const std::string later = patternBytes(50000).substr(7000);
    const std::size_t cut = 60000;
    const struct {
        const char* what;
        const char* headers;     // the station's headers besides the type
        std::size_t givingBytes;  // answers (the first one included) that give bytes; later ones close at once
        std::string handedOut;   // all the reader hands out before its last read
        bool fails;              // a failed read, where a given-up station only ends
        std::size_t asked;       // requests in all
    } cases[] = {
        {"closed once: joined again, the new connection's bytes follow, then three empty tries", "icy-name: Loop\r\n",
         2, first.substr(0, cut) + later, false, 5},
        {"closed, and every new connection at once: three tries, then the stream ends", "Server: Icecast 2.4.4\r\n", 1,
         first.substr(0, cut), false, 4},
        {"no live stream: a body of no stated length ends where the host closes", "", 1, first.substr(0, cut), false,
         1},
    };
    for (const auto& c : cases) {
        std::atomic<std::size_t> answered{0};
        LoopbackHttpServer station([&](const LoopbackRequest&) {
            const std::size_t index = answered++;
            LoopbackReply reply;
            // No length: the body ends where the host closes the connection.
            reply.head = std::string("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n") + c.headers;
            reply.body = index == 0 ? first : later;
            if (index == 0)
                reply.closeAfter = cut;
            else if (index >= c.givingBytes)
                reply.closeAfter = 0;
            return reply;
        });
        HttpFileReader reader(station.url("/live.mp3"), "", HttpFileReader::DefaultWindowSize);
        ASSERT_TRUE(reader.startDownload(0)) << c.what;
        const std::string got = drain(reader);
        EXPECT_TRUE(got == c.handedOut) << c.what << ": " << got.size() << " bytes";
        EXPECT_EQ(reader.failed(), c.fails) << c.what;
        const auto requests = station.requests();
        EXPECT_EQ(requests.size(), c.asked) << c.what;
        for (const auto& request : requests)
            EXPECT_EQ(request.headers.count("range"), 0u) << c.what << ": a live stream has no bytes to go back to";
    }
}

TEST(HttpFileReaderResume, ALiveStreamPausedUntilTheWindowFilledGoesOnFromThePresentOnceItsBufferIsPlayed)
{
    // The station sends the present on every connection, and ignores "Range": what came
    // before the pause, what it sends when joined again, and what it sends after that.
    const std::string before = patternBytes(4096);
    const std::string present = patternBytes(9000).substr(8400);
    const std::string afterThat = patternBytes(12000).substr(11000);
    std::atomic<std::size_t> answered{0};
    LoopbackHttpServer station([&](const LoopbackRequest&) {
        const std::size_t index = answered++;
        LoopbackReply reply;
        reply.head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\nicy-name: Loop\r\n";
        reply.body = index == 0 ? before : index == 1 ? present : afterThat;
        return reply;
    });
    const std::size_t window = 1024;
    HttpFileReader reader(station.url("/live.mp3"), "", window);
    ASSERT_TRUE(reader.startDownload(0));
    awaitTransferStop(reader);  // the listener paused until the window filled
    const std::string wanted = before.substr(0, window) + present;
    std::string got;
    std::string buffer(512, '\0');
    while (got.size() < wanted.size()) {
        const std::int64_t n = reader.read(buffer.data(), std::int64_t(std::min(buffer.size(), wanted.size() - got.size())));
        if (n <= 0)
            break;
        got.append(buffer, 0, std::size_t(n));
    }
    // Nothing of the present is passed over as if it were the bytes already played.
    EXPECT_TRUE(got == wanted) << got.size() << " of " << wanted.size() << " bytes";
    EXPECT_EQ(station.requests().size(), 2u);
}


// A body that ends short of what its host announced: fewer bytes than "Content-Length", or a
// chunked body cut inside a chunk. The host is asked again from the byte it stopped at; one
// that answers the range gives the rest, and so does one that sends the whole file again (its
// bytes before that byte passed over); one that refuses it fails the read.
TEST(HttpFileReaderResume, ABodyCutShortOfItsLengthOrInsideAChunkIsAskedAgainFromItsByte)
{
    const std::string body = patternBytes(300000);
    const struct {
        const char* what;
        bool chunkedBody;   // "Transfer-Encoding: chunked", no length
        bool ranges;        // the first answer says "Accept-Ranges: bytes"
        int rangeStatus;    // the answer to a request with "Range": 206, 403, or 200 with the whole body
        bool whole;
        std::size_t asked;
    } cases[] = {
        {"fewer bytes than its length, ranges said: the rest asked for", false, true, 206, true, 2},
        {"fewer bytes than its length, the range refused: the read fails", false, true, 403, false, 2},
        {"chunked, cut inside a chunk, ranges said: the rest asked for", true, true, 206, true, 2},
        {"chunked, cut inside a chunk, the range refused: the read fails", true, true, 403, false, 2},
        // Sent whole again by a host that serves ranges, a body of no length is its file again.
        {"chunked, cut inside a chunk, sent whole again: read on from its byte", true, true, 200, true, 2},
        {"fewer bytes than its length, sent whole again: read on from its byte", false, true, 200, true, 2},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer server([&](const LoopbackRequest& request) {
            const auto range = request.headers.find("range");
            if (range != request.headers.end() && c.rangeStatus != 200) {
                if (c.rangeStatus != 206)
                    return LoopbackReply::make(c.rangeStatus, "no", "text/plain");
                const std::size_t first = std::stoul(range->second.substr(6));
                return byteRangeReply(body, first, "audio/flac");
            }
            LoopbackReply reply;
            const std::string ranges = c.ranges ? "Accept-Ranges: bytes\r\n" : "";
            // The first answer is cut; the whole body sent again is not.
            const bool cut = range == request.headers.end();
            if (c.chunkedBody) {
                reply.head = "HTTP/1.1 200 OK\r\nContent-Type: audio/flac\r\nTransfer-Encoding: chunked\r\n"
                             "Connection: close\r\n" + ranges;
                reply.body = chunkedBody(body, 16384);
                // Inside the eighth chunk.
                if (cut) reply.closeAfter = 7 * (16384 + 8) + 5000;
            } else {
                reply = LoopbackReply::make(200, body, "audio/flac", ranges);
                if (cut) reply.closeAfter = 120000;
            }
            return reply;
        });
        HttpFileReader reader(server.url("/track.flac"), "", HttpFileReader::DefaultWindowSize);
        ASSERT_TRUE(reader.startDownload(0)) << c.what;
        const std::string got = drain(reader);
        if (c.whole) {
            EXPECT_TRUE(got == body) << c.what << ": " << got.size() << " bytes";
        } else {
            EXPECT_LT(got.size(), body.size()) << c.what;
            EXPECT_TRUE(got == body.substr(0, got.size())) << c.what << ": the bytes that came, and no others";
        }
        EXPECT_EQ(reader.failed(), !c.whole) << c.what;
        EXPECT_EQ(server.requests().size(), c.asked) << c.what;
    }
}


// A host whose first answer's length ends before the resource does (the decoder finds the
// sound longer): asked past that end, it gives the rest from the byte asked for, or it has
// nothing more and the length stays the one it gave.
TEST(HttpFileReaderResume, AResourceEndedShortOfItsSoundIsAskedForTheRestPastItsEnd)
{
    const std::string body = patternBytes(300000);
    const std::size_t given = 180000;  // what the first answer's length says
    const std::size_t from = 170000;   // where the decoder goes on: the end of its last whole frame
    const struct {
        const char* what;
        int rangeStatus;  // the answer to a request with "Range"
        bool more;
    } cases[] = {
        {"the rest served as a range: read from the byte asked for to the true end", 206, true},
        {"nothing past the end (416): no more, the length stays", 416, false},
        {"the range ignored (200, the same short body): no more", 200, false},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer server([&](const LoopbackRequest& request) {
            const auto range = request.headers.find("range");
            if (range == request.headers.end() || c.rangeStatus == 200)
                return LoopbackReply::make(200, body.substr(0, given), "audio/flac", "Accept-Ranges: bytes\r\n");
            if (c.rangeStatus != 206)
                return LoopbackReply::make(c.rangeStatus, "", "audio/flac");
            const std::size_t first = std::stoul(range->second.substr(6));
            return byteRangeReply(body, first, "audio/flac");
        });
        HttpFileReader reader(server.url("/track.flac"), "", HttpFileReader::DefaultWindowSize);
        ASSERT_TRUE(reader.startDownload(0)) << c.what;
        const std::string first = drain(reader);
        ASSERT_TRUE(first == body.substr(0, given)) << c.what << ": " << first.size();
        EXPECT_EQ(reader.continuePastEnd(std::int64_t(from)), c.more) << c.what;
        if (c.more) {
            EXPECT_EQ(reader.readPosition(), std::int64_t(from)) << c.what;
            const std::string rest = drain(reader);
            EXPECT_TRUE(rest == body.substr(from)) << c.what << ": " << rest.size() << " bytes";
            EXPECT_EQ(reader.totalLength(), std::int64_t(body.size())) << c.what;
            EXPECT_EQ(server.requests().back().headers.at("range"), "bytes=" + std::to_string(from) + "-") << c.what;
        } else {
            EXPECT_EQ(reader.totalLength(), std::int64_t(given)) << c.what;
        }
    }
}

// Metadata blocks a station sends unasked never reach the decoder: each answer's own
// "icy-metaint" says where they are, a station joined again included.
TEST(HttpFileReaderResume, AStationsMetadataBlocksAreTakenOutOfItsSoundInEveryAnswer)
{
    const std::string first = patternBytes(100000);
    const std::string later = patternBytes(70000).substr(20000);
    const struct {
        const char* what;
        const char* firstInterval;  // each answer's "icy-metaint", "" for none
        const char* laterInterval;
    } cases[] = {
        {"the same interval in both answers", "8192", "8192"},
        {"the second answer with another interval", "16000", "4096"},
        {"only the second answer sends metadata", "", "1000"},
    };
    for (const auto& c : cases) {
        std::atomic<std::size_t> answered{0};
        LoopbackHttpServer station([&](const LoopbackRequest&) {
            const std::size_t index = answered++;
            const std::string interval = index == 0 ? c.firstInterval : c.laterInterval;
            const std::string& sound = index == 0 ? first : later;
            LoopbackReply reply;
            reply.head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\nicy-name: Loop\r\n" +
                         (interval.empty() ? std::string() : "icy-metaint: " + interval + "\r\n");
            reply.body = interval.empty() ? sound : icyMetadataBody(sound, std::stoul(interval));
            // The first connection closes; the station is joined again once, and then it
            // closes every new one at once.
            if (index > 1)
                reply.body.clear();
            return reply;
        });
        HttpFileReader reader(station.url("/live.mp3"), "", HttpFileReader::DefaultWindowSize);
        ASSERT_TRUE(reader.startDownload(0)) << c.what;
        const std::string got = drain(reader);
        EXPECT_TRUE(got == first + later) << c.what << ": " << got.size() << " of " << first.size() + later.size();
    }
    EXPECT_EQ(icyMetadataInterval(" 16000 "), 16000u);
    EXPECT_EQ(icyMetadataInterval("16k"), 0u);
    EXPECT_EQ(icyMetadataInterval("99999999999999999999"), 0u);
}

}  // namespace TestFile_audio_stream_HttpFileReaderTest
