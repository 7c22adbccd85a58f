// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/presenters/metadata/EditorFixtures.h"

#include "library/tracks/ModificationTime.h"

#include "foundation/volumes/Bookmark.h"
#include "library/tracks/Track.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <fstream>
#include <sstream>
#include <iterator>

namespace Corvelane::Testing {

// Every tag item the peer sees, sorted, pictures by type and the MD5 of their bytes: two
// equal dumps mean equal tags, pictures and unknown frames included. A picture's description
// is left out: the tag record carries a cover's bytes only, so a cover written back takes the
// writer's own description.
namespace {

const char* tagDumpScript = R"(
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
const char* seedTagsScript = R"(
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

}  // namespace

std::string tagDump(const std::string& path)
{
    bool ok = false;
    std::string text = runPython(tagDumpScript, path, &ok);
    EXPECT_TRUE(ok) << text;
    return text;
}

namespace {

// A seeded file of a kind is made by the same tools from the same tone every time: it is made
// once a run, and each caller takes a copy of its own, with the source wave makeAudioFile
// leaves beside it, so the folder holds what it would have held had the tools run there.
struct SeededOriginal {
    std::filesystem::path file, sourceWave;
};

std::optional<SeededOriginal> seededOriginal(const std::string& kind)
{
    static std::mutex lock;
    static TempDir folder;
    static std::map<std::string, SeededOriginal> made;
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto found = made.find(kind); found != made.end())
        return found->second;
    const std::filesystem::path kindFolder = folder.path() / std::to_string(made.size());
    std::filesystem::create_directories(kindFolder);
    const std::string path = makeAudioFile(kindFolder.string(), kind, "seeded");
    EXPECT_FALSE(path.empty()) << kind;
    if (path.empty())
        return std::nullopt;
    bool ok = false;
    const std::string out = runPython(seedTagsScript, path, &ok);
    EXPECT_TRUE(ok) << out;
    if (!ok)
        return std::nullopt;
    const SeededOriginal original{path, kindFolder / "seeded.src.wav"};
    made.emplace(kind, original);
    return original;
}

}  // namespace

std::string makeSeededFile(const TempDir& dir, const std::string& kind, const std::string& name)
{
    const std::optional<SeededOriginal> original = seededOriginal(kind);
    if (!original)
        return {};
    const std::filesystem::path wave = dir.path() / (name + ".src.wav");
    if (std::filesystem::exists(original->sourceWave) && !std::filesystem::exists(wave))
        std::filesystem::copy_file(original->sourceWave, wave);
    const std::filesystem::path path = dir.path() / (name + original->file.extension().string());
    std::filesystem::copy_file(original->file, path, std::filesystem::copy_options::overwrite_existing);
    return path.string();
}

std::int64_t insertTrackOfFile(Data::LibraryDatabase& database, const std::string& title, std::int64_t albumId,
                               const std::string& path)
{
    const std::int64_t trackId = insertTrack(database, title, albumId);
    Data::Track track = Data::Track::loadById(&database, trackId, true);
    track.locationBookmark = Util::bookmarkForPath(path);
    EXPECT_TRUE(track.saveSync()) << path;
    return trackId;
}

int filesNewerThanTheirRows(Data::LibraryDatabase& database, const std::vector<std::string>& paths)
{
    int newer = 0;
    const std::string days =
        queryText(database, "SELECT group_concat(day, ' ') FROM (SELECT printf('%.17g', modified_date) AS day "
                            "FROM tracks ORDER BY track_id)");
    std::istringstream in(days);
    for (const std::string& path : paths) {
        double day = 0;
        EXPECT_TRUE(static_cast<bool>(in >> day)) << "no row for " << path;
        std::error_code error;
        const Util::FileTime time = Util::fileModificationTimeFull(path, error);
        EXPECT_FALSE(error) << path;
        if (Data::ModificationTime::changedSince(time, day)) ++newer;
    }
    return newer;
}

std::vector<std::uint8_t> ffmpegPicture(const TempDir& dir, const std::string& size)
{
    const std::string path = dir.file("picture-" + size + ".png");
    EXPECT_EQ(makeFixtureFile(path, "ffmpeg -v error -y -f lavfi -i color=c=red:s=" + size + " -frames:v 1 {out}"), 0);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace Corvelane::Testing
