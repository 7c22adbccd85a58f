// SPDX-License-Identifier: GPL-3.0-or-later
// The now-playing document remote clients receive as "T": golden texts for a track playing
// from a loader, a streaming track shown before its loader runs, a stopped queue and an
// empty one; the album pictures it names and the stored cover it carries.

#include "controller/playback/NowPlaying.h"
#include "controller/playback/PlaybackController.h"
#include "platform/dispatch/Dispatch.h"
#include "foundation/strings/LocalizedString.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TestFile_controller_playback_NowPlayingTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Fields not set here keep what Data::Track gives them, so the golden texts pin those defaults
// too: 44100 Hz, 16 bits and 2 channels for a file track. The title is assigned directly and
// leaves the sort title alone, which is why "Track The" stands in the golden texts whatever the
// title is.
Data::Track fileTrack(const std::string& title)
{
    Data::Track track;
    track.type = Data::TrackType::fileTrack;
    track.objectSource = Data::ObjectSource::fileTemp;
    track.title = title;
    track.totalTime = 251.9;
    // The streaming case starts from this record as well, yet its golden text has no modifiedDate
    // key: the date is written for file tracks and left out for a streaming one.
    track.modifiedDate = 1700000000;
    return track;
}

Data::Album libraryAlbumWithCover()
{
    Data::Album album;
    album.albumId = 7;
    album.frontCoverImageId = 12;
    return album;
}

}  // namespace

TEST(NowPlaying, GoldenDocuments)
{
    // A lossy file playing from its loader, with ReplayGain, between a library album with a
    // cover and a streaming album with only a large picture.
    NowPlayingInfo playing;
    // The quotes must come out escaped and the ampersand unchanged. The golden text is a raw
    // string, so its backslashes are part of the expected output.
    playing.track = fileTrack("Song & \"Dance\"");
    playing.track->fileType = "AAC";
    // Type and bitrate join into the document's own "AAC 256 kbps", while the nested track keeps
    // "AAC" and 256 apart.
    playing.track->bitrate = 256;
    playing.previousAlbum = libraryAlbumWithCover();
    Data::Album streamed(Streaming::Service::Qobuz, "q42");
    streamed.strmLargeImage = "https://images.example/large.jpg";
    playing.nextAlbum = streamed;
    // These values win over the record at the top level of the document: 96000 Hz and 24 bits
    // there, while the nested track still says 44100 and 16. The -3.5 comes out as replayGain.
    playing.source = PlayingSource{96000, 24, 2, 3, -3.5};
    playing.playingBitDepth = 24;
    // The bytes are written as base64. Three bytes fill four characters exactly, so "abc" becomes
    // "YWJj" with no padding.
    playing.artwork = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'a', 'b', 'c'});
    playing.indexInPlayQueue = 2;
    playing.remainingTracks = 3;
    playing.remainingSeconds = 309.5;
    // The dac keys at the end of the document are filled from here, apart from the source's own
    // rate and depth.
    playing.format = PlayingFormat{96000, 96000, 24, 0, 0, 2, 3};

    // A streaming track shown from its record (no loader yet), a favourite, not seekable;
    // a library album without a cover before it; no remaining-tracks keys (not the local
    // queue).
    NowPlayingInfo streaming;
    streaming.track = fileTrack("Live");
    streaming.track->type = Data::TrackType::streamingTrack;
    streaming.track->objectSource = Data::ObjectSource::streamingTemp;
    streaming.track->service = Streaming::Service::TIDAL;
    // For a streaming track this field is written as streamingId. The file tracks write it under
    // its own name, even when empty.
    streaming.track->locationDevOrStreamingId = "t1";
    // With no loader source set, the document's top-level rate and depth fall back to the record:
    // 48000 and 24.
    streaming.track->sampleRate = 48000;
    streaming.track->bitdepth = 24;
    // An id alone gives prevAlbumId but no picture key at all. A missing picture is left out, not
    // written as an empty text.
    Data::Album bare;
    bare.albumId = 9;
    streaming.previousAlbum = bare;
    // The flag is set beside the track, not in its record, and must show as favorite both in the
    // nested track and at the top level.
    streaming.streamingFavorite = true;
    streaming.seekDisabled = true;
    // The device side is independent of the track: a 48000 Hz record here goes with a device
    // format of 2822400 Hz and 1 bit, reported as DSD.
    streaming.format = PlayingFormat{2822400, 2822400, 1, 1, 0, 2, 3};

    // The main track stays unset, which makes the document say playingStopped. The stopped track
    // is written in a shorter form, without keys such as isPlayable and favorite. The format is
    // left at its default, 44100 Hz and 16 bits.
    NowPlayingInfo stopped;
    stopped.stoppedTrack = fileTrack("Next up");
    stopped.remainingTracks = 1;
    stopped.remainingSeconds = 251.9;

    // Even with nothing set the document carries the stopped flag, the queue index and the default
    // device format, so a client can always read those keys.
    NowPlayingInfo empty;

    struct Case {
        const char* behaviour;
        NowPlayingInfo info;
        std::string golden;
    };
    // The pieces of a golden text are adjacent raw literals that join with nothing between them.
    // The comparison is of plain text, so the order of keys, the spelling of numbers and a key's
    // absence count as much as the values.
    std::vector<Case> cases{
        {"playing from a loader", playing, R"({"track":{"objectSourceIntId":2,"objectSource":"fileTemp","type":2,"isPlayable":true,"favorite":false,)"
         R"("hiRes":false,"mbDataLoaded":false,"title":"Song & \"Dance\"","sortTitle":"Track The",)"
         R"("ratingComputed":false,"startFrame":0,"lastFrame":0,"lengthFrames":0,"totalTime":251.9,)"
         R"("modifiedDate":1700000000,"bitrate":256,"sampleRate":44100,"bitdepth":16,"audioChannels":2,"mqa":0,)"
         R"("locationDevOrStreamingId":"","locationRelPath":"","locationType":0,"fileType":"AAC"},)"
         R"("prevAlbumId":"localdb://album/7","prevAlbumPictureUri":"localdb://image/12",)"
         R"("nextAlbumId":"qobuz://album/q42","nextAlbumPictureUri":"https://images.example/large.jpg",)"
         R"("fileType":"AAC 256 kbps","sampleRate":96000,"bitdepth":24,"mqaAuthenticity":0,"channels":2,)"
         R"("channelMap":3,"replayGain":-3.5,"favorite":false,"signalAuditAnalyzable":true,"albumArtwork":"YWJj",)"
         R"("indexInPlayQueue":2,"nbRemainingTracksToPlay":3,"remainingTimeToPlay":309.5,"dacSampleRate":96000,)"
         R"("dacBitdepth":24,"dacMqaStatus":0,"dacChannels":2,"dacChannelMap":3,"dacStreamFormat":"PCM"})"},
        {"streaming track without a loader", streaming, R"({"track":{"objectSourceIntId":1,"objectSource":"streamingTemp","type":3,"isPlayable":true,)"
         R"("favorite":true,"hiRes":true,"mbDataLoaded":false,"title":"Live","sortTitle":"Track The",)"
         R"("sortBinaryTitle":"dHJhY2sgdGhl","service":"tidal","streamingId":"t1","startFrame":0,"lastFrame":0,)"
         R"("lengthFrames":0,"totalTime":251.9,"bitrate":0,"sampleRate":48000,"bitdepth":24,"audioChannels":2,)"
         R"("mqa":0,"playCount":0,"skipCount":0,"fileType":""},"prevAlbumId":"localdb://album/9",)"
         R"("streamingService":"tidal","sampleRate":48000,"mqaAuthenticity":0,"bitdepth":24,"favorite":true,)"
         R"("signalAuditAnalyzable":false,"indexInPlayQueue":0,"dacSampleRate":2822400,"dacBitdepth":1,)"
         R"("dacMqaStatus":0,"dacChannels":2,"dacChannelMap":3,"dacStreamFormat":"DSD"})"},
        {"stopped with a track at the playing index", stopped, R"({"playingStopped":true,"stoppedTrack":{"objectSourceIntId":2,"type":2,"mbDataLoaded":false,)"
         R"("title":"Next up","sortTitle":"Track The","ratingComputed":false,"startFrame":0,"lastFrame":0,)"
         R"("lengthFrames":0,"totalTime":251.9,"modifiedDate":1700000000,"bitrate":0,"sampleRate":44100,)"
         R"("bitdepth":16,"audioChannels":2,"mqa":0,"locationDevOrStreamingId":"","locationRelPath":"",)"
         R"("locationType":0,"fileType":""},"indexInPlayQueue":0,"nbRemainingTracksToPlay":1,)"
         R"("remainingTimeToPlay":251.9,"dacSampleRate":44100,"dacBitdepth":16,"dacMqaStatus":0,"dacChannels":2,)"
         R"("dacChannelMap":3,"dacStreamFormat":"PCM"})"},
        {"nothing queued", empty, R"({"playingStopped":true,"indexInPlayQueue":0,"dacSampleRate":44100,"dacBitdepth":16,"dacMqaStatus":0,)"
         R"("dacChannels":2,"dacChannelMap":3,"dacStreamFormat":"PCM"})"},
    };
    for (auto& c : cases)
        EXPECT_EQ(nowPlayingJson(c.info), c.golden) << c.behaviour;
}

TEST(NowPlaying, AlbumPictures)
{
    Data::Album withId(Streaming::Service::Qobuz, "q1");
    // Both an image id and a large picture are set, so the case shows that the id wins over the
    // ready-made address.
    withId.strmImageId = "img";
    withId.strmLargeImage = "https://images.example/large.jpg";
    Data::Album small(Streaming::Service::HRA, "h1");
    small.strmSmallImage = "https://images.example/small.jpg";
    Data::Album none(Streaming::Service::TIDAL, "t1");
    Data::Album libraryBare;
    libraryBare.albumId = 3;
    struct Case {
        const char* behaviour;
        Data::Album album;
        std::string expected;
    };
    // The order of preference runs from an image id, through the larger address, to the small one.
    // An album with none of them gives an empty text, for a library and a streaming album alike.
    const std::vector<Case> cases{
        {"a library cover", libraryAlbumWithCover(), "localdb://image/12"},
        {"a library album without a cover", libraryBare, ""},
        {"a streaming image id gives the 1280-pixel address", withId, withId.imageUrl(1280, 1280)},
        {"the small picture when nothing larger", small, "https://images.example/small.jpg"},
        {"a streaming album without pictures", none, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(albumPictureUri(c.album), c.expected) << c.behaviour;
    // The expected text of the image id case comes from the same imageUrl call. If that returned
    // nothing, the case could pass with two empty texts, so the address is checked here by itself.
    EXPECT_FALSE(withId.imageUrl(1280, 1280).empty());
}

TEST(NowPlaying, StoredAlbumCoverOfALibraryTrack)
{
    Testing::LibraryFile library;
    auto& db = *library.db;
    const auto withCover = Testing::insertAlbum(db, "With cover");
    const auto withAddress = Testing::insertAlbum(db, "Cover elsewhere");
    const auto bare = Testing::insertAlbum(db, "Bare");
    // The second row holds the text of an address as its bytes. Nothing in the column's type tells
    // it from a picture.
    Testing::execSql(db, "INSERT INTO images (image_id, data) VALUES (21, x'FFD8FF01'), (22, CAST('https://x/y.jpg' AS BLOB))");
    // This flag marks row 22 as an address. The cover lookup has to respect it, or the characters
    // of the address would be handed out as picture data.
    Testing::execSql(db, "UPDATE images SET isDataUrl = 1 WHERE image_id = 22");
    // The album ids are taken from the inserts, while the image ids 21 and 22 are chosen above, so
    // the link is made afterwards.
    Testing::execSql(db, "UPDATE albums SET frontcover_image_id = 21 WHERE album_id = " + std::to_string(withCover));
    Testing::execSql(db, "UPDATE albums SET frontcover_image_id = 22 WHERE album_id = " + std::to_string(withAddress));
    struct Case {
        const char* behaviour;
        std::optional<std::int64_t> album;
        std::vector<std::uint8_t> expected;
    };
    const std::vector<Case> cases{
        {"the stored picture bytes", withCover, {0xFF, 0xD8, 0xFF, 0x01}},
        {"an address is not fetched from here", withAddress, {}},
        {"an album without a cover", bare, {}},
        {"a track without an album", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // The track is read back from the database so that its album comes from the stored row.
        // The case's description doubles as the track title.
        auto track = Data::Track::loadById(&db, Testing::insertTrack(db, c.behaviour, c.album), true);
        const auto cover = storedAlbumCover(track);
        // A null cover and an empty one are folded together, so the table asks only whether there
        // are bytes to show.
        EXPECT_EQ(cover ? *cover : std::vector<std::uint8_t>{}, c.expected) << c.behaviour;
    }
}

TEST(NowPlaying, DeviceFormatIsStoredAndAChangedRateRefreshesTheDocument)
{
    auto controller = PlaybackController::create({}, nullptr, nullptr);
    int refreshes = 0;
    // The counter is never reset, so the refreshes column holds running totals.
    controller->trackInfoChangedCallback = [&] { ++refreshes; };
    struct Case {
        const char* behaviour;
        std::uint32_t outputRate, reportedRate;
        std::uint32_t storedOutput, storedDevice;
        int refreshes;
    };
    // The rows build on each other and must stay in this order. The first also moves the depth
    // from the idle 16 bits to 24 and still expects no refresh. The third takes the device from
    // 96000 to the fallback 44100, the second refresh. The fourth reports 44100 again and leaves
    // the output at 88200, so the total stays 2.
    const std::vector<Case> cases{
        {"the idle format changes nothing shown", 44100, 44100, 44100, 44100, 0},
        {"a new device rate refreshes", 96000, 96000, 96000, 96000, 1},
        {"a device rate of 0 stores 44100", 88200, 0, 88200, 44100, 2},
        {"an output rate of 0 keeps the stored one", 0, 44100, 88200, 44100, 2},
    };
    for (const auto& c : cases) {
        controller->setPlayingFormat(c.outputRate, c.reportedRate, 24, false, 3, 2);
        EXPECT_EQ(controller->playingFormat.outputRate, c.storedOutput) << c.behaviour;
        EXPECT_EQ(controller->playingFormat.deviceRate, c.storedDevice) << c.behaviour;
        EXPECT_EQ(refreshes, c.refreshes) << c.behaviour;
    }
}

// With an engine, the install also reports the levelling, the volumes with the step and the
// optimisation agent's state; a volume shown again is reported again.
TEST(NowPlaying, TheAudioSettingsHearTheVolumesTheLevellingAndTheAgentAtOnce)
{
    EngineTesting::Player player({{EngineTesting::gen(1, 44100), 1.0}}, true, true);
    auto& controller = *player.controller;
    // Set before the callbacks go in, because installing them reports at once and the first report
    // must already carry 1.5.
    controller.volumeStepDb = 1.5;
    int levelling = 0;
    std::vector<double> steps;
    std::vector<double> software;
    std::vector<std::uint32_t> agent;
    AudioStatusCallbacks callbacks;
    callbacks.levellingChanged = [&] { ++levelling; };
    callbacks.volumeStatus = [&](double, double softwareDb, bool, double stepDb) {
        software.push_back(softwareDb);
        steps.push_back(stepDb);
    };
    callbacks.agentState = [&](std::uint32_t state) { agent.push_back(state); };
    controller.setAudioStatusCallbacks(std::move(callbacks));
    EXPECT_EQ(levelling, 1);
    EXPECT_EQ(steps, std::vector<double>{1.5});
    EXPECT_EQ(agent, std::vector<std::uint32_t>{0});
    controller.audioOutput->setVolumeScalar(4, 0.5);
    controller.refreshVolumeDisplay();
    // Setting the level may report by itself before the refresh does, so the exact number is left
    // open. The check also keeps back() off an empty list.
    ASSERT_GE(software.size(), 2u);
    // Half the amplitude is 20 * log10(0.5), about -6.02 dB.
    EXPECT_NEAR(software.back(), 20.0 * std::log10(0.5), 1e-9);
}

// The audio settings hear the player's state as soon as they install their callbacks, and
// the device input again at every format the engine sets.
TEST(NowPlaying, TheAudioSettingsHearTheSignalPathAtOnceAndTheDeviceInputAtEachFormat)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto controller = PlaybackController::create({}, nullptr, nullptr);
    std::vector<SignalPathTexts> paths;
    std::vector<std::pair<std::string, std::string>> inputs;
    AudioStatusCallbacks callbacks;
    callbacks.signalPath = [&](const SignalPathTexts& path, bool, double) { paths.push_back(path); };
    callbacks.deviceInput = [&](const std::string& signal, const std::string& input) { inputs.emplace_back(signal, input); };
    controller->setAudioStatusCallbacks(std::move(callbacks));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].loading, Util::localizedString("SettingsNoTrackPlaying"));
    EXPECT_EQ(paths[0].processing, "-- / --");
    ASSERT_EQ(inputs.size(), 1u);
    // Before any format is set the idle one is reported, 16 bits at 44.1 kHz, the same on both
    // sides.
    EXPECT_EQ(inputs[0], std::make_pair(std::string("PCM\n16 / 44.1"), std::string("PCM\n16 / 44.1")));

    struct Case {
        std::uint32_t outputRate, deviceRate, bits;
        bool dsd;
        std::string signal, input;
    };
    // The signal text follows the output rate and the input text the device rate, as 96 against
    // 192 shows. 2822400 is 64 times 44100, hence DSD64. DSD carried in 24 bits instead of 1 is
    // marked DoP, on the signal side only.
    const std::vector<Case> cases{
        {176400, 176400, 24, false, "PCM\n24 / 176.4", "PCM\n24 / 176.4"},
        {96000, 192000, 32, false, "PCM\n32 / 96", "PCM\n32 / 192"},
        {2822400, 2822400, 1, true, "DSD64", "DSD64"},
        {2822400, 2822400, 24, true, "DSD64\n(DoP)", "DSD64"},
    };
    for (const auto& c : cases) {
        controller->setPlayingFormat(c.outputRate, c.deviceRate, c.bits, c.dsd, 3, 2);
        ASSERT_FALSE(inputs.empty());
        EXPECT_EQ(inputs.back(), std::make_pair(c.signal, c.input)) << c.outputRate << " " << c.bits;
    }
    // One report from the install and one for each of the four formats makes five: none doubled,
    // none merged.
    EXPECT_EQ(inputs.size(), 1 + cases.size());
}

// The signal path's source, decoded and delivered rates come from one read of the loader's
// rates, so a stream that goes on at another rate between two reads is never shown half old.
TEST(NowPlaying, TheSignalPathTakesItsRatesFromOneReadOfTheLoader)
{
    // Five seconds of sound, so the track is still playing when the second report is asked for.
    EngineTesting::Player player({{EngineTesting::gen(1, 44100 * 5), 5.0}});
    player.queue->answersPlayingTrack = true;
    auto& controller = *player.controller;
    player.start();
    // The queue answers from worker threads, so the start takes a while. A report made before the
    // slot plays would have no loader rates to show.
    ASSERT_TRUE(player.waitFor([&] { return controller.audioOutput && controller.audioOutput->playingSlot.load() == 0; }));
    player.cycles(2);
    std::vector<SignalPathTexts> paths;
    AudioStatusCallbacks callbacks;
    callbacks.signalPath = [&](const SignalPathTexts& path, bool, double) { paths.push_back(path); };
    controller.setAudioStatusCallbacks(std::move(callbacks));
    ASSERT_EQ(paths.size(), 1u);
    // Proves that the old rate is shown to begin with. Without it, the absence of 44.1 further
    // down would mean nothing.
    EXPECT_NE(paths[0].loading.find("44.1"), std::string::npos) << paths[0].loading;
    // The loader's own reads still give 44.1 kHz; only its combined read has the new rates.
    player.loaders.at(1)->movedRates = Audio::SlotLoader::Rates{88200, 88200, 176400};
    // Changing the loader's rates tells nobody, so the test asks for the second report itself.
    controller.reportAudioStatus();
    ASSERT_EQ(paths.size(), 2u);
    const SignalPathTexts& moved = paths.back();
    // One leftover 44.1 in any of these texts would mean that a rate was taken from the loader's
    // separate reads.
    for (const std::string* text : {&moved.loading, &moved.processing, &moved.upsampling}) {
        EXPECT_EQ(text->find("44.1"), std::string::npos) << *text;
    }
    // An empty text would pass the loop above, so the new rates must also be present.
    EXPECT_NE(moved.loading.find("88.2"), std::string::npos) << moved.loading;
    EXPECT_NE(moved.upsampling.find("176.4"), std::string::npos) << moved.upsampling;
}

}  // namespace TestFile_controller_playback_NowPlayingTest
