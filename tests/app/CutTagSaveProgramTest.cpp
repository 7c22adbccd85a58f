// SPDX-License-Identifier: GPL-3.0-or-later
// A save of tags killed while it rewrites the program's files: the next start of the program
// puts every file back byte for byte, and tells the user that the edit was not kept and that
// its files were put back, rather than leaving them to take the edit for saved.

#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/metadata/TrackEditSave.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/ForkedWriter.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TestFile_app_CutTagSaveProgramTest {

using namespace Corvelane;
namespace fs = std::filesystem;

TEST(CutTagSaveProgram, ASaveKilledAmidItsFilesIsToldAtTheNextStartWithEveryFilePutBack)
{
    Testing::TempHome home;
    const std::string music = home.dir().file("Music");
    const std::vector<std::string> titles = {"One", "Two", "Three", "Four", "Five", "Six"};
    ASSERT_EQ(Testing::makeProgramFlacLibrary(home, music, titles, 1), "");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    std::vector<std::string> paths;
    std::vector<std::string> before;
    for (std::size_t i = 1; i <= titles.size(); ++i) {
        paths.push_back(music + "/" + std::to_string(i) + ".flac");
        before.push_back(Testing::readFile(paths.back()));
    }
    const std::string rowsBefore =
        Testing::sqliteShell(library, "SELECT group_concat(ifnull(genre, '-'), ',') FROM tracks");

    // The track editor's save over every track, in a process of its own that is killed once
    // its first file has taken its new bytes.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    Testing::ForkedWriter writer = Testing::forkWriter([&](int report) {
        ::close(go[1]);
        auto database = std::make_unique<Data::LibraryDatabase>(library);
        database->registerSqlFunctions();
        database->ensureSqlFunctions();
        Controller::TrackMetadataPresenter::EditCopies copies;
        std::istringstream ids(Testing::queryText(*database, "SELECT group_concat(track_id, ' ') FROM tracks"));
        for (std::int64_t id = 0; ids >> id;) copies.selection.push_back(Data::Track::loadById(database.get(), id, true));
        if (copies.selection.size() != titles.size()) ::_exit(3);
        copies.editedTrack = copies.selection.front();
        copies.editedTrack.genre = "Never Kept";
        char byte = 'R';
        if (::write(report, &byte, 1) != 1) ::_exit(4);
        if (::read(go[0], &byte, 1) != 1) ::_exit(5);
        Controller::applyTrackEdits(*database, copies, {});
        byte = 'D';
        if (::write(report, &byte, 1) != 1) ::_exit(4);
        for (;;) ::pause();
    });
    ::close(go[0]);
    ASSERT_GE(writer.pid, 0);
    char byte = 0;
    ASSERT_EQ(::read(writer.reports, &byte, 1), 1) << "the save's process ended before its save";
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, music.c_str(), IN_MOVED_TO), 0);
    ASSERT_EQ(::write(go[1], "G", 1), 1);
    bool replaced = false, done = false;
    while (!replaced && !done) {
        pollfd ready[2] = {{watch, POLLIN, 0}, {writer.reports, POLLIN, 0}};
        if (::poll(ready, 2, 120000) <= 0) break;
        if (ready[0].revents) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // A new file in the place of one of the library's, not a hidden copy.
                replaced = replaced || (event->len > 0 && event->name[0] != '.');
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        } else if (ready[1].revents) {
            done = true;
        }
    }
    Testing::killWriter(writer);
    ::close(go[1]);
    ::close(watch);
    ASSERT_TRUE(replaced && !done) << "the kill did not land amid the save's files";
    std::size_t changed = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) changed += Testing::readFile(paths[i]) != before[i];
    ASSERT_GE(changed, 1u) << "no file took the save's bytes before the kill";

    // The next start says so, in words, and every file is as it was.
    std::string told;
    const std::string ran = Testing::whileProgramRuns(home, [&](const std::string&, const std::string& terminal) {
        if (!Dispatch::MainQueue::instance().runUntil(Testing::FileHolds(terminal, "== A save of tags was not finished =="),
                                                      std::chrono::seconds(60)))
            return "the start never told of the save cut short:\n" + Testing::readFile(terminal);
        told = Testing::readFile(terminal);
        return std::string();
    });
    EXPECT_EQ(ran, "");
    EXPECT_NE(told.find("the edit was not kept, and the "), std::string::npos) << told;
    EXPECT_NE(told.find("put back as"), std::string::npos) << told;
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(Testing::readFile(paths[i]) == before[i]) << paths[i] << " is not as it was";
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT group_concat(ifnull(genre, '-'), ',') FROM tracks"), rowsBefore);
}

}  // namespace TestFile_app_CutTagSaveProgramTest
