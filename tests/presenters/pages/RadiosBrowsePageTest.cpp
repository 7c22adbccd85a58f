// SPDX-License-Identifier: GPL-3.0-or-later
// The radios browse page: one section for the directory selection of its navigation item.

#include "presenters/pages/RadiosBrowsePage.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_RadiosBrowsePageTest {

using namespace Corvelane;
using Controller::RadiosBrowsePage;

// Loading twice must leave one section, so a second load replaces the first one's section instead
// of appending another.
TEST(RadiosBrowsePage, OneSectionOfTheSelectionHoweverOftenLoaded)
{
    struct Case {
        const char* why;
        bool podcasts;
        int64_t integerId;
        int expectedKind;
        // The id takes the low 32 bits as a signed number: 0x180000001 keeps 0x80000001, which
        // reads as -2147483647.
        int64_t expectedId;
    };
    const Case cases[] = {
        {"stations", false, 7, 24, 7},
        {"podcasts", true, 7, 29, 7},
        {"a number beyond 32 bits is narrowed and sign-extended", false, 0x180000001LL, 24, -2147483647LL},
    };
    for (const Case& c : cases) {
        Data::NavItem item;
        // The flag picks the section's kind, 29 when set and 24 when not. It is used up there: the
        // section's own option is expected to stay false even in the podcasts case.
        item.option = c.podcasts;
        item.integerId = c.integerId;
        item.stringId = "jazz";
        RadiosBrowsePage page(item);
        int announced = 0, completed = 0;
        // A true argument adds 1 and a false one adds 100, so the total of 2 expected below proves
        // both the number of calls and that each passed true.
        page.contentChanged = [&](bool changed) { announced += changed ? 1 : 100; };
        page.buildSections([&] { ++completed; });
        page.buildSections([&] { ++completed; });
        EXPECT_EQ(page.viewType(), Data::NavViewType::radiosBrowse) << c.why;
        EXPECT_EQ(page.headerType(), Controller::PageHeaderType::none) << c.why;
        ASSERT_EQ(page.sections.size(), 1u) << c.why;
        const Data::StackSection& s = page.sections.front();
        EXPECT_EQ(s.kind, c.expectedKind) << c.why;
        EXPECT_EQ(s.integerId, c.expectedId) << c.why;
        EXPECT_EQ(s.stringId, "jazz") << c.why;
        EXPECT_EQ(s.otherIntegerId, -1) << c.why;
        EXPECT_TRUE(s.title.empty() && !s.service && !s.streamingArtistId && s.otherStringId.empty() && !s.option)
            << c.why;
        EXPECT_TRUE(s.allowCollapsedDisplay && s.showsBreadcrumb) << c.why;
        EXPECT_EQ(announced, 2) << c.why;
        EXPECT_EQ(completed, 2) << c.why;
    }
}

}  // namespace TestFile_presenters_pages_RadiosBrowsePageTest
