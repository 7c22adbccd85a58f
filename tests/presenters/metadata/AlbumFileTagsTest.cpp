// The file phase of an album save and of its undo on real files: what taggers read back,
// what a failed file does to the others, and that fields and pictures the save does not own
// come through unchanged.

#include "presenters/metadata/AlbumFileTags.h"

#include "tests/library/tags/TagFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace TestFile_presenters_metadata_AlbumFileTagsTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

// Every tag item the peer sees, sorted, pictures by type and the MD5 of their bytes: two
// equal dumps mean equal tags, pictures and unknown frames included. A picture's description
// is left out: the tag record carries a cover's bytes only, so a cover written back takes the
// writer's own description.
const char* tagDump = R"(
import hashlib, mutagen
from mutagen.id3 import ID3
f = mutagen.File(sys.argv[1])
out = []
def h(b): return 'md5:' + hashlib.md5(bytes(b)).hexdigest()
for p in getattr(f, 'pictures', []):
    out.append('PICTURE %d %s %s' % (p.type, p.mime, h(p.data)))
t = f.tags
if t is None:
    pass
elif isinstance(t, ID3):
    for fr in t.values():
        if fr.FrameID == 'APIC':
            out.append('APIC %d %s %s' % (fr.type, fr.mime, h(fr.data)))
        elif fr.FrameID == 'PRIV':
            out.append('PRIV %s %r' % (fr.owner, fr.data))
        else:
            out.append(fr.HashKey + ' ' + repr(fr))
else:
    for k, v in t.items():
        if isinstance(v, list):
            v = [h(x) if k == 'covr' else repr(x) for x in v]
        out.append('%s %r' % (k, v))
print('\n'.join(sorted(out)))
)";

// The starting tags of every fixture, with one item no writer of ours models.
const char* seedTags = R"(
import mutagen
from mutagen.flac import Picture
from mutagen.id3 import ID3, TALB, TPE2, TPUB, TXXX, PRIV, APIC
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
path = sys.argv[1]
jpeg = bytes.fromhex('ffd8ffe000104a46494600010100000100010000ffd9') + b'corvelane'
if path.endswith('.flac'):
    f = mutagen.File(path)
    f['ALBUM'] = 'Old Album'
    f['ALBUMARTIST'] = 'Old Artist'
    f['LABEL'] = 'Old Label'
    f['UNKNOWNFIELD'] = 'kept'
    p = Picture(); p.type = 3; p.mime = 'image/jpeg'; p.desc = 'front'; p.data = jpeg
    f.add_picture(p)
    f.save()
elif path.endswith('.mp3'):
    t = ID3()
    t.add(TALB(encoding=3, text='Old Album'))
    t.add(TPE2(encoding=3, text='Old Artist'))
    t.add(TPUB(encoding=3, text='Old Label'))
    t.add(TXXX(encoding=3, desc='UnknownField', text='kept'))
    t.add(PRIV(owner='corvelane.test', data=b'\x00\x01\x02'))
    t.add(APIC(encoding=3, mime='image/jpeg', type=3, desc='front', data=jpeg))
    t.save(path)
else:
    f = MP4(path)
    f['\xa9alb'] = ['Old Album']
    f['aART'] = ['Old Artist']
    f['----:com.corvelane.test:Unknown'] = [MP4FreeForm(b'kept')]
    f['covr'] = [MP4Cover(jpeg, imageformat=MP4Cover.FORMAT_JPEG)]
    f.save()
)";

std::string dump(const std::string& path)
{
    bool ok = false;
    std::string text = runPython(tagDump, path, &ok);
    EXPECT_TRUE(ok) << text;
    return text;
}

std::string makeSeeded(const TempDir& dir, const std::string& kind, const std::string& name)
{
    const std::string path = makeAudioFile(dir.path().string(), kind, name);
    EXPECT_FALSE(path.empty()) << kind;
    bool ok = false;
    const std::string out = runPython(seedTags, path, &ok);
    EXPECT_TRUE(ok) << out;
    return path;
}

std::string exportedPictureHash(const std::string& flac, const TempDir& dir)
{
    const std::string out = dir.file("picture.out");
    std::filesystem::remove(out);
    const std::string command = "metaflac --export-picture-to=" + shellQuote(out) + " " + shellQuote(flac);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return fileHash(out);
}

std::string pictureListing(const std::string& flac)
{
    return runPython("import subprocess\nprint(subprocess.run(['metaflac', '--list', '--block-type=PICTURE', sys.argv[1]],"
                     " capture_output=True, text=True).stdout)",
                     flac);
}

AlbumTagValues newValues()
{
    AlbumTagValues values;
    values.album = {"New Album", std::nullopt};
    values.albumArtists = {{"New Artist", std::string("Artist, New")}, {"Second", std::nullopt}};
    values.albumRating = 80;
    values.releaseDate = 1556841600;
    values.label = "New Label";
    return values;
}

TEST(AlbumFileTags, ALabelOnlySaveKeepsEveryEmbeddedPictureByteForByte)
{
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> pictures;
    for (const char* name : {"one", "two", "three"}) {
        paths.push_back(makeSeeded(dir, "flac", name));
        pictures.push_back(exportedPictureHash(paths.back(), dir));
    }
    AlbumTagValues values = newValues();
    const AlbumFileWrite result = writeAlbumFileTags(paths, values);
    EXPECT_EQ(result.failures, 0);
    ASSERT_EQ(result.tagsBefore.size(), 3u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(exportedPictureHash(paths[i], dir), pictures[i]) << paths[i];
        const std::string tags = dump(paths[i]);
        EXPECT_NE(tags.find("'New Label'"), std::string::npos) << tags;
        EXPECT_NE(tags.find("'New Album'"), std::string::npos) << tags;
        EXPECT_NE(tags.find("unknownfield [\"'kept'\"]"), std::string::npos) << tags;
        EXPECT_NE(pictureListing(paths[i]).find("description: front"), std::string::npos);
    }
}

TEST(AlbumFileTags, ATruncatedFileAmongThreeLeavesTheOthersAsTheyWere)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"one", "two", "three"}) paths.push_back(makeSeeded(dir, "flac", name));
    // The middle file loses everything after its first bytes: no tagger can read it.
    std::filesystem::resize_file(paths[1], 10);
    std::vector<std::string> before;
    for (const auto& path : paths) before.push_back(fileHash(path));

    const AlbumFileWrite result = writeAlbumFileTags(paths, newValues());
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.unrestored, 0);
    EXPECT_EQ(fileHash(paths[1]), before[1]);
    for (std::size_t i : {0u, 2u}) {
        const std::string tags = dump(paths[i]);
        EXPECT_NE(tags.find("'Old Label'"), std::string::npos) << tags;
        EXPECT_EQ(tags.find("New"), std::string::npos) << tags;
    }
}

TEST(AlbumFileTags, UndoGivesBackTheTagsAsReadInEveryFormatUnknownItemsIncluded)
{
    TempDir dir;
    for (const char* kind : {"flac", "mp3", "aac"}) {
        const std::string path = makeSeeded(dir, kind, std::string("undo-") + kind);
        const std::string before = dump(path);
        AlbumTagValues values = newValues();
        values.frontCover = pngBytes();
        const AlbumFileWrite result = writeAlbumFileTags({path}, values);
        ASSERT_EQ(result.failures, 0) << kind;
        const std::string after = dump(path);
        EXPECT_NE(after, before) << kind;
        EXPECT_NE(after.find("New Album"), std::string::npos) << kind << after;
        EXPECT_NE(after.find("kept"), std::string::npos) << kind << after;

        EXPECT_EQ(restoreFileTags(result.tagsBefore, true), 0) << kind;
        EXPECT_EQ(dump(path), before) << kind;
    }
}

}  // namespace TestFile_presenters_metadata_AlbumFileTagsTest
