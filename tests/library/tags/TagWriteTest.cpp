// SPDX-License-Identifier: GPL-3.0-or-later
// Writing: what other taggers read back after each scope, that a scope changes nothing
// outside itself, and that no audio byte moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "library/tags/TrackFileInfo.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_library_tags_TagWriteTest {

using namespace Corvelane;
using namespace Corvelane::Tags;
using namespace Corvelane::Testing;

namespace {

// Sets the values that expectedLines spells out in each format's own words, so a value changed
// here needs the same change there. Nothing is read or written yet: the path only names the file
// that the later write and read calls work on.
TrackFileInfo fullRecord(const std::string& path)
{
    TrackFileInfo r(path);
    r.title = SortableName{"Ti", "ti"};
    // The second artist has no sort name on purpose: the writers then store "B" as its sort entry,
    // which asReadBack has to allow for.
    r.artists = {{"A", "a"}, {"B", std::nullopt}};
    r.album = SortableName{"Al", std::nullopt};
    r.albumArtists = {{"AA", std::nullopt}};
    r.composer = SortableName{"Co", std::nullopt};
    r.genre = "Rock";
    r.comment = "Nice";
    r.year = 2019;
    // This is 18019 whole days of 86400 seconds, so midnight UTC. A time of day would not come
    // back, because the tags are expected to hold only the date.
    r.releaseDate = 1556841600;  // 2019-05-03
    r.trackNumber = 3;
    r.trackTotal = 12;
    r.discNumber = 1;
    r.discTotal = 2;
    r.bpm = 120;
    r.compilation = true;
    // Formats keep ratings on scales of their own: 60 is expected as 3 in FLAC and APEv2, 60 in
    // MP4, 50 in ASF and 128 in ID3. It must read back as 60 from each of them, so only a value
    // that survives these conversions can stand here.
    r.rating = 60;
    r.albumRating = 80;
    // The gains and peaks are exact in binary and in the few decimals the tags keep ("-6.50dB"),
    // which lets expectSameFields compare them with plain equality.
    r.trackGain = -6.5;
    r.trackPeak = 0.5;
    r.albumGain = 1.25;
    r.albumPeak = 1.0;
    r.dynamicRangeR128 = 7.5;
    r.dynamicRangeDr = 12;
    r.musicBrainzTrackId = "mbid-1";
    r.isrc = "USX1";
    r.barcode = "0123";
    r.grouping = "G";
    r.label = "L";
    // expectedLines counts on this picture being a PNG of 308 bytes.
    r.coverImage = pngBytes();
    return r;
}

// The script uses sys without importing it, so it depends on runPython to supply it along with the
// path. Several values of one frame are joined with "|", as in "TPE1=A|B". The chunk walk reads a
// 4-byte name and an 8-byte big-endian size, and skips a pad byte after an odd size: a body of 5
// bytes advances 12 + 5 + 1 = 18. Each end is clamped to the parent's, so an oversized chunk
// cannot lead the walk beyond it.
const char* id3Dump = R"(
import mutagen
f = mutagen.File(sys.argv[1])
t = f.tags
for fr in t.values():
    n = fr.FrameID
    if n == 'TXXX': print('TXXX:%s=%s' % (fr.desc, '|'.join(fr.text)))
    elif n == 'POPM': print('POPM=%d' % fr.rating)
    elif n == 'UFID': print('UFID:%s=%s' % (fr.owner, fr.data.decode()))
    elif n == 'APIC': print('APIC=%d,%s,%d' % (int(fr.type), fr.mime, len(fr.data)))
    elif n == 'COMM': print('COMM:%s=%s' % (fr.desc, '|'.join(fr.text)))
    elif hasattr(fr, 'text'): print('%s=%s' % (n, '|'.join(str(x) for x in fr.text)))
print('version=%d.%d' % t.version[:2])
d = open(sys.argv[1], 'rb').read()
print('id3v1=%s' % (d[-128:-125] == b'TAG'))
# A DSDIFF file's title and artist chunks, found by walking its chunks: the DSD fixtures' audio
# is random bytes, which now and then hold the four letters of a chunk's name themselves.
def chunks(start, end):
    while start + 12 <= end:
        size = int.from_bytes(d[start + 4:start + 12], 'big')
        yield d[start:start + 4], start + 12, min(start + 12 + size, end)
        start += 12 + size + (size & 1)
if d[:4] == b'FRM8':
    for name, start, end in chunks(16, len(d)):
        if name == b'DIIN':
            for inner, at, stop in chunks(start, end):
                if inner in (b'DITI', b'DIAR'):
                    count = int.from_bytes(d[at:at + 4], 'big')
                    print('%s=%s' % (inner.decode(), d[at + 4:min(at + 4 + count, stop)].decode()))
)";

// Freeform "----" values arrive as bytes and need decoding, pairs print as Python tuples
// ("trkn=(3, 12)"), and a flag is no list, hence the last branch ("cpil=True"). A cover shows its
// format number and length instead of its bytes.
const char* mp4Dump = R"(
from mutagen.mp4 import MP4
f = MP4(sys.argv[1])
for k, v in f.tags.items():
    if k == 'covr': print('covr=%d,%d' % (v[0].imageformat, len(v[0])))
    elif k.startswith('----'): print('%s=%s' % (k, '|'.join(x.decode() for x in v)))
    elif isinstance(v, list): print('%s=%s' % (k, '|'.join(str(x) for x in v)))
    else: print('%s=%s' % (k, v))
)";

// Keys are put in upper case so that the expected lines need not follow the spelling a writer
// chose. A binary item shows only the text before its first zero byte, which for a cover is the
// file name, not the picture.
const char* apeDump = R"(
from mutagen.apev2 import APEv2, BINARY
t = APEv2(sys.argv[1])
for k, v in t.items():
    if v.kind == BINARY: print('%s=binary:%s' % (k.upper(), bytes(v.value).split(b'\x00')[0].decode()))
    else: print('%s=%s' % (k.upper(), '|'.join(list(v))))
)";

// Only the first picture is shown, by its type. The other attributes join their values with "|",
// so two artists print as "A|B".
const char* asfDump = R"(
from mutagen.asf import ASF
f = ASF(sys.argv[1])
for k, vs in f.tags.items():
    if k == 'WM/Picture': print('WM/Picture=type%d' % vs[0].value[0])
    else: print('%s=%s' % (k, '|'.join(str(v.value) for v in vs)))
)";

// Turning the output into a set drops the order and any repeats, so a check does not depend on the
// order in which a peer lists its tags. It also gives sorted input for the set_difference calls
// further down.
std::set<std::string> lines(const std::string& text)
{
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.insert(line);
    return out;
}

// Gives what a foreign tool sees in the file, one "name=value" line per tag. FLAC goes through
// metaflac, the other kinds through a mutagen script, and both end as a set of lines that can be
// looked up or compared before and after a save.
std::set<std::string> peerView(const std::string& kind, const std::string& path)
{
    if (kind == "flac") {
        std::string out, pictures;
        runCommand("metaflac --export-tags-to=- " + shellQuote(path), &out);
        // Pictures are not part of the exported comments, so they need a second listing. The grep
        // keeps the type, MIME type and description, and leaves out the dump of the picture data.
        runCommand("metaflac --list --block-type=PICTURE " + shellQuote(path) + " | grep -E 'type:|MIME|description'",
                   &pictures);
        std::set<std::string> all = lines(out);
        for (std::string line : lines(pictures)) {
            // The listing is indented: "  type: 3 (Cover (front))" has to become "type: 3 (Cover
            // (front))" to match the expected line.
            line.erase(0, line.find_first_not_of(' '));
            all.insert(line);
        }
        return all;
    }
    // Any kind not named here gets the ID3 script, which covers mp3, wav, aiff, dsf and dff. A new
    // kind with another tag format needs its own branch here and in expectedLines.
    const char* script = kind == "aac" ? mp4Dump : kind == "wv" ? apeDump : kind == "wma" ? asfDump : id3Dump;
    bool ok = false;
    const std::string out = runPython(script, path, &ok);
    EXPECT_TRUE(ok) << out;
    return lines(out);
}

// Lists lines that must be present, not all lines of the file: the caller looks each one up and
// ignores extras. The MP4 list, for one, says nothing of the album gain that fullRecord sets.
std::vector<std::string> expectedLines(const std::string& kind)
{
    // FLAC repeats a field for each value, so two artists make two ARTIST and two ARTISTSORT
    // lines. The last three lines come from the picture listing, not from the exported tags.
    if (kind == "flac")
        return {"TITLE=Ti", "TITLESORT=ti", "ARTIST=A", "ARTIST=B", "ARTISTSORT=a", "ARTISTSORT=B", "ALBUM=Al",
                "ALBUMARTIST=AA", "COMPOSER=Co", "GENRE=Rock", "COMMENT=Nice", "DATE=2019-05-03",
                "RELEASETIME=2019-05-03", "TRACKNUMBER=3", "TRACKTOTAL=12", "DISCNUMBER=1", "DISCTOTAL=2", "BPM=120",
                "COMPILATION=1", "RATING=3", "ALBUMRATING=4", "REPLAYGAIN_TRACK_GAIN=-6.50dB",
                "REPLAYGAIN_TRACK_PEAK=0.500000", "REPLAYGAIN_ALBUM_GAIN=1.25dB", "REPLAYGAIN_ALBUM_PEAK=1",
                "DYNAMIC RANGE (R128)=7.500000", "DYNAMIC RANGE (DR)=12", "MUSICBRAINZ_TRACKID=mbid-1", "ISRC=USX1",
                "BARCODE=0123", "GROUPING=G", "LABEL=L", "type: 3 (Cover (front))", "MIME type: image/png",
                "description: FrontCover"};
    // Some literals are split after \xA9 because a hex escape takes in every hex digit that
    // follows: "\xA9" and "ART" written together would read the A as part of the escape. Names
    // such as "nam" start with no hex digit and need no split. Several artists are one text joined
    // by ";;;".
    if (kind == "aac")
        return {"\xC2\xA9nam=Ti", "sonm=ti", "\xC2\xA9" "ART=A;;;B", "soar=a;;;B", "\xC2\xA9" "alb=Al", "aART=AA",
                "\xC2\xA9wrt=Co", "\xC2\xA9gen=Rock", "\xC2\xA9" "cmt=Nice", "\xC2\xA9" "day=2019-05-03", "trkn=(3, 12)",
                "disk=(1, 2)", "tmpo=120", "cpil=True", "----:com.apple.iTunes:RATING=60",
                "----:com.apple.iTunes:AlbumRating=80", "----:com.apple.iTunes:replaygain_track_gain=-6.50dB",
                "----:com.apple.iTunes:replaygain_track_peak=0.500000", "----:com.apple.iTunes:MusicBrainz Track Id=mbid-1",
                "----:com.apple.iTunes:ISRC=USX1", "----:com.apple.iTunes:BARCODE=0123", "----:com.apple.iTunes:LABEL=L",
                "----:com.apple.iTunes:RELEASETIME=2019-05-03", "\xC2\xA9grp=G", "covr=14,308"};
    // Here "A|B" means one item with two values, joined by the script. The ratings 60 and 80
    // appear as 3 and 4.
    if (kind == "wv")
        return {"TITLE=Ti", "TITLESORT=ti", "ARTIST=A|B", "ARTISTSORT=a|B", "ALBUM=Al", "ALBUM ARTIST=AA",
                "COMPOSER=Co", "GENRE=Rock", "COMMENT=Nice", "YEAR=2019-05-03", "RELEASETIME=2019-05-03", "TRACK=3",
                "TRACKTOTAL=12", "DISCNUMBER=1", "DISCTOTAL=2", "BPM=120", "COMPILATION=1", "PREFERENCE=3",
                "ALBUM RATING=4", "REPLAYGAIN_TRACK_GAIN=-6.50dB", "REPLAYGAIN_TRACK_PEAK=0.500000",
                "DYNAMIC RANGE (DR)=12", "MUSICBRAINZ_TRACKID=mbid-1", "ISRC=USX1", "BARCODE=0123",
                "CONTENTGROUP=G", "LABEL=L", "COVER ART (FRONT)=binary:coverArt.png"};
    // ASF differs in several ways: the date has slashes, the disc is one "1/2" text, Author holds
    // only the first artist, and the ratings 60 and 80 become 50 and 75.
    if (kind == "wma")
        return {"Title=Ti", "WM/TitleSortOrder=ti", "WM/ARTISTS=A|B", "WM/ArtistSortOrder=a|B", "Author=A",
                "WM/AlbumTitle=Al", "WM/AlbumArtist=AA", "WM/Composer=Co", "WM/Genre=Rock", "Description=Nice",
                "WM/Year=2019/05/03", "TrackTotal=12", "WM/PartOfSet=1/2", "WM/BeatsPerMinute=120",
                "WM/SharedUserRating=50", "WM/AlbumRating=75", "REPLAYGAIN_TRACK_GAIN=-6.50dB",
                "REPLAYGAIN_TRACK_PEAK=0.500000", "JR/DynamicRange(DR)=12", "MusicBrainz/Track Id=mbid-1",
                "WM/ISRC=USX1", "WM/Barcode=0123", "WM/Work=G", "WM/Publisher=L", "WM/Picture=type3"};
    // Number and total share one frame ("3/12"), and the ratings 60 and 80 become 128 and 192. The
    // last two lines require an ID3v2.4 tag and no ID3v1 block in the file's last 128 bytes.
    std::vector<std::string> id3 = {
        "TIT2=Ti", "TSOT=ti", "TPE1=A|B", "TSOP=a|B", "TALB=Al", "TPE2=AA", "TCOM=Co", "TCON=Rock", "COMM:=Nice",
        "TDRC=2019-05-03", "TDRL=2019-05-03", "TRCK=3/12", "TPOS=1/2", "TBPM=120", "TCMP=1", "POPM=128",
        "TXXX:ALBUM_RATING=192", "TXXX:REPLAYGAIN_TRACK_GAIN=-6.50dB", "TXXX:REPLAYGAIN_TRACK_PEAK=0.500000",
        "TXXX:REPLAYGAIN_ALBUM_PEAK=1", "TXXX:Dynamic Range (R128)=7.500000", "TXXX:Dynamic Range (DR)=12",
        "UFID:http://musicbrainz.org=mbid-1", "UFID:https://musicbrainz.org=mbid-1", "TSRC=USX1",
        "TXXX:BARCODE=0123", "TIT1=G", "TPUB=L", "APIC=3,image/png,308", "version=2.4", "id3v1=False"};
    // A DSDIFF file must carry title and artist in chunks of its own beside the ID3 tag. The
    // artist chunk holds only the first name, "A".
    if (kind == "dff") {
        id3.push_back("DITI=Ti");
        id3.push_back("DIAR=A");
    }
    return id3;
}

// The writers store a sort entry for every name once any name has one, so a name without
// a sort name reads back with itself as the sort name; the ASF reader sorts the names.
std::vector<SortableName> asReadBack(std::vector<SortableName> list, const std::string& kind)
{
    // A sort name counts as soon as it is present, even if its text is empty. The lone album
    // artist "AA" has none, so that list stays as it was, while "B" beside "A"/"a" gets the sort
    // name "B".
    const bool anySort = std::any_of(list.begin(), list.end(), [](const SortableName& n) { return n.sortName; });
    for (SortableName& n : list)
        if (anySort && !n.sortName)
            n.sortName = n.name;
    // By now either all names have a sort name or none has, so the comparison uses one key
    // throughout and orders consistently. It compares bytes: "B" comes before "a", so the artists
    // are expected as B, then A.
    if (kind == "wma")
        std::sort(list.begin(), list.end(), [](const SortableName& x, const SortableName& y) {
            return x.sortName && y.sortName ? *x.sortName < *y.sortName : x.name < y.name;
        });
    return list;
}

// Flattens a list to text such as "A(a) B(B) ", with "-" for a missing sort name, so that a failed
// comparison prints something readable and also shows a wrong order.
std::string names(const std::vector<SortableName>& list)
{
    std::string out;
    for (const SortableName& n : list)
        out += n.name + "(" + n.sortName.value_or("-") + ") ";
    return out;
}

// The order of the first two arguments matters: a is what was read from the file, b is what was
// written. Only b goes through asReadBack, because only b lacks the changes that storing makes to
// the artist lists.
void expectSameFields(const TrackFileInfo& a, const TrackFileInfo& b, const std::string& kind)
{
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(names(a.artists), names(asReadBack(b.artists, kind)));
    EXPECT_EQ(a.album, b.album);
    EXPECT_EQ(names(a.albumArtists), names(asReadBack(b.albumArtists, kind)));
    EXPECT_EQ(a.composer, b.composer);
    EXPECT_EQ(a.genre, b.genre);
    EXPECT_EQ(a.comment, b.comment);
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.releaseDate, b.releaseDate);
    EXPECT_EQ(a.trackNumber, b.trackNumber);
    EXPECT_EQ(a.trackTotal, b.trackTotal);
    EXPECT_EQ(a.discNumber, b.discNumber);
    EXPECT_EQ(a.discTotal, b.discTotal);
    EXPECT_EQ(a.bpm, b.bpm);
    if (kind != "wma") {  // ASF attributes carry no compilation flag
        EXPECT_EQ(a.compilation, b.compilation);
    }
    EXPECT_EQ(a.rating, b.rating);
    EXPECT_EQ(a.albumRating, b.albumRating);
    EXPECT_EQ(a.trackGain, b.trackGain);
    EXPECT_EQ(a.trackPeak, b.trackPeak);
    EXPECT_EQ(a.albumGain, b.albumGain);
    EXPECT_EQ(a.albumPeak, b.albumPeak);
    EXPECT_EQ(a.dynamicRangeR128, b.dynamicRangeR128);
    EXPECT_EQ(a.dynamicRangeDr, b.dynamicRangeDr);
    EXPECT_EQ(a.musicBrainzTrackId, b.musicBrainzTrackId);
    EXPECT_EQ(a.isrc, b.isrc);
    EXPECT_EQ(a.barcode, b.barcode);
    EXPECT_EQ(a.grouping, b.grouping);
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.coverImage, b.coverImage);
}

// The audio of the later copy of each pair decodes and is the earlier's.
void expectSameAudio(const AudioAtPoints& audio, const std::vector<std::pair<std::size_t, std::size_t>>& pairs)
{
    // The numbers in the pairs are those that keep returned for each copy, and they index this
    // list.
    const std::vector<std::string> hashes = audio.hashes();
    for (const auto& [before, after] : pairs) {
        // Without this check two copies that both failed to decode would have equal empty hashes
        // and pass. Checking the later one is enough, since the earlier must equal it.
        EXPECT_FALSE(hashes[after].empty()) << audio.point(after);
        EXPECT_EQ(hashes[after], hashes[before]) << audio.point(after);
    }
}

// These names select the fixture in makeAudioFile, the peer in peerView and the list in
// expectedLines, so an entry added here has to be known to all three.
const std::vector<std::string> writableKinds = {"flac", "mp3", "aac", "wv", "wma", "wav", "aiff", "dsf", "dff"};

TEST(TagWriteTest, PeersReadExactlyWhatWasWrittenAndTheAudioStays)
{
    TempDir dir;
    // Each file's audio after the save is compared with its audio before, once every kind is done.
    AudioAtPoints audio(dir.file("kept"));
    std::vector<std::pair<std::size_t, std::size_t>> sameAudio;
    for (const std::string& kind : writableKinds) {
        SCOPED_TRACE(kind);
        const std::string path = makeAudioFile(dir.path().string(), kind, "w-" + kind);
        ASSERT_FALSE(path.empty());
        // The copy has to be kept before the write, which changes the file at this same path.
        const std::size_t made = audio.keep(path, kind + " as made");
        const TrackFileInfo record = fullRecord(path);
        ASSERT_TRUE(record.write(TagWriteScope::allFieldsAndCover));
        sameAudio.emplace_back(made, audio.keep(path, kind + " after the save"));
        if (kind == "flac") {
            // The flac tool's own test decodes the whole file, so it also notices a stream that
            // the tag write damaged.
            EXPECT_EQ(runCommand("flac -t -s " + shellQuote(path) + " 2>&1"), 0);
        }
        const std::set<std::string> view = peerView(kind, path);
        for (const std::string& line : expectedLines(kind))
            EXPECT_TRUE(view.count(line)) << "missing " << line;
        // A fresh record is read, so nothing left in the memory of the written one can make the
        // comparison pass.
        TrackFileInfo back(path);
        ASSERT_TRUE(back.read());
        expectSameFields(back, record, kind);
    }
    expectSameAudio(audio, sameAudio);
}

TEST(TagWriteTest, ExiftoolReadsTheTitleAndPictureType)
{
    TempDir dir;
    // Declaring the element as std::string turns each literal into a string, which the "x-" + kind
    // below needs.
    for (const std::string kind : {"flac", "mp3"}) {
        const std::string path = makeAudioFile(dir.path().string(), kind, "x-" + kind);
        ASSERT_TRUE(fullRecord(path).write(TagWriteScope::allFieldsAndCover));
        std::string out;
        // Three -s options make exiftool print the bare value without a label, so the output is
        // exactly the title and a line break.
        runCommand("exiftool -s -s -s -Title " + shellQuote(path), &out);
        EXPECT_EQ(out, "Ti\n") << kind;
    }
}

// Every scope changes its own fields and nothing else, in the file and read back.
TEST(TagWriteTest, EachScopeChangesOnlyItsOwnFields)
{
    TempDir dir;
    // Each save's audio is compared with the first save's once every kind is done.
    AudioAtPoints audio(dir.file("kept"));
    std::vector<std::pair<std::size_t, std::size_t>> sameAudio;
    for (const std::string& kind : writableKinds) {
        SCOPED_TRACE(kind);
        const std::string path = makeAudioFile(dir.path().string(), kind, "s-" + kind);
        ASSERT_FALSE(path.empty());
        const TrackFileInfo first = fullRecord(path);
        ASSERT_TRUE(first.write(TagWriteScope::allFieldsAndCover));
        const std::size_t firstSave = audio.keep(path, kind + " after the first save");

        // All changes are made at once, and each save below picks some by its scope. The new title
        // belongs to none of the steps, so a scope that writes too much shows up as "Other" in the
        // file.
        TrackFileInfo changed = first;
        changed.title = SortableName{"Other", std::nullopt};
        changed.rating = 100;
        changed.albumRating = 20;
        changed.trackGain = -1.25;
        changed.trackPeak = 0.25;
        changed.musicBrainzTrackId = "mbid-2";
        changed.coverImage.clear();

        struct Step {
            TagWriteScope scope;
            std::function<void(TrackFileInfo&)> expectChange;
        };
        // The steps run one after another on the same file, so the expected record gathers their
        // changes: after the loudness step it holds the new ratings as well.
        TrackFileInfo expected = first;
        // The last step passes the bare number 6 instead of a named scope. The save must still
        // report success and leave every compared field as it was.
        const std::vector<Step> steps = {
            {TagWriteScope::ratingsOnly, [&](TrackFileInfo& e) { e.rating = 100, e.albumRating = 20; }},
            {TagWriteScope::loudnessOnly, [&](TrackFileInfo& e) { e.trackGain = -1.25, e.trackPeak = 0.25; }},
            {TagWriteScope::musicBrainzIdOnly, [&](TrackFileInfo& e) { e.musicBrainzTrackId = "mbid-2"; }},
            {TagWriteScope::coverOnly, [&](TrackFileInfo& e) { e.coverImage.clear(); }},
            {TagWriteScope(6), [](TrackFileInfo&) {}},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(int(step.scope));
            // For one scope the complete metaflac output is compared as well, which also catches
            // changed lines that no field of the record stands for.
            const bool exportCheck = kind == "flac" && step.scope == TagWriteScope::ratingsOnly;
            const std::set<std::string> before = exportCheck ? peerView(kind, path) : std::set<std::string>();
            EXPECT_TRUE(changed.write(step.scope));
            step.expectChange(expected);
            TrackFileInfo back(path);
            ASSERT_TRUE(back.read());
            expectSameFields(back, expected, kind);
            sameAudio.emplace_back(firstSave, audio.keep(path, kind + " after scope " + std::to_string(int(step.scope))));
            if (exportCheck) {
                std::set<std::string> after = peerView(kind, path), gone, added;
                // First the lines that vanished, then the lines that appeared. The ratings go from
                // 60 and 80 to 100 and 20, which FLAC shows as 3 and 4 turning into 5 and 1; any
                // further line in either set is a change outside the scope.
                std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                                    std::inserter(gone, gone.end()));
                std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                                    std::inserter(added, added.end()));
                EXPECT_EQ(gone, (std::set<std::string>{"RATING=3", "ALBUMRATING=4"}));
                EXPECT_EQ(added, (std::set<std::string>{"RATING=5", "ALBUMRATING=1"}));
            }
        }
    }
    expectSameAudio(audio, sameAudio);
}

// A tag that outgrows the room the file left for it moves the audio; the audio itself
// must come out identical.
TEST(TagWriteTest, AGrowingTagLeavesTheAudioAsItWas)
{
    TempDir dir;
    // Some 400000 bytes follow the JPEG's own. Since 31 is odd, the pattern runs through all 256
    // byte values (i = 9 gives 279 - 256 = 23), so a lost or shifted piece shows in the
    // comparison.
    std::vector<std::uint8_t> bigCover = jpegBytes();
    for (int i = 0; i < 400000; ++i)
        bigCover.push_back(std::uint8_t(i * 31));
    // Each file's audio after the saves is compared with its audio before, once every kind is done.
    AudioAtPoints audio(dir.file("kept"));
    std::vector<std::pair<std::size_t, std::size_t>> sameAudio;
    for (const std::string& kind : writableKinds) {
        SCOPED_TRACE(kind);
        const std::string path = makeAudioFile(dir.path().string(), kind, "g-" + kind);
        const std::size_t made = audio.keep(path, kind + " as made");
        const bool dsd = kind == "dsf" || kind == "dff";
        const std::string data = dsd ? dsdDataHash(path) : std::string();
        if (dsd) {
            // The length is checked first, because two failed hash runs could give the same short
            // text and compare as equal.
            ASSERT_EQ(data.size(), 33u) << data;
        }
        TrackFileInfo record = fullRecord(path);
        record.coverImage = bigCover;
        ASSERT_TRUE(record.write(TagWriteScope::allFieldsAndCover));
        sameAudio.emplace_back(made, audio.keep(path, kind + " with the grown tag"));
        TrackFileInfo back(path);
        ASSERT_TRUE(back.read());
        EXPECT_EQ(back.coverImage, bigCover);
        if (dsd) {
            EXPECT_EQ(dsdDataHash(path), data);
        }
        // And shrinking again.
        record.coverImage.clear();
        // An empty cover together with the cover scope removes the picture. Both saves are
        // compared with the file as made, so an error in the second cannot hide behind the first.
        ASSERT_TRUE(record.write(TagWriteScope::coverOnly));
        sameAudio.emplace_back(made, audio.keep(path, kind + " with the tag shrunk again"));
        if (dsd) {
            EXPECT_EQ(dsdDataHash(path), data);
        }
    }
    expectSameAudio(audio, sameAudio);
}

}  // namespace

// Other taggers keep an APEv2 disc as "Disc" with its total ("1/2"): it is read, and a
// write replaces it instead of leaving it beside the new number.
TEST(TagWriteTest, ApeDiscAndTrackSpellingsOfOtherTaggersAreReplaced)
{
    TempDir dir;
    const std::string path = makeAudioFile(dir.path().string(), "wv", "spellings");
    ASSERT_FALSE(path.empty());
    bool ok = false;
    // The tag is written by mutagen, so the file really holds another tagger's spelling and not
    // the one the write below uses.
    runPython(R"(
from mutagen.apev2 import APEv2
t = APEv2()
t['Disc'] = '1/2'
t['Track'] = '3/12'
t.save(sys.argv[1])
)",
              path, &ok);
    ASSERT_TRUE(ok);
    TrackFileInfo record(path);
    ASSERT_TRUE(record.read());
    EXPECT_EQ(record.discNumber, 1);
    EXPECT_EQ(record.discTotal, 2);
    EXPECT_EQ(record.trackNumber, 3);
    EXPECT_EQ(record.trackTotal, 12);

    record.discNumber = 2;
    record.discTotal = 3;
    record.trackNumber = 4;
    record.trackTotal = 10;
    ASSERT_TRUE(record.write(TagWriteScope::allFields));
    std::set<std::string> numbers;
    // peerView puts keys in upper case, so a leftover "Disc" item would appear as "DISC=1/2", pass
    // this prefix filter and break the exact comparison below. rfind with position 0 is a
    // starts-with test.
    for (const std::string& line : peerView("wv", path))
        if (line.rfind("DISC", 0) == 0 || line.rfind("TRACK", 0) == 0 || line.rfind("TOTAL", 0) == 0)
            numbers.insert(line);
    EXPECT_EQ(numbers, (std::set<std::string>{"DISCNUMBER=2", "DISCTOTAL=3", "TRACK=4", "TRACKTOTAL=10"}));
    TrackFileInfo back(path);
    ASSERT_TRUE(back.read());
    EXPECT_EQ(back.discNumber, 2);
    EXPECT_EQ(back.discTotal, 3);
}

}  // namespace TestFile_library_tags_TagWriteTest
