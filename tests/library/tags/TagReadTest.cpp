// SPDX-License-Identifier: GPL-3.0-or-later
// Reading: the audio properties of every file class, and the tags other taggers wrote.

#include <gtest/gtest.h>

#include <functional>

#include "library/tags/TrackFileInfo.h"
#include "library/tags/TagValues.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_library_tags_TagReadTest {

using namespace Corvelane;
using namespace Corvelane::Tags;
using namespace Corvelane::Testing;

namespace {

// Gives the number a shell command prints, with its error output dropped. Output that does not
// start with a number gives 0, so a peer that is not installed shows up as a mismatch and not as a
// pass.
std::uint64_t peerFrames(const std::string& command)
{
    std::string out;
    runCommand(command + " 2>/dev/null", &out);
    return std::strtoull(out.c_str(), nullptr, 10);
}

TEST(TagReadTest, AudioPropertiesOfEveryClassAgreeWithThePeers)
{
    TempDir dir;
    struct Case {
        const char* kind;
        const char* fileType;
        std::uint32_t rate;
        // A 0 here means the class has no bit depth worth comparing, and the check below is
        // skipped.
        std::uint32_t bits;
        // How a peer counts the frames; empty: lossy, checked within the encoder's padding.
        std::string framesCommand;
    };
    // The files last one second, so the frame count equals the rate, and a plain echo of that
    // number stands in where soxi is not asked. The DSD rate of 2822400 is 64 times 44100.
    const std::vector<Case> cases = {
        {"flac", "FLAC", 44100, 16, "soxi -s %f"},
        {"ogg-flac", "Ogg FLAC", 44100, 16, "echo 44100"},
        {"wav", "WAVE", 44100, 16, "soxi -s %f"},
        {"aiff", "AIFF", 44100, 16, "soxi -s %f"},
        {"aifc", "AIFF-C", 44100, 16, "soxi -s %f"},
        {"mp3", "MP3", 44100, 16, ""},
        {"aac", "AAC", 44100, 0, ""},
        {"alac", "Apple Lossless", 44100, 16, ""},
        {"wv", "WavPack", 44100, 16, "echo 44100"},
        // DSD: the DSD rate, one bit, eight samples per byte of TagLib's count.
        {"wv-dsd", "WavPack", 2822400, 1, "echo 2822400"},
        {"wma", "WMA", 44100, 0, ""},
        {"dsf", "DSF", 2822400, 1, "echo 2822400"},
        {"dff", "DSDIFF", 2822400, 1, "echo 2822400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = makeAudioFile(dir.path().string(), c.kind, std::string("p-") + c.kind);
        ASSERT_FALSE(path.empty());
        TrackFileInfo info(path);
        ASSERT_TRUE(info.read());
        EXPECT_EQ(info.fileType, c.fileType);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.channels, 2u);
        if (c.bits) {
            EXPECT_EQ(info.bitsPerSample, c.bits);
        }
        EXPECT_NEAR(info.duration, 1.0, 0.1);
        if (!c.framesCommand.empty()) {
            std::string command = c.framesCommand;
            // A command without the placeholder, such as an echo, runs as it stands. The path is
            // quoted because the command goes through a shell.
            if (const auto at = command.find("%f"); at != std::string::npos)
                command.replace(at, 2, shellQuote(path));
            EXPECT_EQ(info.totalFrames, peerFrames(command));
        } else {
            // Allows 39690 to 48510 frames, room for the silence a lossy encoder adds at either
            // end. ALAC has no count command either and is held to the same range.
            EXPECT_NEAR(double(info.totalFrames), 44100.0, 44100.0 * 0.1);
        }
        // Nothing in the tag: the title falls back to the file name.
        EXPECT_EQ(info.titleOrFileStem().name, std::string("p-") + c.kind);
    }
}

// One file tagged by one peer, with what the reader must make of it. Cases share no file, so their
// order does not matter.
struct PeerCase {
    const char* name;
    const char* kind;
    // A shell command (with %f for the file) or a Python script given the file as argv[1].
    std::string command;
    // Chooses how the command runs: true hands it to runPython, false runs it in the shell with
    // the placeholder replaced.
    bool python;
    // A fatal assertion inside this function returns from the function alone, so the loop still
    // goes on to the next case.
    std::function<void(const TrackFileInfo&)> check;
};

TEST(TagReadTest, ReadsWhatOtherTaggersWrote)
{
    TempDir dir;
    // These two files serve the metaflac case, which imports pictures by path. The Python scripts
    // read their own copies, written next to each audio file by the loop below.
    const std::string png = dir.file("cover.png");
    writeBytes(png, pngBytes());
    const std::string jpg = dir.file("back.jpg");
    writeBytes(jpg, jpegBytes());
    // Builds the frames without saving them, so the MP3, DSF and DSDIFF cases can each append
    // their own way to store the same set. The awkward values are meant: an empty artist between
    // two names, a decimal comma in the gain and an empty composer.
    const std::string id3Frames = R"(
from mutagen.id3 import ID3, TIT2, TSOT, TPE1, TSOP, TALB, TRCK, TPOS, POPM, TXXX, UFID, APIC, COMM, TDRL, TCON, TCOM, TPUB, TBPM, TCMP
t = ID3()
t.add(TIT2(encoding=3, text='T\u00edtulo'))
t.add(TSOT(encoding=3, text='Titulo'))
t.add(TPE1(encoding=3, text=['A', '', 'B']))
t.add(TSOP(encoding=3, text=['sA']))
t.add(TALB(encoding=3, text='Album'))
t.add(TRCK(encoding=3, text='3/12'))
t.add(TPOS(encoding=3, text='1/2'))
t.add(POPM(email='someone@example.org', rating=128))
t.add(TXXX(encoding=3, desc='REPLAYGAIN_TRACK_GAIN', text='-7,35 dB'))
t.add(TXXX(encoding=3, desc='REPLAYGAIN_TRACK_PEAK', text='0.988'))
t.add(TXXX(encoding=3, desc='Orchestra', text='LSO'))
t.add(TXXX(encoding=3, desc='OrchestraSort', text='London'))
t.add(TXXX(encoding=3, desc='ALBUM_RATING', text='192'))
t.add(UFID(owner='http://musicbrainz.org', data=b'0f1e-mbid'))
t.add(APIC(encoding=3, mime='image/jpeg', type=4, desc='back', data=open(sys.argv[1] + '.back', 'rb').read()))
# mutagen writes frames of one kind smallest first: the long description puts the front cover after the back.
t.add(APIC(encoding=3, mime='image/png', type=3, desc='front cover, written after the back cover', data=open(sys.argv[1] + '.front', 'rb').read()))
t.add(COMM(encoding=3, lang='eng', desc='', text='hello'))
t.add(TDRL(encoding=3, text='2001-05-17'))
t.add(TCON(encoding=3, text='Jazz'))
t.add(TCOM(encoding=3, text=''))
t.add(TPUB(encoding=3, text='Label'))
t.add(TBPM(encoding=3, text='120'))
t.add(TCMP(encoding=3, text='1'))
)";
    // Shared by the cases built on id3Frames: the same frames must give the same record whichever
    // container holds them.
    auto id3Check = [](const TrackFileInfo& i) {
        ASSERT_TRUE(i.title);
        EXPECT_EQ(i.title->name, "T\xC3\xADtulo");
        EXPECT_EQ(i.title->sortName, "Titulo");
        // The script writes A, an empty name and B. The empty one is dropped, leaving two artists,
        // and the single sort name goes to the first.
        ASSERT_EQ(i.artists.size(), 2u);
        EXPECT_EQ(i.artists[0], (SortableName{"A", "sA"}));
        EXPECT_EQ(i.artists[1], (SortableName{"B", std::nullopt}));
        EXPECT_EQ(i.trackNumber, 3);
        EXPECT_EQ(i.trackTotal, 12);
        EXPECT_EQ(i.discNumber, 1);
        EXPECT_EQ(i.discTotal, 2);
        // Rating bytes are read as star steps and not in proportion: 128 of 255 would be about 50
        // but gives 60, three stars of 20 each. In the same way 192 gives 80 for the album.
        EXPECT_EQ(i.rating, 60);
        EXPECT_EQ(i.albumRating, 80);
        ASSERT_TRUE(i.trackGain);
        // Written as -7,35 dB: the comma counts as a decimal point and the unit is dropped.
        EXPECT_DOUBLE_EQ(*i.trackGain, -7.35);
        EXPECT_DOUBLE_EQ(i.trackPeak.value_or(0), 0.988);
        EXPECT_EQ(i.ensemble, (SortableName{"LSO", "London"}));
        EXPECT_EQ(i.musicBrainzTrackId, "0f1e-mbid");
        EXPECT_EQ(i.coverImage, pngBytes());  // the front cover beats the earlier back cover
        EXPECT_EQ(i.comment, "hello");
        EXPECT_EQ(i.genre, "Jazz");
        // An empty text frame counts as no composer, not as a composer with an empty name.
        EXPECT_FALSE(i.composer);
        EXPECT_EQ(i.label, "Label");
        EXPECT_EQ(i.bpm, 120);
        EXPECT_TRUE(i.compilation);
        // With no original rate in the tag, the file's own sample rate takes its place.
        EXPECT_EQ(i.originalSampleRate, i.sampleRate);
    };
    const std::vector<PeerCase> cases = {
        {"metaflac", "flac",
         "metaflac --set-tag=TITLE=Song --set-tag=TITLESORT=song --set-tag=ARTIST=A --set-tag=ARTIST=B "
         "--set-tag=ARTIST=C --set-tag=ARTISTSORT=a --set-tag='ALBUM ARTIST=AA' --set-tag=DATE=20190503 "
         "--set-tag=REPLAYGAIN_TRACK_GAIN='-6.50 dB' --set-tag=REPLAYGAIN_ALBUM_GAIN=25 --set-tag=RATING=4 "
         "--set-tag=TOTALTRACKS=9 --set-tag=ORIGINALSAMPLERATE=96000 --set-tag='Dynamic Range (DR)=12' "
         "--set-tag=RELEASETIME=2019/05/03 --set-tag=ENCODER=MQAEncode1 "
         "--import-picture-from='4|image/jpeg||1x1x24|" + jpg + "' --import-picture-from='3|image/png||1x1x24|" + png + "' %f",
         false,
         [](const TrackFileInfo& i) {
             EXPECT_EQ(i.title, (SortableName{"Song", "song"}));
             // Names beyond the sort names stay, without sort names.
             ASSERT_EQ(i.artists.size(), 3u);
             EXPECT_EQ(i.artists[0], (SortableName{"A", "a"}));
             EXPECT_EQ(i.artists[2], (SortableName{"C", std::nullopt}));
             // The name was written as ALBUM ARTIST, with a space, which must be understood too.
             ASSERT_EQ(i.albumArtists.size(), 1u);
             EXPECT_EQ(i.year, 2019);
             // Midnight UTC on 2019-05-03 in seconds since 1970: 18019 days of 86400 seconds.
             // RELEASETIME is written with slashes and DATE without any separator.
             EXPECT_EQ(i.releaseDate, 1556841600);
             EXPECT_DOUBLE_EQ(i.trackGain.value_or(0), -6.5);
             EXPECT_FALSE(i.albumGain);  // 25 without a unit is out of range
             // A RATING of 4 is taken as stars, 4 times 20, while the MP4 case below keeps its 80
             // as it is.
             EXPECT_EQ(i.rating, 80);
             EXPECT_EQ(i.trackTotal, 9);
             EXPECT_EQ(i.originalSampleRate, 96000u);
             EXPECT_EQ(i.dynamicRangeDr, 12);
             EXPECT_EQ(i.encoder, "MQAEncode1");
             EXPECT_TRUE(isMqaEncoderTag(i));
             // The front cover beats the earlier back cover.
             EXPECT_EQ(i.coverImage, pngBytes());
         }},
        {"mutagen ID3v2.4", "mp3", id3Frames + "t.save(sys.argv[1], v2_version=4)\n", true, id3Check},
        {"mutagen ID3v2.3", "mp3",
         R"(
from mutagen.id3 import ID3, TIT2, TPE1, TRCK, POPM, TXXX, TYER
t = ID3()
t.add(TIT2(encoding=1, text='Song'))
t.add(TPE1(encoding=1, text=['A/B']))
t.add(TRCK(encoding=1, text='7'))
t.add(POPM(email='', rating=1))
t.add(TYER(encoding=1, text='1999'))
t.add(TXXX(encoding=1, desc='replaygain_track_gain', text='25'))
t.save(sys.argv[1], v2_version=3)
)",
         true,
         [](const TrackFileInfo& i) {
             EXPECT_EQ(i.title, (SortableName{"Song", std::nullopt}));
             EXPECT_EQ(i.trackNumber, 7);
             // The track text is a bare 7 with no slash, so the total stays unset.
             EXPECT_FALSE(i.trackTotal);
             // The lowest nonzero rating byte, 1, already means one star and gives 20.
             EXPECT_EQ(i.rating, 20);
             EXPECT_EQ(i.year, 1999);
             // The gain of 25 is refused here as it is in the metaflac case, and nothing else in
             // the tag supplies one.
             EXPECT_FALSE(i.trackGain);
         }},
        // Many taggers name the ReplayGain frames in lower case; those values are as good
        // as the upper-case ones, and no other frame carries them.
        {"mutagen ID3v2.4, ReplayGain in lower case", "mp3",
         R"(
from mutagen.id3 import ID3, TIT2, TXXX
t = ID3()
t.add(TIT2(encoding=3, text='Song'))
t.add(TXXX(encoding=3, desc='replaygain_track_gain', text='-4.20 dB'))
t.add(TXXX(encoding=3, desc='replaygain_track_peak', text='0.750000'))
t.add(TXXX(encoding=3, desc='replaygain_album_gain', text='+1.5 dB'))
t.add(TXXX(encoding=3, desc='replaygain_album_peak', text='0.5'))
t.save(sys.argv[1], v2_version=4)
)",
         true,
         [](const TrackFileInfo& i) {
             EXPECT_EQ(i.title, (SortableName{"Song", std::nullopt}));
             ASSERT_TRUE(i.trackGain);
             EXPECT_DOUBLE_EQ(*i.trackGain, -4.2);
             EXPECT_DOUBLE_EQ(i.trackPeak.value_or(0), 0.75);
             ASSERT_TRUE(i.albumGain);
             // A leading plus sign must not stop the number from being read.
             EXPECT_DOUBLE_EQ(*i.albumGain, 1.5);
             EXPECT_DOUBLE_EQ(i.albumPeak.value_or(0), 0.5);
         }},
        {"MP3 with only an APE tag", "mp3",
         R"(
from mutagen.apev2 import APEv2
t = APEv2()
t['Title'] = 'From APE'
t['Artist'] = ['X', 'Y']
t['PREFERENCE'] = '3'
t['Year'] = '20230115'
t.save(sys.argv[1])
)",
         true,
         [](const TrackFileInfo& i) {
             EXPECT_EQ(i.title, (SortableName{"From APE", std::nullopt}));
             ASSERT_EQ(i.artists.size(), 2u);
             EXPECT_EQ(i.rating, 60);
             EXPECT_EQ(i.year, 2023);
             // Midnight UTC on 2023-01-15. A Year field holding a whole date supplies the release
             // date as well as the year.
             EXPECT_EQ(i.releaseDate, 1673740800);
         }},
        {"mutagen MP4", "aac",
         R"(
from mutagen.mp4 import MP4, MP4FreeForm, MP4Cover
f = MP4(sys.argv[1])
f['\xa9nam'] = ['T']
f['sonm'] = ['t']
f['\xa9ART'] = ['A;;;B;;;C']
f['soar'] = [';;;b']
f['trkn'] = [(3, 0)]
f['disk'] = [(1, 2)]
f['cpil'] = True
f['tmpo'] = [0]
f['----:com.apple.iTunes:replaygain_track_gain'] = [MP4FreeForm(b'-6,5')]
f['----:com.apple.iTunes:RATING'] = [MP4FreeForm(b'80')]
f['----:com.apple.iTunes:RELEASETIME'] = [MP4FreeForm(b'2021/03/04')]
f['----:com.apple.iTunes:iTunSMPB'] = [MP4FreeForm(b' 00000000 00000840 000001CA 00000000003F9C96 00000000 00000000')]
f['covr'] = [MP4Cover(open(sys.argv[1] + '.front', 'rb').read(), imageformat=MP4Cover.FORMAT_PNG), MP4Cover(open(sys.argv[1] + '.back', 'rb').read())]
f.save()
)",
         true,
         [](const TrackFileInfo& i) {
             EXPECT_EQ(i.title, (SortableName{"T", "t"}));
             // The file holds one string, A;;;B;;;C, which is split at the triple semicolons.
             ASSERT_EQ(i.artists.size(), 3u);
             // The sort names come as ;;;b and split into an empty string and b. The empty one
             // keeps its place, so that b stays with B; A gets an empty sort name, and C, past the
             // end of the list, gets none.
             EXPECT_EQ(i.artists[0], (SortableName{"A", ""}));
             EXPECT_EQ(i.artists[1], (SortableName{"B", "b"}));
             EXPECT_EQ(i.artists[2], (SortableName{"C", std::nullopt}));
             EXPECT_EQ(i.trackNumber, 3);
             // The pair (3, 0) uses 0 for an unknown total, which must not be read as a total of
             // zero tracks.
             EXPECT_FALSE(i.trackTotal);
             EXPECT_EQ(i.discTotal, 2);
             EXPECT_TRUE(i.compilation);
             EXPECT_EQ(i.bpm, 0);
             EXPECT_DOUBLE_EQ(i.trackGain.value_or(0), -6.5);
             EXPECT_EQ(i.rating, 80);
             EXPECT_EQ(i.releaseDate, 1614816000);
             // The second field of iTunSMPB is the encoder's priming, hexadecimal 840 or 2112
             // frames, and the fourth is the count of real frames, 4168854. The audio lasts just
             // one second, so that count can have come from the tag alone.
             EXPECT_EQ(i.primingFrames, 0x840u);
             EXPECT_EQ(i.totalFrames, 0x3F9C96u);
             // MP4 covers carry no front or back type; the first picture in the list, here the
             // PNG, is taken.
             EXPECT_EQ(i.coverImage, pngBytes());
             EXPECT_EQ(i.originalSampleRate, 44100u);
         }},
        {"mutagen APEv2 on WavPack", "wv",
         R"(
from mutagen.apev2 import APEv2, APEValue, BINARY
t = APEv2()
t['Title'] = 'W'
t['Artist'] = ['A', 'B', 'C']
t['ArtistSort'] = ['a']
t['ALBUM ARTIST'] = 'AA'
t['Ensemble'] = 'E'
t['REPLAY GAIN (RADIO)'] = '-3 dB'
t['Cover Art (Front)'] = APEValue(b'cover.png\x00' + open(sys.argv[1] + '.front', 'rb').read(), BINARY)
t.save(sys.argv[1])
)",
         true,
         [](const TrackFileInfo& i) {
             EXPECT_EQ(i.title, (SortableName{"W", std::nullopt}));
             ASSERT_EQ(i.artists.size(), 3u);
             EXPECT_EQ(i.artists[0], (SortableName{"A", "a"}));
             EXPECT_EQ(i.albumArtists, (std::vector<SortableName>{{"AA", std::nullopt}}));
             EXPECT_EQ(i.ensemble, (SortableName{"E", std::nullopt}));
             // An older name for the track gain, written without any REPLAYGAIN field beside it.
             EXPECT_DOUBLE_EQ(i.trackGain.value_or(0), -3.0);
             // An APE picture value starts with a file name and a zero byte. The record must hold
             // just the image bytes after them.
             EXPECT_EQ(i.coverImage, pngBytes());
         }},
        {"mutagen ASF", "wma",
         R"(
from mutagen.asf import ASF, ASFDWordAttribute, ASFUnicodeAttribute
f = ASF(sys.argv[1])
f['Title'] = ['Song']
f['WM/ARTISTS'] = ['B', 'A']
f['WM/SharedUserRating'] = [ASFDWordAttribute(26)]
f['WM/Year'] = ['2021-03']
f['WM/PartOfSet'] = ['3/12']
f['PeakValue'] = [ASFDWordAttribute(65535)]
f['REPLAYGAIN_TRACK_PEAK'] = ['0.5']
f['REPLAYGAIN_TRACK_GAIN'] = ['25']
f['Volume Level (ReplayGain)'] = ['-3.2']
f['ORIGINALSAMPLERATE'] = ['96000']
f.save()
)",
         true,
         [](const TrackFileInfo& i) {
             EXPECT_EQ(i.title, (SortableName{"Song", std::nullopt}));
             ASSERT_EQ(i.artists.size(), 2u);
             // The tagger was given B before A, yet A is expected first, so the order handed to
             // mutagen is not the one to rely on here.
             EXPECT_EQ(i.artists[0].name, "A");
             // The shared rating of 26 is no percentage: it falls in the step for three stars and
             // gives 60.
             EXPECT_EQ(i.rating, 60);
             EXPECT_EQ(i.year, 2021);
             // The year field holds 2021-03 with no day, and the release date becomes midnight UTC
             // on the first of that month.
             EXPECT_EQ(i.releaseDate, 1614556800);
             EXPECT_EQ(i.discNumber, 3);
             EXPECT_EQ(i.discTotal, 12);
             // The full 16-bit PeakValue of 65535 gives 1.0 and is preferred to the 0.5 in
             // REPLAYGAIN_TRACK_PEAK.
             EXPECT_DOUBLE_EQ(i.trackPeak.value_or(0), 1.0);
             // REPLAYGAIN_TRACK_GAIN holds 25, which is out of range, so the reader moves on to
             // the volume level field instead of giving up on the gain.
             EXPECT_DOUBLE_EQ(i.trackGain.value_or(0), -3.2);
             EXPECT_EQ(i.originalSampleRate, 96000u);
         }},
        // The peak other taggers give in decibels, read as the ratio every other peak is; and an
        // orchestra and a band both named, the band taken with its own sort name.
        {"mutagen ASF, a peak in decibels and two ensembles", "wma",
         R"(
from mutagen.asf import ASF
f = ASF(sys.argv[1])
f['Peak Level (Sample)'] = ['-6.0']
f['JR/Orchestra'] = ['Orchestra']
f['JR/OrchestraSortOrder'] = ['Orchestra, The']
f['JR/Band'] = ['Band']
f['JR/BandSortOrder'] = ['Band, The']
f.save()
)",
         true,
         [](const TrackFileInfo& i) {
             ASSERT_TRUE(i.trackPeak);
             // A level in decibels becomes a ratio as 10 to the power of level / 20: -6 / 20 is
             // -0.3, which gives about 0.501187.
             EXPECT_NEAR(*i.trackPeak, 0.501187, 1e-6);
             EXPECT_EQ(i.ensemble, (SortableName{"Band", "Band, The"}));
         }},
        {"mutagen ASF, the orchestra alone", "wma",
         R"(
from mutagen.asf import ASF
f = ASF(sys.argv[1])
f['JR/Orchestra'] = ['Orchestra']
f['JR/OrchestraSortOrder'] = ['Orchestra, The']
f.save()
)",
         true,
         [](const TrackFileInfo& i) {
             EXPECT_FALSE(i.trackPeak);
             // With no band in the file, the orchestra fills the ensemble and brings its own sort
             // name.
             EXPECT_EQ(i.ensemble, (SortableName{"Orchestra", "Orchestra, The"}));
         }},
        {"ffmpeg WAVE INFO", "wav",
         "ffmpeg -v error -y -i %f -metadata title=Info -metadata artist=Someone -metadata date=1999 -c copy %f.tmp.wav "
         "&& mv %f.tmp.wav %f",
         false,
         [](const TrackFileInfo& i) {
             EXPECT_EQ(i.title, (SortableName{"Info", std::nullopt}));
             EXPECT_EQ(i.artists, (std::vector<SortableName>{{"Someone", std::nullopt}}));
             EXPECT_EQ(i.year, 1999);
             // The date is a bare 1999, enough for a year but not for a release date, which would
             // need at least a month to go by.
             EXPECT_FALSE(i.releaseDate);
             EXPECT_EQ(i.originalSampleRate, 44100u);
         }},
        {"mutagen AIFF", "aiff",
         "from mutagen.aiff import AIFF\nfrom mutagen.id3 import TIT2\nf = AIFF(sys.argv[1])\nf.add_tags()\n"
         "f.tags.add(TIT2(encoding=3, text='Aiff'))\nf.save()\n",
         true, [](const TrackFileInfo& i) { EXPECT_EQ(i.title, (SortableName{"Aiff", std::nullopt})); }},
        {"mutagen DSF", "dsf", id3Frames + "from mutagen.dsf import DSF\nf = DSF(sys.argv[1])\nf.add_tags()\n"
         "f.tags.update(t)\nf.save()\n", true, id3Check},
        {"mutagen DSDIFF", "dff", id3Frames + "from mutagen.dsdiff import DSDIFF\nf = DSDIFF(sys.argv[1])\nf.add_tags()\n"
         "f.tags.update(t)\nf.save()\n", true, id3Check},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases use the same kind, so the case's index in the vector, taken from its
        // address, keeps the file names apart.
        const std::string path = makeAudioFile(dir.path().string(), c.kind, std::string("t") + std::to_string(&c - &cases[0]));
        ASSERT_FALSE(path.empty());
        writeBytes(path + ".front", pngBytes());
        writeBytes(path + ".back", jpegBytes());
        if (c.python) {
            bool ok = false;
            const std::string out = runPython(c.command, path, &ok);
            ASSERT_TRUE(ok) << out;
        } else {
            std::string command = c.command;
            // Replaces every placeholder; the ffmpeg command has four. The search resumes where
            // the quoted path was put in, so a path that itself held the placeholder would keep
            // this loop from ending.
            for (auto at = command.find("%f"); at != std::string::npos; at = command.find("%f", at))
                command.replace(at, 2, shellQuote(path));
            ASSERT_EQ(runCommand(command + " 2>&1"), 0) << command;
        }
        TrackFileInfo info(path);
        ASSERT_TRUE(info.read());
        c.check(info);
    }
}

// The disc number and count of a Vorbis comment under each name taggers write them, as
// metaflac writes them: a file tagged only CDNUMBER keeps its disc, and DISCNUMBER wins
// where both are there.
TEST(TagReadTest, DiscNumbersUnderEveryNameTaggersUse)
{
    TempDir dir;
    struct Case {
        const char* behaviour;
        // Options pasted into the command without quotes, so that the shell splits them; values
        // here must not contain spaces or shell characters.
        std::string tags;
        std::optional<int> disc;
        std::optional<int> discs;
    };
    const std::vector<Case> cases = {
        {"DISCNUMBER alone", "--set-tag=DISCNUMBER=2", 2, std::nullopt},
        {"CDNUMBER alone", "--set-tag=CDNUMBER=3", 3, std::nullopt},
        {"both: DISCNUMBER first", "--set-tag=CDNUMBER=5 --set-tag=DISCNUMBER=2", 2, std::nullopt},
        {"CDNUMBER with CDCOUNT", "--set-tag=CDNUMBER=1 --set-tag=CDCOUNT=4", 1, 4},
        {"TOTALDISCS", "--set-tag=DISCNUMBER=1 --set-tag=TOTALDISCS=6", 1, 6},
        {"DISCTOTAL", "--set-tag=DISCNUMBER=1 --set-tag=DISCTOTAL=7", 1, 7},
        {"neither", "--set-tag=TITLE=x", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const std::string path = makeAudioFile(dir.path().string(), "flac", std::string("d") + std::to_string(&c - &cases[0]));
        ASSERT_FALSE(path.empty());
        // Old tags are removed before the new ones are set, so each file carries just the names
        // its case lists.
        ASSERT_EQ(runCommand("metaflac --remove-all-tags " + c.tags + " " + shellQuote(path) + " 2>&1"), 0);
        TrackFileInfo info(path);
        ASSERT_TRUE(info.read());
        // Both sides are optional values: a missing number must stay missing, and a 0 in its place
        // would fail.
        EXPECT_EQ(info.discNumber, c.disc);
        EXPECT_EQ(info.discTotal, c.discs);
    }
}

TEST(TagReadTest, FileStemAndMqaNames)
{
    struct Case {
        const char* path;
        const char* stem;
        bool mqa;
    };
    // No such files need exist, since nothing here is read and just the path is used. The last
    // extension is cut off, but a leading dot is part of the name, so .hidden stays whole. The
    // .mqa ending of the stem counts in either letter case.
    const std::vector<Case> cases = {
        {"/music/01 Intro.flac", "01 Intro", false}, {"/music/.hidden", ".hidden", false},
        {"/music/a.b.flac", "a.b", false},          {"/x/song.mqa.flac", "song.mqa", true},
        {"/x/Album.MQA.flac", "Album.MQA", true},   {"/x/..", "..", false},
        {"/x/.mq.flac", ".mq", false},
    };
    for (const Case& c : cases) {
        TrackFileInfo info(c.path);
        EXPECT_EQ(info.titleOrFileStem().name, c.stem) << c.path;
        EXPECT_EQ(isMqaEncoderTag(info), c.mqa) << c.path;
    }
    // This path has no MQA ending, so the encoder text alone decides. Unlike the file name it must
    // match in letter case: mqaencode 1 is refused, MQAEncode v1.1 accepted, whatever version
    // follows.
    TrackFileInfo tagged("/x/Album.flac");
    tagged.encoder = "mqaencode 1";
    EXPECT_FALSE(isMqaEncoderTag(tagged));
    tagged.encoder = "MQAEncode v1.1";
    EXPECT_TRUE(isMqaEncoderTag(tagged));
}

}  // namespace

}  // namespace TestFile_library_tags_TagReadTest
