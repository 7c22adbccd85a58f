// SPDX-License-Identifier: GPL-3.0-or-later
// The journals a cut-short save leaves, settled at the next start: a save the library never
// took gets every kept original back, whatever part of it a kill during an earlier settling
// put back already; one the library took keeps its new files; a record torn by the kill is
// left out; and no copy of the save stays beside its files either way.

#include "library/db/WriteScope.h"
#include "library/tags/TagSaveJournal.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace TestFile_library_tags_TagSaveJournalTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// How far the save got with each file before the kill.
enum class Reached { writing, replaced, keptOnly, alreadyPutBack };

struct Case {
    const char* behaviour;
    std::vector<Reached> files;
    bool libraryTookIt;
    bool tornLastRecord;
};

}  // namespace

TEST(TagSaveJournal, ACutShortSaveIsSettledAllOrNothingAtTheNextStart)
{
    const std::vector<Case> cases = {
        {"killed amid the files: every file gets its original back", {Reached::replaced, Reached::replaced}, false, false},
        {"killed while an earlier start put the files back: the rest follow",
         {Reached::alreadyPutBack, Reached::replaced, Reached::alreadyPutBack}, false, false},
        {"killed once an original was kept but before its file was replaced: the file stays, the copy goes",
         {Reached::replaced, Reached::keptOnly}, false, false},
        {"killed while a record was written: the whole ones count", {Reached::replaced}, false, true},
        {"killed while a file's new bytes were written: the new file goes", {Reached::replaced, Reached::writing}, false,
         false},
        {"killed after the library took the change: the new files stay", {Reached::replaced, Reached::replaced}, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        LibraryFile library;
        const std::string music = library.dir.file("music");
        std::filesystem::create_directories(music);
        const std::string folder = Data::TagSaveJournal::folderFor(*library.db);
        ASSERT_FALSE(folder.empty());
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.files.size(); ++i) paths.push_back(music + "/" + std::to_string(i) + ".flac");
        {
            auto journal = Data::TagSaveJournal::begin(folder, paths);
            ASSERT_TRUE(journal);
            for (std::size_t i = 0; i < c.files.size(); ++i) {
                const std::string& path = paths[i];
                const std::string kept = music + "/." + std::to_string(i) + ".flac.tagkeep-Ab12C" + std::to_string(i);
                writeText(path, "old " + std::to_string(i));
                if (c.files[i] == Reached::writing) {
                    writeText(music + "/." + std::to_string(i) + ".flac.tagtmp-Xy12Z3", "half new");
                    continue;
                }
                ASSERT_EQ(::link(path.c_str(), kept.c_str()), 0);
                ASSERT_TRUE(journal->noteKept(path, kept));
                if (c.files[i] == Reached::keptOnly) continue;
                writeText(path + ".new", "new " + std::to_string(i));
                std::filesystem::rename(path + ".new", path);
                if (c.files[i] == Reached::alreadyPutBack) std::filesystem::rename(kept, path);
            }
            if (c.libraryTookIt) {
                ASSERT_TRUE(library.db->runSync([&] {
                    Data::WriteScope scope(*library.db, "album_edit_save");
                    return journal->noteLibraryStep(library.db->connection()) && scope.commit();
                }));
            }
            if (c.tornLastRecord) std::ofstream(journal->path(), std::ios::binary | std::ios::app) << "K40:" << music;
            // The kill: the journal object ends without finishing.
        }

        const Data::SettledTagSaves settled = Data::settleCutShortTagSaves(*library.db, folder);
        EXPECT_EQ(settled.kept + settled.undone, 1);
        EXPECT_EQ(settled.filesLeft, 0);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const bool newBytes = c.libraryTookIt && c.files[i] == Reached::replaced;
            EXPECT_EQ(readFile(paths[i]), (newBytes ? "new " : "old ") + std::to_string(i)) << paths[i];
        }
        for (const auto& entry : std::filesystem::directory_iterator(music))
            EXPECT_EQ(entry.path().filename().string().find(".tag"), std::string::npos) << entry.path();
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the journal went once settled";
        EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM sqlite_master WHERE name = 'tag_save_steps'") == 0
                      ? 0
                      : queryInt(*library.db, "SELECT count(*) FROM tag_save_steps"),
                  0)
            << "the library keeps no record of a settled save";
        // A second start finds nothing left to do.
        const Data::SettledTagSaves again = Data::settleCutShortTagSaves(*library.db, folder);
        EXPECT_EQ(again.kept + again.undone, 0);
    }
}

}  // namespace TestFile_library_tags_TagSaveJournalTest
