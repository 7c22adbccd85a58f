// SPDX-License-Identifier: GPL-3.0-or-later
// The sort-order choice of the local library page, against ICU's own list: its invariants,
// the library's locale found again after it was stored, and the change for the next start.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_CollationChoiceTest {

using Settings::CollationLocale;
using Settings::LocalLibrarySettingsPresenter;

TEST(CollationChoice, TheListHoldsEveryIcuLocaleOnceInIdOrder)
{
    const auto locales = Settings::availableCollationLocales("en");
    ASSERT_GT(locales.size(), 50u);
    std::set<std::string> ids;
    for (const auto& locale : locales) {
        EXPECT_TRUE(ids.insert(locale.id).second) << locale.id << " twice";
        EXPECT_FALSE(locale.displayName.empty()) << locale.id;
    }
    EXPECT_EQ(std::count_if(locales.begin(), locales.end(), [](const auto& l) { return l.id == "ja-u-co-unihan"; }), 1);
    EXPECT_TRUE(ids.count("fr") && ids.count("de") && ids.count("ja"));
    EXPECT_TRUE(std::is_sorted(locales.begin(), locales.end(), [](const auto& a, const auto& b) { return a.id < b.id; }));
    // Names are in the language asked for.
    const auto french = Settings::availableCollationLocales("fr");
    const auto german = std::find_if(french.begin(), french.end(), [](const auto& l) { return l.id == "de"; });
    ASSERT_NE(german, french.end());
    EXPECT_EQ(german->displayName, "allemand");
}

TEST(CollationChoice, TheStoredLocaleIsFoundInItsCanonicalForm)
{
    const std::vector<CollationLocale> locales = {{"de", "German"}, {"ja", "Japanese"}, {"ja-u-co-unihan", "Radical"}};
    struct Case {
        const char* stored;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        // What the library keeps for the tag: a byte compare would never find it again and
        // the page would offer the wrong order, restarting in a loop when chosen again.
        {"ja@collation=unihan", 2},
        {"ja", 1},
        {"de", 0},
        {"fr", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Settings::collationLocalePosition(locales, c.stored), c.expected) << c.stored;
}

TEST(CollationChoice, ChoosingAnOrderStoresItForTheNextStartThenRestarts)
{
    TempHome home;
    LibraryFile library;
    LocalLibrarySettingsPresenter::Links links;
    links.database = library.db.get();
    auto presenter = LocalLibrarySettingsPresenter::create(links, true);
    int restarts = 0;
    presenter->onRestart = [&] { ++restarts; };
    const auto& locales = presenter->collationLocales();
    const auto unihan = std::find_if(locales.begin(), locales.end(), [](const auto& l) { return l.id == "ja-u-co-unihan"; });
    ASSERT_NE(unihan, locales.end());
    const auto index = static_cast<unsigned>(unihan - locales.begin());

    presenter->setCollationLocale(static_cast<unsigned>(locales.size()));
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(restarts, 0);

    presenter->setCollationLocale(index);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(queryText(*library.db, "SELECT value FROM preferences WHERE name = 'database_locale'"), "ja@collation=unihan");
    EXPECT_EQ(queryInt(*library.db, "SELECT value FROM preferences WHERE name = 'database_locale_version'"), 0);

    // After the restart the page shows the same choice.
    auto again = LocalLibrarySettingsPresenter::create(links, true);
    EXPECT_EQ(again->collationLocaleIndex(), static_cast<int>(index));
    presenter.reset();
    again.reset();
    library.db->close();
}

}  // namespace TestFile_presenters_settings_CollationChoiceTest
}  // namespace Corvelane::Testing
