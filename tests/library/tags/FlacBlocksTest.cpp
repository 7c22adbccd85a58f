// SPDX-License-Identifier: GPL-3.0-or-later
// The FLAC block reader against TagLib: every FLAC file the tests make or hold, and files
// built block by block around the layouts and fields where the two could part, read both
// ways into records that must be equal member by member. Where the block reader must answer
// itself (and not hand the file to TagLib) the table says so.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "library/tags/FlacBlocks.h"
#include "library/tags/TrackFileInfo.h"
#include "platform/process/BuildPaths.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_library_tags_FlacBlocksTest {

using namespace Corvelane;
using namespace Corvelane::Tags;
using namespace Corvelane::Testing;
namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

// Quotes mark a present value, so an empty string prints as "" and an absent one as none. The
// overloads stand in this order because the later ones call the earlier ones, and
// argument-dependent lookup does not search this test's namespace for std or Tags types.
std::string show(const std::optional<std::string>& v)
{
    return v ? "\"" + *v + "\"" : "none";
}

std::string show(const std::string& v)
{
    return "\"" + v + "\"";
}

std::string show(const SortableName& n)
{
    return "{" + show(n.name) + ", " + show(n.sortName) + "}";
}

std::string show(const std::optional<SortableName>& v)
{
    return v ? show(*v) : "none";
}

// Order and sort names are shown as well, so two lists holding the same names in another order
// give different texts.
std::string show(const std::vector<SortableName>& v)
{
    std::string out = "[";
    for (const auto& n : v)
        out += show(n) + " ";
    return out + "]";
}

// Raw bytes would swamp a failure message, so only the count is printed. Two covers of one size
// with different bytes therefore read "700 bytes against 700 bytes", and the line's presence alone
// tells that they differ.
std::string show(const std::vector<std::uint8_t>& v)
{
    return std::to_string(v.size()) + " bytes";
}

// Chosen over the general template below as the more specialised one; optional strings and names
// go to the plain overloads above, which win over any template on an equal match.
template <typename T>
std::string show(const std::optional<T>& v)
{
    std::ostringstream out;
    if (v)
        out << *v;
    else
        out << "none";
    return out.str();
}

// Takes whatever member type has a stream operator. Floating-point values print with the stream's
// default six digits, so two values that differ further down may show the same text; the
// comparison itself is made on the values.
template <typename T>
std::string show(const T& v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

// The members of two records that differ, each with both values.
std::string differences(const TrackFileInfo& a, const TrackFileInfo& b)
{
    // Stays empty as long as no listed member differs, which is what callers compare with "".
    std::string out;
// The stringised member name labels the line, and the values are compared with their own ==, not
// through their printed text.
#define CVL_MEMBER(m)                                                   \
    if (!(a.m == b.m))                                                  \
        out += std::string(#m) + ": " + show(a.m) + " against " + show(b.m) + "\n";
    CVL_MEMBER(path) CVL_MEMBER(isProxyFile) CVL_MEMBER(proxyTargetPath) CVL_MEMBER(musicBrainzTrackId)
    CVL_MEMBER(isrc) CVL_MEMBER(barcode) CVL_MEMBER(fileType) CVL_MEMBER(title) CVL_MEMBER(artists)
    CVL_MEMBER(conductor) CVL_MEMBER(ensemble) CVL_MEMBER(soloist) CVL_MEMBER(composer) CVL_MEMBER(album)
    CVL_MEMBER(albumArtists) CVL_MEMBER(grouping) CVL_MEMBER(genre) CVL_MEMBER(period) CVL_MEMBER(instrument)
    CVL_MEMBER(style) CVL_MEMBER(comment) CVL_MEMBER(encodingApplication) CVL_MEMBER(duration)
    CVL_MEMBER(originalSampleRate) CVL_MEMBER(sampleRate) CVL_MEMBER(bitsPerSample) CVL_MEMBER(channels)
    CVL_MEMBER(bitrate) CVL_MEMBER(trackNumber) CVL_MEMBER(trackTotal) CVL_MEMBER(discNumber) CVL_MEMBER(discTotal)
    CVL_MEMBER(compilation) CVL_MEMBER(year) CVL_MEMBER(bpm) CVL_MEMBER(albumGain) CVL_MEMBER(albumPeak)
    CVL_MEMBER(albumDynamicRangeR128) CVL_MEMBER(albumDynamicRangeDr) CVL_MEMBER(trackGain) CVL_MEMBER(trackPeak)
    CVL_MEMBER(dynamicRangeR128) CVL_MEMBER(dynamicRangeDr) CVL_MEMBER(coverImage) CVL_MEMBER(rating)
    CVL_MEMBER(albumRating) CVL_MEMBER(label) CVL_MEMBER(primingFrames) CVL_MEMBER(totalFrames)
    CVL_MEMBER(releaseDate) CVL_MEMBER(encoder)
#undef CVL_MEMBER
    // A member added to the record and not to the list above still counts.
    if (out.empty() && !(a == b))
        out = "a member missing from this test's list differs\n";
    return out;
}

// Reads `path` both ways; the record read by `read` (which takes the block reader's answer
// when it gives one) must equal TagLib's member by member.
void expectSameAsTagLib(const std::string& path)
{
    // Both records start from the same path and nothing else, so whatever differs afterwards comes
    // from the reading.
    TrackFileInfo direct(path), reference(path);
    const bool directOk = direct.read();
    const bool referenceOk = reference.readWithTagLib();
    // Two failures count as agreement. The members are compared even then, so a failed read must
    // also leave the same values behind.
    EXPECT_EQ(directOk, referenceOk) << path;
    EXPECT_EQ(differences(direct, reference), "") << path;
}

// A file that cannot be opened gives an empty string; seedOf then throws at its first checked
// access instead of building a seed from nothing.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a reader opens it. NULs inside the string are written too, since its length decides and not a
// terminator.
void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Vorbis comments store their lengths with the low byte first, unlike the rest of a FLAC file: 400
// becomes 90 01 00 00.
Bytes le32(std::uint32_t v)
{
    return {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
}

// Used for picture fields, STREAMINFO and ID3v2 frame sizes, with the high byte first: 5000
// becomes 00 00 13 88.
Bytes be32(std::uint32_t v)
{
    return {char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
}

// One metadata block without its four-byte header. flacFile derives the length and the last flag,
// so a case can damage the body freely and the block around it still adds up.
struct Block {
    int type;
    Bytes body;
};

// The seed's STREAMINFO and its audio frames, from an untagged file of the flac encoder.
struct Seed {
    // The body only; its header is made anew for each file, because the last flag depends on the
    // blocks that follow.
    Bytes streamInfo;
    Bytes audio;
};

// Follows the chain of block headers up to the one flagged last. Everything after that block is
// audio.
Seed seedOf(const std::string& path)
{
    const Bytes bytes = readFile(path);
    Seed seed;
    // The first header comes right after the four bytes "fLaC".
    std::size_t at = 4;
    for (bool last = false; !last;) {
        // The checked access throws on a chain that leads past the end of the file, so the loop
        // cannot run on.
        const auto h = static_cast<unsigned char>(bytes.at(at));
        last = h & 0x80;
        // Each byte goes through an unsigned type first, as a negative char would spread its sign
        // over the higher bits. Bytes 00 00 22 give 34, so a STREAMINFO at offset 4 puts the next
        // header at 4 + 4 + 34 = 42.
        const std::size_t length = std::size_t(std::uint8_t(bytes[at + 1])) << 16 |
                                   std::size_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
        if ((h & 0x7f) == 0)
            seed.streamInfo = bytes.substr(at + 4, length);
        at += 4 + length;
    }
    seed.audio = bytes.substr(at);
    return seed;
}

// The top bit of the first byte is the last flag, the other seven the type, and the length takes
// 24 bits. A last comment block of 400 bytes gets 84 00 01 90. A body above 0xffffff bytes would
// lose its high bits here.
Bytes blockHeader(int type, std::size_t length, bool last)
{
    return {char((last ? 0x80 : 0) | type), char((length >> 16) & 0xff), char((length >> 8) & 0xff),
            char(length & 0xff)};
}

// "fLaC", STREAMINFO, the blocks (the last one flagged), the audio.
Bytes flacFile(const Seed& seed, const std::vector<Block>& blocks)
{
    // With no blocks to follow, STREAMINFO itself has to carry the last flag, or a reader would
    // take the audio for a block header.
    Bytes out = "fLaC" + blockHeader(0, seed.streamInfo.size(), blocks.empty()) + seed.streamInfo;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        out += blockHeader(blocks[i].type, blocks[i].body.size(), i + 1 == blocks.size()) + blocks[i].body;
    return out + seed.audio;
}

// The default vendor text is 23 bytes long, and the case with too large a count relies on that to
// find the count at offset 4 + 23. Fields are written as given, with no check for a separator, so
// cases can pass malformed ones.
Block comment(const std::vector<Bytes>& fields, const Bytes& vendor = "reference libFLAC 1.4.2")
{
    Bytes body = le32(std::uint32_t(vendor.size())) + vendor + le32(std::uint32_t(fields.size()));
    for (const Bytes& f : fields)
        body += le32(std::uint32_t(f.size())) + f;
    return {4, body};
}

// Eight four-byte numbers, 32 bytes in all, surround the MIME type, the description and the data.
// Two places matter to the cases that damage a picture: the MIME length is at offset 4, and the
// data length is the four bytes right before the data.
Bytes pictureBody(std::uint32_t type, const Bytes& data, const Bytes& mime = "image/png")
{
    const Bytes description = "cover";
    return be32(type) + be32(std::uint32_t(mime.size())) + mime + be32(std::uint32_t(description.size())) +
           description + be32(1) + be32(1) + be32(24) + be32(0) + be32(std::uint32_t(data.size())) + data;
}

Block picture(std::uint32_t type, const Bytes& data)
{
    return {6, pictureBody(type, data)};
}

Block padding(std::size_t size)
{
    return {1, Bytes(size, '\0')};
}

// Only the signature makes this a PNG; the rest is the fill character. Size includes the eight
// signature bytes, and a different fill per picture shows which one ended up as the cover.
Bytes image(char fill, std::size_t size)
{
    Bytes b = "\x89PNG\r\n\x1a\n";
    b.resize(size, fill);
    return b;
}

// Replaces the rate and the frame count and sets two channels of 16 bits, leaving the block sizes
// before them and the checksum after them as the seed has them. The rate must fit 20 bits and the
// frame count 36.
Bytes streamInfoWith(const Seed& seed, std::uint32_t rate, std::uint64_t frames)
{
    Bytes s = seed.streamInfo;
    // Packed from the top: 20 bits of rate, three of channels less one, five of sample size less
    // one, and the upper four of the frame count. A rate of 44100 with no frames gives 0x0AC442F0.
    const std::uint32_t flags = (rate << 12) | (1u << 9) | (15u << 4) | std::uint32_t(frames >> 32);
    s.replace(10, 4, be32(flags));
    // The low 32 bits of the frame count; its upper four are already in the word before.
    s.replace(14, 4, be32(std::uint32_t(frames)));
    return s;
}

// A back cover and another picture, each far larger than a first read, before a small front
// cover.
constexpr std::size_t largePicture = 2 * 1024 * 1024;
Bytes picturesBeforeTheFrontCover(const Seed& s)
{
    // Both the table and the test that counts bytes use this file: one checks the record, the
    // other what reading it cost.
    return flacFile(s, {comment({"TITLE=t"}), picture(4, image('b', largePicture)), picture(0, image('o', largePicture)),
                        picture(3, image('f', 700)), padding(10)});
}

// The bytes this thread has read from files so far.
std::uint64_t bytesReadByThisThread()
{
    // The kernel keeps these counters per thread, so reads by other threads do not disturb the
    // difference. The counter rises with what read calls return, even when the data comes from the
    // page cache.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    std::uint64_t value = 0;
    // Extraction splits at blanks, so the key keeps its colon.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// The bytes come from a function so that each test builds only its own file, from a seed made at
// run time.
struct Case {
    const char* name;
    std::function<Bytes(const Seed&)> bytes;
    // The block reader answers itself; false: it hands the file to TagLib.
    bool direct;
};

// ARTIST appears twice with a single ARTISTSORT, so lists of unequal length are covered here as
// well.
const std::vector<Bytes> everyField = {
    "TITLE=Title", "TITLESORT=Title, The", "ARTIST=One", "ARTIST=Two", "ARTISTSORT=One, The", "ALBUM=Album",
    "ALBUMSORT=Album, An", "ALBUMARTIST=Band", "ALBUMARTISTSORT=Band, The", "COMPOSER=Bach", "COMPOSERSORT=Bach, J.",
    "CONDUCTOR=C", "ORCHESTRA=O", "SOLOISTS=S", "PERIOD=Baroque", "INSTRUMENT=Organ", "STYLE=Fugue",
    "GROUPING=G", "LABEL=L", "BARCODE=123", "ISRC=XX", "MUSICBRAINZ_TRACKID=abc", "COMPILATION=1",
    "ENCODINGAPPLICATION=E", "TRACKNUMBER=3", "TRACKTOTAL=12", "DISCNUMBER=1", "DISCTOTAL=2", "BPM=120",
    "RATING=80", "ALBUMRATING=60", "DATE=2019-05-04", "RELEASETIME=2019-05-04", "REPLAYGAIN_TRACK_GAIN=-6.5 dB",
    "REPLAYGAIN_TRACK_PEAK=0.98", "REPLAYGAIN_ALBUM_GAIN=-7.25 dB", "REPLAYGAIN_ALBUM_PEAK=0.99",
    "Dynamic Range (R128)=8.5", "Dynamic Range (DR)=11", "Album Dynamic Range (R128)=9.5",
    "Album Dynamic Range (DR)=12", "ENCODER=MQAEncode v1", "ORIGINALSAMPLERATE=352800", "GENRE=Classical",
    "DESCRIPTION=Liner notes"};

// A static inside the function is built on the first call, so the table is complete when the
// suite's parameter range asks for its size, whatever the order of initialisation.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"every field the record reads", [](const Seed& s) { return flacFile(s, {comment(everyField), padding(100)}); }, true},
        {"no comment block", [](const Seed& s) { return flacFile(s, {padding(8192)}); }, true},
        {"only STREAMINFO", [](const Seed& s) { return flacFile(s, {}); }, true},
        {"a comment with the vendor only", [](const Seed& s) { return flacFile(s, {comment({})}); }, true},
        {"empty values, which TagLib drops",
         [](const Seed& s) { return flacFile(s, {comment({"TITLE=", "ARTIST=", "ARTIST=B", "GENRE="})}); }, true},
        {"a comment of empty values only", [](const Seed& s) { return flacFile(s, {comment({"TITLE=", "DATE="})}); }, true},
        {"multi-valued fields joined or listed",
         [](const Seed& s) {
             // Three artists against one sort name, two genres, and both DESCRIPTION and COMMENT:
             // the pairing, the joining and the choice between keys must all come out as TagLib
             // has them.
             return flacFile(s, {comment({"ARTIST=A", "ARTIST=B", "ARTIST=C", "ARTISTSORT=a", "GENRE=Rock",
                                          "GENRE=Pop", "DESCRIPTION=one", "DESCRIPTION=two", "COMMENT=three"})});
         },
         true},
        {"values of the first keys again after many other keys",
         [](const Seed& s) {
             std::vector<Bytes> fields{"ARTIST=A", "GENRE=Rock", "TITLE=t"};
             for (int i = 0; i < 60; ++i)
                 fields.push_back("CUSTOM" + std::to_string(i) + "=v");
             // Keys return here after sixty others, one of them in lower case, which is the same
             // key in a Vorbis comment. CUSTOM3 repeats a filler key, and ALBUM is met for the
             // first time.
             for (const char* again : {"ARTIST=B", "GENRE=Pop", "CUSTOM3=w", "artist=C", "ALBUM=late"})
                 fields.push_back(again);
             return flacFile(s, {comment(fields)});
         },
         true},
        {"odd keys: none, empty, lower case, spaces, braces, tilde, control characters",
         [](const Seed& s) {
             // The closing brace is the last character a Vorbis key may hold and the tilde the
             // first beyond it, so these two stand on either side of the limit. In ARTIST=x=y only
             // the first sign separates.
             return flacFile(s, {comment({"NOSEPARATOR", "=empty key", "title=lower", "Album Artist=spaced",
                                          "KEY}=brace", "KEY~=tilde", "TRA\tCK=tab", "ARTIST=x=y", "genre=g",
                                          "ALBUM ARTIST=second"})});
         },
         true},
        {"keys of bytes past ASCII or with NUL, left to TagLib",
         [](const Seed& s) { return flacFile(s, {comment({"TITLE=t", std::string("AB\0CD=x", 7)})}); }, false},
        {"a key past ASCII", [](const Seed& s) { return flacFile(s, {comment({"TIT\xc3\xa9=x", "ALBUM=a"})}); }, false},
        {"a NUL inside a value cuts it",
         [](const Seed& s) { return flacFile(s, {comment({std::string("TITLE=ab\0cd", 11), std::string("ALBUM=\0x", 8)})}); },
         true},
        {"UTF-8 of two, three and four bytes",
         [](const Seed& s) { return flacFile(s, {comment({"TITLE=Dvo\xc5\x99\xc3\xa1k \xe2\x82\xac \xf0\x9f\x8e\xb5"})}); }, true},
        {"invalid UTF-8 in a value, left to TagLib",
         [](const Seed& s) { return flacFile(s, {comment({"TITLE=ok", "ALBUM=bad \xff here"})}); }, false},
        {"an overlong sequence", [](const Seed& s) { return flacFile(s, {comment({"TITLE=\xc0\xaf"})}); }, false},
        {"numbers as wcstol reads them",
         [](const Seed& s) {
             // With a 64-bit long, 99999999999 is in range and its low 32 bits are 1215752191. The
             // value before "5" is the ideographic space, and both ways must agree on whether it
             // is a leading blank. The literal is split because the 5 would otherwise extend the
             // hex escape.
             return flacFile(s, {comment({"TRACKNUMBER= +7/12", "DISCNUMBER=-2", "BPM=12abc", "YEAR=1999",
                                          "RATING=99999999999", "ALBUMRATING=x", "TRACKTOTAL=\xe3\x80\x80" "5",
                                          "COMPILATION=0", "DISCTOTAL= \t3"})});
         },
         true},
        {"the track number from TRACKNUM", [](const Seed& s) { return flacFile(s, {comment({"TRACKNUM=4", "DATE=x"})}); }, true},
        {"pictures in the comment are no fields",
         [](const Seed& s) {
             // One key is in lower case and the last value is not base64, so neither spelling nor
             // bad content may turn these into fields.
             return flacFile(s, {comment({"TITLE=t", "METADATA_BLOCK_PICTURE=AAAA", "coverart=iVBORw0KGgo=",
                                          "METADATA_BLOCK_PICTURE=!!"})});
         },
         true},
        {"a comment of embedded pictures only", [](const Seed& s) { return flacFile(s, {comment({"COVERART=AAAA"})}); }, true},
        {"a second comment block is ignored",
         [](const Seed& s) { return flacFile(s, {comment({"TITLE=first"}), comment({"TITLE=second", "ALBUM=a"})}); }, true},
        {"several pictures, the front cover not first",
         [](const Seed& s) {
             return flacFile(s, {comment({"TITLE=t"}), picture(4, image('b', 500)), picture(3, image('f', 700)),
                                 picture(0, image('o', 300))});
         },
         true},
        {"two large pictures before the front cover",
         [](const Seed& s) { return picturesBeforeTheFrontCover(s); }, true},
        {"a large first picture and no front cover, which it is then",
         [](const Seed& s) {
             // No picture here is of type 3, the front cover. The 'b' and 'o' fills tell which one
             // was taken instead.
             return flacFile(s, {picture(4, image('b', 200000)), picture(0, image('o', 90)), padding(10)});
         },
         true},
        {"a damaged picture before a good one",
         [](const Seed& s) {
             Block bad = picture(3, image('x', 100));
             // The data is 100 bytes and its length sits in the four bytes before it, hence 104
             // from the end. It now claims 5000 bytes, far more than the block holds.
             bad.body.replace(bad.body.size() - 104, 4, be32(5000));
             return flacFile(s, {bad, picture(3, image('g', 100))});
         },
         true},
        {"a back cover, a damaged front cover, another picture, then a good front cover",
         [](const Seed& s) {
             Block bad = picture(3, image('x', 100));
             bad.body.replace(bad.body.size() - 104, 4, be32(5000));
             // Every picture has its own fill, so the record's cover tells whether the search
             // stopped at the back cover, at the damaged one, or went on to the last.
             return flacFile(s, {picture(4, image('b', 80)), bad, picture(0, image('o', 90)), picture(3, image('g', 100))});
         },
         true},
        {"a front cover of no bytes after a back cover", [](const Seed& s) { return flacFile(s, {picture(4, image('b', 80)), picture(3, "")}); }, true},
        {"a picture whose lengths wrap 32 bits after a back cover, left to TagLib",
         [](const Seed& s) {
             Block wrapped = picture(3, image('w', 60));
             // Offset 4 is the MIME length. Added to the 32 bytes of fixed fields in 32-bit
             // arithmetic, 0xfffffff0 wraps to 16, which would pass a bounds check done in that
             // width.
             wrapped.body.replace(4, 4, be32(0xfffffff0u));
             return flacFile(s, {picture(4, image('b', 80)), wrapped});
         },
         false},
        {"a picture too short to be one", [](const Seed& s) { return flacFile(s, {Block{6, Bytes(20, 'p')}, picture(3, image('g', 50))}); }, true},
        {"a picture of no bytes", [](const Seed& s) { return flacFile(s, {picture(3, ""), picture(3, image('g', 50))}); }, true},
        {"a picture whose lengths wrap 32 bits, left to TagLib",
         [](const Seed& s) {
             Block wrapped = picture(3, image('w', 60));
             // The same wrapped length as above, this time with no earlier picture to fall back
             // on.
             wrapped.body.replace(4, 4, be32(0xfffffff0u));
             return flacFile(s, {wrapped});
         },
         false},
        {"a picture larger than the first read",
         [](const Seed& s) { return flacFile(s, {comment({"TITLE=t"}), picture(3, image('L', 300000)), padding(10)}); }, true},
        {"huge padding before the comment and the picture",
         [](const Seed& s) { return flacFile(s, {padding(3000000), comment({"TITLE=late"}), picture(3, image('p', 80))}); }, true},
        {"many small blocks", [](const Seed& s) {
             // Each block takes eight bytes with its header, so the comment starts some 16000
             // bytes further in and is reached only by following every header.
             std::vector<Block> blocks;
             for (int i = 0; i < 2000; ++i)
                 blocks.push_back(Block{2, "APPL"});
             blocks.push_back(comment({"TITLE=after"}));
             return flacFile(s, blocks);
         }, true},
        {"empty padding and seek table are allowed", [](const Seed& s) { return flacFile(s, {Block{1, ""}, Block{3, ""}, comment({"TITLE=t"})}); }, true},
        {"an empty block of another type", [](const Seed& s) { return flacFile(s, {Block{2, ""}, comment({"TITLE=t"})}); }, false},
        {"an empty comment block", [](const Seed& s) { return flacFile(s, {Block{4, ""}}); }, false},
        {"a comment whose field runs past its block",
         [](const Seed& s) {
             Block c = comment({"TITLE=t", "ALBUM=a"});
             // The last field, ALBUM=a, is 7 bytes after a four-byte length, so its length starts
             // 11 from the end. It claims 400 bytes where 7 are left.
             c.body.replace(c.body.size() - 11, 4, le32(400));
             return flacFile(s, {c});
         },
         false},
        {"a comment whose count is too large",
         [](const Seed& s) {
             Block c = comment({"TITLE=t"});
             // Skips the vendor length and the 23-byte vendor text to reach the count, which says
             // 1000 although one field follows.
             c.body.replace(4 + 23, 4, le32(1000));
             return flacFile(s, {c});
         },
         false},
        {"trailing bytes after the last field", [](const Seed& s) {
             Block c = comment({"TITLE=t"});
             // The block's header counts these three bytes, but the field count of one ends the
             // list before them.
             c.body += "\x01zz";
             return flacFile(s, {c});
         }, true},
        {"a block running past the end of the file",
         [](const Seed& s) { return ("fLaC" + blockHeader(0, s.streamInfo.size(), false) + s.streamInfo + blockHeader(1, 0xffffff, true)) + s.audio; },
         false},
        {"no block flagged last",
         [](const Seed& s) { return "fLaC" + blockHeader(0, s.streamInfo.size(), false) + s.streamInfo + s.audio; }, false},
        {"no STREAMINFO first", [](const Seed& s) { return "fLaC" + blockHeader(1, 10, true) + Bytes(10, '\0') + s.audio; }, false},
        {"a STREAMINFO of zero frames",
         [](const Seed& s) { return flacFile(Seed{streamInfoWith(s, 44100, 0), s.audio}, {comment({"TITLE=t"})}); }, true},
        {"a STREAMINFO of rate zero", [](const Seed& s) { return flacFile(Seed{streamInfoWith(s, 0, 1000), s.audio}, {}); }, true},
        {"a 36-bit frame count at a high rate",
         [](const Seed& s) { return flacFile(Seed{streamInfoWith(s, 655350, 0xfffffffffull), s.audio}, {}); }, true},
        {"a length past TagLib's int, left to it",
         [](const Seed& s) { return flacFile(Seed{streamInfoWith(s, 1, 0xfffffffffull), s.audio}, {}); }, false},
        {"a bitrate past TagLib's int, left to it",
         [](const Seed& s) { return flacFile(Seed{streamInfoWith(s, 1048575, 1), s.audio + Bytes(300000, 'a')}, {}); }, false},
        {"an ID3v2 tag before fLaC, left to TagLib",
         [](const Seed& s) {
             // An ID3v2.3 text frame: name, size 4, two flag bytes, then an encoding byte and the
             // text "id3".
             const Bytes frame = Bytes("TIT2") + be32(4) + Bytes(2, '\0') + Bytes("\x03" "id3", 4);
             // The tag's size is stored with seven bits to a byte. The frame is 4 + 4 + 2 + 4 = 14
             // bytes, so the last byte holds it alone. The explicit length keeps the NULs of the
             // tag header.
             return Bytes("ID3\x03\x00\x00", 6) + Bytes{0, 0, 0, char(frame.size())} + frame +
                    flacFile(s, {comment({"TITLE=vorbis"})});
         },
         false},
        {"an ID3v2 tag and an empty comment",
         [](const Seed& s) {
             // With no fields in the Vorbis comment, the only title in this file is the one in the
             // ID3v2 tag.
             const Bytes frame = Bytes("TIT2") + be32(4) + Bytes(2, '\0') + Bytes("\x03" "id3", 4);
             return Bytes("ID3\x03\x00\x00", 6) + Bytes{0, 0, 0, char(frame.size())} + frame + flacFile(s, {comment({})});
         },
         false},
        {"an ID3v1 tag at the end, left to TagLib",
         [](const Seed& s) {
             Bytes tag = "TAGid3v1 title";
             // An ID3v1 tag is exactly the last 128 bytes of a file and is recognised by its
             // leading TAG, so the short text is filled up with zeros.
             tag.resize(128, '\0');
             return flacFile(s, {comment({"TITLE=t"})}) + tag;
         },
         false},
        {"junk before fLaC", [](const Seed& s) { return "junk" + flacFile(s, {comment({"TITLE=t"})}); }, false},
    };
    return table;
}

// The parameter is an index into cases(), so each row runs as a test of its own and a failure
// names the row through the trace.
class FlacBlocksAgainstTagLib : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FlacBlocksAgainstTagLib, ReadsTheRecordTagLibReads)
{
    const Case& c = cases()[GetParam()];
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string untagged = makeAudioFile(dir.path().string(), "flac", "seed");
    ASSERT_FALSE(untagged.empty());
    const std::string path = dir.file("case.flac");
    writeFile(path, c.bytes(seedOf(untagged)));
    // Needed beside the comparison below: a block reader that declined every file would still
    // match TagLib, because TagLib would then have read both records.
    EXPECT_EQ(FlacBlocks::read(path).has_value(), c.direct);
    expectSameAsTagLib(path);
}

// The range excludes its end, so a row added to the table is run without a change here.
INSTANTIATE_TEST_SUITE_P(Layouts, FlacBlocksAgainstTagLib, ::testing::Range<std::size_t>(0, cases().size()));

// An import reads what the record takes: the pictures passed over on the way to the front
// cover cost their fields, not their data.
TEST(FlacBlocksTest, PicturesBeforeTheFrontCoverAreNotRead)
{
    TempDir dir;
    const std::string untagged = makeAudioFile(dir.path().string(), "flac", "seed");
    ASSERT_FALSE(untagged.empty());
    const std::string path = dir.file("case.flac");
    writeFile(path, picturesBeforeTheFrontCover(seedOf(untagged)));
    // Taken right before the read, so that making the file is not counted. The little that reading
    // the counter itself costs is lost in the margin of the limit.
    const std::uint64_t before = bytesReadByThisThread();
    const auto blocks = FlacBlocks::read(path);
    const std::uint64_t read = bytesReadByThisThread() - before;
    ASSERT_TRUE(blocks);
    const Bytes front = image('f', 700);
    EXPECT_EQ(Bytes(blocks->cover.begin(), blocks->cover.end()), front);
    // The limit is 1 MiB, half of one large picture, so reading the data of either one breaks it,
    // while the first read and the small front cover stay well below.
    EXPECT_LT(read, largePicture / 2) << "bytes read of a file whose two pictures passed over hold " << 2 * largePicture;
}

// The FLAC files the tests make with the encoder and the taggers, our own writer's, and those
// the tests and the fuzz corpus hold.
TEST(FlacBlocksTest, EveryFlacFixtureReadsAsTagLibReadsIt)
{
    TempDir dir;
    std::vector<std::string> paths;
    const std::string plain = makeAudioFile(dir.path().string(), "flac", "plain");
    ASSERT_FALSE(plain.empty());
    paths.push_back(plain);

    const std::string tagged = dir.file("metaflac.flac");
    // metaflac changes a file in place, so each variant starts from its own copy and the plain
    // file stays as the encoder made it.
    fs::copy_file(plain, tagged);
    writeBytes(dir.file("cover.png"), pngBytes());
    writeBytes(dir.file("back.jpg"), jpegBytes());
    // The back cover is imported before the front one, so the cover is not simply the first
    // picture. The quotes keep the shell from splitting the gain at its blank and from taking the
    // bars for pipes.
    ASSERT_EQ(runCommand("metaflac --set-tag=TITLE=Song --set-tag=ARTIST=A --set-tag=ARTIST=B --set-tag=artistsort=b "
                         "--set-tag=DATE=2001 --set-tag=TRACKNUMBER=3/9 --set-tag=GENRE=Jazz --set-tag=COMMENT=c "
                         "--set-tag=REPLAYGAIN_TRACK_GAIN='-3.2 dB' --import-picture-from='4|image/jpeg|back|1x1x24|" +
                         dir.file("back.jpg") + "' --import-picture-from='3|image/png|front|1x1x24|" + dir.file("cover.png") +
                         "' --add-padding=200000 " + shellQuote(tagged)),
              0);
    paths.push_back(tagged);

    const std::string bare = dir.file("nocomment.flac");
    fs::copy_file(plain, bare);
    // With the comment block gone there is not even a vendor text to read, which differs from a
    // comment without fields.
    ASSERT_EQ(runCommand("metaflac --remove --block-type=VORBIS_COMMENT,PADDING,SEEKTABLE " + shellQuote(bare)), 0);
    paths.push_back(bare);

    const std::string ours = dir.file("ours.flac");
    fs::copy_file(plain, ours);
    TrackFileInfo record(ours);
    record.title = SortableName{"T\xc3\xaftle", std::string("Title")};
    // One artist without a sort name and one with it: the writer has to store this so that both
    // readers pair the names alike.
    record.artists = {SortableName{"A", std::nullopt}, SortableName{"B", std::string("b")}};
    record.album = SortableName{"Album", std::nullopt};
    record.trackNumber = 2;
    record.trackTotal = 10;
    record.year = 1987;
    record.releaseDate = 546134400;
    record.trackGain = -4.5;
    record.rating = 80;
    record.coverImage = pngBytes();
    ASSERT_TRUE(record.write(TagWriteScope::allFieldsAndCover));
    paths.push_back(ours);

    const fs::path source = Platform::BuildPaths::sourceDir();
    // A missing folder makes the iterator throw, so the test fails instead of passing with fewer
    // files.
    for (const fs::path& folder : {source / "tests" / "fixtures", source / "fuzz" / "corpus" / "audio_flac"})
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".flac")
                paths.push_back(entry.path().string());

    // Four files were made above, so the minimum of 6 also requires at least two from the folders
    // to be read directly. The comparison alone would not notice a reader that hands everything
    // over.
    std::size_t direct = 0;
    for (const std::string& path : paths) {
        direct += FlacBlocks::read(path).has_value();
        expectSameAsTagLib(path);
    }
    // The made files and the corpus's are plain native FLAC: the block reader reads them itself.
    EXPECT_GE(direct, 6u);
}

// TagLib's numbers of texts: wcstol's leading blanks and sign, its stop at the first other
// character, its clamp to long, cut to an int.
TEST(FlacBlocksTest, NumbersFollowTagLibsRule)
{
    // Twenty nines clamp to the largest long; where that has 64 bits, the low 32 are all ones,
    // which is -1 as an int. Reading is decimal, so "0x10" stops at the x and gives 0, and a euro
    // sign before the digit leaves nothing to read.
    const std::vector<std::pair<std::string, int>> cases = {
        {"12", 12}, {" 7", 7}, {"\t-3x", -3}, {"+4/5", 4}, {"", 0}, {"abc", 0}, {"2019-05-04", 2019},
        {"99999999999999999999", -1}, {"\xe2\x82\xac" "5", 0}, {"0x10", 0}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(tagLibNumber(text), number) << text;
}

}  // namespace

}  // namespace TestFile_library_tags_FlacBlocksTest
