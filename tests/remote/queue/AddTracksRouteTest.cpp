// SPDX-License-Identifier: GPL-3.0-or-later
// POST /playqueue/add/tracks over a queue and service clients that the test controls: what is
// refused before anything changes, and how the named tracks are resolved and kept in order.

#include "foundation/log/Log.h"
#include "library/playlistfiles/PlaylistItemResolution.h"
#include "remote/queue/PlayQueueJobs.h"
#include "remote/queue/RemoteTrackEntries.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <thread>

namespace TestFile_remote_queue_AddTracksRouteTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

// Reads lists without any server. An entry that cannot be used is dropped without spoiling its
// neighbours, while a text that is no array gives an empty list.
TEST(RemoteTrackEntries, EntriesAreReadAsTheTrackFormWritesThem)
{
    using Data::ObjectSource;
    using Streaming::Service;
    struct Case {
        const char* behaviour;
        std::string json;
        // (track id, service, source, streaming id) of each accepted entry
        std::vector<std::tuple<std::int64_t, std::optional<Service>, ObjectSource, std::string>> entries;
    };
    // Entries that are not library tracks carry -1 as track id, and library entries an empty
    // streaming id. 1.0 is refused although its value is whole. In the last case a parser that
    // recurses per level would go 200000 calls deep; the outer element is an array, no object, so
    // nothing is accepted.
    const std::vector<Case> cases = {
        {"library entry by id", R"([{"track_id":12}])", {{12, std::nullopt, ObjectSource::library, ""}}},
        {"streaming entry", R"([{"objectSource":"streamingTemp","service":"qobuz","streamingId":"7"}])",
         {{-1, Service::Qobuz, ObjectSource::streamingTemp, "7"}}},
        {"an unknown source with a service is streaming",
         R"([{"objectSource":"cloud","service":"tidal","streamingId":"8"}])",
         {{-1, Service::TIDAL, ObjectSource::streamingTemp, "8"}}},
        {"a service without a source is a library entry without id: skipped",
         R"([{"service":"qobuz","streamingId":"7"}])", {}},
        {"an unknown service word skips the element",
         R"([{"objectSource":"streamingTemp","service":"Qobuz","streamingId":"7"},{"track_id":3}])",
         {{3, std::nullopt, ObjectSource::library, ""}}},
        {"a track id sent as text or with a fraction is skipped", R"([{"track_id":"12"},{"track_id":1.0}])", {}},
        {"radio and podcast keep their ids as text",
         R"([{"objectSource":"radio","streamingId":"42"},{"objectSource":"podcast","streamingId":"e1"}])",
         {{-1, std::nullopt, ObjectSource::radio, "42"}, {-1, std::nullopt, ObjectSource::podcast, "e1"}}},
        {"elements that are no objects are skipped, the rest keep their order",
         R"([5,"x",{"track_id":2},null,{"track_id":1}])",
         {{2, std::nullopt, ObjectSource::library, ""}, {1, std::nullopt, ObjectSource::library, ""}}},
        {"an object, not an array", R"({"track_id":1})", {}},
        {"no JSON", "[{", {}},
        {"deep nesting is no crash", std::string(200000, '[') + std::string(200000, ']'), {}},
    };
    for (const auto& c : cases) {
        // Tuples compare member by member, so one equality covers both the fields and the order of
        // the entries.
        std::vector<std::tuple<std::int64_t, std::optional<Service>, ObjectSource, std::string>> read;
        for (const auto& entry : Remote::parseRemoteTrackEntries(c.json))
            read.emplace_back(entry.trackId, entry.service, entry.objectSource, entry.streamingId);
        EXPECT_EQ(read, c.entries) << c.behaviour;
    }
}

namespace {

// The title is what FakeQueue writes down on insert, so each source of tracks gives its own kind
// of title. The id goes into the field that findQueuedItems compares.
Data::Track namedTrack(const std::string& title, std::optional<Streaming::Service> service = std::nullopt,
                       Data::ObjectSource source = Data::ObjectSource::streamingTemp, const std::string& id = "")
{
    Data::Track track;
    track.title = title;
    track.service = service;
    track.objectSource = source;
    track.locationDevOrStreamingId = id;
    return track;
}

// Takes the place of the player's queue. It writes down what is inserted but never adds it to
// tracks, so the queue that look-ups see stays as the test filled it.
class FakeQueue : public Remote::RemotePlayQueue {
public:
    std::vector<Data::Track> tracks;
    bool mirror = false;
    // One line per insertTracks call: the action's number, "@" and the first track if one was
    // given, then the titles, as in "0@2 S5 L1".
    std::vector<std::string> inserts;

    bool isMirror() const override { return mirror; }
    std::size_t trackCount() const override { return tracks.size(); }
    std::size_t queueIndexAt(std::size_t position) const override { return position; }
    void setTrackOrder(const std::vector<std::size_t>&, const std::string&) override {}
    void prune() override {}
    // Answers by position: result i belongs to entry i and is empty when nothing matches. Without
    // the check for a service, a library entry with its empty service and id could match a queued
    // track that has neither. With duplicates in the queue the last one wins.
    std::vector<std::optional<Data::Track>> findQueuedItems(
        const std::vector<Remote::RemoteTrackEntry>& entries) const override
    {
        std::vector<std::optional<Data::Track>> found(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            for (const auto& track : tracks)
                if (entries[i].service && track.service == entries[i].service
                    && track.locationDevOrStreamingId == entries[i].streamingId)
                    found[i] = track;
        return found;
    }
    void insertTracks(std::vector<Data::Track> added, Remote::InsertAction action,
                      std::optional<std::size_t> first) override
    {
        // An empty list of tracks still leaves a line, just the number, so a test can tell an
        // insert of nothing from no insert at all.
        std::string line = std::to_string(static_cast<int>(action)) + (first ? "@" + std::to_string(*first) : "");
        for (const auto& track : added) line += " " + track.title;
        inserts.push_back(line);
    }
};

// Qobuz and the directory have clients, TIDAL none. Every look-up is held until the test
// answers them all, last asked first, from a thread of its own.
class HeldClients : public Data::PlaylistItemClients {
public:
    // TIDAL is refused here so that a test can see that a service without a client is never asked.
    bool hasServiceClient(Streaming::Service service) const override { return service == Streaming::Service::Qobuz; }
    // The answer is made up at once but kept back with the completion. Id 5 is noted as "track
    // qobuz 5" and answers with the title "S5".
    void getTrack(Streaming::Service service, const std::string& id, TrackCompletion completion) override
    {
        hold("track " + std::string(Streaming::serviceWord(service)) + " " + id, std::move(completion),
             namedTrack("S" + id, service, Data::ObjectSource::streamingTemp, id));
    }
    bool hasRadioDirectory() const override { return true; }
    void getRadioStream(const std::string& id, TrackCompletion completion) override
    {
        hold("radio " + id, std::move(completion), namedTrack("R" + id, std::nullopt, Data::ObjectSource::radio, id));
    }
    void getEpisodeStream(const std::string& id, TrackCompletion completion) override
    {
        // An episode the directory does not know answers failure.
        hold("episode " + id, std::move(completion),
             id == "gone" ? std::nullopt
                          : std::optional(namedTrack("P" + id, std::nullopt, Data::ObjectSource::podcast, id)));
    }

    // Waits for `count` look-ups, then answers them in reverse order from another thread.
    void answerReversedOnceAsked(std::size_t count)
    {
        // The predicate is checked before sleeping, so look-ups made earlier count too. There is
        // no time limit: with fewer than count look-ups this blocks for good.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_held.size() >= count; });
        // Taken out as a whole, so each completion is called once and a later call starts from an
        // empty list.
        auto held = std::move(m_held);
        m_held.clear();
        // Must come before the completions run: one that asked for another item would lock the
        // mutex again in hold, while this thread kept it and waited in join.
        lock.unlock();
        std::thread([held = std::move(held)]() mutable {
            // The success flag follows from whether there is an answer, so "gone" reports failure.
            // The status is 0 in both cases. The join means that every completion has returned
            // before this method does.
            for (auto it = held.rbegin(); it != held.rend(); ++it) it->first(it->second.has_value(), it->second, 0);
        }).join();
    }
    std::vector<std::string> asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    // The one place where a look-up is recorded. Call text and completion are stored under one
    // lock, so a waiter that sees the completion also finds the call in the record.
    void hold(std::string call, TrackCompletion completion, std::optional<Data::Track> answer)
    {
        std::lock_guard lock(m_mutex);
        m_asked.push_back(std::move(call));
        m_held.emplace_back(std::move(completion), std::move(answer));
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Unlike m_held this is never emptied, so asked() gives every call since construction, in the
    // order of asking.
    std::vector<std::string> m_asked;
    std::vector<std::pair<TrackCompletion, std::optional<Data::Track>>> m_held;
};

// Qobuz and the directory have clients; every look-up fails at once, with the status the
// item's id names ("500"), and nothing for the directory's.
class FailingClients : public Data::PlaylistItemClients {
public:
    bool hasServiceClient(Streaming::Service service) const override { return service == Streaming::Service::Qobuz; }
    void getTrack(Streaming::Service, const std::string& id, TrackCompletion completion) override
    {
        // The completion runs before getTrack returns, the opposite of HeldClients, so the caller
        // must cope with an answer inside its own call. The id has to be a number, since std::stoi
        // throws on other text.
        completion(false, std::nullopt, std::stoi(id));
    }
    bool hasRadioDirectory() const override { return true; }
    void getRadioStream(const std::string&, TrackCompletion completion) override { completion(false, std::nullopt, 0); }
    void getEpisodeStream(const std::string&, TrackCompletion completion) override
    {
        completion(false, std::nullopt, 500);
    }
};

class AddTracksRouteTest : public RemoteFixture {
protected:
    // The lambdas read the fixture's members at each call instead of holding copies. This is what
    // lets a test drop the queue or swap the clients after the host has been set up.
    void configureHost(Remote::RemoteHost& host) override
    {
        host.playQueue = [this] { return queue; };
        host.libraryDatabase = [this] { return database; };
        // The return type is spelled out because the two branches return pointers to different
        // classes, and a lambda cannot deduce one common type from them.
        host.itemClients = [this]() -> std::shared_ptr<Data::PlaylistItemClients> {
            // Takes precedence over clients as soon as a test sets it.
            if (failing) return failing;
            return clients;
        };
        host.trackRefused = [this](const std::string& name, Streaming::ServiceRefusal reason, const std::string& detail) {
            // The notice may come from another thread than the one that reads the list, so both
            // sides take this mutex.
            std::lock_guard lock(m_toldMutex);
            // An empty detail leaves a trailing blank, which the expected texts for 404 and 401
            // contain as well.
            told.push_back(name + " " + std::to_string(static_cast<int>(reason)) + " " + detail);
        };
    }
    std::vector<std::string> toldSoFar()
    {
        std::lock_guard lock(m_toldMutex);
        return told;
    }
    // The list goes through a file: a long one would not fit in one argument.
    std::vector<std::string> addArguments(const std::string& tracks, const std::string& rest)
    {
        // The counter gives each request a file of its own, so a later call never overwrites a
        // list that an earlier curl is still reading.
        const std::string path = files.file("tracks-" + std::to_string(++m_files) + ".json");
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // curl opens the file.
        std::ofstream(path, std::ios::binary) << tracks;
        // With "tracks@path" curl reads the file and URL-encodes it as the value of tracks. The
        // rest goes out as it stands, joined with "&", so it must already be form-encoded. The
        // token has to be set before this is called.
        return {"-H", "X-App-Auth: " + token, "--data-urlencode", "tracks@" + path, "--data", rest,
                url("/playqueue/add/tracks")};
    }
    CurlReply add(const std::string& tracks, const std::string& rest) { return curl(addArguments(tracks, rest)); }

    // Declared before the database, whose initialiser asks it for a path. Members are built in
    // this order and destroyed in reverse, so the fixture lets go of the database before the
    // directory.
    TempDir files;
    std::shared_ptr<Data::LibraryDatabase> database = makeNewLibrary(files.file("library.sqlite"));
    std::shared_ptr<FakeQueue> queue = std::make_shared<FakeQueue>();
    std::shared_ptr<HeldClients> clients = std::make_shared<HeldClients>();
    // Empty unless a test sets it, so the held clients are the default.
    std::shared_ptr<FailingClients> failing;
    std::vector<std::string> told;
    std::string token;

private:
    int m_files = 0;
    std::mutex m_toldMutex;
};

}  // namespace

TEST_F(AddTracksRouteTest, MalformedRequestsAreRefusedBeforeAnythingChanges)
{
    control->setStartupPhase(3);
    token = pairAndLogin("add-1");
    // A track that really exists, so a refusal below comes from the form of the request and not
    // from an unknown id.
    const std::int64_t id = insertTrack(*database, "L1");
    const std::string one = "[{\"track_id\":" + std::to_string(id) + "}]";
    std::string tooMany = "[";
    // The bound is included, so the list has one entry more than allowed. The substr takes the
    // brackets off: "[{...}]" gives "{...}", repeated with commas between.
    for (std::size_t i = 0; i <= Remote::kMaxRemoteListLength; ++i) tooMany += (i ? "," : "") + one.substr(1, one.size() - 2);
    tooMany += "]";
    struct Case {
        const char* behaviour;
        std::string tracks;
        std::string rest;
    };
    // All but the broken rule is valid in each case. With a single entry the only valid first
    // track is 0, so firstTrackToPlay=1 is just out of range.
    const std::vector<Case> cases = {
        {"no insert action", one, "x=1"},
        {"insert action in another case", one, "insertAction=Replace"},
        {"tracks not JSON", "[{\"track_id\":", "insertAction=replace"},
        {"tracks an object", "{\"track_id\":1}", "insertAction=replace"},
        {"no accepted entry", "[{\"objectSource\":\"streamingTemp\",\"service\":\"deezer\",\"streamingId\":\"1\"}]",
         "insertAction=addToEnd"},
        {"first track not below the entry count", one, "insertAction=replace&firstTrackToPlay=1"},
        {"more entries than a request may name", tooMany, "insertAction=addToEnd"},
    };
    for (const auto& c : cases) {
        const auto reply = add(c.tracks, c.rest);
        EXPECT_EQ(reply.status, 400) << c.behaviour;
        EXPECT_EQ(reply.body, "") << c.behaviour;
    }
    // Once with the log line the client's developer looks for.
    Util::setUpLogging();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(add("[]", "insertAction=replace").status, 400);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "RemoteServer: received malformed /playqueue/add/tracks request"),
              std::string::npos);
    // A body past the server's limit never reaches the route.
    const std::string body = files.file("huge.txt");
    std::ofstream(body, std::ios::binary) << "insertAction=replace&tracks=" << std::string(1100000, ' ') << one;
    // Uses --data-binary, which sends the file unchanged, in place of the usual arguments. The
    // server answers with its own status 413 instead of the route's 400.
    EXPECT_EQ(curl({"-H", "X-App-Auth: " + token, "--data-binary", "@" + body, url("/playqueue/add/tracks")}).status,
              413);
    // "abc" is no first track: ignored, not refused.
    EXPECT_EQ(add(one, "insertAction=replace&firstTrackToPlay=abc").status, 200);
    // Looks back over the whole test: a single line means that none of the refused requests
    // reached the queue. It has no "@", so "abc" was not taken as 0 either.
    EXPECT_EQ(queue->inserts, (std::vector<std::string>{"0 L1"}));
}

TEST_F(AddTracksRouteTest, TracksArriveInRequestOrderWhateverOrderTheServicesAnswerIn)
{
    control->setStartupPhase(3);
    token = pairAndLogin("add-2");
    const std::int64_t l1 = insertTrack(*database, "L1");
    // The title tells the two ways apart: "Q9" can only be the queued copy, while a look-up of id
    // 9 would answer "S9".
    queue->tracks.push_back(namedTrack("Q9", Streaming::Service::Qobuz, Data::ObjectSource::streamingTemp, "9"));
    // Of twelve entries five resolve. Dropped are TIDAL, the radio ids "abc" and "42", the episode
    // "gone", the unknown track id, the fileTemp entry and the streaming entry without a service.
    const std::string tracks = R"([{"objectSource":"streamingTemp","service":"qobuz","streamingId":"5"},)"
                               R"({"track_id":)" + std::to_string(l1) + R"(},)"
                               R"({"objectSource":"streamingTemp","service":"tidal","streamingId":"6"},)"
                               R"({"objectSource":"radio","streamingId":"abc"},)"
                               R"({"objectSource":"radio","streamingId":"42"},)"
                               R"({"objectSource":"radio","streamingId":"42/7"},)"
                               R"({"objectSource":"podcast","streamingId":"gone"},)"
                               R"({"objectSource":"podcast","streamingId":"e1"},)"
                               R"({"objectSource":"streamingTemp","service":"qobuz","streamingId":"9"},)"
                               R"({"track_id":999999},)"
                               R"({"objectSource":"fileTemp","streamingId":"/x.flac"},)"
                               R"({"objectSource":"streamingTemp","streamingId":"7"}])";
    const auto reply = pumping([&] {
        // Curl has to run beside this code, because the reply waits for look-ups that are answered
        // only below. The arguments are built in the capture, so on the calling thread, which
        // keeps the file counter out of the new one.
        auto request = std::async(std::launch::async, [arguments = addArguments(tracks, "insertAction=replace&firstTrackToPlay=2")] {
            return runCurl(arguments);
        });
        // Exactly the look-ups listed below. The episode "e1", asked last, is answered first, so
        // an implementation that appended tracks as they arrive would fail here.
        clients->answerReversedOnceAsked(4);
        return request.get();
    });
    EXPECT_EQ(reply.status, 200);
    // TIDAL has no client and is never asked; the queued Qobuz item is copied, not asked for.
    EXPECT_EQ(clients->asked(),
              (std::vector<std::string>{"track qobuz 5", "radio 42/7", "episode gone", "episode e1"}));
    // The first track to play counts among the resolved tracks.
    EXPECT_EQ(queue->inserts, (std::vector<std::string>{"0@2 S5 L1 R42/7 Pe1 Q9"}));
}

TEST_F(AddTracksRouteTest, WithoutClientsOrPlayerTheRequestStillGetsAnAnswer)
{
    control->setStartupPhase(3);
    token = pairAndLogin("add-3");
    const std::string streaming = R"([{"objectSource":"streamingTemp","service":"qobuz","streamingId":"5"},)"
                                  R"({"objectSource":"podcast","streamingId":"e1"}])";
    // No service clients at all: such items resolve to nothing and the action still runs.
    clients.reset();
    EXPECT_EQ(add(streaming, "insertAction=addToEnd").status, 200);
    // 2 is addToEnd and no titles follow: the insert is still made, with an empty list.
    EXPECT_EQ(queue->inserts, (std::vector<std::string>{"2"}));
    // A mirrored queue is never changed.
    queue->mirror = true;
    EXPECT_EQ(add(streaming, "insertAction=playNext").status, 500);
    // No player: the job finds nothing to act on and the reply slot answers.
    queue.reset();
    EXPECT_EQ(add(streaming, "insertAction=playNext").status, 503);
}

// The id of a Qobuz entry is also the status its look-up fails with, so the list of entries
// chooses which failures the route has to put into words.
TEST_F(AddTracksRouteTest, EveryFailedLookUpIsToldInWordsWhateverTheServiceAnswered)
{
    control->setStartupPhase(3);
    token = pairAndLogin("add-4");
    failing = std::make_shared<FailingClients>();
    const int failed = static_cast<int>(Streaming::ServiceRefusal::failed);
    // The name is the entry's title if it has one, otherwise its streaming id. 500 is quoted in
    // the detail, 200 counts as an unreadable answer and 0 as none. 404 and 401 have reasons of
    // their own and an empty detail.
    const struct {
        const char* entry;
        std::string told;  // name, reason, detail
    } cases[] = {
        {R"({"objectSource":"streamingTemp","service":"qobuz","streamingId":"500","title":"Broken"})",
         "Broken " + std::to_string(failed) + " Qobuz did not answer the request (server error 500)"},
        {R"({"objectSource":"streamingTemp","service":"qobuz","streamingId":"200"})",
         "200 " + std::to_string(failed) + " Qobuz gave an answer that could not be read"},
        {R"({"objectSource":"streamingTemp","service":"qobuz","streamingId":"0"})",
         "0 " + std::to_string(failed) + " Qobuz did not answer the request"},
        {R"({"objectSource":"streamingTemp","service":"qobuz","streamingId":"404"})",
         "404 " + std::to_string(static_cast<int>(Streaming::ServiceRefusal::notAvailable)) + " "},
        {R"({"objectSource":"streamingTemp","service":"qobuz","streamingId":"401"})",
         "401 " + std::to_string(static_cast<int>(Streaming::ServiceRefusal::sessionExpired)) + " "},
        // TIDAL has no client here: no session to ask with.
        {R"({"objectSource":"streamingTemp","service":"tidal","streamingId":"6","title":"Lost"})",
         "Lost " + std::to_string(failed) + " you are not signed in to TIDAL"},
        {R"({"objectSource":"radio","streamingId":"42/7"})",
         "42/7 " + std::to_string(failed) + " the radio directory did not answer the request"},
        {R"({"objectSource":"podcast","streamingId":"e1"})",
         "e1 " + std::to_string(failed) + " the radio directory did not answer the request (server error 500)"},
    };
    std::string tracks = "[";
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // At size 1 the text is just the opening bracket, so the first entry gets no comma before
        // it.
        tracks += std::string(tracks.size() > 1 ? "," : "") + c.entry;
        expected.push_back(c.told);
    }
    tracks += "]";
    EXPECT_EQ(add(tracks, "insertAction=addToEnd").status, 200);
    // In entry order, each with its reason; the others queued as they stand.
    pumpUntil([&] { return toldSoFar().size() >= expected.size(); });
    EXPECT_EQ(toldSoFar(), expected);
    // A replace that resolved nothing leaves the queue as it was.
    EXPECT_EQ(add(tracks, "insertAction=replace").status, 200);
    // The one line comes from the addToEnd request, which inserted nothing. The replace adds no
    // "0" line: with nothing to put in its place, the queue is not emptied.
    EXPECT_EQ(queue->inserts, (std::vector<std::string>{"2"}));
    // Each request tells its failures anew: eight entries sent twice give sixteen notices, with no
    // merging of repeated ones.
    EXPECT_EQ(toldSoFar().size(), 2 * expected.size());
}

}  // namespace TestFile_remote_queue_AddTracksRouteTest
