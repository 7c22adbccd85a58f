// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/LibraryDatabase.h"
#include "library/itunes/ITunesDeviceList.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace TestFile_library_itunes_ITunesDeviceListTest {

using namespace Corvelane::Data;
using namespace Corvelane::ITunes;
using namespace Corvelane::Testing;

namespace {

// Checks that the devices behind tracks linked to iTunes are gathered into one entry for each
// device with a file that can still be found, and that the JSON text of that list survives writing
// and reading. Each database test has its own library file and temporary folder; linkedFile makes
// a real file with a bookmark to it, and removeFile later breaks that bookmark without touching
// the row. Saving goes through the sync object and fills both its device table and the stored
// preference, so the two are compared after the same call.
class ITunesDeviceListTest : public ::testing::Test {
protected:
    // An iTunes track of `device` whose bookmark names a file of the temporary folder.
    void linkedFile(const std::string& device, const std::string& name, std::int64_t persistentId)
    {
        const std::string path = m_file.dir.file(name);
        // The stream is a temporary, so the file is written and closed before a bookmark is made
        // from its path.
        std::ofstream(path) << "x";
        const std::int64_t id = insertTrack(db(), name);
        db().runSync([&] {
            Corvelane::Platform::SqliteStatement s(
                db().connection(), "UPDATE tracks SET location_dev_or_strmid = ?, location_bookmark = ?, "
                                   "itunes_persistent_id = ? WHERE track_id = ?");
            s.bindText(1, device).bindBlob(2, Corvelane::Util::bookmarkForPath(path)).bindInt64(3, persistentId);
            s.bindInt64(4, id);
            s.run();
        });
    }
    void removeFile(const std::string& name) { std::remove(m_file.dir.file(name).c_str()); }
    LibraryDatabase& db() { return *m_file.db; }
    // All files share the temporary folder, so every device resolves to this one mount point. It
    // is asked for, as the folder's volume depends on the machine.
    std::string mount() { return Corvelane::Util::volumeMountPoint(m_file.dir.file("")); }

    LibraryFile m_file;
};

// Every start reads the device list: in a library of mostly other tracks the read goes through
// the persistent ids' index, not over every track.
TEST_F(ITunesDeviceListTest, TheDeviceRowsAreFoundThroughThePersistentIdsIndex)
{
    // Closes the library's own connection before the sqlite3 program opens the file.
    m_file.db.reset();
    const std::string plan = sqliteShell(m_file.path, std::string("EXPLAIN QUERY PLAN ") + kITunesDeviceRowsSql + ";");
    EXPECT_NE(plan.find("USING INDEX tracks_itunes"), std::string::npos) << plan;
    // Both checks are needed: SQLite words a walk over a whole index as SCAN tracks USING INDEX,
    // which the first one alone would accept.
    EXPECT_EQ(plan.find("SCAN tracks"), std::string::npos) << plan;
}

TEST_F(ITunesDeviceListTest, OneEntryPerMountedDevice)
{
    auto preferences = std::make_shared<LibraryPreferences>(db(), nullptr);
    auto sync = ITunesLibrarySync::create(&db(), preferences);
    // With no linked track the list is still stored, as an empty array, and not left unset.
    saveITunesDeviceUuidList(*sync);
    EXPECT_EQ(preferences->getValue("iTunesDevUuidList"), "[]");

    linkedFile("uuid-a", "a1.flac", 1);
    linkedFile("uuid-a", "a2.flac", 2);
    linkedFile("uuid-b", "b1.flac", 3);
    linkedFile("uuid-c", "c1.flac", 4);
    // A device whose first file is gone is still mounted: another file of it resolves.
    linkedFile("uuid-d", "d1.flac", 5);
    linkedFile("uuid-d", "d2.flac", 6);
    linkedFile("uuid-e", "e1.flac", 7);
    linkedFile("uuid-e", "e2.flac", 8);
    // uuid-c loses its only file and drops out; uuid-d and uuid-e lose one of two, so each keeps
    // an entry whichever file is left.
    removeFile("c1.flac");
    removeFile("d1.flac");
    removeFile("e2.flac");
    insertTrack(db(), "not from iTunes");
    saveITunesDeviceUuidList(*sync);
    const std::string m = mount();
    EXPECT_EQ(sync->deviceTable(), (std::vector<ITunesDeviceEntry>{
                                       {m, "uuid-a"}, {m, "uuid-b"}, {m, "uuid-d"}, {m, "uuid-e"}}));
    EXPECT_EQ(preferences->getValue("iTunesDevUuidList"),
              "[{\"MountPath\":\"" + m + "\",\"UUID\":\"uuid-a\"},{\"MountPath\":\"" + m +
                  "\",\"UUID\":\"uuid-b\"},{\"MountPath\":\"" + m + "\",\"UUID\":\"uuid-d\"},{\"MountPath\":\"" + m +
                  "\",\"UUID\":\"uuid-e\"}]");
}

TEST(ITunesDeviceListText, ReaderSkipsWhatIsNotAnEntry)
{
    struct Case {
        const char* behaviour;
        const char* text;
        std::vector<ITunesDeviceEntry> expected;
    };
    // Text that is not a JSON array gives an empty list, while a bad element inside an array costs
    // only itself: of the four in the last case, one remains.
    const std::vector<Case> cases = {
        {"empty text", "", {}},
        {"not JSON", "[{", {}},
        {"not an array", "{\"MountPath\":\"/m\",\"UUID\":\"u\"}", {}},
        {"entries kept in order",
         "[{\"MountPath\":\"/b\",\"UUID\":\"2\"},{\"UUID\":\"1\",\"MountPath\":\"/a\"}]",
         {{"/b", "2"}, {"/a", "1"}}},
        {"a missing UUID, a numeric path and a non-object are skipped",
         "[{\"MountPath\":\"/a\"},{\"MountPath\":3,\"UUID\":\"x\"},7,{\"MountPath\":\"/\",\"UUID\":\"u\"}]",
         {{"/", "u"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDeviceListJson(c.text), c.expected) << c.behaviour;
    // Quotes, a backslash, a letter outside ASCII and a line break must come back unchanged
    // through the writer and the reader.
    const std::vector<ITunesDeviceEntry> odd = {{"/media/\"q\"\\x", "ü\n"}};
    EXPECT_EQ(parseDeviceListJson(deviceListJson(odd)), odd);
}

}  // namespace

}  // namespace TestFile_library_itunes_ITunesDeviceListTest
