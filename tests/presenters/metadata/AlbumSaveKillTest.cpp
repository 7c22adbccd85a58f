// SPDX-License-Identifier: GPL-3.0-or-later
// An album save killed at random points: every file of the album decodes afterwards, its
// checksums hold (flac -t) and its audio is the audio it had, whichever save was cut short.
// The kill lands after a random number of writes into the album's folder, as the kernel
// reports them: somewhere inside a file's rewrite, with no clock deciding where.
// Every other save of tags (the artist editor's, the album undo, a single track's, a measured
// loudness's) killed once
// each of its files took its new bytes: after the start's settling every file holds the old
// value or every file the new one, and the library holds what the files hold.

#include "presenters/metadata/AlbumFileTags.h"

#include "controller/analysis/DynamicsAnalyzer.h"
#include "controller/app/UndoStack.h"
#include "foundation/volumes/Bookmark.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/tags/TagSaveJournal.h"
#include "library/tracks/Track.h"
#include "presenters/metadata/AlbumEditUndo.h"
#include "presenters/metadata/ArtistEditSave.h"
#include "presenters/metadata/JournalledTagSave.h"
#include "presenters/metadata/TrackEditSave.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/ForkedWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestFile_presenters_metadata_AlbumSaveKillTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

namespace {

// One decode of the file gives both: flac's own verdict (a decode checks the frames' CRCs and
// the audio's MD5 as flac -t does, failing as it fails) and the MD5 of the audio it gave.
struct Decoded {
    int status = -1;
    std::string audioHash;
};
Decoded decode(const std::string& flac)
{
    Decoded d;
    std::string out;
    runCommand("{ { flac -s -d -c --force-raw-format --endian=little --sign=signed " + shellQuote(flac) +
                   " 2>/dev/null; echo $? >&3; } | md5sum; } 3>&1",
               &out);
    // The decoder's status line comes first (md5sum prints once its input has ended).
    const std::size_t line = out.find('\n');
    if (line == std::string::npos)
        return d;
    d.status = std::atoi(out.substr(0, line).c_str());
    d.audioHash = out.substr(line + 1, 32);
    return d;
}

// The same verdicts for every file after a kill, from one shell: flac -t decodes each file and
// checks its frames' CRCs and its audio against the MD5 its STREAMINFO holds, so a file that
// passes holds the audio of that MD5; the MD5 itself comes from metaflac. Compared with the
// MD5 a whole decode gave each file at the start, it answers as the decode above would,
// without writing the audio through a pipe into md5sum four processes a file.
std::vector<Decoded> checkAll(const std::vector<std::string>& paths)
{
    std::string files;
    for (const std::string& path : paths)
        files += " " + shellQuote(path);
    std::string out;
    runCommand("for f in" + files + "; do flac -t -s \"$f\" 2>/dev/null; echo $?; done; metaflac --show-md5sum" +
                   files + " 2>/dev/null",
               &out);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<Decoded> verdicts(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i < lines.size())
            verdicts[i].status = std::atoi(lines[i].c_str());
        // "path:md5" for each file metaflac could read, in the order given.
        const std::string prefix = paths[i] + ":";
        for (std::size_t k = paths.size(); k < lines.size(); ++k)
            if (lines[k].rfind(prefix, 0) == 0)
                verdicts[i].audioHash = lines[k].substr(prefix.size());
    }
    return verdicts;
}

// A picture of `size` bytes that reads as a JPEG: each save alternates sizes, so the tag
// grows past the padding and every file is rewritten from its tag on.
std::vector<std::uint8_t> cover(std::size_t size, std::mt19937& random)
{
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    return bytes;
}

// Saves the album again and again, telling `progress` after each whole save, until killed.
// The first save's label and cover sizes come from the seed: a kill that lands in the first
// few saves still meets every combination of them over the rounds.
[[noreturn]] void saveUntilKilled(const std::vector<std::string>& paths, int progress, unsigned seed)
{
    std::mt19937 random(seed);
    for (int round = static_cast<int>(seed % 14);; ++round) {
        AlbumTagValues values;
        values.title = "Album " + std::to_string(round);
        values.albumArtists = std::vector<Tags::SortableName>{{"Artist", std::nullopt}};
        values.label = std::string(static_cast<std::size_t>(1000 + round % 7 * 3000), 'l');
        values.frontCover = cover(round % 2 ? 90000 : 30000, random);
        const AlbumFileWrite written = writeAlbumFileTags(paths, values);
        const char byte = written.failures ? 'F' : 'S';
        if (::write(progress, &byte, 1) != 1 || written.failures)
            ::_exit(3);
    }
}

}  // namespace

TEST(AlbumSaveKill, EveryFileStaysSoundWhateverPointTheSaveIsKilledAt)
{
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> audio;
    for (int i = 0; i < 5; ++i) {
        const std::string path = dir.file("track" + std::to_string(i) + ".flac");
        // Each file's noise its own, made once for the build folders and copied.
        ASSERT_EQ(makeFixtureFile(path, "sox -n -r 44100 -b 16 -c 2 {out} synth 3 whitenoise vol 0.3" +
                                            std::to_string(i)),
                  0);
        paths.push_back(path);
        const Decoded decoded = decode(path);
        ASSERT_EQ(decoded.status, 0) << path;
        audio.push_back(decoded.audioHash);
        ASSERT_EQ(audio.back().size(), 32u) << audio.back();
    }
    // The MD5 each file's STREAMINFO holds is that of the audio the decode gave.
    const std::vector<Decoded> atStart = checkAll(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ASSERT_EQ(atStart[i].status, 0) << paths[i];
        ASSERT_EQ(atStart[i].audioHash, audio[i]) << paths[i];
    }
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    int saves = 0;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_MODIFY), 0);
    for (int round = 0; round < 20; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            saveUntilKilled(paths, pipeEnds[1], seed + static_cast<unsigned>(round));
        }
        ::close(pipeEnds[1]);
        // A save of the five files makes about 18 writes: the kill lands inside one of the
        // first six or so, at any of its writes. More whole saves before it add nothing.
        const int wanted = static_cast<int>(random() % 120) + 1;
        bool failed = false;
        bool ended = false;
        for (int writes = 0; writes < wanted && !ended;) {
            pollfd ready[2] = {{watch, POLLIN, 0}, {pipeEnds[0], POLLIN, 0}};
            ASSERT_GT(::poll(ready, 2, -1), 0);
            if (ready[1].revents) {
                char byte = 0;
                if (::read(pipeEnds[0], &byte, 1) != 1)
                    ended = true;
                failed = failed || byte != 'S';
                saves += byte == 'S';
            }
            if (ready[0].revents) {
                alignas(inotify_event) char buffer[4096];
                const ssize_t n = ::read(watch, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    writes += (event->mask & IN_MODIFY) != 0;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeEnds[0]);
        ASSERT_FALSE(failed || ended) << "a save reported a failure in round " << round;
        const std::vector<Decoded> verdicts = checkAll(paths);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(verdicts[i].status, 0) << paths[i] << " in round " << round;
            EXPECT_EQ(verdicts[i].audioHash, audio[i]) << paths[i] << " in round " << round;
        }
        if (HasFailure())
            break;
    }
    ::close(watch);
    EXPECT_GT(saves, 0) << "no save was ever completed between two kills";
}

namespace {

// A library of three FLAC files of one album, each crediting one artist, its rows as a scan
// would leave them; the library is closed while a save runs in a process of its own.
struct TaggedLibrary {
    TempDir dir;
    std::string libraryPath = dir.file("library.sqlite");
    std::string music = dir.file("music");
    std::vector<std::string> paths;
    std::int64_t artistId = 0, albumId = 0;
    std::vector<std::int64_t> trackIds;
    std::unique_ptr<Data::LibraryDatabase> db;

    explicit TaggedLibrary(int count)
    {
        std::filesystem::create_directories(music);
        db = makeNewLibrary(libraryPath);
        artistId = insertArtist(*db, "Old Name");
        albumId = insertAlbum(*db, "Old Album");
        linkAlbumArtist(*db, albumId, artistId);
        for (int i = 1; i <= count; ++i) {
            const std::string path = music + "/" + std::to_string(i) + ".flac";
            EXPECT_EQ(makeFixtureFile(path, "sox -n -r 44100 -b 16 -c 2 {out} synth 1 sine 440 && metaflac "
                                            "--set-tag=ARTIST='Old Name' --set-tag=ALBUM='Old Album' "
                                            "--set-tag=TITLE='Old Title' {out}"),
                      0);
            const std::int64_t track = insertTrack(*db, "Old Title", albumId);
            linkTrackArtist(*db, track, artistId);
            Data::Track row = Data::Track::loadById(db.get(), track, true);
            row.locationBookmark = Util::bookmarkForPath(path);
            EXPECT_TRUE(row.saveSync());
            paths.push_back(path);
            trackIds.push_back(track);
        }
    }
    // The library as a start opens it.
    void open()
    {
        db = std::make_unique<Data::LibraryDatabase>(libraryPath);
        db->registerSqlFunctions();
        db->ensureSqlFunctions();
    }
    // Each value of tag NAME the files hold, once, in order.
    std::string fileValues(const std::string& name) const
    {
        std::set<std::string> values;
        for (const std::string& path : paths) {
            std::string out;
            runCommand("metaflac --show-tag=" + name + " " + shellQuote(path), &out);
            values.insert(out.empty() ? "-" : out.substr(name.size() + 1, out.find('\n') - name.size() - 1));
        }
        std::string joined;
        for (const std::string& value : values) joined += (joined.empty() ? "" : "|") + value;
        return joined;
    }
    // What the save left beside the files: its copies under their hidden names.
    int copiesLeft() const
    {
        int left = 0;
        for (const auto& entry : std::filesystem::directory_iterator(music))
            left += entry.path().filename().string().rfind(".", 0) == 0;
        return left;
    }
};

struct KilledSave {
    const char* behaviour;
    int files;
    // The tag the save changes, the library's value for it, and both before and after the save.
    const char* tag;
    const char* librarySql;
    const char* oldValue;
    const char* newValue;
    // Run in the writer on the library it opened: what comes before the save (none, or the
    // save an undo takes back), then the save the kill lands in.
    std::function<void(TaggedLibrary&, Controller::UndoStack&)> before;
    std::function<void(TaggedLibrary&, Controller::UndoStack&)> save;
};

// Waits in the writer for the test's go, read from `go`.
void waitForGo(int go)
{
    char byte = 0;
    if (::read(go, &byte, 1) != 1) ::_exit(6);
}

}  // namespace

TEST(AlbumSaveKill, EverySaveOfTagsKilledInsideItsWritesIsAllOrNothingAfterTheNextStart)
{
    const std::vector<KilledSave> saves = {
        {"the artist editor's rename", 3, "ARTIST", "SELECT name FROM artists WHERE name LIKE '% Name'", "Old Name",
         "New Name", {},
         [](TaggedLibrary& library, Controller::UndoStack&) {
             const Data::Artist loaded(library.db.get(), library.artistId);
             Data::Artist edited = loaded;
             edited.name = "New Name";
             edited.setSortName("New Name");
             saveArtistEdit(*library.db, loaded, edited, std::nullopt);
         }},
        {"the album undo", 3, "ALBUM", "SELECT group_concat(title, '|') FROM albums", "New Album", "Old Album",
         [](TaggedLibrary& library, Controller::UndoStack& undo) {
             const Data::Album loaded(library.db.get(), library.albumId);
             Data::Album edited = loaded;
             edited.title = "New Album";
             edited.setSortTitle("New Album");
             AlbumTagValues values;
             values.title = "New Album";
             AlbumEditRecord record;
             const JournalledTagSave save = saveTagsJournalled(
                 *library.db, library.paths, true,
                 [&](Data::TagSaveJournal* journal) { return writeAlbumFileTags(library.paths, values, {}, journal); },
                 [&](const AlbumFileWrite&, const Data::TagSaveJournal* journal) {
                     return saveAlbumToLibrary(*library.db, edited, {{library.artistId, "Old Name", "Old Name"}},
                                               std::nullopt, record, journal);
                 });
             if (!save.saved()) ::_exit(7);
             record.tagsBefore = save.files.tagsBefore;
             pushAlbumEditUndo(undo, std::move(record), {});
         },
         [](TaggedLibrary&, Controller::UndoStack& undo) { undo.undo(); }},
        {"a single track's save", 1, "TITLE", "SELECT group_concat(title, '|') FROM tracks", "Old Title", "New Title",
         {},
         [](TaggedLibrary& library, Controller::UndoStack&) {
             Controller::TrackMetadataPresenter::EditCopies copies;
             copies.selection = {Data::Track::loadById(library.db.get(), library.trackIds.front(), true)};
             copies.editedTrack = copies.selection.front();
             copies.editedTrack.title = "New Title";
             copies.editedTrack.sortTitle = "New Title";
             Controller::applyTrackEdits(*library.db, copies, {});
         }},
        {"the loudness measured stored", 1, "REPLAYGAIN_TRACK_GAIN",
         // A row that was never measured keeps 0.
         "SELECT CASE WHEN ifnull(replaygain, 0) = 0 THEN '-' ELSE printf('%.2fdB', replaygain) END FROM tracks", "-",
         "-6.50dB", {},
         [](TaggedLibrary& library, Controller::UndoStack&) {
             Audio::TrackLoudnessResult result;
             result.trackId = library.trackIds.front();
             result.path = library.paths.front();
             result.gain = -6.5;
             result.peak = 0.5;
             result.loudnessRange = 3;
             Audio::storeTrackLoudness(*library.db, result, std::nullopt);
         }},
    };
    for (const KilledSave& save : saves) {
        // Killed once each of the save's files took its place, then once the save was over.
        for (int killAfter = 1; killAfter <= save.files + 1; ++killAfter) {
            SCOPED_TRACE(std::string(save.behaviour) + ", killed after file " + std::to_string(killAfter));
            TaggedLibrary library(save.files);
            library.db->close();
            library.db.reset();
            int go[2];
            ASSERT_EQ(::pipe(go), 0);
            ForkedWriter writer = forkWriter([&](int report) {
                ::close(go[1]);
                library.open();
                Controller::UndoStack undo;
                if (save.before) save.before(library, undo);
                char byte = 'R';
                if (::write(report, &byte, 1) != 1) ::_exit(4);
                waitForGo(go[0]);
                save.save(library, undo);
                byte = 'D';
                if (::write(report, &byte, 1) != 1) ::_exit(4);
                for (;;) ::pause();
            });
            ::close(go[0]);
            ASSERT_GE(writer.pid, 0);
            char byte = 0;
            ASSERT_EQ(::read(writer.reports, &byte, 1), 1) << "the writer ended before its save";
            // The watch starts once what came before the save is done: only the save's own
            // files count.
            const int watch = ::inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, library.music.c_str(), IN_MOVED_TO), 0);
            ASSERT_EQ(::write(go[1], "G", 1), 1);
            int replaced = 0;
            bool done = false;
            while (!done && replaced < killAfter) {
                pollfd ready[2] = {{watch, POLLIN, 0}, {writer.reports, POLLIN, 0}};
                // A writer that neither writes nor ends within two minutes is stuck: the test
                // says so, and the writer is killed below all the same.
                if (::poll(ready, 2, 120000) <= 0) {
                    ADD_FAILURE() << "the writer went quiet";
                    break;
                }
                if (ready[0].revents) {
                    alignas(inotify_event) char buffer[4096];
                    const ssize_t n = ::read(watch, buffer, sizeof buffer);
                    for (ssize_t at = 0; at < n;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                        // A new file takes the place of one of the album's: not a hidden copy.
                        replaced += event->len > 0 && event->name[0] != '.';
                        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                } else if (ready[1].revents) {
                    done = true;
                }
            }
            killWriter(writer);
            ::close(go[1]);
            ::close(watch);
            // A kill after the last file must find the save over, or it landed before its end.
            if (killAfter > save.files) {
                EXPECT_TRUE(done);
            }

            // The next start settles what the kill left, before anything reads the files.
            library.open();
            Data::settleCutShortTagSaves(*library.db, Data::TagSaveJournal::folderFor(*library.db));
            const std::string files = library.fileValues(save.tag);
            const std::string rows = queryText(*library.db, save.librarySql);
            EXPECT_TRUE(files == save.oldValue || files == save.newValue) << "the files hold " << files;
            EXPECT_EQ(rows, files) << "the library and the files disagree";
            if (killAfter > save.files) {
                EXPECT_EQ(files, save.newValue);
            }
            EXPECT_EQ(library.copiesLeft(), 0);
        }
    }
}

}  // namespace TestFile_presenters_metadata_AlbumSaveKillTest
