// SPDX-License-Identifier: GPL-3.0-or-later
// The directory's radio record and play record read into the library's records: ids, the
// picture, the stream-title scan with its bounds, the order of the streams, and the keys and
// addresses that may go into a request or to the stream input.

#include "streaming/radio/RadioRecords.h"

#include "streaming/client/ReplyJson.h"
#include "library/albums/RadioInfo.h"
#include "streaming/radio/RadioDirectoryClient.h"

#include <gtest/gtest.h>

namespace TestFile_streaming_radio_RadioRecordsTest {

using namespace Corvelane;
using namespace Corvelane::Streaming;

namespace {

// An empty result has two causes that the callers can't tell apart: the text's root is no object,
// or readRadioRecord refused the record. The default id 1234 is the one that the accepted records
// in these tests carry.
std::optional<RadioRecord> read(const std::string& json, std::uint64_t radioId = 1234)
{
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    const Data::JsonValue* root = document.object();
    return root ? readRadioRecord(*root, radioId) : std::nullopt;
}

// Unlike read above, this hands the root on without a check, so readRadioPlay itself has to answer
// for a text that has no root object. The "not json" case below relies on that.
RadioPlay play(const std::string& json)
{
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    return readRadioPlay(document.object());
}

// The key goes in as raw JSON, so the caller chooses its type: 1 gives a number and "\"2\"" gives
// the text "2". The codec part lands behind the title's closing quote and therefore has to start
// with its own comma. Nothing is escaped.
std::string stream(const std::string& key, const std::string& title, const std::string& codec = "")
{
    return R"({"id":["airable","radio.stream",)" + key + R"(],"title":")" + title + "\"" + codec + "}";
}

}  // namespace

TEST(RadioRecords, TheRecordMustBeTheRequestedRadio)
{
    struct Case {
        const char* id;
        bool accepted;
    };
    // A key may be a number or a text, but a text has to be written exactly as the id would be:
    // "01234" has the same value as 1234 and is still refused. The kind is compared too, so a feed
    // with the right number is no match.
    const std::vector<Case> cases = {
        {R"(["airable","radio",1234])", true},   {R"(["airable","radio","1234"])", true},
        {R"(["airable","radio","01234"])", false}, {R"(["airable","radio",1235])", false},
        {R"(["airable","feed",1234])", false},   {R"(["airable","radio"])", false},
    };
    for (const auto& c : cases) {
        const auto radio = read(std::string(R"({"id":)") + c.id + R"(,"title":"Radio One"})");
        EXPECT_EQ(radio.has_value(), c.accepted) << c.id;
    }
    // A title is required as well: the right id alone gives no record.
    EXPECT_FALSE(read(R"({"id":["airable","radio",1234]})"));
    const auto bare = read(R"({"id":["airable","radio",1234],"title":"Radio One"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->item.title, "Radio One");
    EXPECT_EQ(bare->item.objectSource, Data::ObjectSource::radio);
    EXPECT_EQ(bare->item.strmLargeImage, "");
    EXPECT_FALSE(bare->item.favoritedDate);
    // With no language, place or slogan the label stays empty; it does not hold a JSON object of
    // empty texts.
    EXPECT_EQ(bare->item.labelName, "");
    EXPECT_TRUE(bare->streams.empty());
    EXPECT_FALSE(bare->hasRelatedRadios);
    EXPECT_FALSE(bare->hasPodcasts);
}

TEST(RadioRecords, ItemFields)
{
    // The listing of radio 99 and the element that is no object stand before radio.1234.feeds, so
    // the scan has to go past both to find the podcasts. The favorite.remove action is what marks
    // the radio as a favorite, and having it twice does no harm.
    const auto radio = read(R"({"id":["airable","radio",1234],"title":"R","description":"About",
        "images":[{"url":"w500","width":500},{"url":"w700","width":700}],
        "actions":[{"id":["a","b","favorite.remove"]},{"id":["a","b","favorite.remove"]}],
        "language":{"id":["airable","language","de"],"title":"German"},"place":"Berlin","slogan":"Hits",
        "content":{"entries":[{"id":["airable","listing","radio.1234.radios"]},{"id":["airable","listing","radio.99.feeds"]},
                              "junk",{"id":["airable","listing","radio.1234.feeds"]}]}})");
    ASSERT_TRUE(radio);
    EXPECT_EQ(radio->item.abstract, "About");
    // The picture of width 500 wins over the larger one of width 700, so the widest is not simply
    // taken.
    EXPECT_EQ(radio->item.strmLargeImage, "w500");
    EXPECT_TRUE(radio->item.favoritedDate);
    const auto info = Data::RadioInfo::fromJson(radio->item);
    EXPECT_EQ(info.language, "German");
    // The place came as plain text, not as an object with a title like the language, and so it
    // leaves the location empty.
    EXPECT_EQ(info.location, "");
    EXPECT_EQ(info.slogan, "Hits");
    EXPECT_TRUE(radio->hasRelatedRadios);
    EXPECT_TRUE(radio->hasPodcasts);

    // Being the only picture is not enough: one that is 10600 wide is left out, and the field
    // stays empty.
    const auto far = read(R"({"id":["airable","radio",1234],"title":"R","images":[{"url":"far","width":10600}],"slogan":"s"})");
    ASSERT_TRUE(far);
    EXPECT_EQ(far->item.strmLargeImage, "");
    // The label carries the three texts as one JSON object, which RadioInfo::fromJson reads back
    // above. As soon as one of them is known, the other two are written as empty texts.
    EXPECT_EQ(far->item.labelName, R"({"language":"","location":"","slogan":"s"})");
}

TEST(RadioRecords, StreamTitles)
{
    struct Case {
        const char* title;
        std::int32_t rate;
        std::int32_t channels;
    };
    // The pieces between commas are read as codec, rate and channels. A channel piece counts when
    // another piece follows it: "AAC, 48000, mono" keeps 2, and the same title with ", 64 kbps"
    // gives 1. "5.1" gives 5. 4294967296 is 2^32, which would wrap to 0 in 32 bits, and 4294967297
    // would wrap to 1; both leave 44100.
    const std::vector<Case> cases = {
        {"MP3, 44100 Hz, stereo, 128 kbps", 44100, 2},
        {"AAC, 48000, mono", 48000, 2},
        {"AAC, 48000, mono, 64 kbps", 48000, 1},
        {"Opus, word", 44100, 2},
        {"FLAC, 96000 Hz, 5.1, lossless", 96000, 5},
        // Values no real stream has keep the defaults.
        {"MP3, 4294967296 Hz, stereo, x", 44100, 2},
        {"MP3, 4294967297 Hz, stereo, x", 44100, 2},
        {"MP3, 100 Hz, stereo, x", 44100, 2},
        {"MP3, 48000, 64, x", 48000, 2},
        {"MP3, 48000, -1, x", 48000, 2},
        {"MP3, 48000, 1e300, x", 48000, 2},
    };
    for (const auto& c : cases) {
        // Each case gets a new track, so that a value left by the case before cannot pass for a
        // default.
        Data::Track track = Data::Track::makeRadioOrPodcastTrack(0, "1/1");
        applyStreamTitle(track, c.title);
        EXPECT_EQ(track.sampleRate, c.rate) << c.title;
        EXPECT_EQ(track.audioChannels, c.channels) << c.title;
    }
}

TEST(RadioRecords, StreamsInOrderOfPreference)
{
    // Streams 1 and 3 are equal in codec, bitrate and rate, so they show that ties keep the order
    // of the record. Streams 5 and 6 have the highest rate and would stand out if their keys were
    // let through. Stream 7 has no title and is dropped, as is the element that is no object.
    const auto radio = read(R"({"id":["airable","radio",1234],"title":"R","streams":[)" +
                            stream("1", "A, 44100, stereo, x", R"(,"codec":{"name":"mp3","bitrate":320})") + "," +
                            stream("\"2\"", "B, 48000, stereo, x", R"(,"codec":{"name":"aac","bitrate":128})") + "," +
                            stream("3", "C, 44100, stereo, x", R"(,"codec":{"name":"mp3","bitrate":320})") + "," +
                            stream("4", "D, 44100, stereo, x", R"(,"codec":{"name":"mp3","bitrate":128.5})") + "," +
                            stream("\"5?x=1\"", "E, 96000, stereo, x") + "," + stream("\"../6\"", "F, 96000, stereo, x") +
                            R"(,{"id":["airable","radio.stream",7]},"junk"]})");
    ASSERT_TRUE(radio);
    std::vector<std::string> ids;
    for (const auto& track : radio->streams) ids.push_back(track.locationDevOrStreamingId);
    // Keys that could change the request are never read.
    EXPECT_EQ(ids, (std::vector<std::string>{"1234/2", "1234/1", "1234/3", "1234/4"}));
    EXPECT_EQ(radio->streams[0].fileType, "aac");
    EXPECT_EQ(radio->streams[0].bitrate, 128);
    // The bitrate 128.5 is no whole number, and it costs stream 4 its codec name too: both fields
    // stay at their defaults, while the stream itself is kept.
    EXPECT_EQ(radio->streams[3].fileType, "");
    EXPECT_EQ(radio->streams[3].bitrate, 0);
    auto first = radio->streams[0];
    EXPECT_EQ(first.album()->title, "R");
}

TEST(RadioRecords, PlayRecords)
{
    // Stream 1 has no title and is passed over. Stream 2 is then chosen ahead of stream 3,
    // although that one has the higher rate, which gives the expected id 1234/2.
    const std::string streams = R"(,"streams":[{"id":["airable","radio.stream",1]},)" +
                                stream("2", "Second, 44100, stereo, x") + "," + stream("3", "Third, 96000, stereo, x") + "]";
    struct Case {
        const char* name;
        std::string json;
        RadioPlayOutcome outcome;
        std::string id;
    };
    // The radio sits in the content of a redirect record. As in stream above, the key is raw JSON
    // and the rest has to begin with a comma.
    const auto record = [&](const std::string& key, const std::string& rest) {
        return R"({"id":["airable","redirect","x"],"url":"https://s/x","content":{"id":["airable","radio",)" + key +
               R"(],"title":"R")" + rest + "}}";
    };
    // A bad key ends in one of two outcomes, depending on its type. A text that is not all digits
    // gives noStationId, while a number that is negative or has a fraction gives noTitle, even
    // though the record does have the title "R".
    const std::vector<Case> cases = {
        {"a text key", record("\"1234\"", streams), RadioPlayOutcome::track, "1234/2"},
        {"a number key", record("1234", streams), RadioPlayOutcome::track, "1234/2"},
        // Digits only: a trailing word is no radio id.
        {"digits and letters", record("\"12ab\"", streams), RadioPlayOutcome::noStationId, ""},
        {"letters", record("\"abc\"", streams), RadioPlayOutcome::noStationId, ""},
        {"a text minus five", record("\"-5\"", streams), RadioPlayOutcome::noStationId, ""},
        {"minus five", record("-5", streams), RadioPlayOutcome::noTitle, ""},
        {"a fraction", record("1.5", streams), RadioPlayOutcome::noTitle, ""},
        {"no streams", record("1234", R"(,"streams":[])"), RadioPlayOutcome::noStream, ""},
        {"no redirect", R"({"id":["airable","radio",1],"content":{}})", RadioPlayOutcome::noContent, ""},
        {"content not an object", R"({"id":["airable","redirect","x"],"content":[]})", RadioPlayOutcome::noContent, ""},
    };
    for (const auto& c : cases) {
        const RadioPlay result = play(c.json);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        // A missing track counts as an empty id, so the failing cases also check that no stream id
        // comes with the outcome.
        EXPECT_EQ(result.track ? result.track->locationDevOrStreamingId : "", c.id) << c.name;
    }
    EXPECT_EQ(play("not json").outcome, RadioPlayOutcome::noContent);
    // A million open brackets test the nesting depth: the parser has to give up in good order and
    // not run out of stack.
    EXPECT_EQ(play(std::string(1000000, '[')).outcome, RadioPlayOutcome::noContent);
}

TEST(RadioRecords, WhatMayGoIntoARequestOrToTheStreamInput)
{
    for (const char* key : {"1234/56", "1/a.b_c-d"}) EXPECT_TRUE(isDirectoryStreamKey(key)) << key;
    // A key is two parts that are not empty around exactly one slash. Dots are allowed inside a
    // part, as in a.b_c-d, but ".." would climb the path, and "?", "#" or "%" would change how the
    // request is read.
    for (const char* key : {"1234", "1234/", "/56", "1/2/3", "1/..", "1/5?x", "1/5#x", "1/a b", "1/%2F", ""})
        EXPECT_FALSE(isDirectoryStreamKey(key)) << key;
    for (const char* url : {"https://s.example/x.mp3", "http://s.example:8000/live", "HTTP://S/x"})
        EXPECT_TRUE(isPlayableStreamUrl(url)) << url;
    for (const char* url : {"file:///etc/passwd", "ftp://s/x", "javascript:alert(1)", "https://", "https:///x",
                            "https://s/a b", "/relative", "https://s/\n", "https://:80/x", "http://?q=1", "https://@/x"})
        EXPECT_FALSE(isPlayableStreamUrl(url)) << url;
    // The length is bounded too: each character here is allowed, but the address is 5010
    // characters long.
    EXPECT_FALSE(isPlayableStreamUrl("https://s/" + std::string(5000, 'a')));
    for (const char* filter : {"g=5", "o=12", "l=3", "/7"}) EXPECT_TRUE(RadioDirectoryClient::isFilterText(filter)) << filter;
    for (const char* filter : {"g=", "q=rock", "g=5&p=9", "/", "/7/x", "x=1", "g=-1"})
        EXPECT_FALSE(RadioDirectoryClient::isFilterText(filter)) << filter;
    // A space becomes "+", so a plus sign in the words has to become %2B or it would come back as
    // a space. An "&" left as it is would end the parameter.
    EXPECT_EQ(RadioDirectoryClient::encodeSearchWords("rock & roll"), "rock+%26+roll");
    EXPECT_EQ(RadioDirectoryClient::encodeSearchWords("a+b 100%"), "a%2Bb+100%25");
}

}  // namespace TestFile_streaming_radio_RadioRecordsTest
