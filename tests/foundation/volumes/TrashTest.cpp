// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/volumes/Trash.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace TestFile_foundation_volumes_TrashTest {

using namespace Corvelane::Util;
using Corvelane::Testing::readFile;
using Corvelane::Testing::runCommand;
using Corvelane::Testing::TempDir;
using Corvelane::Testing::TempHome;
namespace fs = std::filesystem;

namespace {

// Moves real files, folders and links with moveToTrash and compares the result on disk with what
// gio leaves for the same names. Each test sets up a TempHome first and looks for the trash below
// its dataHome(). infoLine picks one value out of a trash record, so that two records can be
// compared by path without their dates.
std::string infoLine(const std::string& info, const std::string& key)
{
    // The newline in front ties the key to the start of a line; a key on the very first line would
    // not be found, but that line is the section header.
    const auto start = info.find("\n" + key + "=");
    if (start == std::string::npos)
        return "";
    // The search starts one past the newline that was matched. For "Path" the value begins at
    // start + 6, the newline and "=" included. Without a closing newline, end is npos and substr
    // stops at the end of the text.
    const auto end = info.find('\n', start + 1);
    return info.substr(start + key.size() + 2, end - start - key.size() - 2);
}

}  // namespace

TEST(Trash, RecognisesTrashFolders)
{
    TempHome home;
    struct Case {
        std::string path;
        bool inTrash;
    };
    // The trash folder itself does not count as being in the trash, and "Trashcan" or ".Trashy"
    // must not match by prefix.
    const std::vector<Case> cases{
        {"/media/disk/.Trash-1000/files/a.flac", true},
        {"/Volumes/Music/.Trashes/501/a.flac", true},
        {"/home/me/.Trash/a.flac", true},
        {home.dataHome() + "/Trash/files/a.flac", true},
        {home.dataHome() + "/Trash", false},
        {home.dataHome() + "/Trashcan/a.flac", false},
        {"/music/Trash/a.flac", false},
        {"/music/.Trashy/a.flac", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isInTrash(c.path), c.inTrash);
    }
}

// gio (GLib) is the peer: both write the same layout and the same record for one file.
TEST(Trash, MovesLikeTheDesktopDoes)
{
    TempHome home;
    TempDir dir;
    // The blank, the accented letter and the bare percent sign all put the escaping of the
    // recorded path to the test.
    const std::string name = "Blue Train é%.flac";
    const std::string file = dir.file(name);
    std::ofstream(file) << "audio";

    ASSERT_TRUE(moveToTrash(file));
    EXPECT_FALSE(fs::exists(file));
    const std::string trash = home.dataHome() + "/Trash";
    EXPECT_EQ(readFile(trash + "/files/" + name), "audio");
    const std::string info = readFile(trash + "/info/" + name + ".trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u);
    // A date and time such as 2000-01-01T00:00:00 has 19 characters.
    EXPECT_EQ(infoLine(info, "DeletionDate").size(), 19u);

    // A second file of the same name gets a name of its own; the first stays.
    std::ofstream(file) << "again";
    ASSERT_TRUE(moveToTrash(file));
    EXPECT_EQ(readFile(trash + "/files/Blue Train é%.2.flac"), "again");
    EXPECT_EQ(readFile(trash + "/files/" + name), "audio");

    // The same names trashed by gio into a home of its own give the same record.
    const std::string peerHome = dir.file("peer-data");
    fs::create_directories(peerHome);
    // The literal is split because "\xffb" would be read as one longer hex escape. The byte 0xff
    // is never valid UTF-8, so the name must be handled as bytes.
    for (const std::string& peerName : std::vector<std::string>{name, "a\xff" "b~!.flac"}) {
        SCOPED_TRACE(peerName);
        std::ofstream(dir.file(peerName)) << "peer";
        // The variable is set for this one command, so gio fills a trash of its own and its names
        // do not collide with ours.
        if (runCommand("XDG_DATA_HOME='" + peerHome + "' gio trash '" + dir.file(peerName) + "' 2>/dev/null") != 0)
            FAIL() << "gio trash refused the file, or gio is missing";
        std::ofstream(dir.file(peerName)) << "ours";
        ASSERT_TRUE(moveToTrash(dir.file(peerName)));
        const std::string ours = readFile(trash + "/info/" + peerName + ".trashinfo");
        const std::string peer = readFile(peerHome + "/Trash/info/" + peerName + ".trashinfo");
        ASSERT_FALSE(peer.empty());
        // (For the first name this is the record of the first move, of the same path.)
        EXPECT_EQ(infoLine(ours, "Path"), infoLine(peer, "Path"));
    }
    EXPECT_NE(infoLine(info, "Path").find("%20"), std::string::npos);
}

TEST(Trash, RefusesWhatItCannotMove)
{
    TempHome home;
    TempDir dir;
    const std::string inTrash = home.dataHome() + "/Trash/files/x.flac";
    fs::create_directories(home.dataHome() + "/Trash/files");
    std::ofstream(inTrash) << "x";
    for (const std::string& path : {dir.file("missing.flac"), std::string(""), std::string("/"), inTrash}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(moveToTrash(path));
    }
    EXPECT_TRUE(fs::exists(inTrash));
}

TEST(Trash, MovesFoldersAndLinks)
{
    TempHome home;
    TempDir dir;
    fs::create_directories(dir.file("Album/CD1"));
    std::ofstream(dir.file("Album/CD1/01.flac")) << "x";
    // The link's target does not exist, so fs::exists would report false even after a good move;
    // the check below uses is_symlink to see the link itself.
    fs::create_symlink("/nonexistent/target", dir.file("dangling"));
    EXPECT_TRUE(moveToTrash(dir.file("Album")));
    EXPECT_TRUE(fs::exists(home.dataHome() + "/Trash/files/Album/CD1/01.flac"));
    EXPECT_TRUE(moveToTrash(dir.file("dangling")));
    EXPECT_TRUE(fs::is_symlink(home.dataHome() + "/Trash/files/dangling"));
}

}  // namespace TestFile_foundation_volumes_TrashTest
