// SPDX-License-Identifier: GPL-3.0-or-later
// The index letters of an artists grid: the same rules as every other list (digits, non-Latin
// initials and empty names keep their own letters, a letter met again is merged, one letter is
// none), and letters only above 50 artists, all held.

#include "presenters/lists/ArtistsListModel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace TestFile_presenters_lists_ArtistIndexLettersTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

class LetteredArtists final : public ArtistsListModel {
public:
    LetteredArtists() : ArtistsListModel(nullptr, ListModelMode::RemoteRequest) {}
    int contentKind() const override { return 30; }
    bool isLocalContent() const override { return true; }
    bool showsIndexLetters() const override { return true; }
    int artistListKind() const override { return 0; }
    void fetchItems(std::function<void(bool)> done) override { done(true); }
};

using Letters = std::vector<std::pair<std::string, std::int64_t>>;

ArtistItem named(const std::string& sortName)
{
    ArtistItem item;
    item.name = sortName;
    item.sortName = sortName;
    return item;
}

// The names first, then `fill` more names of "Zz" so the grid passes the threshold.
Letters lettersOf(const std::vector<std::string>& names, std::size_t fill)
{
    auto model = std::make_shared<LetteredArtists>();
    for (const auto& name : names) model->items.push_back(named(name));
    for (std::size_t i = 0; i < fill; ++i) model->items.push_back(named("Zz"));
    model->totalCount = model->items.size();
    model->computeIndexLetters();
    Letters letters;
    for (const auto& letter : model->indexLetters) letters.emplace_back(letter.letter, letter.index);
    return letters;
}

}  // namespace

TEST(ArtistIndexLetters, NamesAreFiledByTheListRules)
{
    struct Case {
        const char* behaviour;
        std::vector<std::string> names;
        Letters letters;  // without the "Z" of the filling names
    };
    const std::vector<Case> cases = {
        {"initials, accents folded", {"Abba", "ACDC", "Beck", "Eels", "\xc3\x89lodie"}, {{"A", 0}, {"B", 2}, {"E", 3}}},
        {"2Pac, 10cc, 50 Cent: 10cc orders before 2", {"2Pac", "10cc", "50 Cent"}, {{"2", 0}, {"5", 2}}},
        {"leading zeros dropped", {"0042", "Abba"}, {{"4", 0}, {"A", 1}}},
        {"empty names before any letter", {"", "", "Abba"}, {{"", 0}, {"A", 2}}},
        {"an empty name after a letter adds none", {"Abba", "", "Beck"}, {{"A", 0}, {"B", 2}}},
        {"Cyrillic initials keep their own letters", {"\xd0\x90\xd0\xbb\xd0\xb8\xd1\x81\xd0\xb0", "\xd0\x91\xd0\xb8"},
         {{"\xd0\x90", 0}, {"\xd0\x91", 1}}},
        {"Japanese initials keep their own letters", {"\xe3\x81\x82\xe3\x81\x84", "\xe3\x81\x8b"},
         {{"\xe3\x81\x82", 0}, {"\xe3\x81\x8b", 1}}},
        {"a letter met again is merged", {"Abba", "Beck", "abc"}, {{"A", 0}, {"B", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Letters expected = c.letters;
        expected.emplace_back("Z", static_cast<std::int64_t>(c.names.size()));
        EXPECT_EQ(lettersOf(c.names, 60), expected);
    }
}

TEST(ArtistIndexLetters, OnlyAboveFiftyArtistsAndTwoLetters)
{
    struct Case {
        const char* behaviour;
        std::vector<std::string> names;
        std::size_t fill;
        std::size_t letters;
    };
    const std::vector<Case> cases = {
        {"49 artists", {"Abba"}, 48, 0},
        {"50 artists", {"Abba"}, 49, 0},
        {"51 artists", {"Abba"}, 50, 2},
        {"51 artists of one letter", {}, 51, 0},
        {"a one-letter library", {"Zappa"}, 60, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(lettersOf(c.names, c.fill).size(), c.letters);
    }
    // Not all held: no letters yet.
    auto model = std::make_shared<LetteredArtists>();
    for (int i = 0; i < 60; ++i) model->items.push_back(named(i < 30 ? "A" : "B"));
    model->totalCount = 61;
    model->computeIndexLetters();
    EXPECT_TRUE(model->indexLetters.empty());
}

}  // namespace TestFile_presenters_lists_ArtistIndexLettersTest
