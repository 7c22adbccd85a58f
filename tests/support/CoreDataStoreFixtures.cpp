// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/CoreDataStoreFixtures.h"

#include "tests/support/FixtureCache.h"
#include "tests/support/PythonWorker.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Corvelane::Testing {

namespace {

// Builds SQLite files laid out as a Core Data store, for tests to read. The schema text creates
// the tables and the entity catalogue, and the caller's INSERT statements follow it into the
// sqlite3 shell. Callers fill blob columns by putting the text of the blob helpers into their own
// SQL; those helpers and the preference rows come from Python scripts run through one shared
// function. The entity numbers are repeated by hand: Album is 3 and Artist 2 in the catalogue,
// hence Z_3ALBUMARTIST and its columns, and Preference is 10 in the rows generated below.
constexpr const char* kCoreDataStoreSchema = R"(
CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);
INSERT INTO Z_METADATA VALUES (1, 'U', NULL);
INSERT INTO Z_PRIMARYKEY VALUES (1, 'Image', 0, 0), (2, 'Artist', 0, 0), (3, 'Album', 0, 0), (4, 'Track', 0, 0),
  (5, 'Genre', 0, 0), (6, 'Playlist', 0, 0), (7, 'PlaylistEntry', 0, 0), (8, 'TrashedTrack', 0, 0),
  (9, 'WatchFolder', 0, 0), (10, 'Preference', 0, 0);
CREATE TABLE ZIMAGE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZDATA BLOB);
CREATE TABLE ZARTIST (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNAME VARCHAR, ZPERFORMER INTEGER,
  ZCOMPOSER INTEGER, ZENSEMBLE INTEGER);
CREATE TABLE ZALBUM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZTITLE VARCHAR, ZRATING INTEGER,
  ZITUNESRATING INTEGER, ZLEAFLETBOOKMARK BLOB, ZFRONTCOVERIMAGE INTEGER);
CREATE TABLE Z_3ALBUMARTIST (Z_3ALBUMS INTEGER, Z_2ALBUMARTIST INTEGER, PRIMARY KEY (Z_3ALBUMS, Z_2ALBUMARTIST));
CREATE TABLE ZGENRE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNAME VARCHAR);
CREATE TABLE ZTRACK (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZTITLE VARCHAR, ZGENRE INTEGER,
  ZCOMPOSER INTEGER, ZGROUPING VARCHAR, ZCONDUCTOR INTEGER, ZENSEMBLE INTEGER, ZINSTRUMENT VARCHAR, ZPERIOD VARCHAR,
  ZSTYLE VARCHAR, ZRATING INTEGER, ZITUNESRATING INTEGER, ZLOCATIONDEVUUID VARCHAR, ZALBUM INTEGER,
  ZSTARTFRAME INTEGER, ZENDFRAME INTEGER, ZLENGTHFRAMES INTEGER, ZTOTALTIME FLOAT, ZTRACKNUMBER INTEGER,
  ZTRACKCOUNT INTEGER, ZDISCNUMBER INTEGER, ZDISCCOUNT INTEGER, ZCOMMENTS VARCHAR, ZRELEASEDATE TIMESTAMP,
  ZYEAR INTEGER, ZADDEDDATE TIMESTAMP, ZLASTMODIFIEDDATE TIMESTAMP, ZBITRATE INTEGER, ZSAMPLERATE INTEGER,
  ZBITDEPTH INTEGER, ZAUDIOCHANNELS INTEGER, ZBPM INTEGER, ZPLAYCOUNT INTEGER, ZSKIPCOUNT INTEGER,
  ZLASTPLAYEDDATE TIMESTAMP, ZLASTSKIPDATE TIMESTAMP, ZITUNESPERSISTENTID INTEGER, ZLOCATIONALIAS BLOB,
  ZLOCATIONRELPATH VARCHAR, ZLOCATIONTYPE INTEGER, ZFILETYPE VARCHAR, ZCUESHEETALIAS BLOB);
CREATE TABLE Z_4ARTIST (Z_4TRACKS INTEGER, Z_2ARTIST INTEGER, PRIMARY KEY (Z_4TRACKS, Z_2ARTIST));
CREATE TABLE Z_4SOLOIST (Z_4SOLOTRACKS INTEGER, Z_2SOLOIST INTEGER, PRIMARY KEY (Z_4SOLOTRACKS, Z_2SOLOIST));
CREATE TABLE ZPLAYLIST (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNAME VARCHAR, ZVIEWTYPE INTEGER,
  ZPREDICATE BLOB, ZFILTERBROWSER BLOB, ZPARENT INTEGER, ZKIND INTEGER, ZDATASOURCE INTEGER);
CREATE TABLE ZPLAYLISTENTRY (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZPLAYLIST INTEGER,
  ZPOSITION INTEGER, ZTRACK INTEGER);
CREATE TABLE ZTRASHEDTRACK (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZLOCATIONRELPATH VARCHAR,
  ZTITLE VARCHAR, ZALBUMTITLE VARCHAR, ZARTISTSNAMES VARCHAR, ZGROUPING VARCHAR, ZCOMPOSERNAME VARCHAR,
  ZGENRENAME VARCHAR, ZFILETYPE VARCHAR, ZLOCATIONDEVUUID VARCHAR, ZDISCNUMBER INTEGER, ZTRACKNUMBER INTEGER,
  ZBITDEPTH INTEGER, ZSAMPLERATE INTEGER, ZLOCATIONTYPE INTEGER, ZTOTALTIME FLOAT, ZITUNESPERSISTENTID INTEGER,
  ZLOCATIONALIAS BLOB, ZCUESHEETALIAS BLOB);
CREATE TABLE ZWATCHFOLDER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZDEVPATH VARCHAR, ZROOTPATH VARCHAR,
  ZRELATIVEPATH VARCHAR, ZDEVUUID VARCHAR, ZLOCATIONALIAS BLOB, ZMOUNTPOINTALIAS BLOB);
CREATE TABLE ZPREFERENCE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNAME VARCHAR, ZVALUE BLOB);
)";

// Runs a fixture script beside this file as "python3 SCRIPT ARGUMENT" would, by the test
// process's kept interpreter: a start of the interpreter for each blob was most of what the
// stores' tests cost. The script prints "name<TAB>value" lines; `form` says what comes back:
// "lines" those lines, "hex" the values joined, "base64" the values' bytes in hexadecimal.
std::string fixtureScript(const std::string& script, const std::string& argument, const std::string& form)
{
    // The interpreter gets a single argument, so path, name and form travel in it separated by
    // newlines and none of them may contain one. The script then sees an argv of its own and runs
    // as __main__, with its output captured. Each printed line needs a tab in every form, because
    // the value is split off before the form is looked at.
    static const char* runner = R"(import base64, contextlib, io, runpy
path, name, form = sys.argv[1].split('\n')
sys.argv = [path, name]
printed = io.StringIO()
with contextlib.redirect_stdout(printed):
    runpy.run_path(path, run_name='__main__')
for line in printed.getvalue().splitlines():
    value = line.split('\t')[1]
    sys.stdout.write(line + '\n' if form == 'lines' else base64.b64decode(value).hex() if form == 'base64' else value)
)";
    // The scripts print the same bytes for the same arguments (each builds every one of its
    // archives first, the largest of 300,000 columns): their answer is kept for every test
    // process by the bytes of the script, and of the archive writer the others import.
    const std::string folder = sourceDir() + "/tests/support/";
    // The form belongs in the key because one script and argument give different text for "lines",
    // "hex" and "base64". The runner is not in it, so a change to what the runner prints needs a
    // change to this text as well.
    const std::string question =
        "fixture script\n" + argument + "\n" + form + "\n" + readFile(folder + "write_archived_rules.py");
    return keptAnswer(folder + script, question, [&] {
        int status = 0;
        const std::string out = runPythonScript(runner, folder + script + "\n" + argument + "\n" + form, &status);
        // EXPECT_EQ marks the test as failed but lets it go on, so the return below still has to
        // deal with a failed run.
        EXPECT_EQ(status, 0) << out;
        // A failed run's words are never kept as an answer.
        return status == 0 ? out : std::string();
    });
}

}  // namespace

const std::string& coreDataStoreSchema()
{
    // Built at the first call and kept until the process ends, so callers may hold on to the
    // reference.
    static const std::string schema(kCoreDataStoreSchema);
    return schema;
}

void makeCoreDataStore(const std::string& path, const std::string& rowsSql)
{
    // Schema and rows go to the shell as one text, so the rows can rely on every table being
    // there. The CREATE statements have no IF NOT EXISTS, so the path must not already hold such a
    // store. Z_MAX stays 0 for each entity unless the rows update it.
    sqliteShell(path, coreDataStoreSchema() + rowsSql);
}

std::string archivedRuleBlob(const std::string& name)
{
    // The script prints base64, which SQL cannot read as a blob; the runner turns it into the
    // hexadecimal digits that the X'…' literal takes.
    return "X'" + fixtureScript("write_archived_rules.py", name, "base64") + "'";
}

std::string archivedFilterBrowserBlob(const std::string& name)
{
    // The values are joined exactly as printed, so this script has to print hexadecimal itself.
    return "X'" + fixtureScript("write_filter_browsers.py", name, "hex") + "'";
}

std::string coreDataPreferenceRows(int firstPk)
{
    // "lines" keeps the names beside the values, as both are needed for a row. The values are
    // already hexadecimal here, since they go between the quotes of X'…' unchanged.
    const std::string rows = fixtureScript("write_legacy_preferences.py", "coredata", "lines");
    std::string sql;
    std::istringstream lines(rows);
    int pk = firstPk;
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        // A line without a tab is passed over and uses up no primary key, so the keys stay
        // consecutive from firstPk.
        if (tab == std::string::npos) continue;
        // The columns are Z_PK, Z_ENT (10, Preference), Z_OPT, ZNAME and ZVALUE. With firstPk 5, a
        // first line of "volume", a tab and "00ff" becomes VALUES (5, 10, 1, 'volume', X'00ff'),
        // and the next line gets key 6.
        sql += "INSERT INTO ZPREFERENCE VALUES (" + std::to_string(pk++) + ", 10, 1, '" + line.substr(0, tab) + "', X'" +
               line.substr(tab + 1) + "');";
    }
    return sql;
}

}  // namespace Corvelane::Testing
