// Tags read ahead of the scan: each record is the one the scan would have read itself, taken
// in the scan's order, whatever the scan passes by.

#include "library/sync/TagReadAhead.h"
#include "library/tags/TrackFileInfo.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Corvelane::Testing {
namespace {

TEST(TagReadAhead, TakesEachFilesOwnRecordInTheScansOrder)
{
    TempDir dir;
    const std::string d = dir.path().string();
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i) {
        paths.push_back(d + "/Album/" + std::to_string(100 + i) + ".flac");
        makeTaggedFlac(paths.back(), {{"TITLE", "Title " + std::to_string(i)}, {"ARTIST", "Artist"}});
    }
    std::ofstream(d + "/Album/broken.flac", std::ios::binary) << "not audio";
    paths.push_back(d + "/Album/broken.flac");

    struct Case {
        const char* behaviour;
        std::size_t index;  // in `paths`; the ones between two cases are passed by
        bool queued;
        bool read;
    };
    const std::vector<Case> cases = {
        {"the first file", 0, true, true},
        {"the next one", 1, true, true},
        {"a file after three passed by", 5, true, true},
        {"one beyond the window when the scan got there", 17, true, true},
        {"a file the scan already passed", 2, false, false},
        {"a file that is no audio: read, and not usable", 20, true, false},
    };
    // Two at a time and four ahead: most files wait for room, none is read twice.
    Data::TagReadAhead ahead(2, 4);
    ahead.queue(paths);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        bool read = !c.read;
        const auto record = ahead.take(paths[c.index], read);
        ASSERT_EQ(record != nullptr, c.queued);
        if (!record)
            continue;
        EXPECT_EQ(record->path, paths[c.index]);
        EXPECT_EQ(read, c.read);
        Tags::TrackFileInfo own(paths[c.index]);
        EXPECT_EQ(own.read(), c.read);
        EXPECT_EQ(record->title, own.title);
        EXPECT_EQ(record->duration, own.duration);
        EXPECT_EQ(record->sampleRate, own.sampleRate);
    }
    bool unused = false;
    EXPECT_EQ(ahead.take(d + "/Album/never-queued.flac", unused), nullptr);
}

TEST(TagReadAhead, LettingGoWithFilesStillQueuedWaitsOnlyForReadsUnderWay)
{
    TempDir dir;
    const std::string d = dir.path().string();
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        paths.push_back(d + "/" + std::to_string(i) + ".flac");
        makeTaggedFlac(paths.back(), {{"TITLE", std::to_string(i)}});
    }
    {
        Data::TagReadAhead ahead(3, 6);
        ahead.queue(paths);
        bool read = false;
        ASSERT_NE(ahead.take(paths[0], read), nullptr);
        EXPECT_TRUE(read);
    }
    // The records are gone with it; the files are as they were.
    Tags::TrackFileInfo last(paths.back());
    EXPECT_TRUE(last.read());
}

}  // namespace
}  // namespace Corvelane::Testing
