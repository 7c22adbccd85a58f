// SPDX-License-Identifier: GPL-3.0-or-later
// The queue's saved text, and the fetching of sources: gain factors, location checks and
// results that arrive after the audio system went down.

#include "controller/app/UndoStack.h"
#include "controller/queue/GainFactor.h"
#include "controller/queue/LocalPlayQueue.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/controller/queue/QueueTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <mutex>
#include <set>
#include <thread>

namespace TestFile_controller_queue_PlayQueueSavedAndSourcesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Exercises LocalPlayQueue from two sides: the text that savedText writes and restoreFromText
// reads back, and the source fetches that a ScriptedRegistry answers. The saved-form tests hold
// the queue's own reader against Track::fromJson, comparing records through their full JSON so
// that a lost field shows up as differing text. The fetch tests get their callbacks from the main
// dispatch queue, so each one pumps it with runPending or runUntil before checking results. A
// separate table checks the gain factor arithmetic. Each UndoStack is declared before the queue
// that is given its address, and so outlives it.
std::shared_ptr<LocalPlayQueue> makeQueue(UndoStack& undo, std::shared_ptr<ScriptedRegistry> registry = nullptr)
{
    // A fixed seed lets two queues with the same tracks shuffle alike, which the shuffle case of
    // the edit test needs when it compares a restored queue with a filled one. Callers that pass
    // no registry get a fresh one, so no script carries over between queues.
    return LocalPlayQueue::create(nullptr, &undo, registry ? registry : std::make_shared<ScriptedRegistry>(),
                                  ShuffleSource::seeded(5));
}

Data::Track libraryTrack(std::int64_t id, double seconds)
{
    // Loaded with no library behind it, so the record carries little more than its id and the
    // seconds set below. That is what lets it be saved in the short form; setting a title or
    // another type on it is left to the tests that need a fuller record.
    Data::Track track = Data::Track::loadById(nullptr, id, false);
    track.totalTime = seconds;
    return track;
}

Data::Track fileTrack()
{
    // Each call builds a new record with the same values, so a test can queue one copy and later
    // check a restored entry against another with isSameItem.
    Data::Track track(nullptr);
    track.type = Data::TrackType::fileTrack;
    track.objectSource = Data::ObjectSource::fileTemp;
    track.title = "Opened file";
    track.locationRelPath = "/music/opened.flac";
    track.locationDevOrStreamingId = "volume-1";
    return track;
}

// Every field of a record, as its full JSON form writes them.
std::string fullJson(const Data::Track& track)
{
    // The two false flags select the full form. The saved form passes true first, which shortens
    // library tracks and would hide differences in the fields it leaves out. The cast is there
    // because the record is taken by const reference.
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    const_cast<Data::Track&>(track).toJson(writer, false, false);
    return buffer.GetString();
}

}  // namespace

TEST(PlayQueueSavedForm, ShortFormElementsComeBackAsTheRecordsTheFullReaderMakes)
{
    struct Case {
        const char* element;
        bool idOnly;  // whether the restored queue keeps it as an id-only entry
    };
    // The first three elements hold exactly the four short-form keys, in differing order and with
    // a negative id or one above 32 bits (1099511627776 is 2 to the 40th), and stay id-only. The
    // last three add a key or repeat totalTime, so the four values alone may not describe them and
    // a full record has to be kept.
    const std::vector<Case> cases{
        {R"({"objectSourceIntId":0,"type":1,"track_id":7,"totalTime":12.5})", true},
        {R"({"totalTime":3,"track_id":1099511627776,"type":1,"objectSourceIntId":2})", true},
        {R"({"objectSourceIntId":-4,"type":1,"track_id":-2,"totalTime":0.0})", true},
        {R"({"objectSourceIntId":0,"type":1,"track_id":7,"totalTime":1.5,"favoritedDate":100.5})", false},
        {R"({"objectSourceIntId":0,"type":1,"track_id":7,"totalTime":1.5,"title":"kept out"})", false},
        {R"({"objectSourceIntId":0,"type":1,"track_id":7,"totalTime":1.5,"totalTime":2.5})", false},
    };
    for (const Case& c : cases) {
        rapidjson::Document element;
        element.Parse(c.element);
        // Reading the parsed element with Track::fromJson sets the reference; the queue's own
        // reader has to produce an equal record whether or not it keeps the entry id-only.
        const std::string expected = fullJson(Data::Track::fromJson(nullptr, element));
        std::string written;
        {
            // The expected saved text is built by hand as an array of one element in the saved
            // form, so the last check also covers the brackets the queue writes around its
            // entries.
            rapidjson::StringBuffer buffer;
            Data::JsonWriter writer(buffer);
            writer.StartArray();
            Data::Track::fromJson(nullptr, element).toJson(writer, true, false);
            writer.EndArray();
            written = buffer.GetString();
        }

        UndoStack undo;
        auto queue = makeQueue(undo);
        queue->restoreFromText(std::string("[") + c.element + "]", 0);
        auto tracks = queue->tracksSnapshot();
        ASSERT_EQ(tracks->size(), 1u) << c.element;
        EXPECT_EQ((*tracks)[0].isIdOnly(), c.idOnly) << c.element;
        EXPECT_EQ(fullJson(*(*tracks)[0].record()), expected) << c.element;
        EXPECT_EQ(queue->savedText(), written) << c.element;
    }
}

TEST(PlayQueueSavedForm, IdOnlyEntriesMatchTheSameItemsAsTheirRecords)
{
    UndoStack undo;
    auto queue = makeQueue(undo);
    queue->restoreFromText(R"([{"objectSourceIntId":0,"type":1,"track_id":5,"totalTime":1.0}])", 0);
    // The entry is copied out because the snapshot is a temporary that ends with this statement; a
    // reference into it could dangle.
    const QueueEntry idOnly = (*queue->tracksSnapshot())[0];
    ASSERT_TRUE(idOnly.isIdOnly());
    Data::Track full = libraryTrack(5, 99);
    full.type = Data::TrackType::libraryTrack;
    full.title = "Five";
    Data::Track otherDatabase = libraryTrack(5, 1);
    // Only the pointer's value matters here: it differs from the null library of the other tracks.
    // It does not point at a LibraryDatabase, so nothing in this test may follow it.
    otherDatabase.database = reinterpret_cast<Data::LibraryDatabase*>(&undo);
    struct Case {
        const char* what;
        Data::Track other;
        bool same;
    };
    // Identity rests on the library and the id, not on the details: the full record matches
    // although its length is 99 against 1 and its type and title differ. The streaming item shares
    // the number 5 and still must not match.
    const std::vector<Case> cases{
        {"the full library record", full, true},
        {"a reference by the same id", libraryTrack(5, 0), true},
        {"another id", libraryTrack(6, 1), false},
        {"another library", otherDatabase, false},
        {"a file", fileTrack(), false},
        {"a streaming item", queueTrack(5), false},
    };
    for (const Case& c : cases) {
        // Wrapping the record gives an entry that is not id-only, so the checks below cover
        // id-only against record, against such an entry, the reverse direction, and the record
        // made from the id-only entry. A rule kept in just one of these paths would make the
        // answer depend on which side asks.
        const QueueEntry shared(std::make_shared<const Data::Track>(c.other));
        EXPECT_EQ(idOnly.isSameItem(c.other), c.same) << c.what;
        EXPECT_EQ(idOnly.isSameItem(shared), c.same) << c.what;
        EXPECT_EQ(shared.isSameItem(idOnly), c.same) << c.what;
        EXPECT_EQ(idOnly.record()->isSameItem(c.other), c.same) << c.what;
        // Keys tell items apart within one queue, which holds one library's tracks.
        if (c.other.database == nullptr) { EXPECT_EQ(idOnly.identityKey() == shared.identityKey(), c.same) << c.what; }
    }
}

// A restored queue (id-only entries) and the same queue filled with records go through
// the same edits with the same hooks, positions, saved text and undo.
TEST(PlayQueueSavedForm, ARestoredQueueEditsAndUndoesLikeOneFilledWithRecords)
{
    // A restore takes the stored shuffle setting: the user's own must not leak in.
    Testing::TempHome home;
    struct Case {
        const char* behaviour;
        std::size_t playing;
        std::function<void(LocalPlayQueue&)> edit;
    };
    // Positions count from 0 over the ids 1 to 6. In the first case id 4 plays at position 3;
    // removing positions 0 and 2 leaves 2,4,5,6, so the same track now sits at position 1. The
    // insert case adds id 1 a second time with another length, so an edit that finds tracks by
    // identity meets a duplicate.
    const std::vector<Case> cases{
        {"delete before the playing track", 3, [](LocalPlayQueue& q) { q.removeTracks({0, 2}, "Delete"); }},
        {"delete the playing track", 3, [](LocalPlayQueue& q) { q.removeTracks({3, 4}, "Delete"); }},
        {"insert before the playing track", 2,
         [](LocalPlayQueue& q) { q.insertTracksAt({libraryTrack(1, 4), libraryTrack(40, 1)}, 0, "Paste", false); }},
        {"play next", 1, [](LocalPlayQueue& q) { q.playNext({libraryTrack(40, 1)}); }},
        {"prune keeping the playing track", 4, [](LocalPlayQueue& q) { q.prune(true); }},
        {"shuffle, then delete", 2,
         [](LocalPlayQueue& q) {
             q.setShuffleMode(true);
             q.removeTracks({1, 5}, "Delete");
         }},
    };
    std::vector<Data::Track> records;
    // Lengths run 10, 20 up to 60 seconds, so a wrong set of remaining tracks is likely to show up
    // in remainingDuration as well as in the positions.
    for (std::int64_t id = 1; id <= 6; ++id) records.push_back(libraryTrack(id, double(id) * 10));
    for (const Case& c : cases) {
        std::vector<std::string> seen[2];
        // Run 0 fills the queue with records and run 1 restores it from text. Each run logs its
        // hooks, text and positions in the same order into its own list, and the two lists are
        // compared as a whole after both runs.
        for (int restored = 0; restored < 2; ++restored) {
            UndoStack undo;
            auto queue = makeQueue(undo);
            HookRecorder hooks;
            hooks.install(*queue);
            if (restored) {
                // This second queue only produces the text. The recorder is not installed on it,
                // so its own changes never reach the log being compared.
                auto source = makeQueue(undo);
                source->setTracks(records, 0, false, std::nullopt);
                queue->restoreFromText(source->savedText(), 0);
                EXPECT_TRUE((*queue->tracksSnapshot())[0].isIdOnly()) << c.behaviour;
            } else {
                queue->setTracks(records, 0, false, std::nullopt);
            }
            // The playing state is set by hand, so the three values have to agree: the load index
            // is the track after the playing one, and the load position is where that index falls
            // in the play order. The highest start, 4, gives load index 5, the last of the six
            // tracks, so a larger one would not fit.
            queue->playingIndex = c.playing;
            queue->loadIndex = c.playing + 1;
            queue->loadPosition = queue->playOrderPosition(c.playing + 1);
            queue->updateTrack(queue->trackAt(c.playing), false);
            // Taking the hooks empties the recorder, so what the set-up caused is dropped and the
            // log starts with the edit itself.
            hooks.take();
            const std::string before = queue->savedText();
            c.edit(*queue);
            auto& out = seen[restored];
            for (const auto& line : hooks.take()) out.push_back(line);
            out.push_back(queue->savedText());
            out.push_back(std::to_string(queue->playingIndex) + "/" + std::to_string(queue->loadIndex));
            out.push_back(std::to_string(queue->remainingDuration()));
            // One undo must bring the whole text back, also where the edit made two calls. Filling
            // or restoring the queue as above leaves no undo step of its own, so this reaches the
            // edit and not the set-up.
            undo.undo();
            for (const auto& line : hooks.take()) out.push_back(line);
            EXPECT_EQ(queue->savedText(), before) << c.behaviour;
            out.push_back(std::to_string(queue->playingIndex) + "/" + std::to_string(queue->loadIndex));
        }
        EXPECT_EQ(seen[1], seen[0]) << c.behaviour;
    }
}

TEST(PlayQueueSavedForm, LibraryTracksAreWrittenInTheirShortForm)
{
    UndoStack undo;
    auto queue = makeQueue(undo);
    queue->setTracks({libraryTrack(5, 12.5), libraryTrack(9, 3)}, 0, false, std::nullopt);
    // The exact text is compared because the key order and the number form belong to it: a length
    // of 3 is written as 3.0. Reading is looser and takes the same keys in any order.
    EXPECT_EQ(queue->savedText(),
              "[{\"objectSourceIntId\":0,\"type\":1,\"track_id\":5,\"totalTime\":12.5},"
              "{\"objectSourceIntId\":0,\"type\":1,\"track_id\":9,\"totalTime\":3.0}]");
}

TEST(PlayQueueSavedForm, LibraryFileAndStreamingTracksRoundTrip)
{
    UndoStack undo;
    auto queue = makeQueue(undo);
    // The grouping is set so that the round trip also proves a field beyond those that identify a
    // streaming track.
    Data::Track streaming = queueTrack(42);
    streaming.grouping = "Suite No. 1";
    queue->setTracks({libraryTrack(5, 12.5), fileTrack(), streaming}, 0, false, std::nullopt);
    const std::string saved = queue->savedText();

    auto restored = makeQueue(undo);
    // No element is dropped, so the saved index 2 comes back as 2; it moves only when elements
    // before it are left out.
    EXPECT_EQ(restored->restoreFromText(saved, 2), 2u);
    ASSERT_EQ(restored->count(), 3u);
    auto tracks = restored->tracksSnapshot();
    // A length of 0 still matches, since length is not part of a track's identity. The entry comes
    // back as a library reference, while the file and streaming entries below have to keep their
    // own details.
    EXPECT_TRUE((*tracks)[0]->isSameItem(libraryTrack(5, 0)));
    EXPECT_EQ((*tracks)[0]->type, Data::TrackType::libraryReference);
    EXPECT_TRUE((*tracks)[1]->isSameItem(fileTrack()));
    EXPECT_EQ((*tracks)[1]->title, "Opened file");
    EXPECT_TRUE((*tracks)[2]->isSameItem(streaming));
    EXPECT_EQ((*tracks)[2]->grouping, streaming.grouping);
    // Saving the restored queue must give the same text again, or a queue would drift a little
    // with every save and restore. Restoring must also leave nothing to undo.
    EXPECT_EQ(restored->savedText(), saved);
    EXPECT_FALSE(undo.canUndo());
}

// The quit's clean-up spares exactly the rows a saved queue will look up again: the ids the
// queue writes, and those of a text already stored.
TEST(PlayQueueSavedForm, TheLibraryRowsASavedQueueNamesAreThoseItLooksUpAgain)
{
    UndoStack undo;
    auto queue = makeQueue(undo);
    // This track has a library id but the source of an opened file. Its id still counts, because
    // what decides is the id being written, not where the track came from.
    Data::Track opened = libraryTrack(11, 2);
    opened.objectSource = Data::ObjectSource::fileTemp;
    // Five tracks give two ids: 5 appears twice and is counted once, 11 comes from the opened
    // track, and the plain file and the streaming track give none.
    queue->setTracks({libraryTrack(5, 12.5), fileTrack(), queueTrack(42), opened, libraryTrack(5, 1)}, 0, false,
                     std::nullopt);
    const std::set<std::int64_t> expected{5, 11};
    EXPECT_EQ(queue->savedLibraryIds(), expected);
    EXPECT_EQ(LocalPlayQueue::libraryIdsInSavedText(queue->savedText()), expected);

    struct Case {
        const char* text;
        std::set<std::int64_t> ids;
    };
    // A text that is not a complete array yields no ids at all, even when its first element is
    // whole, as in the cut-off case. Inside a complete array the bad elements are passed over one
    // by one: an id written as a string or as 1.5 is ignored while 3 is still found. The older
    // full form counts too if it has a track_id.
    const std::vector<Case> cases{
        {"", {}},
        {"not json", {}},
        {R"({"track_id":3})", {}},
        {R"([{"objectSourceIntId":2,"type":1,"track_id":3,"totalTime":1.0},)", {}},
        {R"([{"objectSourceIntId":2,"type":1,"track_id":3,"totalTime":1.0},7,"x",{"track_id":"4"},{"track_id":1.5}])", {3}},
        {R"([{"type":0,"track_id":8,"title":"an older full form"},{"type":2,"title":"a file"}])", {8}},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalPlayQueue::libraryIdsInSavedText(c.text), c.ids) << c.text;
}

TEST(PlayQueueSavedForm, ABrokenElementCostsOnlyItsOwnTrack)
{
    const std::string good1 = "{\"objectSourceIntId\":0,\"type\":1,\"track_id\":1,\"totalTime\":1.0}";
    const std::string good3 = "{\"objectSourceIntId\":0,\"type\":1,\"track_id\":3,\"totalTime\":1.0}";
    const std::string good4 = "{\"objectSourceIntId\":0,\"type\":1,\"track_id\":4,\"totalTime\":1.0}";
    const std::string broken = "{\"objectSourceIntId\":0,\"type\":\"bogus\"}";
    // Positions in this text are 0 for track 1, 1 for the broken object, 2 for track 3, 3 for the
    // bare number and 4 for track 4, so the second and fourth elements are lost.
    const std::string text = "[" + good1 + "," + broken + "," + good3 + ",7," + good4 + "]";
    struct Case {
        std::size_t savedIndex;
        std::size_t restoredIndex;
    };
    // The restored index is the saved one less the elements dropped before it: 4 loses two and
    // becomes 2. An index on a dropped element falls to the next kept track, so 1 stays 1 and
    // means track 3. An index past the end gives the number of kept tracks, here 3.
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2, 1}, {4, 2}, {9, 3}}) {
        UndoStack undo;
        auto queue = makeQueue(undo);
        EXPECT_EQ(queue->restoreFromText(text, c.savedIndex), c.restoredIndex) << c.savedIndex;
        auto tracks = queue->tracksSnapshot();
        ASSERT_EQ(tracks->size(), 3u);
        EXPECT_EQ((*tracks)[0]->track_id, 1);
        EXPECT_EQ((*tracks)[1]->track_id, 3);
        EXPECT_EQ((*tracks)[2]->track_id, 4);
    }
    UndoStack undo;
    auto queue = makeQueue(undo);
    EXPECT_EQ(queue->restoreFromText("not json", 0), 0u);
    EXPECT_EQ(queue->count(), 0u);
}

// A saved text damaged (or written by another program) into an element nested a million
// deep is read without exhausting the stack: that element is left out like any broken one.
TEST(PlayQueueSavedForm, ADeeplyNestedElementCostsOnlyItsOwnTrack)
{
    const std::string good1 = "{\"objectSourceIntId\":0,\"type\":1,\"track_id\":1,\"totalTime\":1.0}";
    const std::string good3 = "{\"objectSourceIntId\":0,\"type\":1,\"track_id\":3,\"totalTime\":1.0}";
    // A reader that calls itself once per level would need a million stack frames for this text.
    constexpr std::size_t kDepth = 1000000;
    const std::string nested = std::string(kDepth, '[') + std::string(kDepth, ']');
    // The nesting is placed under a key of an otherwise ordinary object as well, so it is met both
    // while walking the list and while reading the fields of one element.
    const std::string nestedObject = "{\"objectSourceIntId\":0,\"type\":0,\"artists\":" + nested + "}";
    const std::string text = "[" + good1 + "," + nested + "," + nestedObject + "," + good3 + "]";

    UndoStack undo;
    auto queue = makeQueue(undo);
    // Saved index 3 has two dropped elements before it, so the last track is found at 1. The id
    // reader at the end goes over the same text and has to cope with the same depth.
    EXPECT_EQ(queue->restoreFromText(text, 3), 1u);
    auto tracks = queue->tracksSnapshot();
    ASSERT_EQ(tracks->size(), 2u);
    EXPECT_EQ((*tracks)[0]->track_id, 1);
    EXPECT_EQ((*tracks)[1]->track_id, 3);
    EXPECT_EQ(LocalPlayQueue::libraryIdsInSavedText(text), (std::set<std::int64_t>{1, 3}));
}

TEST(PlayQueueSavedForm, TheTextReaderAgreesWithTheTreeReader)
{
    // The text is read in one pass; every element must come back as reading the parsed tree
    // gives it: the same entries, id-only or not, and the same playing index.
    const std::string shortForm = R"({"objectSourceIntId":0,"type":1,"track_id":5,"totalTime":2.5})";
    const std::string file = [] {
        rapidjson::StringBuffer buffer;
        Data::JsonWriter writer(buffer);
        fileTrack().toJson(writer, false, false);
        return std::string(buffer.GetString());
    }();
    const std::vector<std::string> texts{
        "[]",
        "[" + shortForm + "]",
        "[" + shortForm + "," + file + "," + shortForm + "]",
        " \n[ " + shortForm + " ,\t" + file + " ] ",
        "\xEF\xBB\xBF[" + shortForm + "]",
        R"([{"objectSourceIntId":0,"t\u0079pe":1,"track_id":6,"totalTime":1}])",
        R"([{"objectSourceIntId":0,"type":1,"track_id":4294967295,"totalTime":-0}])",
        R"([{"objectSourceIntId":2147483648,"type":1,"track_id":7,"totalTime":1}])",
        R"([{"objectSourceIntId":0,"type":1,"track_id":9223372036854775808,"totalTime":1}])",
        R"([{"objectSourceIntId":0,"type":1,"track_id":-9223372036854775808,"totalTime":1e308}])",
        R"([{"objectSourceIntId":0,"type":1.0,"track_id":7,"totalTime":1}])",
        R"([{"objectSourceIntId":0,"type":1,"track_id":"7","totalTime":1}])",
        R"([{"objectSourceIntId":0,"type":1,"track_id":7,"totalTime":{"s":1}}])",
        R"([{"objectSourceIntId":0,"type":1,"track_id":7,"totalTime":[1]}])",
        R"([{"objectSourceIntId":0,"type":1,"track_id":7}])",
        R"([{"objectSourceIntId":0,"type":1,"track_id":7,"totalTime":1,"totalTime":2}])",
        R"([{"objectSourceIntId":0,"type":1,"track_id":7,"title":"x"}])",
        R"([{"objectSourceIntId":0,"type":1,"totalTime":3,"track_id":8}])",
        R"([{"type":1,"track_id":7,"totalTime":1,"objectSourceIntId":0,"favoritedDate":5.5}])",
        "[7,null,true,\"text\",[1,2]," + shortForm + ",{}]",
        "{}",
        "7",
        "\"text\"",
        "[" + shortForm + "] trailing",
        "[" + shortForm + ",",
        "",
    };
    for (const std::string& text : texts) {
        rapidjson::Document tree;
        tree.Parse(text.data(), text.size());
        rapidjson::Value empty(rapidjson::kArrayType);
        // A text that does not parse, or whose root is not an array, is compared with an empty
        // list. So a good element followed by trailing characters or a cut-off end must restore
        // nothing, although the one-pass reader has already seen that element.
        const rapidjson::Value& array = tree.HasParseError() || !tree.IsArray() ? empty : tree;
        // Running to one more than the size covers an index just past the end and one beyond it.
        // An empty list is still tried with 0 and 1.
        for (std::size_t saved = 0; saved <= array.Size() + 1; ++saved) {
            SCOPED_TRACE(text + " @" + std::to_string(saved));
            UndoStack undo;
            auto fromText = makeQueue(undo);
            auto fromTree = makeQueue(undo);
            EXPECT_EQ(fromText->restoreFromText(text, saved), fromTree->restoreFromJson(array, saved));
            // This has to stop the test on a mismatch, because the loop below uses one index for
            // both snapshots.
            ASSERT_EQ(fromText->count(), fromTree->count());
            EXPECT_EQ(fromText->savedText(), fromTree->savedText());
            auto a = fromText->tracksSnapshot();
            auto b = fromTree->tracksSnapshot();
            for (std::size_t i = 0; i < a->size(); ++i) {
                EXPECT_EQ((*a)[i].isIdOnly(), (*b)[i].isIdOnly()) << i;
                EXPECT_EQ(fullJson(*(*a)[i].record()), fullJson(*(*b)[i].record())) << i;
            }
        }
    }
}

TEST(GainFactor, FollowsTheUsersReplayGainChoice)
{
    struct Case {
        const char* behaviour;
        GainInputs in;
        std::optional<double> factor;
    };
    // Arguments are the mode, the upsampling type, then gain and peak for the track and for the
    // album; an empty optional means the value is not known.
    auto in = [](int mode, int upsampling, std::optional<double> gain, std::optional<double> peak,
                 std::optional<double> albumGain, std::optional<double> albumPeak) {
        GainInputs inputs;
        inputs.mode = mode;
        inputs.forceUpsamplingType = upsampling;
        inputs.trackGain = gain;
        inputs.trackPeak = peak;
        inputs.albumGain = albumGain;
        inputs.albumPeak = albumPeak;
        return inputs;
    };
    // Gains are in decibels, so -6 becomes 10 to the power -6/20, about 0.501. A known peak caps
    // the result at 1/peak: +3 dB would be about 1.41, but a peak of 0.9 allows only 1.11. With
    // mode 0 and upsampling type 5 the gain is not applied as such: -14 with a high peak gives -3
    // dB, -8 gives -2 dB (0.794), and a peak of 0.5 gives none. Album values do not count there.
    const std::vector<Case> cases{
        {"album gain without peak", in(1, 0, -3.0, 0.5, -6.0, std::nullopt), std::pow(10.0, -0.3)},
        {"album gain limited by its peak", in(1, 0, std::nullopt, std::nullopt, 3.0, 0.9), 1.0 / 0.9},
        {"album mode falls back to the track", in(1, 0, -4.0, std::nullopt, std::nullopt, std::nullopt),
         std::pow(10.0, -0.2)},
        {"track mode borrows the album's gain", in(2, 0, std::nullopt, std::nullopt, -6.0, std::nullopt),
         std::pow(10.0, -0.3)},
        {"track mode uses the track's own", in(2, 0, -2.0, 0.99, -6.0, 0.5), std::pow(10.0, -0.1)},
        {"track mode without any gain", in(2, 0, std::nullopt, 0.5, std::nullopt, std::nullopt), std::nullopt},
        {"off stays off", in(0, 0, -14.0, 0.995, std::nullopt, std::nullopt), std::nullopt},
        {"DSD upsampling: very loud track", in(0, 5, -14.0, 0.995, std::nullopt, std::nullopt), std::pow(10.0, -0.15)},
        {"DSD upsampling: -2 dB", in(0, 5, -8.0, 0.995, std::nullopt, std::nullopt), 0.7943282347242815},
        {"DSD upsampling: no peak known", in(0, 5, std::nullopt, std::nullopt, -20.0, 0.5), 0.7943282347242815},
        {"DSD upsampling: quiet peak", in(0, 5, -14.0, 0.5, std::nullopt, std::nullopt), std::nullopt},
        {"unknown mode", in(3, 5, -14.0, 0.995, -6.0, 0.5), std::nullopt},
    };
    for (const auto& c : cases) {
        auto factor = replayGainFactor(c.in);
        // Presence is compared first and ends the test on a mismatch, so the expected value is
        // never read from an empty optional.
        ASSERT_EQ(factor.has_value(), c.factor.has_value()) << c.behaviour;
        if (factor) { EXPECT_NEAR(*factor, *c.factor, 1e-12) << c.behaviour; }
    }
}

TEST(PlayQueueSources, StoredStationAddressesMustBeWebStreams)
{
    struct Case {
        std::string stored;
        bool ok;
        std::string location;
    };
    // The scheme is matched without regard to case and the address is passed on as stored. A file
    // address or a plain path is refused and no location is handed out, so a stored text cannot
    // make the queue open a local file as a station.
    const std::vector<Case> cases{
        {"https://radio.example/stream", true, "https://radio.example/stream"},
        {"HTTP://radio.example/a", true, "HTTP://radio.example/a"},
        {"file:///etc/passwd", false, ""},
        {"/home/user/.ssh/id_rsa", false, ""},
        {"", true, "https://radio.invalid/station-7"},  // asked from the directory instead
    };
    for (const auto& c : cases) {
        UndoStack undo;
        auto queue = makeQueue(undo);
        Data::Track station = Data::Track::makeRadioOrPodcastTrack(0, "station-7");
        station.locationRelPath = c.stored;
        station.locationDevOrStreamingId = "station-7";
        queue->setTracks({station}, 0, false, std::nullopt);
        // Left empty until the callback runs, which tells a refusal (false) apart from an answer
        // that never came.
        std::optional<bool> answered;
        std::string location;
        queue->fetchTrackSource(0, [&](Data::TrackSourceInfo& info, bool& ok) {
            answered = ok;
            location = info.location;
        });
        // The callback writes to this iteration's locals by reference, so it has to be run here,
        // before they go out of scope.
        Dispatch::MainQueue::instance().runPending();
        ASSERT_TRUE(answered) << c.stored;
        EXPECT_EQ(*answered, c.ok) << c.stored;
        EXPECT_EQ(location, c.location) << c.stored;
    }
}

TEST(PlayQueueSources, AResultAfterTheAudioSystemWentDownEndsTheSearch)
{
    UndoStack undo;
    auto registry = std::make_shared<ScriptedRegistry>();
    auto queue = makeQueue(undo, registry);
    queue->setTracks(queueTracks({1, 2, 3, 4}), 0, false, std::nullopt);
    std::vector<std::thread> answerers;
    std::mutex answerersMutex;
    // The client answers on its own thread, after the controller shut the audio system down.
    registry->answer = [&](const Data::Track& track, StreamLocationResolver::LocationAnswer reply) {
        std::lock_guard lock(answerersMutex);
        // The reply and the id are copied into the thread, since the track is only a reference
        // lent for the call. Raising the load generation before replying makes a successful answer
        // arrive already out of date.
        answerers.emplace_back([&, reply, id = track.locationDevOrStreamingId] {
            queue->bumpLoadGeneration();
            reply(true, false, "stream:" + id, {});
        });
    };
    int answers = 0;
    queue->fetchNextTrackSource([&](Data::TrackSourceInfo&, bool&) { ++answers; });
    // Ends when the worker has given up; a worker still waiting would keep this false.
    bool ended = Dispatch::MainQueue::instance().runUntil([&] { return queue->activeSearchCount() == 0; },
                                                          std::chrono::seconds(60));
    EXPECT_TRUE(ended);
    {
        // The threads are joined before the vector goes away, because destroying a std::thread
        // that is still joinable ends the program.
        std::lock_guard lock(answerersMutex);
        for (auto& thread : answerers) thread.join();
        EXPECT_EQ(answerers.size(), 1u);  // the search did not go on to the next track
    }
    // Anything still waiting on the main queue is run first; otherwise a late callback would go
    // unnoticed and the count of 0 would prove nothing.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(answers, 0);
    // The search stopped at index 1, the track it had asked for, with two more tracks left that it
    // could have tried.
    EXPECT_EQ(queue->loadIndex.load(), 1u);
}

TEST(PlayQueueSources, TheSearchSkipsUnplayableTracksAndStopsAtTheEnd)
{
    UndoStack undo;
    auto registry = std::make_shared<ScriptedRegistry>();
    auto queue = makeQueue(undo, registry);
    auto tracks = queueTracks({1, 2, 3});
    // Track 2 at index 1 is marked unplayable, so the first search passes over it and ends on
    // track 3 with load index 2.
    tracks[1].isPlayable = false;
    queue->setTracks(tracks, 0, false, std::nullopt);
    std::vector<std::string> found;
    int failures = 0;
    int ends = 0;
    queue->endOfQueueCallback = [&] { ++ends; };
    auto done = [&](Data::TrackSourceInfo& info, bool& ok) {
        if (ok) found.push_back(info.location);
        else ++failures;
    };
    queue->fetchNextTrackSource(done);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return found.size() == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(found[0], "stream:3");
    EXPECT_EQ(queue->loadIndex.load(), 2u);
    // The load index is already on the last track, so this search finds nothing: the callback
    // reports one failure and the end-of-queue callback runs once.
    queue->fetchNextTrackSource(done);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return failures == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(ends, 1);
}

TEST(PlayQueueSources, TidalMqaNeedsTheTopQualityLevel)
{
    struct Case {
        std::optional<int> level;
        int mqa;
    };
    // The track itself is marked as MQA in each case. Level 4 clears the mark, level 8 keeps it,
    // and an unknown level keeps it too, so only a level known to be lower takes it away.
    for (const Case& c : std::vector<Case>{{4, 0}, {8, 1}, {std::nullopt, 1}}) {
        UndoStack undo;
        auto registry = std::make_shared<ScriptedRegistry>();
        registry->tidalLevel = c.level;
        auto queue = makeQueue(undo, registry);
        Data::Track track = Data::Track::makeStreamingTrack(Streaming::Service::TIDAL, 3);
        track.mqa = 1;
        queue->setTracks({track}, 0, false, std::nullopt);
        // Starts at a value no case expects, so a callback that never ran fails the check.
        int mqa = -1;
        queue->fetchTrackSource(0, [&](Data::TrackSourceInfo& info, bool& ok) {
            EXPECT_TRUE(ok);
            mqa = info.mqa;
        });
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(mqa, c.mqa) << c.level.value_or(0);
    }
}

TEST(PlayQueueSources, TheCurrentTrackFallsBackToTheNextAndRepeatOneTriesItAgain)
{
    UndoStack undo;
    auto registry = std::make_shared<ScriptedRegistry>();
    std::vector<std::string> asked;
    std::mutex askedMutex;
    registry->answer = [&](const Data::Track& track, StreamLocationResolver::LocationAnswer reply) {
        {
            // The inner block releases the mutex before the reply is called. A reply may lead to
            // the next request, and if that came on the same thread it would lock this mutex a
            // second time.
            std::lock_guard lock(askedMutex);
            asked.push_back(track.locationDevOrStreamingId);
        }
        const bool ok = track.locationDevOrStreamingId != "1";
        reply(ok, false, ok ? "stream:" + track.locationDevOrStreamingId : std::string(), {});
    };
    auto queue = makeQueue(undo, registry);
    queue->setTracks(queueTracks({1, 2, 3}), 0, false, std::nullopt);
    std::vector<std::string> found;
    auto done = [&](Data::TrackSourceInfo& info, bool& ok) {
        if (ok) found.push_back(info.location);
    };
    queue->fetchCurrentTrackSource(done);  // track 1 fails: the search moves on to track 2
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return found.size() == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(found[0], "stream:2");
    EXPECT_EQ(queue->loadIndex.load(), 1u);

    // Changed only after track 2 is loaded, so the next search starts from index 1 and must stay
    // there instead of moving to track 3.
    queue->setRepeatMode(2);
    queue->fetchNextTrackSource(done);  // repeat one: the same track again
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return found.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(found[1], "stream:2");
    EXPECT_EQ(queue->loadIndex.load(), 1u);
    std::lock_guard lock(askedMutex);
    // Track 2 appears twice: repeating it asks for its location again instead of reusing the first
    // answer. Track 1, which failed, is not tried again.
    EXPECT_EQ(asked, (std::vector<std::string>{"1", "2", "2"}));
}

}  // namespace TestFile_controller_queue_PlayQueueSavedAndSourcesTest
