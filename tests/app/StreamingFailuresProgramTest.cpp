// SPDX-License-Identifier: GPL-3.0-or-later
// Streaming while the network fails, in a network namespace of its own: the program's online
// services point at a TLS stub on 127.0.0.1 that can hold a request without answering, answer
// 404, answer 401 once, or not listen at all. A companion app (Python, over the remote and its
// event channel) drives the program. Nothing the user does waits for a host that hangs (the
// times are measured and logged; bounds are asserted only with wide margins); every failure
// reaches the info line, which the companion's event channel carries, with the track's title
// and the reason; and the service hears one report for each streamed track however it ended.

#include "tests/app/StreamingFailuresFixture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RawTcpHost.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>

namespace TestFile_app_StreamingFailuresProgramTest {

using namespace Corvelane;
using Testing::certificateWithAFault;
using Testing::fixtureSeconds;
using Testing::kPromptQuitBound;
using Testing::kQuitBound;
using Testing::kSilenceBound;
using Testing::kToldBound;
using Testing::ProgramRun;
using Testing::RenewalCase;
using Testing::StreamingFailures;
using Testing::StubFault;

TEST_F(StreamingFailures, AStopOnAHangingStreamLetsTheNextTrackPlayAtOnce)
{
    ProgramRun run;
    runSession("hang-stop", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    // The queue answered without waiting out the hanging host, and the track played.
    EXPECT_GE(run.timing("add_after_stop"), 0.0);
    EXPECT_LT(run.timing("add_after_stop"), 5.0) << run.log;
    EXPECT_LT(run.timing("stop"), 5.0) << run.log;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, AQuitWhileAStreamHangsEndsWithinTheReportWaits)
{
    ProgramRun run;
    runSession("hang-quit", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, AQuitWhileTheServiceAndLastfmHangEndsWithinTheReportWaits)
{
    // The track plays; its report and its scrobble meet a host that never answers.
    stub->setFault("/qobuz/track/reportStreamingStart", "", StubFault::hang);
    stub->setFault("/api/lastfm/signedQuery", "", StubFault::hang);
    stub->setFault("/api/lastfm/updateNowPlaying", "", StubFault::hang);
    stub->setFault("/account/token", "", StubFault::hang);
    // And the account service takes the device settings the quit sends and never answers.
    stub->setFault("/api/online/device/saveUpdated", "", StubFault::hang);
    ProgramRun run;
    runSession("hang-stop", run);
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, ASignInAgainstAHangingHostGivesUpWithTheConnectionMessage)
{
    // Every service's sign-in at once, each step against a host that takes the request and
    // never answers.
    const struct {
        const char* name;  // the companion's name of the sign-in
        const char* path;  // what hangs
        const char* message;
    } signIns[] = {
        {"qobuz", "/qobuz/user/login", "Qobuz: the sign-in host gave no reply in time. Try again later, or check this computer's network."},
        {"hra", "/api/hra/user/login", "HRA: the sign-in host gave no reply in time. Try again later, or check this computer's network."},
        {"tidal", "/api/auth/tidalhires/loginuri", "TIDAL: the sign-in host gave no reply in time. Try again later, or check this computer's network."},
        {"lastfm_page", "/api/auth/lastfm/loginUri", "Last.fm: the sign-in host gave no reply in time. Try again later, or check this computer's network."},
        {"lastfm_token", "/api/auth/lastfm/auth", "Last.fm: the sign-in host gave no reply in time. Try again later, or check this computer's network."},
    };
    for (const auto& signIn : signIns) stub->setFault(signIn.path, "", StubFault::hang);
    ProgramRun run;
    runSession("sign-ins", run);
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    for (const auto& signIn : signIns) {
        const rapidjson::Value* given = run.answer(signIn.name);
        ASSERT_NE(given, nullptr) << signIn.name << run.peer.output;
        const auto& answer = *given;
        EXPECT_EQ(answer[0].GetInt(), 409) << signIn.name;
        EXPECT_EQ(std::string(answer[1].GetString()), signIn.message) << signIn.name << "\n" << run.log;
        // Ten seconds is a sign-in's time-out: the answer comes then, not when the host or
        // the transfer's own idle limit gives up.
        EXPECT_GE(run.timing(signIn.name), 9.0) << signIn.name;
        EXPECT_LT(run.timing(signIn.name), 20.0) << signIn.name;
    }
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, ASignInThatCannotConnectSaysSo)
{
    const std::string refusing = Testing::refusingBase();
    {
        // The Qobuz API alone is where nothing listens.
        std::string settings = Testing::readFile(home.configHome() + "/corvelane/defaults.json");
        const std::string api = "\"QobuzApiBase\":\"" + stub->base() + "/qobuz\"";
        settings.replace(settings.find(api), api.size(), "\"QobuzApiBase\":\"" + refusing + "/qobuz\"");
        std::ofstream(home.configHome() + "/corvelane/defaults.json") << settings;
    }
    ProgramRun run;
    runSession("sign-in", run);
    const rapidjson::Value* given = run.answer("sign_in");
    ASSERT_NE(given, nullptr) << run.peer.output << run.log;
    const auto& answer = *given;
    EXPECT_EQ(answer[0].GetInt(), 409);
    EXPECT_EQ(std::string(answer[1].GetString()),
              "Qobuz: the sign-in host refused the connection: nothing listens at that address. Check the address "
              "and port in the settings, or try again once the service is running.")
        << run.log;
    EXPECT_LT(run.timing("sign_in"), 10.0);
}

TEST_F(StreamingFailures, EachNetworkFaultOfASignInIsSaidAsWhatHappened)
{
    // Every service's sign-in steps against hosts that each fail one way; what each says must
    // name that way, and no two ways may read alike.
    Testing::RawTcpHost resetting(Testing::RawAnswer::resetAtAccept);
    Testing::RawTcpHost plain(Testing::RawAnswer::plainBadRequest);
    Testing::LoopbackHttpServer silent([](const Testing::LoopbackRequest&) { return Testing::LoopbackReply::silence(); },
                                       tls);
    Testing::LoopbackHttpServer failing(
        [](const Testing::LoopbackRequest&) {
            return Testing::LoopbackReply::make(503, "<html><body>Busy</body></html>", "text/html");
        },
        tls);
    const struct {
        const char* fault;
        std::string base;
        const char* words;  // what each service's answer must hold
    } faults[] = {
        {"no such host", "https://sign-in.corvelane.invalid", "could not be found"},
        {"refused", Testing::refusingBase(), "refused the connection"},
        {"no reply in time", silent.url(""), "gave no reply in time"},
        {"reset", resetting.url("https", ""), "reset the connection"},
        {"no TLS there", plain.url("https", ""), "secure connection"},
        {"an error status", failing.url(""), "503"},
    };
    const char* signIns[] = {"qobuz", "hra", "tidal", "lastfm_page", "lastfm_token"};
    std::map<std::string, std::map<std::string, std::string>> said;  // sign-in, fault: words
    for (const auto& fault : faults) {
        Testing::writeStreamingSettings(home, fault.base, tls);
        // Each start is found by the remote's port in its own log.
        std::filesystem::remove(home.dataHome() + "/Corvelane/corvelane_forge.log");
        ProgramRun run;
        runSession("sign-ins", run);
        EXPECT_EQ(run.exitStatus, 0) << fault.fault << run.terminal;
        for (const char* signIn : signIns) {
            const rapidjson::Value* given = run.answer(signIn);
            ASSERT_NE(given, nullptr) << fault.fault << " " << signIn << run.peer.output;
            const std::string words = (*given)[1].GetString();
            EXPECT_EQ((*given)[0].GetInt(), 409) << fault.fault << " " << signIn << ": " << words;
            EXPECT_NE(words.find(fault.words), std::string::npos) << fault.fault << " " << signIn << ": " << words;
            EXPECT_EQ(words.find("HTTP error 0"), std::string::npos) << fault.fault << " " << signIn;
            EXPECT_EQ(words.find("Busy"), std::string::npos) << fault.fault << " " << signIn << ": " << words;
            for (const auto& [other, otherWords] : said[signIn])
                EXPECT_NE(words, otherWords) << signIn << ": " << fault.fault << " reads as " << other;
            said[signIn][fault.fault] = words;
        }
    }
}

TEST_F(StreamingFailures, RefusedAndExpiredTracksAreToldWithTheirTitleAndReason)
{
    stub->setFault("/qobuz/track/getFileUrl", "5831", StubFault::notFound);
    stub->setFault("/qobuz/track/getFileUrl", "5840", StubFault::unauthorizedOnce);
    ProgramRun run;
    runSession("failures", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    EXPECT_NE(lines.find("“Far Away” was skipped: not available in your country."), std::string::npos) << lines;
    EXPECT_NE(lines.find("“Late Night” was skipped: your session has expired: sign in again."), std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("damaged or not a kind that plays"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("https://"), std::string::npos) << lines;
    EXPECT_NE(run.log.find("Playback: Far Away: skipped, not available in your country"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Playback: Late Night: skipped, your session has expired: sign in again"), std::string::npos)
        << run.log;
    EXPECT_EQ(asked("GET /files/5840.flac"), 1u);
    // A password session has no token to renew: the account shows signed out, and the user
    // signed in again before the track played.
    const rapidjson::Value* connected = run.answer("connected_after_expiry");
    ASSERT_NE(connected, nullptr) << run.peer.output;
    EXPECT_EQ(std::string((*connected)[1].GetString()), "false") << run.log;
    EXPECT_EQ(asked("GET /account/token"), 0u);
}

TEST_F(StreamingFailures, AWebSessionRefusedOnceIsRenewedAndOneRefusedAgainIsSignedOut)
{
    // Renewed at its look-up and at its stream, 5857 plays; 5858's refusal outlasts its renewal.
    expectRenewal({StubFault::unauthorizedOnce, true, true, true, 3});
}

TEST_F(StreamingFailures, ATidalLookUpRefusedOnceIsRenewedAndTheTrackPlays)
{
    stub->setFault("/v1/tracks/5900/", "", StubFault::unauthorizedOnce);
    ProgramRun run;
    runSession("tidal-renewal", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    EXPECT_EQ(run.infoLines().find("sign in again"), std::string::npos) << run.infoLines();
    EXPECT_EQ(asked("GET /v1/tracks/5900/"), 2u) << run.log;
    EXPECT_GE(asked("GET /files/5900.flac"), 1u) << run.log;
    // The renewal asked the account service for a token once more than the session's first.
    EXPECT_EQ(asked("GET /api/auth/tidalhires/accesstoken"), 2u) << run.log;
    // The account stays as it was.
    const rapidjson::Value* before = run.answer("connected_before");
    const rapidjson::Value* after = run.answer("connected_after");
    ASSERT_TRUE(before && after) << run.peer.output;
    EXPECT_EQ(std::string((*after)[1].GetString()), std::string((*before)[1].GetString())) << run.log;
    EXPECT_EQ(run.log.find("Sign-out of TIDAL"), std::string::npos) << run.log;
}

TEST_F(StreamingFailures, AWebSessionWhoseRenewalFailsIsSignedOut)
{
    expectRenewal({StubFault::unauthorizedOnce, false, false, false, 1});
}

TEST_F(StreamingFailures, TracksTheServiceRefusesWhenTheAppAddsThemAreToldByTitleOrId)
{
    // The companion names the first with the title it holds, the second by its id only.
    stub->setFault("/qobuz/track/get", "5860", StubFault::notFound);
    stub->setFault("/qobuz/track/get", "5861", StubFault::unauthorizedOnce);
    ProgramRun run;
    runSession("refused-adds", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    EXPECT_NE(lines.find("“Gone Song” was skipped: not available in your country."), std::string::npos) << lines;
    EXPECT_NE(lines.find("“5861” was skipped: your session has expired: sign in again."), std::string::npos) << lines;
    EXPECT_NE(run.log.find("Playback: Gone Song: skipped, not available in your country"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Playback: 5861: skipped, your session has expired: sign in again"), std::string::npos)
        << run.log;
    // Nothing was queued for them: no stream was asked for.
    EXPECT_EQ(asked("GET /qobuz/track/getFileUrl"), 0u);
    // The password session had nothing to renew: the account shows signed out.
    const rapidjson::Value* connected = run.answer("connected_after");
    ASSERT_NE(connected, nullptr) << run.peer.output;
    EXPECT_EQ(std::string((*connected)[1].GetString()), "false") << run.log;
}

TEST_F(StreamingFailures, AStreamThatStopsComingWhilePlayingIsToldByTitleAndTheNextTrackPlays)
{
    stub->setFault("/files/5862.flac", "", StubFault::stallMidBody);
    ProgramRun run;
    runSession("stall", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    const std::string lines = run.infoLines();
    EXPECT_NE(lines.find("“Walk 5862” ended early: its stream stopped coming from the service."), std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("damaged"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("https://"), std::string::npos) << lines;
    EXPECT_NE(run.log.find("Playback: Walk 5862: ended early, its stream stopped coming"), std::string::npos) << run.log;
    // The reader gave up at its idle limit, not at once: the wait is the behaviour.
    EXPECT_GE(run.timing("stall_to_next"), 25.0) << run.log;
}

TEST_F(StreamingFailures, AStreamWhoseHostPausesIsShownWaitingAndPlaysOnToItsEnd)
{
    // Half the track comes, then nothing until the companion lets the host go on.
    stub->setFault("/files/5856.flac", "", StubFault::stallUntilReleased);
    const std::string expected = Testing::ffmpegSamples(dir, track("5856.flac"));
    ASSERT_GT(expected.size(), 0u);
    withSessionBus();
    ProgramRun run;
    runSession("stall-resume", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    EXPECT_NE(lines.find("“Walk 5856” stalled: waiting for its stream to come again."), std::string::npos) << lines;
    EXPECT_NE(run.log.find("Playback: Walk 5856: stalled, waiting for its stream"), std::string::npos) << run.log;
    EXPECT_GE(run.timing("told_stall"), 0.0) << run.peer.output;
    EXPECT_LT(run.timing("told_stall"), kToldBound) << run.log;
    const rapidjson::Value* waiting = run.answer("status_while_waiting");
    ASSERT_NE(waiting, nullptr) << run.peer.output;
    EXPECT_EQ(std::string((*waiting)[1].GetString()), "Paused");
    // The remote and the player's notifications tell the loading state the transport shows,
    // never playing.
    const struct {
        const char* answer;
        const char* expected;
    } told[] = {{"remote_while_waiting", "stopped"}, {"bus_while_waiting", "Paused"}};
    for (const auto& listener : told) {
        const rapidjson::Value* said = run.answer(listener.answer);
        ASSERT_NE(said, nullptr) << listener.answer << run.peer.output;
        EXPECT_EQ(std::string((*said)[1].GetString()), listener.expected) << listener.answer;
    }
    EXPECT_GE(run.silentPlaying(), 0.0) << "no media controls on the session bus";
    EXPECT_LT(run.silentPlaying(), kSilenceBound) << run.peer.output;
    // It went on from where it waited and ended as a track ends: its last seconds reached the
    // device sample for sample, no early end was told, and the next track was asked for.
    const std::size_t tailBytes = 2 * 44100 * 8;
    ASSERT_GT(expected.size(), tailBytes);
    EXPECT_NE(Testing::readFile(device).find(expected.substr(expected.size() - tailBytes)), std::string::npos)
        << run.log;
    EXPECT_EQ(lines.find("“Walk 5856” ended early"), std::string::npos) << lines;
    EXPECT_EQ(asked("GET /files/5857.flac"), 1u);
}

TEST_F(StreamingFailures, EveryWayAStreamedTrackEndsSendsItsReportOnce)
{
    // The next command comes while the player still asks for the stream of the track after.
    stub->setFault("/qobuz/track/getFileUrl", "5854", StubFault::heldUntilReleased);
    ProgramRun run;
    runSession("reports", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    std::string reports;
    std::map<std::string, int> starts, ends;
    for (const auto& request : stub->requests()) {
        if (request.target.rfind("/qobuz/track/reportStreaming", 0) != 0) continue;
        reports += request.target + " " + request.body + "\n";
        std::smatch id;
        if (!std::regex_search(request.body, id, std::regex("\"track_id\":([0-9]+)"))) continue;
        (request.target == "/qobuz/track/reportStreamingStart" ? starts : ends)[id[1].str()]++;
    }
    // Next on its own (5850), the queue's end (5851), Stop (5852), the next command (5853),
    // the sign-out (5854) and the quit (5855).
    for (int n = 5850; n <= 5855; ++n) {
        EXPECT_EQ(starts[std::to_string(n)], 1) << n << "\n" << reports;
        EXPECT_EQ(ends[std::to_string(n)], 1) << n << "\n" << reports;
    }
    // Every end report says how long its track played: the two that played through their
    // 2 s say 2; the 20 s ones the companion cut as soon as they played say less than their
    // length, never the whole track.
    std::map<std::string, int> durations;
    for (const auto& request : stub->requests()) {
        if (request.target != "/qobuz/track/reportStreamingEnd") continue;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(request.body, found, std::regex("\"duration\":([0-9]+),.*\"track_id\":([0-9]+)")))
            << request.body;
        durations[found[2].str()] = std::stoi(found[1].str());
    }
    const struct {
        const char* id;
        const char* end;
        int longest;  // the played seconds may not exceed this
        int shortest;
    } expected[] = {
        {"5850", "the next track starting on its own", 2, 2},
        {"5851", "the queue's end", 2, 2},
        {"5852", "Stop", 19, 0},
        {"5853", "the next command", 19, 0},
        {"5854", "the sign-out", 19, 0},
        {"5855", "the quit", 19, 0},
    };
    for (const auto& end : expected) {
        ASSERT_EQ(durations.count(end.id), 1u) << end.end << "\n" << reports;
        EXPECT_LE(durations[end.id], end.longest) << end.end << "\n" << reports;
        EXPECT_GE(durations[end.id], end.shortest) << end.end << "\n" << reports;
    }
}

TEST_F(StreamingFailures, AStreamThatFailsBeforeItsFirstSoundIsToldAndTheNextTrackPlays)
{
    // Hosts that send the header blocks and no sound: one then closes the connection, one
    // refuses to go on from there.
    stub->setFault("/files/5841.flac", "", StubFault::forbiddenOnResume);
    stub->setFault("/files/5842.flac", "", StubFault::cutAfterHead);
    withSessionBus();
    ProgramRun run;
    runSession("early-failures", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    for (const char* title : {"Walk 5841", "Walk 5842"}) {
        EXPECT_NE(lines.find(std::string("“") + title + "” was skipped: its stream could not be had from the service."),
                  std::string::npos)
            << lines;
        EXPECT_NE(run.log.find(std::string("Playback: ") + title + ": skipped, the stream could not be had"),
                  std::string::npos)
            << run.log;
    }
    EXPECT_LT(run.timing("told_5841"), kToldBound) << run.log;
    EXPECT_LT(run.timing("told_5842"), kToldBound) << run.log;
    EXPECT_GE(run.silentPlaying(), 0.0) << "no media controls on the session bus";
    EXPECT_LT(run.silentPlaying(), kSilenceBound) << run.peer.output;
    EXPECT_EQ(asked("GET /files/5843.flac"), 1u);
}

TEST_F(StreamingFailures, ALookUpTheServiceFailsIsToldInWordsAndTheQueueStays)
{
    stub->setFault("/qobuz/track/get", "5844", StubFault::serverError);
    stub->setFault("/qobuz/track/get", "5845", StubFault::unreadable);
    ProgramRun run;
    runSession("failed-adds", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    EXPECT_NE(lines.find("“Broken Song” was skipped: Qobuz did not answer the request (server error 500)."),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("“5845” was skipped: Qobuz gave an answer that could not be read."), std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("not available"), std::string::npos) << lines;
    EXPECT_NE(run.log.find("Playback: Broken Song: skipped, Qobuz did not answer the request (server error 500)"),
              std::string::npos)
        << run.log;
    EXPECT_LT(run.timing("told_5844"), kToldBound);
    EXPECT_LT(run.timing("told_5845"), kToldBound);
}

TEST_F(StreamingFailures, AConnectionDroppedHalfWayIsAskedAgainFromItsByteAndTheWholeTrackPlays)
{
    expectResumedWhole(StubFault::closedHalfway);
}

TEST_F(StreamingFailures, AStationItsHostClosesIsJoinedAgainToldAndGoesOnSounding)
{
    std::string expected;
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(runWithFileFault("station.flac", StubFault::liveClosedOnce, "live", expected, run));
    // Joined again with new requests that ask for no range: a station has no bytes to go back to.
    std::size_t asked = 0;
    for (const auto& request : stub->requests()) {
        if (request.target != "/files/station.flac") continue;
        ++asked;
        EXPECT_EQ(request.headers.count("range"), 0u) << "a station is asked as it is now";
    }
    EXPECT_GE(asked, 2u) << run.log;
    EXPECT_GE(run.timing("reconnected"), 0) << run.infoLines();
    EXPECT_LT(run.timing("reconnected"), kToldBound) << run.infoLines();
    EXPECT_NE(run.infoLines().find("lost its stream for a moment: reconnected."), std::string::npos)
        << run.infoLines();
    EXPECT_NE(run.log.find("HTTP read: reconnected to the live stream"), std::string::npos) << run.log;
    // The stub went on where it closed (half its bytes, about three seconds in): the station's
    // first second and its fifth reach the device sample for sample, in order; the pause
    // before the new request may be heard as a gap between them.
    const std::size_t second = 176400;
    ASSERT_GT(expected.size(), 5 * second);
    const std::string played = Testing::readFile(device);
    const auto head = played.find(expected.substr(0, second));
    ASSERT_NE(head, std::string::npos) << run.log;
    EXPECT_NE(played.find(expected.substr(4 * second, second), head + second), std::string::npos)
        << "the station after the reconnection\n" << run.log;
}

TEST_F(StreamingFailures, AnHlsSegmentTheHostDoesNotHaveEndsTheTrackToldAndTheNextTrackPlays)
{
    // The first second plays; the second segment answers 404, and the stream ends there.
    stub->setFault("/files/5848/seg1.ts", "", StubFault::notFound);
    withSessionBus();
    ProgramRun run;
    runSession("hls-gap", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    EXPECT_NE(lines.find("“Walk 5848” ended early: its stream stopped coming from the service."), std::string::npos)
        << lines;
    EXPECT_NE(run.log.find("Playback: Walk 5848: ended early, its stream stopped coming"), std::string::npos) << run.log;
    EXPECT_GE(run.timing("told_5848"), 0.0) << run.peer.output;
    EXPECT_LT(run.timing("told_5848"), kToldBound) << run.log;
    EXPECT_EQ(asked("GET /files/5848/seg0.ts"), 1u);
    EXPECT_EQ(asked("GET /files/5848/seg2.ts"), 0u) << "the stream ends at the segment it could not have";
    EXPECT_GE(run.silentPlaying(), 0.0) << "no media controls on the session bus";
    EXPECT_LT(run.silentPlaying(), kSilenceBound) << run.peer.output;
    EXPECT_EQ(asked("GET /files/5849.flac"), 1u);
}

TEST_F(StreamingFailures, ATrackBehindARedirectPlaysWholeAndIsResumedWhereTheRedirectLed)
{
    // The service's address answers 302; where it leads, the host drops the connection half-way.
    stub->setFault("/files/5864.flac", "", StubFault::redirected);
    stub->setFault("/moved/files/5864.flac", "", StubFault::closedHalfway);
    const std::string expected = Testing::ffmpegSamples(dir, track("5864.flac"));
    ASSERT_GT(expected.size(), 0u);
    withSessionBus();
    ProgramRun run;
    runSession("redirect", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    EXPECT_NE(Testing::readFile(device).find(expected), std::string::npos) << "the whole track, sample for sample\n"
                                                                          << run.log;
    EXPECT_EQ(run.infoLines().find("Walk 5864”"), std::string::npos) << run.infoLines();
    // The redirect was asked once; the resume went with its range straight to where it led.
    EXPECT_EQ(asked("GET /files/5864.flac"), 1u) << run.log;
    std::size_t resumed = 0;
    for (const auto& request : stub->requests())
        if (request.target == "/moved/files/5864.flac" && request.headers.count("range") &&
            request.headers.at("range").rfind("bytes=0-", 0) != 0)
            ++resumed;
    EXPECT_GE(resumed, 1u) << run.log;
    EXPECT_EQ(asked("GET /files/5865.flac"), 1u) << "the next track";
    EXPECT_GE(run.silentPlaying(), 0.0) << "no media controls on the session bus";
    EXPECT_LT(run.silentPlaying(), kSilenceBound) << run.peer.output;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, AStationBehindARedirectSoundsAtItsRateWithoutAStall)
{
    // A station whose address sends the listener on (302) to its stream, which comes as fast as
    // it plays and no faster, for twenty seconds and more.
    stub->setFault("/files/wave.mp3", "", StubFault::redirected);
    stub->setFault("/moved/files/wave.mp3", "", StubFault::liveAtRate);
    withSessionBus();
    ProgramRun run;
    runSession("live-rate", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    EXPECT_EQ(lines.find("stalled"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("skipped"), std::string::npos) << lines;
    // Sound at the device throughout: no stretch without it longer than the companion's look
    // at the device and the output's period together.
    ASSERT_GE(run.timing("heard"), 20.0) << run.peer.output;
    EXPECT_LT(run.timing("longest_gap"), 0.4) << run.peer.output;
    EXPECT_GE(run.silentPlaying(), 0.0) << "no media controls on the session bus";
    EXPECT_LT(run.silentPlaying(), kSilenceBound) << run.peer.output;
    EXPECT_GE(asked("GET /moved/files/wave.mp3"), 1u) << run.log;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

// A host slow to send its track, or slow to answer at all: told within seconds of the start,
// in the words of which it is.
struct SlowStart {
    const char* name;
    StubFault fault;
    const char* said;
    const char* notSaid;
};

class StreamingFailuresSlowStart : public StreamingFailures, public ::testing::WithParamInterface<SlowStart> {};

TEST_P(StreamingFailuresSlowStart, ATrackSlowToComeIsToldWithinSecondsOfItsStartInTheWordsOfWhy)
{
    stub->setFault("/files/5886.flac", "", GetParam().fault);
    ProgramRun run;
    runSession("slow-load", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    EXPECT_NE(run.infoLines().find(GetParam().said), std::string::npos) << run.infoLines();
    EXPECT_EQ(run.infoLines().find(GetParam().notSaid), std::string::npos) << run.infoLines();
    EXPECT_GE(run.timing("told_slow"), 0.0) << run.peer.output;
    EXPECT_LT(run.timing("told_slow"), kToldBound) << run.log;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, StreamingFailuresSlowStart,
    ::testing::Values(SlowStart{"Trickles", StubFault::trickle, "“Walk 5886” is slow to load: its host sends it slowly.",
                                "has not answered"},
                      SlowStart{"AnswersLate", StubFault::answersLate,
                                "“Walk 5886” is slow to load: its host has not answered yet.", "sends it slowly"}),
    [](const ::testing::TestParamInfo<SlowStart>& info) { return std::string(info.param.name); });

class StreamingFailuresCut : public StreamingFailures, public ::testing::WithParamInterface<bool> {};

TEST_P(StreamingFailuresCut, ATrackWhoseHostRefusesToGoOnEndsEarlyToldAndTheNextTracksPlay)
{
    stub->setFault("/files/5866.flac", "", StubFault::closedHalfwayThenForbidden);
    const std::string next = Testing::ffmpegSamples(dir, track("5867.flac"));
    ASSERT_GT(next.size(), 0u);
    withSessionBus();
    // The track first in the queue, or waiting while another plays ahead of it.
    const std::string mode = GetParam() ? "cut-refused-second" : "cut-refused";
    ProgramRun run;
    runSession(mode, run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    const std::string lines = run.infoLines();
    EXPECT_NE(lines.find("“Walk 5866” ended early"), std::string::npos) << lines;
    const rapidjson::Value* status = run.answer("status_after_cut");
    ASSERT_NE(status, nullptr) << run.peer.output;
    EXPECT_EQ(std::string((*status)[1].GetString()), "Playing") << run.log;
    // The next track reached the device whole, sample for sample, and the one after it was
    // asked for.
    EXPECT_NE(Testing::readFile(device).find(next), std::string::npos) << run.log;
    EXPECT_EQ(asked("GET /files/5868.flac"), 1u) << run.log;
    EXPECT_GE(run.silentPlaying(), 0.0) << "no media controls on the session bus";
    EXPECT_LT(run.silentPlaying(), kSilenceBound) << run.peer.output;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

INSTANTIATE_TEST_SUITE_P(FirstOrWaiting, StreamingFailuresCut, ::testing::Bool());

// A quit while a stream misbehaves: the program ends at once whatever the host does, the
// reports of the track being answered at once here.
struct QuitDuring {
    const char* name;
    const char* which;  // the track, or "station"
    std::vector<std::pair<const char*, StubFault>> faults;
};

class StreamingFailuresQuit : public StreamingFailures, public ::testing::WithParamInterface<QuitDuring> {};

TEST_P(StreamingFailuresQuit, AQuitWhileAStreamMisbehavesEndsAtOnce)
{
    for (const auto& [path, fault] : GetParam().faults) stub->setFault(path, "", fault);
    ProgramRun run;
    runSession(std::string("quit-during-") + GetParam().which, run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    EXPECT_LT(run.quitSeconds, kPromptQuitBound) << run.log;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StreamingFailuresQuit,
    ::testing::Values(QuitDuring{"HeadThenNothing", "5872", {{"/files/5872.flac", StubFault::headThenNothing}}},
                      QuitDuring{"SlowStart", "5874", {{"/files/5874.flac", StubFault::slowStart}}},
                      QuitDuring{"HeldHalfWay", "5866", {{"/files/5866.flac", StubFault::closedHalfwayThenForbidden}}},
                      QuitDuring{"StationAtItsRateBehindARedirect",
                                 "station",
                                 {{"/files/wave.mp3", StubFault::redirected},
                                  {"/moved/files/wave.mp3", StubFault::liveAtRate}}}),
    [](const ::testing::TestParamInfo<QuitDuring>& info) { return std::string(info.param.name); });

TEST_F(StreamingFailures, AHostThatGoesQuietPartWayIsAskedAgainFromItsByteAndTheWholeTrackPlays)
{
    stub->setFault("/files/5870.flac", "", StubFault::stallMidBodyOnce);
    const std::string expected = Testing::ffmpegSamples(dir, track("5870.flac"));
    ASSERT_GT(expected.size(), 0u);
    ProgramRun run;
    runSession("idle-resume", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    std::size_t resumed = 0;
    for (const auto& request : stub->requests())
        if (request.target == "/files/5870.flac" && request.headers.count("range") &&
            request.headers.at("range").rfind("bytes=0-", 0) != 0)
            ++resumed;
    EXPECT_EQ(resumed, 1u) << run.log;
    EXPECT_NE(Testing::readFile(device).find(expected), std::string::npos) << "the whole track, sample for sample\n"
                                                                          << run.log;
    EXPECT_EQ(run.infoLines().find("“Walk 5870” ended early"), std::string::npos) << run.infoLines();
    EXPECT_EQ(run.infoLines().find("“Walk 5870” was skipped"), std::string::npos) << run.infoLines();
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, AHostThatSendsItsHeadAndThenNothingIsToldWithinSecondsAndTheNextTrackPlays)
{
    stub->setFault("/files/5872.flac", "", StubFault::headThenNothing);
    withSessionBus();
    ProgramRun run;
    runSession("silent-start", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    EXPECT_GE(run.timing("told_5872"), 0.0) << run.peer.output;
    EXPECT_LT(run.timing("told_5872"), 10.0) << run.log;
    EXPECT_GE(run.silentPlaying(), 0.0) << "no media controls on the session bus";
    EXPECT_LT(run.silentPlaying(), kSilenceBound) << run.peer.output;
    EXPECT_EQ(asked("GET /files/5873.flac"), 1u) << run.log;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, AStreamSlowToStartIsNotShownPlayingBeforeItsFirstSound)
{
    stub->setFault("/files/5874.flac", "", StubFault::slowStart);
    const std::string expected = Testing::ffmpegSamples(dir, track("5874.flac"));
    ASSERT_GT(expected.size(), 0u);
    withSessionBus();
    ProgramRun run;
    runSession("slow-start", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    // Playing from the first sound on: the companion looks a few times a second, so a moment
    // of the device's own start is all the silence the media controls may say Playing over.
    EXPECT_GE(run.silentPlaying(), 0.0) << "no media controls on the session bus";
    EXPECT_LT(run.silentPlaying(), 0.5) << run.peer.output;
    EXPECT_NE(Testing::readFile(device).find(expected), std::string::npos) << run.log;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, AStreamThatCannotBeHadIsToldWhyAndTheNextTrackPlays)
{
    // Two hosts the program trusts whose certificates fail it, one expired, one for another
    // name; the trusted file holds them with the stub's own.
    const Testing::LoopbackTls expired = certificateWithAFault(dir, "expired", true);
    const Testing::LoopbackTls otherName = certificateWithAFault(dir, "other-name", false);
    const auto anything = [](const Testing::LoopbackRequest&) { return Testing::LoopbackReply::make(200, "x", "audio/flac"); };
    Testing::LoopbackHttpServer expiredHost(anything, expired);
    Testing::LoopbackHttpServer otherNameHost(anything, otherName);
    const std::string bundle = dir.file("trusted.pem");
    std::ofstream(bundle) << Testing::readFile(tls.certificateFile) << Testing::readFile(expired.certificateFile)
                          << Testing::readFile(otherName.certificateFile);
    Testing::writeStreamingSettings(home, stub->base(), {bundle, tls.keyFile});
    stub->setFileAddress("5875", expiredHost.url("/files/5875.flac"));
    stub->setFileAddress("5876", otherNameHost.url("/files/5876.flac"));
    stub->setFault("/files/5877.flac", "", StubFault::redirectLoop);
    stub->setFault("/files/5878.flac", "", StubFault::webPage);
    stub->setFault("/files/5879.flac", "", StubFault::serverError);
    // A port where nothing listens, a secure host that sends the listener on to plain http, a
    // host whose name does not resolve, and one that sends bytes no decoder reads.
    Testing::LoopbackHttpServer plainHost(anything);
    Testing::LoopbackHttpServer secureHost(
        [&](const Testing::LoopbackRequest&) { return Testing::LoopbackReply::redirect(302, plainHost.url("/5888.flac")); },
        tls);
    stub->setFileAddress("5887", Testing::refusingBase() + "/files/5887.flac");
    stub->setFileAddress("5888", secureHost.url("/files/5888.flac"));
    stub->setFileAddress("5889", "https://no-such-host.invalid/files/5889.flac");
    stub->setFault("/files/5890.flac", "", StubFault::noise);
    // Hosts that reset the connection as they take it, or once the request came; one that
    // sends the listener on to a local file; a plain http port given as a secure address.
    Testing::RawTcpHost resetAtAccept(Testing::RawAnswer::resetAtAccept);
    Testing::RawTcpHost resetAfterRequest(Testing::RawAnswer::resetAfterRequest);
    Testing::RawTcpHost plainPort(Testing::RawAnswer::plainBadRequest);
    Testing::LoopbackHttpServer toLocalFile(
        [](const Testing::LoopbackRequest&) { return Testing::LoopbackReply::redirect(302, "file:///etc/passwd"); }, tls);
    stub->setFileAddress("5892", resetAtAccept.url("https", "/files/5892.flac"));
    stub->setFileAddress("5893", resetAfterRequest.url("https", "/files/5893.flac"));
    stub->setFileAddress("5894", toLocalFile.url("/files/5894.flac"));
    stub->setFileAddress("5895", plainPort.url("https", "/files/5895.flac"));
    // Addresses that give a station's playlist, not its stream: a .pls, an .m3u of addresses,
    // and one such list served as an HLS playlist would be.
    Testing::LoopbackHttpServer playlists([](const Testing::LoopbackRequest& request) {
        const std::string entry = "http://127.0.0.1:9/station.mp3\n";
        if (request.target == "/station.pls")
            return Testing::LoopbackReply::make(200, "[playlist]\nNumberOfEntries=1\nFile1=" + entry, "audio/x-scpls");
        if (request.target == "/station.m3u")
            return Testing::LoopbackReply::make(200, entry, "audio/x-mpegurl");
        return Testing::LoopbackReply::make(200, "#EXTM3U\n#EXTINF:-1,Station\n" + entry, "audio/mpegurl");
    });
    stub->setFileAddress("5897", playlists.url("/station.pls"));
    stub->setFileAddress("5898", playlists.url("/station.m3u"));
    stub->setFileAddress("5899", playlists.url("/stations"));
    withSessionBus();
    ProgramRun run;
    runSession("reasons", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    for (const char* said : {"“Walk 5875” was skipped: its host's certificate has expired.",
                             "“Walk 5876” was skipped: its host's certificate is for another name.",
                             "“Walk 5877” was skipped: its address redirects in a loop.",
                             "“Walk 5878” was skipped: the host sent a web page, not audio.",
                             "“Walk 5879” was skipped: its host answered with status 500.",
                             "“Walk 5887” was skipped: the connection to its host was refused.",
                             "“Walk 5888” was skipped: its address redirected from a secure connection to plain http, "
                             "which was refused.",
                             "“Walk 5889” was skipped: there is no such host as its address names.",
                             "“Walk 5890” was skipped: its host sent an unreadable reply.",
                             "“Walk 5892” was skipped: its host cut the connection before answering.",
                             "“Walk 5893” was skipped: its host cut the connection before answering.",
                             "“Walk 5894” was skipped: its address redirected to one that is not on the web, which was "
                             "refused.",
                             "“Walk 5895” was skipped: its host does not offer a secure connection where its address "
                             "says.",
                             "“Walk 5897” was skipped: its address gives a playlist that could not be read.",
                             "“Walk 5898” was skipped: its address gives a playlist that could not be read.",
                             "“Walk 5899” was skipped: its address gives a playlist that could not be read."})
        EXPECT_NE(lines.find(said), std::string::npos) << said << "\n" << lines;
    EXPECT_EQ(lines.find("could not be had"), std::string::npos) << lines;
    EXPECT_TRUE(plainHost.requests().empty()) << "nothing was asked in the clear";
    EXPECT_GE(run.silentPlaying(), 0.0) << "no media controls on the session bus";
    EXPECT_LT(run.silentPlaying(), kSilenceBound) << run.peer.output;
    EXPECT_EQ(asked("GET /files/5880.flac"), 1u) << run.log;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, ALongChainOfRedirectsPlaysAndOneWithoutEndIsToldAsTooManyRedirects)
{
    // Hosts that hand the listener on from address to address, none of them twice: six hops,
    // as CDNs and link shorteners together give, and twenty-five, past what anyone follows.
    stub->setFault("/files/5884.flac", "", StubFault::redirectChain);
    stub->setRedirectHops("/files/5884.flac", 25);
    stub->setFault("/files/5885.flac", "", StubFault::redirectChain);
    stub->setRedirectHops("/files/5885.flac", 6);
    const std::string expected = Testing::ffmpegSamples(dir, track("5885.flac"));
    ASSERT_GT(expected.size(), 0u);
    ProgramRun run;
    runSession("redirect-chains", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    EXPECT_NE(lines.find("“Walk 5884” was skipped: its address gave too many redirects."), std::string::npos) << lines;
    EXPECT_EQ(lines.find("in a loop"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Walk 5885”"), std::string::npos) << lines;
    EXPECT_NE(Testing::readFile(device).find(expected), std::string::npos) << "the whole track, sample for sample\n"
                                                                          << run.log;
    // The six hops were walked to the end: the last one was asked.
    std::size_t lastHop = 0;
    for (const auto& request : stub->requests())
        lastHop += request.target.rfind("/hop/0/files/5885.flac", 0) == 0;
    EXPECT_GE(lastHop, 1u) << run.log;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, AnAlbumPageSaysTheServiceFailedWhereItDidAndNotAvailableWhereItRefused)
{
    stub->setFault("/qobuz/album/get", "a404", StubFault::notFound);
    stub->setFault("/qobuz/album/get", "a500", StubFault::serverError);
    stub->setFault("/qobuz/album/get", "abad", StubFault::unreadable);
    ProgramRun run;
    runSession("album-pages", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const struct {
        const char* answer;
        const char* title;
    } pages[] = {
        {"album_a404", "This album is not available on Qobuz"},
        {"album_a500", "This album could not be loaded: Qobuz did not answer the request (server error 500)"},
        {"album_abad", "This album could not be loaded: Qobuz gave an answer that could not be read"},
    };
    for (const auto& page : pages) {
        const rapidjson::Value* said = run.answer(page.answer);
        ASSERT_NE(said, nullptr) << page.answer << run.peer.output;
        EXPECT_EQ((*said)[0].GetInt(), 200) << page.answer;
        EXPECT_EQ(std::string((*said)[1].GetString()), page.title) << page.answer;
    }
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

// The track after the playing one fails as it is opened ahead: the service's look-up of its
// stream, or its stream's own host; the second track is Qobuz's unless the companion's
// `session` queues another service's or a station (HRA's and the directory's look-up as the
// track is queued asks the address its stream is asked from later: `fault` fails only that).
struct NextFailure {
    const char* name;
    const char* path;
    const char* trackId;
    const char* said;
    const char* session = "next-failed";
    StubFault fault = StubFault::serverError;
};

class StreamingFailuresNext : public StreamingFailures, public ::testing::WithParamInterface<NextFailure> {};

TEST_P(StreamingFailuresNext, ANextTrackWhoseStreamFailsIsToldInItsWordsWhenItsTurnComes)
{
    stub->setFault(GetParam().path, GetParam().trackId, GetParam().fault);
    const std::string first = Testing::ffmpegSamples(dir, track("5881.flac"));
    ASSERT_GT(first.size(), 0u);
    ProgramRun run;
    runSession(GetParam().session, run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    EXPECT_NE(lines.find(GetParam().said), std::string::npos) << lines;
    EXPECT_EQ(lines.find("gave no stream"), std::string::npos) << lines;
    // Told once the track before it had played out, not while it was still heard.
    const rapidjson::Value* told = run.answer("device_at_told_5882");
    ASSERT_NE(told, nullptr) << run.peer.output;
    EXPECT_GE(std::stod((*told)[1].GetString()), 0.9 * static_cast<double>(first.size())) << run.log;
    EXPECT_EQ(asked("GET /files/5883.flac"), 1u) << run.log;
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StreamingFailuresNext,
    ::testing::Values(NextFailure{"ServiceLookUp", "/qobuz/track/getFileUrl", "5882",
                                  "“Walk 5882” was skipped: Qobuz did not answer the request (server error 500)."},
                      NextFailure{"ServiceSigner", "/api/qobuztrackrequest", "5882",
                                  "“Walk 5882” was skipped: Qobuz did not answer the request (server error 500)."},
                      NextFailure{"TidalStreamAddress", "/api/tidalhires/tracks/5900/urlpostpaywall", "",
                                  "“Harbour Lights” was skipped: TIDAL did not answer the request (server error 500).",
                                  "next-failed-tidal"},
                      NextFailure{"HraStreamAddress", "/api/hra/vault/track/", "",
                                  "“Quiet Shore” was skipped: HRA-Streaming did not answer the request (server error 500).",
                                  "next-failed-hra", StubFault::serverErrorAfterFirst},
                      NextFailure{"StationAddress", "/api/airable/airable/play/radio/1234/56", "",
                                  "“Morning Wave, 44100, stereo, x” was skipped: the radio directory did not answer the "
                                  "request (server error 500).",
                                  "next-failed-station", StubFault::serverErrorAfterFirst},
                      NextFailure{"StreamHost", "/files/5882.flac", "",
                                  "“Walk 5882” was skipped: its host answered with status 500."}),
    [](const ::testing::TestParamInfo<NextFailure>& info) { return std::string(info.param.name); });

}  // namespace TestFile_app_StreamingFailuresProgramTest
