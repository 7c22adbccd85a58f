// SPDX-License-Identifier: GPL-3.0-or-later
// A save through the track and album editors changes the one field the user changed and
// nothing else, in every format the editors write: files tagged by the tools of each format
// (metaflac, mid3v2, wvtag) or by mutagen, every other tag read back by mutagen and by that
// tool unchanged, the decoded audio unchanged, and a save whose library step fails leaves
// the file's bytes as they were.

#include "presenters/metadata/AlbumDetailsModel.h"
#include "presenters/metadata/TrackEditSave.h"

#include "controller/app/UndoStack.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

namespace TestFile_presenters_metadata_UntouchedTagsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

struct FormatCase {
    const char* name;
    const char* kind;  // as makeAudioFile takes it
    // Tags the file with title "Old Title", album "Old Album", date "2022" and more; a shell
    // command with %f for the file, or a Python script when it starts with "py:".
    const char* tagging;
    // Prints the tags as the tool that made them reads them; a shell command with %f for the
    // file, or a Python script when it starts with "py:".
    const char* toolListing;
    // The keys of the title and of the album, as the tools and mutagen print them.
    std::vector<std::string> titleKeys;
    std::vector<std::string> albumKeys;
    // The tool lists the fields in the file's order, which the format keeps.
    bool ordered = false;
};

const char* mutagenId3 = R"(py:import mutagen
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TCON, TRCK, TXXX
f = mutagen.File(sys.argv[1])
if f.tags is None: f.add_tags()
t = f.tags
for fr in [TIT2(encoding=3, text='Old Title'), TPE1(encoding=3, text='Old Artist'), TALB(encoding=3, text='Old Album'),
           TDRC(encoding=3, text='2022'), TCON(encoding=3, text='Jazz'), TRCK(encoding=3, text='3'),
           TXXX(encoding=3, desc='Mood', text='calm')]:
    t.add(fr)
f.save(v2_version=VERSION)
)";

std::string id3Script(int version)
{
    std::string script = mutagenId3;
    script.replace(script.find("VERSION"), 7, std::to_string(version));
    return script;
}

const std::string mp3v23 = id3Script(3);
const std::string aiffId3 = id3Script(4);

// mutagen's own listing tools (mid3v2 -l, mutagen-inspect), their main run in the test's
// interpreter as their scripts run it, with the head lines that name the file left out as
// `tail -n +N` would: the same listing, without an interpreter started and mutagen imported
// again for every file read.
std::string toolScript(const std::string& tool, const std::string& options, int headLines)
{
    std::string module = tool;
    std::replace(module.begin(), module.end(), '-', '_');
    return "py:import contextlib, io\nfrom mutagen._tools import " + module + "\nprinted = io.StringIO()\n"
           "with contextlib.redirect_stdout(printed):\n    " + module + ".main(['" + tool + "'" + options +
           ", sys.argv[1]])\nprint(''.join(printed.getvalue().splitlines(True)[" + std::to_string(headLines) +
           ":]), end='')\n";
}

const std::string mid3v2Listing = toolScript("mid3v2", ", '-l'", 1);
const std::string inspectListing = toolScript("mutagen-inspect", "", 2);

const std::vector<FormatCase>& formatCases()
{
    static const std::vector<FormatCase> cases = {
        {"flac", "flac",
         "metaflac --remove-all-tags --set-tag='TITLE=Old Title' --set-tag='ARTIST=Old Artist' "
         "--set-tag='ALBUM=Old Album' --set-tag=DATE=2022 --set-tag=GENRE=Jazz --set-tag=TRACKNUMBER=3 "
         "--set-tag=Mood=calm %f",
         "metaflac --export-tags-to=- %f", {"title"}, {"album"}, true},
        {"mp3 ID3v2.4", "mp3",
         "mid3v2 -t 'Old Title' -a 'Old Artist' -A 'Old Album' -y 2022 -g Jazz -T 3 --TXXX 'Mood:calm' %f",
         mid3v2Listing.c_str(), {"tit2"}, {"talb"}},
        // An MP3 tag is saved as ID3v2.4: each frame keeps its value and its text encoding
        // (TagLib's 2.3 writer would make the year and genre frames anew).
        {"mp3 ID3v2.3", "mp3", mp3v23.c_str(), mid3v2Listing.c_str(), {"tit2"}, {"talb"}},
        {"aiff", "aiff", aiffId3.c_str(), inspectListing.c_str(), {"tit2"}, {"talb"}},
        {"wav", "wav", aiffId3.c_str(), inspectListing.c_str(), {"tit2"}, {"talb"}},
        {"m4a", "aac", R"(py:from mutagen.mp4 import MP4, MP4FreeForm
f = MP4(sys.argv[1])
f['\xa9nam'] = ['Old Title']; f['\xa9ART'] = ['Old Artist']; f['\xa9alb'] = ['Old Album']; f['\xa9day'] = ['2022']
f['\xa9gen'] = ['Jazz']; f['trkn'] = [(3, 9)]; f['----:com.apple.iTunes:MOOD'] = [MP4FreeForm(b'calm')]
f.save()
)",
         inspectListing.c_str(), {"\xc2\xa9nam"}, {"\xc2\xa9" "alb"}},
        {"WavPack by wvtag", "wv",
         "wvtag -q -w 'Title=Old Title' -w 'Artist=Old Artist' -w 'Album=Old Album' -w Year=2022 -w Genre=Jazz "
         "-w Track=3 -w Mood=calm %f",
         "wvtag -l %f", {"title"}, {"album"}},
        {"WavPack by mutagen", "wv", R"(py:from mutagen.apev2 import APEv2
t = APEv2()
for k, v in [('Title', 'Old Title'), ('Artist', 'Old Artist'), ('Album', 'Old Album'), ('Year', '2022'),
             ('Genre', 'Jazz'), ('Track', '3'), ('Mood', 'calm')]:
    t[k] = v
t.save(sys.argv[1])
)",
         inspectListing.c_str(), {"title"}, {"album"}},
        {"wma", "wma", R"(py:from mutagen.asf import ASF
f = ASF(sys.argv[1])
f['Title'] = ['Old Title']; f['Author'] = ['Old Artist']; f['WM/AlbumTitle'] = ['Old Album']; f['WM/Year'] = ['2022']
f['WM/Genre'] = ['Jazz']; f['WM/TrackNumber'] = ['3']; f['Mood'] = ['calm']
f.save()
)",
         inspectListing.c_str(), {"title"}, {"wm/albumtitle"}},
    };
    return cases;
}

std::string withFile(std::string command, const std::string& path)
{
    for (std::size_t at = command.find("%f"); at != std::string::npos; at = command.find("%f"))
        command.replace(at, 2, shellQuote(path));
    return command;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return text;
}

// The lines of a listing, those of `keys` left out, sorted unless `ordered` (the order of
// the items in formats that keep none is the writer's).
std::string without(const std::string& listing, const std::vector<std::string>& keys, bool ordered = false)
{
    std::istringstream in(listing);
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);) {
        // TagLib writes an ASF file's content description whole: its empty texts come back
        // as empty attributes that hold nothing.
        bool skip = line.find("[\"ASFUnicodeAttribute('')\"]") != std::string::npos || line == "Copyright="
                    || line == "Description=" || line == "Rating=";
        for (const std::string& key : keys) skip = skip || lower(line).rfind(key, 0) == 0;
        if (!skip && !line.empty()) kept.push_back(line);
    }
    if (!ordered) std::sort(kept.begin(), kept.end());
    std::string out;
    for (const std::string& line : kept) out += line + "\n";
    return out;
}

struct Saved {
    std::string mutagen, tool, audio, bytes;
};

std::string listWithTool(const FormatCase& c, const std::string& path)
{
    const std::string listing = c.toolListing;
    if (listing.rfind("py:", 0) == 0)
        return runPython(listing.substr(3), path);
    std::string tool;
    runCommand(withFile(listing, path), &tool);
    return tool;
}

Saved stateOf(const FormatCase& c, const std::string& path)
{
    // The file's bytes themselves: compared whole, without an md5sum of them each time.
    return {tagDump(path), listWithTool(c, path), audioHash(path), readFile(path)};
}

// Each format's file, made and tagged by its tools once for the whole suite, with what the
// tools and mutagen read from it then. Encoding and tagging nine files and listing them are
// most of the suite's time, and every test starts from the same file; a test works on a copy
// of its own, so no test's save reaches another's file.
struct TaggedOriginal {
    std::string path;
    Saved before;
    std::string problem;
};

class UntouchedTags : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TempDir>();
        s_originals.clear();
        for (std::size_t i = 0; i < formatCases().size(); ++i) {
            const FormatCase& c = formatCases()[i];
            TaggedOriginal original;
            const std::filesystem::path folder = s_folder->path() / std::to_string(i);
            std::filesystem::create_directories(folder);
            original.path = makeAudioFile(folder.string(), c.kind, "tagged");
            if (original.path.empty()) {
                original.problem = "the tools made no file";
            } else {
                const std::string tagging = c.tagging;
                bool ok = false;
                std::string out;
                if (tagging.rfind("py:", 0) == 0)
                    out = runPython(tagging.substr(3), original.path, &ok);
                else
                    ok = runCommand(withFile(tagging, original.path), &out) == 0;
                if (ok)
                    original.before = stateOf(c, original.path);
                // A listing that failed (a tool missing, a script's exception) would compare
                // equal before and after any save.
                if (ok && original.before.tool.find("Old Artist") == std::string::npos)
                    original.problem = "the tool lists no tags: " + original.before.tool;
                else if (!ok)
                    original.problem = "tagging failed: " + out;
            }
            s_originals.push_back(std::move(original));
        }
    }
    static void TearDownTestSuite()
    {
        s_originals.clear();
        s_folder.reset();
    }
    static const TaggedOriginal& original(std::size_t index) { return s_originals.at(index); }

private:
    static inline std::unique_ptr<TempDir> s_folder;
    static inline std::vector<TaggedOriginal> s_originals;
};

struct UntouchedFixture {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    Controller::UndoStack undo;
    std::int64_t albumId = insertAlbum(db, "Old Album");
    std::string path;
    std::int64_t trackId = 0;
    const FormatCase& format;
    Saved before;

    UntouchedFixture(const FormatCase& c, const TaggedOriginal& original) : format(c), before(original.before)
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        EXPECT_TRUE(original.problem.empty()) << c.name << ": " << original.problem;
        if (original.path.empty())
            return;
        path = file.dir.file(std::filesystem::path(original.path).filename().string());
        std::filesystem::copy_file(original.path, path);
        // The listings taken of the original hold for the copy only while its bytes are the same.
        EXPECT_TRUE(readFile(path) == before.bytes) << c.name;
        trackId = insertTrackOfFile(db, "Old Title", albumId, path);
    }
    Saved state() { return stateOf(format, path); }
    int saveTitle(const std::string& title)
    {
        Controller::TrackMetadataPresenter::EditCopies copies;
        copies.selection = {Data::Track::loadById(&db, trackId, true)};
        copies.editedTrack = copies.selection.front();
        copies.editedTrack.title = title;
        return Controller::applyTrackEdits(db, copies, nullptr).failures;
    }
    std::vector<std::string> saveAlbumTitle(const std::string& title)
    {
        auto model = Controller::Editor::AlbumDetailsModel::create(db, undo, Data::Album(&db, albumId));
        std::vector<std::string> errors;
        model->onSaveError = [&](const std::string& text) { errors.push_back(text); };
        model->setTitle(title);
        model->save();
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->busy(); }, std::chrono::minutes(2)));
        return errors;
    }
};

void expectOnlyChanged(const FormatCase& c, const Saved& before, const Saved& after,
                       const std::vector<std::string>& changedKeys, const std::string& oldValue,
                       const std::string& newValue)
{
    EXPECT_EQ(without(after.mutagen, changedKeys), without(before.mutagen, changedKeys))
        << c.name << ": mutagen reads every other tag as it was\nbefore:\n" << before.mutagen << "after:\n" << after.mutagen;
    EXPECT_EQ(without(after.tool, changedKeys, c.ordered), without(before.tool, changedKeys, c.ordered))
        << c.name << ": the tool that made the tags reads every other tag as it was\nbefore:\n" << before.tool
        << "after:\n" << after.tool;
    EXPECT_FALSE(before.audio.empty()) << c.name;
    EXPECT_EQ(after.audio, before.audio) << c.name << ": the decoded audio is as it was";
    EXPECT_NE(after.mutagen.find(newValue), std::string::npos) << c.name << "\n" << after.mutagen;
    if (c.ordered) {
        // The changed field stays where the value it replaced stood.
        auto lineOf = [](const std::string& text, const std::string& value) {
            const std::size_t at = text.find(value);
            return at == std::string::npos ? -1 : int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
        };
        EXPECT_EQ(lineOf(after.tool, newValue), lineOf(before.tool, oldValue)) << c.name << "\n" << after.tool;
    }
}

// Each format's test on a fresh copy of that format's tagged original.
void forEachFormat(const std::function<void(const FormatCase&, UntouchedFixture&)>& check)
{
    for (std::size_t i = 0; i < formatCases().size(); ++i) {
        UntouchedFixture f(formatCases()[i], UntouchedTags::original(i));
        if (!f.path.empty())
            check(formatCases()[i], f);
    }
}

TEST_F(UntouchedTags, ATitleSavedFromTheTrackEditorChangesTheTitleAlone)
{
    forEachFormat([](const FormatCase& c, UntouchedFixture& f) {
        const Saved& before = f.before;
        EXPECT_EQ(f.saveTitle("New Title"), 0) << c.name;
        expectOnlyChanged(c, before, f.state(), c.titleKeys, "Old Title", "New Title");
    });
}

TEST_F(UntouchedTags, AnAlbumTitleSavedFromTheAlbumEditorChangesTheAlbumAlone)
{
    forEachFormat([](const FormatCase& c, UntouchedFixture& f) {
        const Saved& before = f.before;
        EXPECT_TRUE(f.saveAlbumTitle("New Album").empty()) << c.name;
        expectOnlyChanged(c, before, f.state(), c.albumKeys, "Old Album", "New Album");
    });
}

TEST_F(UntouchedTags, ASaveWhoseLibraryStepFailsLeavesTheBytesAsTheyWere)
{
    forEachFormat([](const FormatCase& c, UntouchedFixture& f) {
        const Saved& before = f.before;
        // The library refuses the rows, as a full disk would, after the file took the edit.
        execSql(f.db, "CREATE TRIGGER refuse_albums BEFORE UPDATE ON albums BEGIN SELECT RAISE(ABORT, 'refused'); END");
        execSql(f.db, "CREATE TRIGGER refuse_tracks BEFORE UPDATE ON tracks BEGIN SELECT RAISE(ABORT, 'refused'); END");
        EXPECT_EQ(f.saveAlbumTitle("New Album").size(), 1u) << c.name;
        EXPECT_TRUE(readFile(f.path) == before.bytes) << c.name << ": the album save";
        EXPECT_EQ(f.saveTitle("New Title"), 1) << c.name;
        EXPECT_TRUE(readFile(f.path) == before.bytes) << c.name << ": the track save";
    });
}

}  // namespace TestFile_presenters_metadata_UntouchedTagsTest
