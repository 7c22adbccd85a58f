// SPDX-License-Identifier: GPL-3.0-or-later
// The DASH segment stream as the byte reader the MP4 source reads through: the initialization
// segment then the media segments as one stream, a read spanning segments, forward-only
// seeking by reading, the open length, a failed initialization segment, and a read waiting
// for a segment that stop releases.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "audio/stream/DashManifest.h"
#include "audio/stream/DashRepresentationStreams.h"
#include "audio/stream/DashSegmentStream.h"

namespace TestFile_audio_stream_DashSegmentReaderTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using Whence = File::UrlReader::Whence;

namespace {

// A segment list of an initialization segment and three media segments.
std::shared_ptr<RepresentationStream> listStream()
{
    auto manifest = std::make_shared<DashManifest>();
    std::string error;
    const std::string text =
        "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT6S\"><Period>"
        "<AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"0\" bandwidth=\"1\"><SegmentList duration=\"2\" "
        "timescale=\"1\"><Initialization sourceURL=\"init.m4s\"/><SegmentURL media=\"s1.m4s\"/>"
        "<SegmentURL media=\"s2.m4s\"/><SegmentURL media=\"s3.m4s\"/></SegmentList></Representation>"
        "</AdaptationSet></Period></MPD>";
    if (!parseDashManifest(text, *manifest, error)) return nullptr;
    manifest->location = "http://h/m/stream.mpd";
    const auto& period = manifest->periods.at(0);
    const auto& set = period.adaptationSets.at(0);
    return makeRepresentationStream(manifest, period, set, set.representations.at(0));
}

// Segment bytes: the segment's letter repeated; the initialization segment is 100 bytes, each
// media segment 1500.
std::string bytesOf(const std::string& url)
{
    const char letter = url.find("init") != std::string::npos ? 'i' : url[url.size() - 5];
    return std::string(url.find("init") != std::string::npos ? 100 : 1500, letter);
}

std::unique_ptr<DashSegmentStream> reader(DashSegmentStream::SegmentFetcher fetch)
{
    auto stream = listStream();
    if (!stream) return nullptr;
    auto dash = std::make_unique<DashSegmentStream>("http://h/m/stream.mpd", stream, false, "audio/mp4");
    dash->fetch = std::move(fetch);
    return dash;
}

FetchedDocument answered(const DashSegmentRef& segment)
{
    FetchedDocument document;
    document.ok = true;
    document.status = 200;
    document.url = segment.url;
    document.body = bytesOf(segment.url);
    return document;
}

}  // namespace

TEST(DashSegmentReader, SegmentsReadAsOneForwardOnlyStreamOfOpenLength)
{
    auto dash = reader([](const DashSegmentRef& segment, const std::function<bool()>&) { return answered(segment); });
    ASSERT_TRUE(dash);
    EXPECT_EQ(dash->length(), std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(dash->atEnd());
    EXPECT_TRUE(dash->isRemote());
    EXPECT_FALSE(dash->isLocalFile());
    EXPECT_EQ(dash->mimeType(), "audio/mp4");
    ASSERT_TRUE(dash->start());

    // The initialization segment and the start of the first media segment in one read.
    std::string buffer(200, '\0');
    ASSERT_EQ(dash->read(buffer.data(), buffer.size()), 200);
    EXPECT_EQ(buffer, std::string(100, 'i') + std::string(100, '1'));
    // A read across the end of a media segment goes on in the next one.
    buffer.assign(1500, '\0');
    ASSERT_EQ(dash->read(buffer.data(), buffer.size()), 1500);
    EXPECT_EQ(buffer, std::string(1400, '1') + std::string(100, '2'));
    EXPECT_EQ(dash->tell(), 1700);

    // Backwards, and from the end, it cannot go; forward by 3000 it reads them away.
    EXPECT_EQ(dash->seek(-1, Whence::current), -1);
    EXPECT_EQ(dash->seek(0, Whence::start), -1);
    EXPECT_EQ(dash->seek(0, Whence::end), -1);
    EXPECT_EQ(dash->seek(0, Whence::current), 0);
    EXPECT_EQ(dash->seek(1700 + 1000, Whence::start), 0);
    EXPECT_EQ(dash->tell(), 2700);
    EXPECT_EQ(dash->seek(1000, Whence::current), 0);
    EXPECT_EQ(dash->tell(), 3700);
    // 900 bytes are left: a read asks more and gets those; a seek past the end fails.
    EXPECT_EQ(dash->seek(3000, Whence::current), -1);
    EXPECT_EQ(dash->read(buffer.data(), 10), 0);
    dash->stop();
    EXPECT_EQ(dash->read(buffer.data(), 10), -1);
}

TEST(DashSegmentReader, AFailedInitializationSegmentFailsTheFirstRead)
{
    auto dash = reader([](const DashSegmentRef& segment, const std::function<bool()>&) {
        FetchedDocument document;
        document.url = segment.url;
        document.error = "refused";
        return document;
    });
    ASSERT_TRUE(dash);
    ASSERT_TRUE(dash->start());
    char byte = 0;
    EXPECT_EQ(dash->read(&byte, 1), -1);
}

TEST(DashSegmentReader, StopReleasesAReadWaitingForASegment)
{
    // The first media segment never arrives until the download is told to stop.
    std::mutex mutex;
    std::condition_variable asked;
    bool waiting = false;
    auto dash = reader([&](const DashSegmentRef& segment, const std::function<bool()>& stopped) {
        if (segment.url.find("init") != std::string::npos) return answered(segment);
        {
            std::lock_guard lock(mutex);
            waiting = true;
        }
        asked.notify_all();
        while (!stopped()) std::this_thread::yield();
        return FetchedDocument{};
    });
    ASSERT_TRUE(dash);
    ASSERT_TRUE(dash->start());
    std::string buffer(100, '\0');
    ASSERT_EQ(dash->read(buffer.data(), buffer.size()), 100);

    std::atomic<std::int64_t> result{-2};
    std::thread blocked([&] {
        char byte = 0;
        result = dash->read(&byte, 1);
    });
    {
        std::unique_lock lock(mutex);
        asked.wait(lock, [&] { return waiting; });
    }
    dash->stop();
    blocked.join();
    EXPECT_EQ(result.load(), -1);
}

}  // namespace TestFile_audio_stream_DashSegmentReaderTest
