// SPDX-License-Identifier: GPL-3.0-or-later
// Writes that other taggers' data and the file's own fallbacks survive, and input that is
// broken, lying or not a regular file.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "library/tags/TrackFileInfo.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_library_tags_TagMendTest {

using namespace Corvelane;
using namespace Corvelane::Tags;
using namespace Corvelane::Testing;

namespace {

// Runs the script through runPython and reports a failure as a non-fatal expectation that shows
// the script's output, so the calling test goes on. The output comes back for the caller to
// search, which is how the tests see what mutagen finds in a file.
std::string python(const std::string& script, const std::string& path)
{
    bool ok = false;
    const std::string out = runPython(script, path, &ok);
    EXPECT_TRUE(ok) << out;
    return out;
}

// Reads the file in binary, so no byte is changed on the way. A file that cannot be opened gives
// an empty string, so callers check the size before they index from the end.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TagMendTest, Mp3KeepsDescribedCommentsAndGetsNoId3v1)
{
    TempDir dir;
    const std::string path = makeAudioFile(dir.path().string(), "mp3", "m");
    // Two comment frames go in: one described as iTunSMPB, which holds gapless playback data, and
    // one with an empty description, which is the comment a user sees.
    python(R"(
from mutagen.id3 import ID3, COMM, TIT2
t = ID3()
t.add(TIT2(encoding=3, text='Old'))
t.add(COMM(encoding=3, lang='eng', desc='iTunSMPB', text=' 00000000 00000840 000001CA 00000000003F9C96'))
t.add(COMM(encoding=3, lang='eng', desc='', text='old comment'))
t.save(sys.argv[1], v2_version=4)
)",
           path);
    TrackFileInfo info(path);
    ASSERT_TRUE(info.read());
    // The record has one comment, which stands for the frame without a description. The write must
    // replace that frame and leave the described one as it was.
    info.comment = "new comment";
    ASSERT_TRUE(info.write(TagWriteScope::allFields));
    // Each frame is printed as description=text, so the plain comment shows up with nothing before
    // its equals sign. An ID3v1 tag fills the last 128 bytes of a file and starts with TAG, hence
    // the slice from -128 to -125.
    const std::string out = python(R"(
from mutagen.id3 import ID3
for c in ID3(sys.argv[1]).getall('COMM'): print('%s=%s' % (c.desc, c.text[0]))
print('v1=%s' % (open(sys.argv[1], 'rb').read()[-128:-125] == b'TAG'))
)",
                                   path);
    EXPECT_NE(out.find("iTunSMPB= 00000000 00000840"), std::string::npos) << out;
    EXPECT_NE(out.find("=new comment"), std::string::npos) << out;
    EXPECT_EQ(out.find("old comment"), std::string::npos) << out;
    EXPECT_NE(out.find("v1=False"), std::string::npos) << out;
}

TEST(TagMendTest, AnExistingId3v1FollowsTheRecordAndRefillsNothing)
{
    TempDir dir;
    const std::string path = makeAudioFile(dir.path().string(), "mp3", "v1");
    // An ID3v1 tag with title and comment, then an ID3v2 tag with the title only.
    python(R"(
v1 = b'TAG' + b'Old v1'.ljust(30, b'\0') + b'Artist'.ljust(30, b'\0') + b''.ljust(30, b'\0') + b'1999' + b'v1 comment'.ljust(30, b'\0') + bytes([255])
open(sys.argv[1], 'ab').write(v1)
from mutagen.id3 import ID3, TIT2
t = ID3()
t.add(TIT2(encoding=3, text='New'))
t.save(sys.argv[1], v1=1, v2_version=4)
)",
           path);
    TrackFileInfo info(path);
    ASSERT_TRUE(info.read());
    info.title = SortableName{"Newer", std::nullopt};
    info.comment.reset();
    ASSERT_TRUE(info.write(TagWriteScope::allFields));
    TrackFileInfo back(path);
    ASSERT_TRUE(back.read());
    EXPECT_EQ(back.title->name, "Newer");
    EXPECT_FALSE(back.comment);  // not copied back from the ID3v1 tag
    const std::string bytes = readAll(path);
    // On a file shorter than 128 bytes the subtraction below would wrap around and substr would
    // throw, so the test stops here first.
    ASSERT_GE(bytes.size(), 128u);
    // Eight bytes cover the three of the TAG marker and the first five of the title field, which
    // are exactly the letters of Newer.
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 8), std::string("TAGNewer"));
}

// A file read from its fallback tag keeps its metadata after a write of a narrow scope.
TEST(TagMendTest, ANarrowWriteToAFileReadFromItsFallbackKeepsItsMetadata)
{
    TempDir dir;
    struct Case {
        const char* kind;
        std::string tagger;  // Python script tagging only the fallback tag
    };
    // Each script leaves the metadata out of the class's usual tag: the FLAC file gets ID3 instead
    // of a Vorbis comment, the MP3 gets APE instead of ID3, and the WAVE file gets what ffmpeg
    // writes from its metadata options.
    const std::vector<Case> cases = {
        {"flac", R"(
from mutagen.id3 import ID3, TIT2, TPE1
t = ID3()
t.add(TIT2(encoding=3, text='Only ID3'))
t.add(TPE1(encoding=3, text=['A', 'B']))
t.save(sys.argv[1], v2_version=4)
)"},
        {"mp3", R"(
from mutagen.apev2 import APEv2
t = APEv2()
t['Title'] = 'Only ID3'
t['Artist'] = ['A', 'B']
t.save(sys.argv[1])
)"},
        {"wav", R"(
import subprocess, os
subprocess.check_call(['ffmpeg', '-v', 'error', '-y', '-i', sys.argv[1], '-metadata', 'title=Only ID3', '-metadata', 'artist=A', '-c', 'copy', sys.argv[1] + '.t.wav'])
os.replace(sys.argv[1] + '.t.wav', sys.argv[1])
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = makeAudioFile(dir.path().string(), c.kind, std::string("fb-") + c.kind);
        python(c.tagger, path);
        TrackFileInfo info(path);
        ASSERT_TRUE(info.read());
        ASSERT_EQ(info.title->name, "Only ID3");
        // The WAVE script writes one artist and the other two write a pair, so the expected list
        // is the one read before the write, not a fixed one.
        const auto artists = info.artists;
        info.rating = 80;
        // If this wrote a usual tag holding just the rating, the next read would find that tag, no
        // longer turn to the fallback, and lose the title and artists. The narrow scope must
        // therefore carry them along.
        ASSERT_TRUE(info.write(TagWriteScope::ratingsOnly));
        TrackFileInfo back(path);
        ASSERT_TRUE(back.read());
        ASSERT_TRUE(back.title);
        EXPECT_EQ(back.title->name, "Only ID3");
        EXPECT_EQ(back.artists, artists);
        EXPECT_EQ(back.rating, 80);
    }
}

TEST(TagMendTest, DatesNumbersAndValuesThatCannotBeWritten)
{
    TempDir dir;
    const std::string flac = makeAudioFile(dir.path().string(), "flac", "d");
    // A full date in DATE survives an edit that keeps its year.
    ASSERT_EQ(runCommand("metaflac --set-tag=DATE=2019-05-03 --set-tag=TITLE=x " + shellQuote(flac)), 0);
    TrackFileInfo info(flac);
    ASSERT_TRUE(info.read());
    ASSERT_EQ(info.year, 2019);
    // The title changes while the year stays 2019. A write that rebuilt DATE from the year alone
    // would cut 2019-05-03 down to 2019.
    info.title = SortableName{"y", std::nullopt};
    // NaN and infinity have no meaning as a gain or a peak. The write must still succeed and leave
    // both fields out, so neither name may appear in the export.
    info.trackGain = std::nan("");
    info.trackPeak = INFINITY;
    ASSERT_TRUE(info.write(TagWriteScope::allFields));
    std::string out;
    runCommand("metaflac --export-tags-to=- " + shellQuote(flac), &out);
    EXPECT_NE(out.find("DATE=2019-05-03"), std::string::npos) << out;
    EXPECT_EQ(out.find("REPLAYGAIN_TRACK"), std::string::npos) << out;

    // Values whose fraction rounds up to a whole unit are written carried.
    TrackFileInfo nearOne(flac);
    ASSERT_TRUE(nearOne.read());
    // The fraction .99999997 rounds up to a full unit, so the whole part has to go from 0 to 1;
    // likewise -6.9996 becomes -7. Without the carry the whole parts would stay 0 and 6.
    nearOne.trackPeak = 0.99999997;
    nearOne.trackGain = -6.9996;
    ASSERT_TRUE(nearOne.write(TagWriteScope::loudnessOnly));
    runCommand("metaflac --export-tags-to=- " + shellQuote(flac), &out);
    // The line break belongs to the search: the value must end right after the 1, so 1.0 or
    // 1.000000 would fail.
    EXPECT_NE(out.find("REPLAYGAIN_TRACK_PEAK=1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("REPLAYGAIN_TRACK_GAIN=-7dB\n"), std::string::npos) << out;

    // Negative track numbers are no numbers to write; absurd years stay in the calendar.
    const std::string mp3 = makeAudioFile(dir.path().string(), "mp3", "n");
    // This record is filled without a read before it, so the write starts from the set fields
    // alone on an untagged file.
    TrackFileInfo numbers(mp3);
    numbers.trackNumber = -1;
    numbers.trackTotal = 12;
    numbers.discNumber = -3;
    numbers.rating = 5000;
    numbers.year = 2000;
    numbers.releaseDate = 253402300799;  // 9999-12-31
    ASSERT_TRUE(numbers.write(TagWriteScope::allFields));
    // Taken as an unsigned 32-bit number, -1 is 4294967295 and -3 is 4294967293. Searching the raw
    // bytes for their common start finds such a value in whatever frame it landed.
    EXPECT_EQ(readAll(mp3).find("4294967"), std::string::npos);
    TrackFileInfo back(mp3);
    ASSERT_TRUE(back.read());
    EXPECT_FALSE(back.trackNumber);
    EXPECT_FALSE(back.discNumber);
    EXPECT_EQ(back.rating, 0);  // out of scale: the byte 0

    ASSERT_EQ(runCommand("metaflac --remove-all-tags --set-tag=DATE=99999999 --set-tag=RATING=9999 "
                         "--set-tag=RELEASETIME=-2147483648-99-99 " + shellQuote(flac)),
              0);
    TrackFileInfo huge(flac);
    ASSERT_TRUE(huge.read());
    EXPECT_EQ(huge.year, 9999);
    EXPECT_TRUE(huge.releaseDate);
    // A rating of 9999 found in a file is capped at 100, while the 5000 written to the MP3 above
    // came back as 0.
    EXPECT_EQ(huge.rating, 100);
}

// Files that are not what they claim, lie about their sizes, or are no regular files: no
// crash, no hang, and nothing written.
TEST(TagMendTest, BadInputFailsAndLeavesTheFileAlone)
{
    TempDir dir;
    const std::string garbage = dir.file("garbage.flac");
    {
        // The inner block closes the stream, so all bytes are on disk before the file is read. The
        // step 7919 is odd, so the low bytes pass through all 256 values before repeating,
        // starting 0, 239, 222, 205, which is not the fLaC marker.
        std::ofstream out(garbage, std::ios::binary);
        for (int i = 0; i < 5000; ++i)
            out.put(char(i * 7919));
    }
    const std::string flac = makeAudioFile(dir.path().string(), "flac", "trunc");
    ASSERT_EQ(runCommand("head -c 200 " + shellQuote(flac) + " > " + shellQuote(dir.file("truncated.flac"))), 0);
    // In a DSF file the DSD chunk takes 28 bytes and the fmt chunk 52, so the data chunk starts at
    // 80 and its little-endian size at 84, the bytes overwritten below.
    const std::string dsf = makeAudioFile(dir.path().string(), "dsf", "lie");
    const std::string dff = makeAudioFile(dir.path().string(), "dff", "lie");
    // A DSF whose data chunk claims more bytes than the file has, and a DSDIFF whose
    // first chunk does.
    python("d = bytearray(open(sys.argv[1], 'rb').read())\nd[84:92] = (1 << 40).to_bytes(8, 'little')\n"
           "open(sys.argv[1] + '.bad.dsf', 'wb').write(d)\n",
           dsf);
    // A DSDIFF file opens with FRM8, an eight-byte size and the form type, 16 bytes in all. The
    // first inner chunk has its name at 16 and its big-endian size at 20.
    python("d = bytearray(open(sys.argv[1], 'rb').read())\nd[20:28] = (1 << 40).to_bytes(8, 'big')\n"
           "open(sys.argv[1] + '.bad.dff', 'wb').write(d)\n",
           dff);
    // An MP3 whose ID3v2 header claims a tag far larger than the file.
    const std::string mp3 = makeAudioFile(dir.path().string(), "mp3", "lie");
    // The ten bytes put in front form an ID3v2.4 header. Its size uses seven bits of each byte, so
    // four bytes of 7f claim 268435455 bytes. The audio behind it is whole, and the file is
    // expected to be readable.
    python("d = open(sys.argv[1], 'rb').read()\nopen(sys.argv[1] + '.bad.mp3', 'wb').write(b'ID3\\x04\\x00\\x00\\x7f\\x7f\\x7f\\x7f' + d)\n",
           mp3);
    const std::string fifo = dir.file("pipe.flac");
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here, so a reader
    // that opened it without checking the file's kind would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.flac"));

    struct Case {
        std::string path;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"", false},
        {dir.file("missing.flac"), false},
        {dir.file("folder.flac"), false},
        {fifo, false},
        {"/dev/null", false},
        {garbage, false},
        {dir.file("truncated.flac"), false},
        {dsf + ".bad.dsf", false},
        {dff + ".bad.dff", false},
        {mp3 + ".bad.mp3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Just regular files are hashed: hashing the FIFO would itself wait for a writer.
        const bool regular = std::filesystem::is_regular_file(c.path);
        const std::string before = regular ? fileHash(c.path) : std::string();
        TrackFileInfo info(c.path);
        EXPECT_EQ(info.read(), c.readable);
        // The copy is made after the read, so for an unreadable file this is a record whose read
        // failed, and its write must be refused.
        TrackFileInfo record = info;
        record.title = SortableName{"x", std::nullopt};
        if (!c.readable) {
            EXPECT_FALSE(record.write(TagWriteScope::allFields));
        }
        else
            record.write(TagWriteScope::allFields);
        if (regular && !c.readable) {
            EXPECT_EQ(fileHash(c.path), before);
        }
    }
}

// Root writes through permissions, so the refusal is checked as an ordinary user in a child.
TEST(TagMendTest, AReadOnlyFileIsNotWritten)
{
    TempDir dir;
    // Everyone may create and rename files in the folder, so the refusal has to come from the
    // file's own mode 0444 and not from the folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0777));
    for (const std::string kind : {"flac", "mp3", "dsf", "dff"}) {
        SCOPED_TRACE(kind);
        const std::string path = makeAudioFile(dir.path().string(), kind, "ro-" + kind);
        std::filesystem::permissions(path, std::filesystem::perms(0444));
        const std::string before = fileHash(path);
        // Dropping root cannot be undone, so it happens in a child. The child leaves through
        // _exit, which runs no exit handlers and never returns into the test, and reports by its
        // status: 0 refused, 1 written, 2 not read, 3 still root.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, since after setuid the process would no longer have the right
            // to change it.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            TrackFileInfo info(path);
            if (!info.read())
                _exit(2);
            info.title = SortableName{"x", std::nullopt};
            _exit(info.write(TagWriteScope::allFields) ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(fileHash(path), before);
        // A refused write may not leave a temporary file behind; the open folder would have let
        // one be created.
        std::vector<std::string> leftovers;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().string().find(".tagtmp-") != std::string::npos)
                leftovers.push_back(entry.path().string());
        EXPECT_TRUE(leftovers.empty());
    }
}

}  // namespace

}  // namespace TestFile_library_tags_TagMendTest
