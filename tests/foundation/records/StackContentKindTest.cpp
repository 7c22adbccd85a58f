// SPDX-License-Identifier: GPL-3.0-or-later
// The content kinds by number and by name.

#include "foundation/records/StackContentKind.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace TestFile_foundation_records_StackContentKindTest {

using namespace Corvelane::Data;

// Runs through the kinds by number from 0 to kStackContentKindCount, turning each into its name
// and back, so the two lookups must undo one another. Fixed pairs then tie certain numbers to
// their names, which a round trip alone would not notice changing. Numbers and names outside the
// set must come back empty.
TEST(StackContentKind, EveryKindHasOneNameAndNamesFindTheirKind)
{
    std::set<std::string> names;
    for (StackContentKind kind = 0; kind < kStackContentKindCount; ++kind) {
        const auto name = stackContentKindName(kind);
        ASSERT_FALSE(name.empty()) << kind;
        names.emplace(name);
        EXPECT_EQ(stackContentKindFromName(name), kind) << name;
    }
    // The set drops duplicates, so 55 entries also means that no two kinds share a name.
    EXPECT_EQ(names.size(), 55u);
    struct Case {
        StackContentKind kind;
        const char* name;
    };
    for (const auto& c : {Case{0, "emptyView"}, Case{16, "albumsStreamingFavorites"},
                          Case{44, "tracksStreamingFavorite"}, Case{51, "localFolderAlbums"},
                          Case{54, "localGenreAlbums"}})
        EXPECT_EQ(stackContentKindName(c.kind), c.name);
    for (StackContentKind outside : {-1, 55, 1000}) EXPECT_TRUE(stackContentKindName(outside).empty());
    // Kind 44 has no final "s" in its name, so the plural is unknown here.
    for (const char* unknown : {"", "EmptyView", "tracksStreamingFavorites", "emptyView "})
        EXPECT_FALSE(stackContentKindFromName(unknown)) << unknown;
}

}  // namespace TestFile_foundation_records_StackContentKindTest
