// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata editor's completions on a small library: per kind, values folded by case and
// in case-insensitive order, artists by role, albums with their covers, at most 50, "%" and
// "_" matching only themselves, streaming items never; the sqlite3 shell running the same
// statement agrees.

#include "presenters/metadata/MetadataSuggestions.h"

#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_metadata_MetadataSuggestionsTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

// Keeps list order and repeats, so comparing the result with a literal vector checks the order and
// number of items as well as their spelling.
std::vector<std::string> names(const std::vector<SuggestionItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.name);
    return out;
}

// file must stay declared before db, since db binds to the database that file owns and members are
// built from the top down.
struct Library {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;

    Library()
    {
        // Rock and rock differ by case alone. The last four are pairs for the wildcards: an
        // unescaped "AC_" would also match ACxDC tribute, and an unescaped "100%" would also match
        // 1000 Pop.
        const char* genres[] = {"Rock", "rock", "Reggae", "Jazz", "jazz fusion", "AC_DC tribute", "ACxDC tribute",
                                "100% Pop", "1000 Pop"};
        // The library's 160 writes in one transaction: a commit of the file each cost more
        // than the tests.
        execSql(db, "BEGIN");
        int n = 0;
        for (const char* genre : genres) {
            // n goes up while the title is built, so n % 3 below sees the new value: t1 gets Group
            // 1, t2 Group 2, t3 Group 0, and nine tracks share three groupings.
            const std::int64_t track = insertTrack(db, "t" + std::to_string(++n));
            execSql(db, "UPDATE tracks SET genre = '" + std::string(genre) + "', grouping = 'Group " +
                            std::to_string(n % 3) + "' WHERE track_id = " + std::to_string(track));
        }
        // A streaming track's genre is never offered.
        const std::int64_t streamed = insertTrack(db, "streamed", std::nullopt, 1);
        // Rumba begins with r, so the "r" query of the first test would list it if the source were
        // not looked at.
        execSql(db, "UPDATE tracks SET genre = 'Rumba' WHERE track_id = " + std::to_string(streamed));
        // Ten more styles than the limit of 50. Counting from 100 keeps the numbers at three
        // digits, so text order and number order agree.
        for (int i = 0; i < 60; ++i) {
            const std::int64_t track = insertTrack(db, "many" + std::to_string(i));
            execSql(db, "UPDATE tracks SET style = 'Style " + std::to_string(100 + i) + "' WHERE track_id = " +
                            std::to_string(track));
        }
        // One artist per role, all starting with Bach, so that a kind's preferred role shows in
        // which of them comes first.
        const std::int64_t performer = insertArtist(db, "Bach Ensemble");
        const std::int64_t composer = insertArtist(db, "Bach, J.S.");
        const std::int64_t ensemble = insertArtist(db, "Bach Consort");
        insertArtist(db, "Bach Streamed", 1);
        execSql(db, "UPDATE artists SET is_performer = 1 WHERE artist_id = " + std::to_string(performer));
        execSql(db, "UPDATE artists SET is_composer = 1 WHERE artist_id = " + std::to_string(composer));
        execSql(db, "UPDATE artists SET is_ensemble = 1 WHERE artist_id = " + std::to_string(ensemble));
        const std::int64_t album = insertAlbum(db, "Goldberg Variations");
        insertAlbum(db, "Goldberg Streamed", 1);
        // The linked composer is the name the album's suggestion carries in string2.
        linkAlbumArtist(db, album, composer);
        execSql(db, "INSERT INTO images (image_id, data) VALUES (9, x'FFD8FF')");
        execSql(db, "UPDATE albums SET frontcover_image_id = 9 WHERE album_id = " + std::to_string(album));
        execSql(db, "COMMIT");
    }
};

TEST(MetadataSuggestions, EachKindOffersItsLibraryItemsInItsOrder)
{
    Library lib;
    MetadataEditorPresenter presenter(lib.db);
    std::vector<SuggestionItem> items;

    presenter.suggestionsFor(1, "r", items);
    EXPECT_EQ(names(items), (std::vector<std::string>{"Reggae", "Rock"})) << "one of Rock and rock, no streamed Rumba";
    // The checks below index items[0], so an empty list has to end the test here.
    ASSERT_FALSE(items.empty());
    // A genre is plain text without a row of its own: its id is 0 and string2 is empty, whereas an
    // artist below has both.
    EXPECT_EQ(items[0].id, 0);
    EXPECT_TRUE(items[0].string2.empty());

    // The same vector goes into call after call. These two names alone show that a call replaces
    // what the earlier one left, and the capital J also finds "jazz fusion".
    presenter.suggestionsFor(1, "J", items);
    EXPECT_EQ(names(items), (std::vector<std::string>{"Jazz", "jazz fusion"}));
    presenter.suggestionsFor(1, "AC_", items);
    EXPECT_EQ(names(items), (std::vector<std::string>{"AC_DC tribute"})) << "_ is a plain character";
    presenter.suggestionsFor(1, "100%", items);
    EXPECT_EQ(names(items), (std::vector<std::string>{"100% Pop"})) << "% is a plain character";
    // An empty prefix offers the kind's whole list.
    presenter.suggestionsFor(0, "", items);
    EXPECT_EQ(names(items), (std::vector<std::string>{"Group 0", "Group 1", "Group 2"}));
    presenter.suggestionsFor(3, "", items);
    EXPECT_EQ(items.size(), 50u) << "at most 50";
    EXPECT_EQ(items.front().name, "Style 100");

    presenter.suggestionsFor(5, "bach", items);
    ASSERT_EQ(items.size(), 3u) << "no streamed artist";
    // By name alone this artist would be last, because a space sorts before a comma; only the
    // composer role can put it first.
    EXPECT_EQ(items[0].name, "Bach, J.S.") << "composers first";
    EXPECT_FALSE(items[0].string2.empty()) << "the sort name";
    EXPECT_NE(items[0].id, 0);
    presenter.suggestionsFor(9, "Bach", items);
    // at() throws on an empty list, which fails the test instead of reading past the end.
    EXPECT_EQ(items.at(0).name, "Bach Consort") << "ensembles first";
    std::vector<SuggestionItem> six, seven, eight;
    presenter.suggestionsFor(6, "Bach", six);
    presenter.suggestionsFor(7, "Bach", seven);
    presenter.suggestionsFor(8, "Bach", eight);
    EXPECT_EQ(six.at(0).name, "Bach Ensemble") << "performers first";
    EXPECT_EQ(names(six), names(seven));
    EXPECT_EQ(names(six), names(eight));

    presenter.suggestionsFor(10, "gold", items);
    ASSERT_EQ(items.size(), 1u) << "no streamed album";
    EXPECT_EQ(items[0].name, "Goldberg Variations");
    EXPECT_EQ(items[0].string2, "Bach, J.S.");
    EXPECT_EQ(items[0].imageData, (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}));

    // items still holds the album here, so the empty result also shows that a kind without
    // suggestions clears the list.
    presenter.suggestionsFor(11, "", items);
    EXPECT_TRUE(items.empty());
}

TEST(MetadataSuggestions, TheSqliteShellRunningTheSameStatementAgrees)
{
    Library lib;
    MetadataEditorPresenter presenter(lib.db);
    std::vector<SuggestionItem> items;
    presenter.suggestionsFor(1, "", items);
    std::string ours;
    // One name per line is how the shell prints a result of one column, so the two texts can be
    // compared directly, order included.
    for (const auto& item : items) ours += item.name + "\n";
    // The library keeps its file locked while open, so it has to be closed before the shell can
    // read it. The presenter must not be asked again after this.
    lib.db.close();
    // The bound '%' is the pattern of an empty prefix, matching the call above. The doubled
    // backslash is C++ escaping; the shell receives a single one as the ESCAPE character.
    const std::string shell = sqliteShell(
        lib.file.path, ".parameter set ?1 '%'\n"
                       "SELECT genre FROM tracks WHERE source = 0 AND genre <> '' AND genre LIKE ?1 ESCAPE '\\' "
                       "GROUP BY genre COLLATE NOCASE ORDER BY genre COLLATE NOCASE LIMIT 50;");
    EXPECT_EQ(ours, shell);
}

}  // namespace TestFile_presenters_metadata_MetadataSuggestionsTest
