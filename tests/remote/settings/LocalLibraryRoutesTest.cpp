// SPDX-License-Identifier: GPL-3.0-or-later
// The local library settings routes through curl: what each answers and hands the
// presenter, the answers while there is no presenter, and the paths that must never reach
// it (a backup anywhere but a writable folder's JSON file, the root in disguise).

#include "remote/settings/LocalLibraryRoutes.h"

#include "foundation/system/SystemInfo.h"
#include "foundation/util/Files.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/userdefaults/DefaultsStore.h"
#include "remote/settings/BackupTarget.h"
#include "tests/support/TempDir.h"
#include "tests/remote/settings/SupportFolderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace Corvelane::Testing {
namespace TestFile_remote_settings_LocalLibraryRoutesTest {
namespace {

namespace fs = std::filesystem;

// Drives the local library settings routes against a fake presenter that turns each call into one
// line of text, so a table row can hold the request, the status and the calls expected from it.
// The host asks the fixture for the presenter through a function that gives the shared fake, or
// null while withPresenter is false. A test sets the fake's answers before it sends, then empties
// the call list with take(), because a call left there would count against the next case. Two
// helpers of the routes, the backup check and the identifier list reader, are also called
// directly.
std::string joined(const std::vector<std::int64_t>& ids)
{
    std::string text;
    // The separator is chosen while the text still holds only the earlier numbers, so 12 and 7
    // give "12,7" with no comma in front, and an empty list gives an empty text.
    for (const auto id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// Stands in for the library behind the routes. The call list is behind a mutex, so a request may
// record on one thread while the test takes on another. The answer fields have no lock, so a test
// changes them only between requests, when no call is running.
class FakeLocalLibrary final : public Remote::LocalLibrarySettings {
public:
    std::string pageJson() override { return "[{\"type\":\"pageTitle\"}]"; }
    // The comma operator records first and then gives accept as the result. A refused call
    // therefore still shows up in take(), which is how the tests tell a refusal by the presenter
    // from a request that never got to it.
    bool addSyncFolder(const std::string& path) override { return record("add " + path), accept; }
    bool removeSyncFolder(const std::string& path, const std::string& uuid, const std::string& type) override
    {
        // The bars keep empty texts visible: a folder without uuid and type is recorded as "remove
        // /gone/Music||", which the removal tests expect word for word.
        return record("remove " + path + "|" + uuid + "|" + type), accept;
    }
    // Answered on a later turn of the main queue, as the library answers once it has written
    // the removal or refused it.
    void removeSyncFolderThen(const std::string& path, const std::string& uuid, const std::string& type,
                              RemovalAnswer done) override
    {
        // The plain removal runs first, so the call is recorded whatever the answer is. There are
        // two ways to fail: accept false leaves the reason empty, and a filled removalRefusal
        // fails with its reason even though accept is true.
        const bool removed = removeSyncFolder(path, uuid, type) && removalRefusal.empty();
        // The reason is copied into the task, so the answer holds the text as it was at the call,
        // even if the test changes removalRefusal before the main queue gets to it.
        Dispatch::runOnMain([done = std::move(done), removed, why = removalRefusal] { done(removed, why); });
    }
    void resyncFolder(const std::string& path, const std::string& uuid, const std::string& type) override
    {
        // The volume's uuid and type depend on the machine that runs the test, so only their
        // presence is recorded. One of the two missing already counts as "without volume".
        record("resync " + path + (uuid.empty() || type.empty() ? " without volume" : " with volume"));
    }
    std::string fingerprintingProgressText() override { return "Fingerprinting 42%"; }
    bool restoreTrashedTracks(const std::vector<std::int64_t>& ids) override { return record("restore " + joined(ids)), accept; }
    bool deleteTrashedTracks(const std::vector<std::int64_t>& ids) override { return record("delete " + joined(ids)), accept; }
    bool startAlbumAnalysis(std::vector<std::int64_t> ids) override { return record("analyse " + joined(ids)), accept; }
    // With `writes`, the backup lands on disk the way the presenter writes it, and the import
    // notes what it read back.
    void backupUserData(const std::string& file) override
    {
        record("backup " + file);
        // With writes off the call is recorded but no file appears. Cases that name the same
        // target, such as the two that back up to new.json, then do not influence each other
        // through the disk.
        if (writes) Util::writeFileReplacing(file, backupText);
    }
    void restoreUserData(const std::string& file) override
    {
        record("import " + file);
        // The content becomes an entry of its own after the "import" one, so a test can compare
        // the bytes that were read as well as the path that was handed over.
        if (writes) record("read " + Testing::readFile(file));
    }

    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        // Handing the list over and leaving an empty one happens under a single lock, so a call
        // recorded at the same moment lands either in this result or in the next one and is not
        // lost.
        return std::exchange(calls, {});
    }
    // An empty text lets the restore go ahead. A filled one is answered with 409 and the text as
    // the error, and restoreUserData is then not called.
    std::string restoreRefusal() const override { return refusal; }

    // Shared by adding, removing, the trash and the analysis. The rescan, the backup and the
    // import return nothing, so this flag has no effect on them.
    bool accept = true;
    std::string refusal;
    std::string removalRefusal;
    bool writes = false;
    std::string backupText;

private:
    void record(const std::string& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

class LocalLibraryRoutesTest : public SupportFolderFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // The flag and the presenter are read each time the host asks, not once at start. That
        // lets a test clear withPresenter in its body, after the host has been configured.
        host.localLibrarySettings = [this]() -> std::shared_ptr<Remote::LocalLibrarySettings> {
            return withPresenter ? presenter : nullptr;
        };
    }

    std::shared_ptr<FakeLocalLibrary> presenter = std::make_shared<FakeLocalLibrary>();
    bool withPresenter = true;
};

// Start of the log line for a request that lacks its field. The tests append the method and the
// path, as in "RemoteServer: received malformed POST /settings/local/addfolder".
const std::string kMalformed = "RemoteServer: received malformed ";

TEST_F(LocalLibraryRoutesTest, EveryRouteAnswersItsRowWhileThereIsNoPresenter)
{
    withPresenter = false;
    // Keyed by the pattern exactly as the route table spells it. Each body carries the field its
    // route reads, with a value meant to pass, so that the missing presenter is what decides the
    // answer. A route without an entry here is sent an empty body.
    const std::map<std::string, std::string> bodies = {
        {"^/settings/local/addfolder$", "folder=" + home.dir().path().string()},
        {"^/settings/local/resyncfolder$", "folder=" + home.dir().path().string()},
        {"^/settings/local/folder$", "folder=/music"},
        {"^/settings/local/restoreTrashedTracks$", "trashedTrackIds=1"},
        {"^/settings/local/trashedTracks$", "trashedTrackIds=1"},
        {"^/settings/local/albumsRgAnalysis$", "albumIds=1"},
        {"^/settings/local/backup$", "file=mine.json"},
        {"^/settings/local/import$", "file=mine.json"},
    };
    // An earlier backup, which both routes may take.
    std::ofstream(Remote::backupsFolder() + "/mine.json") << R"({"artistsPictures":[],"favorites":{},"playlists":[]})";
    const auto& table = Remote::localLibraryRouteTable();
    // Pins the size of the table, so that a new route fails here first and its author decides
    // whether it needs a body in the map above.
    ASSERT_EQ(table.size(), 11u);
    for (const auto& route : table) {
        // Turns the pattern into a path by dropping its first and last character:
        // "^/settings/local/folder$" becomes "/settings/local/folder". This works only while a
        // pattern is plain text between its two anchors.
        std::string path = std::string(route.pattern).substr(1);
        path.pop_back();
        SCOPED_TRACE(path);
        const auto body = bodies.find(route.pattern);
        const auto reply = send(route.method, path, body == bodies.end() ? "" : body->second);
        // The expected status comes from the route's own row, so the test checks that the answer
        // given agrees with the table, whatever the table says. A row without an absentBody leaves
        // the body unchecked.
        EXPECT_EQ(reply.status, route.absentStatus);
        if (route.absentBody) {
            EXPECT_EQ(reply.body, route.absentBody);
        }
    }
    // The fake still exists although the host was given null, so an empty list shows that no route
    // got hold of it some other way.
    EXPECT_TRUE(presenter->take().empty());
}

TEST_F(LocalLibraryRoutesTest, RoutesHandThePresenterWhatTheirFieldsSayAndAnswerItsResult)
{
    const std::string dir = home.dir().path().string();
    fs::create_directories(dir + "/Music/Rock");
    std::ofstream(dir + "/Music/song.flac") << "x";
    const std::string backups = Remote::backupsFolder();
    // The smallest content that counts as a backup: the three members, each empty but of the right
    // kind. A file with only some of them is refused, as the test on replacing backups shows.
    const char* const aBackup = R"({"artistsPictures":[],"favorites":{},"playlists":[]})";
    std::ofstream(backups + "/kept.json") << aBackup;
    std::ofstream(dir + "/chosen.json") << aBackup;
    // The link and the folder both carry the .json ending, so the check on the ending lets them
    // through and it is their kind that gets them refused.
    fs::create_symlink("/etc/hostname", backups + "/link.json");
    fs::create_directories(backups + "/folder.json");

    // The calls field lists what the presenter must have received, in order; an empty list means
    // the request was turned away before it. Where that list is empty, accept plays no part. The
    // logged field says whether the malformed line is expected.
    struct Case {
        const char* behaviour;
        std::string method;
        std::string path;
        std::string body;
        bool accept;
        int status;
        std::vector<std::string> calls;
        bool logged;
    };
    // The statuses follow one pattern. A missing field is 400 and is logged as malformed, and a
    // backup or import path that is not acceptable is 400 with a reason. A field that is present
    // but names nothing to act on is 409, as is a refusal by the presenter. So "albumIds=" gives
    // 409, while a body without albumIds gives 400. In lists, bad pieces drop out and order and
    // repeats stay: "12,x,,7,12" reaches the presenter as 12,7,12.
    const std::vector<Case> cases = {
        {"a folder is added by its resolved path", "POST", "/settings/local/addfolder", "folder=" + dir + "/Music/Rock/..",
         true, 204, {"add " + dir + "/Music"}, false},
        {"a refused folder answers 409", "POST", "/settings/local/addfolder", "folder=" + dir + "/Music", false, 409,
         {"add " + dir + "/Music"}, false},
        {"the root written as /. is the root", "POST", "/settings/local/addfolder", "folder=/.", true, 409, {}, false},
        {"the root written as // is the root", "POST", "/settings/local/addfolder", "folder=//", true, 409, {}, false},
        {"the root written as /home/.. is the root", "POST", "/settings/local/addfolder", "folder=/home/..", true, 409, {},
         false},
        {"a file is no folder", "POST", "/settings/local/addfolder", "folder=" + dir + "/Music/song.flac", true, 409, {},
         false},
        {"addfolder without its field", "POST", "/settings/local/addfolder", "other=1", true, 400, {}, true},
        {"a folder is removed with empty volume texts", "DELETE", "/settings/local/folder", "folder=/gone/Music", true, 204,
         {"remove /gone/Music||"}, false},
        {"a removal the presenter refuses", "DELETE", "/settings/local/folder", "folder=/gone/Music", false, 409,
         {"remove /gone/Music||"}, false},
        {"a rescan names the folder's volume", "POST", "/settings/local/resyncfolder", "folder=" + dir + "/Music", true, 204,
         {"resync " + dir + "/Music with volume"}, false},
        {"a rescan of a path without a volume starts nothing", "POST", "/settings/local/resyncfolder",
         "folder=/no/such/folder", true, 409, {}, false},
        {"trash restore keeps the numbers in order", "POST", "/settings/local/restoreTrashedTracks",
         "trashedTrackIds=12,x,,7,12", true, 204, {"restore 12,7,12"}, false},
        {"trash restore of no number", "POST", "/settings/local/restoreTrashedTracks", "trashedTrackIds=x", true, 409, {},
         false},
        {"trash deletion the presenter declines", "DELETE", "/settings/local/trashedTracks", "trashedTrackIds=3", false,
         409, {"delete 3"}, false},
        {"trash deletion without its field", "DELETE", "/settings/local/trashedTracks", "ids=3", true, 400, {}, true},
        {"albums analysed", "POST", "/settings/local/albumsRgAnalysis", "albumIds=12,x,,7", true, 204, {"analyse 12,7"},
         false},
        {"no analysis to start", "POST", "/settings/local/albumsRgAnalysis", "albumIds=12", false, 409, {"analyse 12"},
         false},
        {"an empty album list", "POST", "/settings/local/albumsRgAnalysis", "albumIds=", true, 409, {}, false},
        {"albums without their field", "POST", "/settings/local/albumsRgAnalysis", "", true, 400, {}, true},
        {"a backup by name lands in the backups folder", "POST", "/settings/local/backup", "file=new.json", true, 204,
         {"backup " + backups + "/new.json"}, false},
        {"a backup by its full path in the backups folder", "POST", "/settings/local/backup",
         "file=" + backups + "/new.json", true, 204, {"backup " + backups + "/new.json"}, false},
        {"a backup climbing out of the folder", "POST", "/settings/local/backup", "file=../new.json", true, 400, {}, false},
        {"a backup over a shell file", "POST", "/settings/local/backup", "file=/root/.bashrc", true, 400, {}, false},
        {"a backup through a link", "POST", "/settings/local/backup", "file=link.json", true, 400, {}, false},
        {"a backup over a folder", "POST", "/settings/local/backup", "file=folder.json", true, 400, {}, false},
        {"a backup that is no JSON file", "POST", "/settings/local/backup", "file=new.txt", true, 400, {}, false},
        {"backup without its field", "POST", "/settings/local/backup", "name=x.json", true, 400, {}, true},
        {"an existing backup is imported", "POST", "/settings/local/import", "file=kept.json", true, 204,
         {"import " + backups + "/kept.json"}, false},
        {"a missing backup is not imported", "POST", "/settings/local/import", "file=missing.json", true, 400, {}, false},
        {"an import through a link", "POST", "/settings/local/import", "file=link.json", true, 400, {}, false},
        {"an import of a file that is no backup", "POST", "/settings/local/import", "file=/etc/hostname", true, 400, {},
         false},
        {"an import from a folder the user chose", "POST", "/settings/local/import", "file=" + dir + "/chosen.json", true,
         204, {"import " + dir + "/chosen.json"}, false},
        {"an import of a missing file there", "POST", "/settings/local/import", "file=" + dir + "/gone.json", true, 400,
         {}, false},
        {"an import by a relative path", "POST", "/settings/local/import", "file=x/kept.json", true, 400, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        presenter->accept = c.accept;
        ::testing::internal::CaptureStderr();
        const auto reply = send(c.method, c.path, c.body);
        // This ends the capture as well as reading it. GoogleTest allows one capture of stderr at
        // a time, so each round has to close its own before the next one opens.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(reply.status, c.status);
        // A backup or a restore refused for its file says why; every other answer has no body.
        if ((c.path == "/settings/local/backup" || c.path == "/settings/local/import") && c.status == 400 && !c.logged) {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the body begins with the error member without fixing the wording of the
            // reason.
            EXPECT_EQ(reply.body.rfind("{\"error\":\"", 0), 0u) << reply.body;
        } else {
            EXPECT_EQ(reply.body, "");
        }
        EXPECT_EQ(presenter->take(), c.calls);
        // Compares "was the line found" with the expectation, so the case fails both when the
        // malformed line is missing and when it turns up for a request that was well formed.
        EXPECT_EQ(log.find(kMalformed + c.method + " " + c.path) != std::string::npos, c.logged) << log;
        // A refused import says why.
        if (c.path == "/settings/local/import" && c.status == 400) {
            EXPECT_NE(log.find("the backup cannot be imported from "), std::string::npos) << log;
        }
    }
    EXPECT_FALSE(fs::exists(dir + "/new.json"));
}

// The removal is answered once the library has taken it in: a removal it could not write
// is no success, and the client reads why.
TEST_F(LocalLibraryRoutesTest, AFolderRemovalIsAnsweredByWhatTheLibraryDidWithIt)
{
    struct Case {
        const char* behaviour;
        bool accept;
        std::string refusal;
        int status;
        std::string body;
    };
    // The rows walk through the ways the fake can answer. Accept false gives no reason, hence 409
    // with no body. Accept true with a reason gives removed as false plus the text, hence 500 with
    // that text as the error.
    const std::vector<Case> cases = {
        {"removed", true, "", 204, ""},
        {"not a watched folder", false, "", 409, ""},
        {"the library could not write it", true, "The folder and its tracks stay in the library: disk is full", 500,
         R"({"error":"The folder and its tracks stay in the library: disk is full"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        presenter->accept = c.accept;
        presenter->removalRefusal = c.refusal;
        const auto reply = send("DELETE", "/settings/local/folder", "folder=/music/Rock");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        // The same single call is expected in all three rows, because the fake records the removal
        // before it decides how to answer.
        EXPECT_EQ(presenter->take(), std::vector<std::string>{"remove /music/Rock||"});
    }
}

TEST_F(LocalLibraryRoutesTest, ABackupGoesWhereTheUserChoseOrSaysWhyItCannot)
{
    const std::string dir = home.dir().file("Chosen");
    fs::create_directories(dir + "/folder.json");
    std::ofstream(dir + "/notes.txt") << "x";
    fs::create_symlink("/etc/hostname", dir + "/link.json");
    // Start of the log line for a refused backup. The path follows as the client sent it, then a
    // colon and the reason.
    const std::string cannot = "RemoteServer: the backup cannot be written at ";

    struct Case {
        const char* behaviour;
        std::string file;
        int status;
        std::vector<std::string> calls;
        const char* reason;  // nullptr: no error line
    };
    // The tidied path is worked out although its folder "sub" does not exist:
    // "/./sub/../mine.json" reaches the presenter as "/mine.json" under the chosen folder. Each
    // refused row breaks one rule, so the reason shows which check stopped it; notes.txt, for
    // instance, is refused as a parent folder in one row and for its ending in another.
    const std::vector<Case> cases = {
        {"a folder of the user's choosing", dir + "/mine.json", 204, {"backup " + dir + "/mine.json"}, nullptr},
        {"the path is taken as written, once tidied", dir + "/./sub/../mine.json", 204, {"backup " + dir + "/mine.json"},
         nullptr},
        {"a folder that does not exist", dir + "/none/mine.json", 400, {}, "no such folder"},
        {"a file is no folder", dir + "/notes.txt/mine.json", 400, {}, "no such folder"},
        {"a folder the program cannot write", "/proc/mine.json", 400, {}, ""},
        {"a path that is not full", "Chosen/mine.json", 400, {}, "not a full path"},
        {"a shell file", "/root/.bashrc", 400, {}, "must end in .json"},
        {"a file that is no JSON file", dir + "/notes.txt", 400, {}, "must end in .json"},
        {"a link", dir + "/link.json", 400, {}, "a link or not a file"},
        {"a folder", dir + "/folder.json", 400, {}, "a link or not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ::testing::internal::CaptureStderr();
        const auto reply = send("POST", "/settings/local/backup", "file=" + c.file);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(presenter->take(), c.calls);
        // The reason is the client's to show, as the log gives it.
        if (c.reason) {
            EXPECT_EQ(header(reply, "Content-Type"), "application/json");
            EXPECT_NE(reply.body.find(c.reason), std::string::npos) << reply.body;
        }
        if (c.reason) {
            const auto line = log.find(cannot + c.file + ": ");
            EXPECT_NE(line, std::string::npos) << log;
            // The search for the reason starts where the line was found, so the same words in an
            // earlier log line cannot satisfy it.
            EXPECT_NE(log.find(c.reason, line), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find(cannot), std::string::npos) << log;
        }
    }
    // Trying the folder leaves nothing behind.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no set order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    // The accepted rows leave no mine.json because the fake has writes off here. Any extra name in
    // this list would therefore come from the route's own check of the folder.
    EXPECT_EQ(left, (std::vector<std::string>{"folder.json", "link.json", "notes.txt"}));
}

// A paired device names the backup's file: it may replace an earlier backup, never the
// program's own settings or data, nor another program's file of the same ending.
TEST_F(LocalLibraryRoutesTest, ABackupReplacesOnlyAnEarlierBackupAndNeverTheProgramsOwnFiles)
{
    presenter->writes = true;
    // Differs from the earlier backup below, so reading this text back from the file proves that
    // the old content was replaced and not merely left in place.
    presenter->backupText = R"({"artistsPictures":[],"favorites":{"albums":[{"title":"New"}]},"playlists":[]})";
    const std::string earlier = R"({"artistsPictures":[{"name":"A","picture":"x"}],"favorites":{},"playlists":[]})";
    const std::string dir = home.dir().file("Chosen");
    fs::create_directories(dir + "/other");
    // The path is taken from the defaults store itself, so the test aims at the file the program
    // would really use. Its folder is created next, because the file may not have been written
    // yet.
    const std::string settings = Platform::DefaultsStore::standard().filePath();
    fs::create_directories(fs::path(settings).parent_path());
    const std::string data = Util::applicationSupportFolder();
    // Gives the settings folder a second name. A path through this link has a different text but
    // leads to the same file, so comparing the texts of paths would not be enough to refuse it.
    fs::create_symlink(fs::path(settings).parent_path(), dir + "/settings-link");

    struct Case {
        const char* behaviour;
        std::string file;
        std::string before;  // empty: no file there before
        bool written;
        const char* reason;  // when refused
    };
    // Place and content are judged separately. The data folder's state.json holds a valid backup
    // and is still refused, because of where it lies. Elsewhere the content decides: all three
    // members must be there, with nothing besides them, artistsPictures and playlists as arrays
    // and favorites as an object. A path with no file needs only an acceptable place.
    const std::vector<Case> cases = {
        {"the program's settings file", settings, R"({"volume":0.5,"remoteEnabled":true})", false, "own settings"},
        {"the settings file through a link to its folder", dir + "/settings-link/" + fs::path(settings).filename().string(),
         R"({"volume":0.5})", false, "own settings"},
        {"a new file in the settings folder", fs::path(settings).parent_path().string() + "/new.json", "", false,
         "own settings"},
        {"a file of the data folder", data + "/state.json", R"({"artistsPictures":[],"favorites":{},"playlists":[]})",
         false, "own data"},
        {"a new file of the data folder", data + "/new.json", "", false, "own data"},
        {"another program's settings", dir + "/other/settings.json", R"({"theme":"dark"})", false, "no backup"},
        {"another program's empty settings", dir + "/other/empty.json", "{}", false, "no backup"},
        {"a backup's members among others", dir + "/other/mixed.json",
         R"({"artistsPictures":[],"favorites":{},"playlists":[],"theme":"dark"})", false, "no backup"},
        {"a backup's members of the wrong kind", dir + "/other/kinds.json",
         R"({"artistsPictures":{},"favorites":[],"playlists":[]})", false, "no backup"},
        {"a file that is no JSON", dir + "/other/broken.json", "{\"artistsPictures\":[", false, "no backup"},
        // JSON whose every member a backup could hold, yet not all of a backup's.
        {"another program's empty object", dir + "/other/empty.json", "{}", false, "no backup"},
        {"an empty object in the backups folder", Remote::backupsFolder() + "/empty.json", "{}", false, "no backup"},
        {"some of a backup's members", dir + "/other/part.json", R"({"favorites":{},"playlists":[]})", false,
         "no backup"},
        {"a new file at a full path", dir + "/new.json", "", true, nullptr},
        {"an earlier backup at a full path", dir + "/earlier.json", earlier, true, nullptr},
        {"an earlier backup of the backups folder", Remote::backupsFolder() + "/earlier.json", earlier, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the request goes out.
        if (!c.before.empty()) std::ofstream(c.file, std::ios::trunc) << c.before;
        const auto reply = send("POST", "/settings/local/backup", "file=" + c.file);
        if (!c.written) {
            EXPECT_EQ(reply.status, 400);
            EXPECT_NE(reply.body.find(c.reason), std::string::npos) << reply.body;
            EXPECT_TRUE(presenter->take().empty());
            // Nothing written: the file as it was, or still none.
            if (c.before.empty()) {
                EXPECT_FALSE(fs::exists(c.file));
            } else {
                EXPECT_EQ(Testing::readFile(c.file), c.before);
            }
            continue;
        }
        EXPECT_EQ(reply.status, 204);
        EXPECT_EQ(reply.body, "");
        EXPECT_EQ(Testing::readFile(c.file), presenter->backupText);
        // What was just written must pass the route's own test for a backup; otherwise neither the
        // import that follows nor a later backup to the same file would be accepted.
        EXPECT_TRUE(Remote::readsAsUserDataBackup(c.file));
        // Restored from where it was written.
        EXPECT_EQ(send("POST", "/settings/local/import", "file=" + c.file).status, 204);
        // Both requests are taken together, so this also checks their order: the backup, then the
        // import of the same path, then the text the import found there.
        const std::vector<std::string> calls = {"backup " + c.file, "import " + c.file, "read " + presenter->backupText};
        EXPECT_EQ(presenter->take(), calls);
    }
    // The link itself must still be one: a refused write through it may not have put a real folder
    // or file in its place.
    EXPECT_TRUE(fs::is_symlink(dir + "/settings-link"));
}

// A paired device names the file a restore reads: only a file that reads as one of our
// backups is read, and the question is never asked for another; the program's own settings,
// another program's JSON file and a name climbing out of the backups folder are refused with
// the reason, each file as it was.
TEST_F(LocalLibraryRoutesTest, ARestoreReadsOnlyAFileThatReadsAsOneOfOurBackups)
{
    const std::string dir = home.dir().file("Chosen");
    fs::create_directories(dir + "/other");
    const std::string settings = Platform::DefaultsStore::standard().filePath();
    fs::create_directories(fs::path(settings).parent_path());
    std::ofstream(settings, std::ios::trunc) << R"({"volume":0.5,"remoteEnabled":true})";
    const std::string otherSettings = dir + "/other/settings.json";
    std::ofstream(otherSettings) << R"({"theme":"dark"})";
    const fs::path backups = Remote::backupsFolder();
    // From the backups folder up to the home, then down to the settings file.
    const fs::path fromHome = fs::path(settings).lexically_relative(home.dir().path());
    // Builds a path that starts inside the backups folder and ends at the settings file. Each step
    // from the backups folder up to the home adds one "/..", so a folder two levels below the home
    // gets two of them, and the way down to the settings follows.
    std::string climbing = backups.string();
    for (fs::path up = backups; up != home.dir().path() && up.has_parent_path(); up = up.parent_path())
        climbing += "/..";
    climbing += "/" + fromHome.string();
    // If the built path missed the settings file, the import could be refused merely because
    // nothing is there, and the case would prove nothing. So the test stops here when it does not
    // fit.
    ASSERT_EQ(fs::path(climbing).lexically_normal(), fs::path(settings).lexically_normal());
    const std::string kept = backups.string() + "/kept.json";
    std::ofstream(kept) << R"({"artistsPictures":[],"favorites":{},"playlists":[]})";

    struct Case {
        const char* behaviour;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"the program's settings file", settings},
        {"another program's settings", otherSettings},
        {"a name climbing out of the backups folder to the settings", climbing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The file is read through its tidied path, while the request carries the path as written.
        // The two reads, before and after, then compare the same file for all three rows.
        const std::string before = Testing::readFile(fs::path(c.file).lexically_normal().string());
        ::testing::internal::CaptureStderr();
        const auto reply = send("POST", "/settings/local/import", "file=" + c.file);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(header(reply, "Content-Type"), "application/json");
        EXPECT_NE(reply.body.find("no backup of this program"), std::string::npos) << reply.body;
        EXPECT_TRUE(presenter->take().empty()) << "the restore's question was asked";
        EXPECT_EQ(Testing::readFile(fs::path(c.file).lexically_normal().string()), before);
        EXPECT_NE(log.find("the backup cannot be imported from " + c.file + ": "), std::string::npos) << log;
    }
    // One of our backups is read.
    EXPECT_EQ(send("POST", "/settings/local/import", "file=kept.json").status, 204);
    // A bare name is looked up in the backups folder, and the presenter is handed the full path.
    EXPECT_EQ(presenter->take(), std::vector<std::string>{"import " + kept});
}

// A restore that will not happen (nobody can confirm it) is never answered as done.
TEST_F(LocalLibraryRoutesTest, ARestoreThatCannotBeAskedAnswersWhyAndStartsNothing)
{
    std::ofstream(Remote::backupsFolder() + "/kept.json") << R"({"artistsPictures":[],"favorites":{},"playlists":[]})";
    // The file is a valid backup, so the only thing that can stop this import is the reason set
    // here.
    presenter->refusal = "Nobody can confirm the restore.";
    ::testing::internal::CaptureStderr();
    const auto refused = send("POST", "/settings/local/import", "file=kept.json");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(header(refused, "Content-Type"), "application/json");
    EXPECT_EQ(refused.body, "{\"error\":\"Nobody can confirm the restore.\"}");
    EXPECT_TRUE(presenter->take().empty());
    EXPECT_NE(log.find("is not restored: Nobody can confirm the restore."), std::string::npos) << log;

    // The same request succeeds once the reason is gone, so the refusal is asked for anew with
    // each import and not remembered from the last.
    presenter->refusal.clear();
    EXPECT_EQ(send("POST", "/settings/local/import", "file=kept.json").status, 204);
    EXPECT_EQ(presenter->take(), std::vector<std::string>{"import " + Remote::backupsFolder() + "/kept.json"});
}

TEST_F(LocalLibraryRoutesTest, DocumentsAndTextsComeWithTheirTypes)
{
    const auto page = send("GET", "/settings/local");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "[{\"type\":\"pageTitle\"}]");
    EXPECT_EQ(header(page, "Content-Type"), "application/json");

    const auto progress = send("GET", "/settings/local/fingerprintingProgress");
    EXPECT_EQ(progress.status, 200);
    EXPECT_EQ(progress.body, "Fingerprinting 42%");
    EXPECT_EQ(header(progress, "Content-Type"), "text/plain");
}

TEST_F(LocalLibraryRoutesTest, TheFolderPickerReadsItsExtensionsFromTheQuery)
{
    const std::string dir = home.dir().file("Picker");
    fs::create_directories(dir + "/Sub");
    std::ofstream(dir + "/a.flac") << "x";
    std::ofstream(dir + "/b.txt") << "x";
    // Builds its own curl call, because the fields belong in the query: -G moves them there, and
    // --data-urlencode keeps brackets and quotes intact. Without extensions the field is left out
    // altogether, which is a different request from one that sends "[]".
    const auto list = [&](const std::string& folder, const std::optional<std::string>& extensions) {
        std::vector<std::string> args{"-G", "-H", "X-App-Auth: " + token, "--data-urlencode", "folder=" + folder};
        if (extensions) args.insert(args.end(), {"--data-urlencode", "fileExtensions=" + *extensions});
        args.push_back(url("/settings/local/subfolders"));
        return curl(args);
    };
    struct Case {
        const char* behaviour;
        std::string folder;
        std::optional<std::string> extensions;
        int status;
        std::string bodyStart;
    };
    // A file of a listed extension comes ahead of the folder Sub; without extensions Sub is the
    // first item. The extensions have to be a JSON array of texts, so one number among them makes
    // the request 400, while a well-formed request for a missing folder is 409.
    const std::vector<Case> cases = {
        {"files of a listed extension besides folders", dir, "[\"flac\"]", 200,
         "{\"items\":[{\"name\":\"a.flac\",\"path\":\"" + dir + "/a.flac\""},
        {"no extensions: folders only", dir, std::nullopt, 200, "{\"items\":[{\"name\":\"Sub\""},
        {"an object instead of an array", dir, "{\"a\":1}", 400, ""},
        {"a number among the extensions", dir, "[\"flac\",1]", 400, ""},
        {"not JSON at all", dir, "[flac", 400, ""},
        {"a folder that is not there", dir + "/missing", "[]", 409, "{\"error\":\"folder_not_existing\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const auto reply = list(c.folder, c.extensions);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body.rfind(c.bodyStart, 0), 0u) << reply.body;
    }
}

TEST(LocalLibraryFields, IdentifierListsReadEachPieceLikeTheStandardConversion)
{
    // Each piece is read from its start: a leading space or sign is accepted and "5a" counts as 5.
    // A piece with no number, or with one too large for 64 bits, is dropped rather than clamped,
    // so "99999999999999999999,2" leaves only 2. Repeats are kept.
    const std::vector<std::pair<std::string, std::vector<std::int64_t>>> cases = {
        {"", {}},
        {"12,x,,7", {12, 7}},
        {" 3,-4,5a,+6", {3, -4, 5, 6}},
        {"1,1", {1, 1}},
        {"99999999999999999999,2", {2}},
        {"x", {}},
    };
    for (const auto& [text, ids] : cases) EXPECT_EQ(Remote::readIdentifierList(text), ids) << text;
}

}  // namespace
}  // namespace TestFile_remote_settings_LocalLibraryRoutesTest
}  // namespace Corvelane::Testing
