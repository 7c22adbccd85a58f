// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming genres selection and the radio search pages: one section each, built from
// the navigation item, and still one after a second build.

#include "presenters/pages/StreamingGenresSelectionPage.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_StreamingGenresSelectionPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

// A page that overrides nothing of the base's behaviour.
struct TestPage : StackPage {
    // Overridden with a fixed answer so that the struct can be created; the test reads nothing
    // from it but the zoom fields, which therefore keep the values StackPage starts with.
    Data::NavViewType viewType() const override { return Data::NavViewType::streamingGenresSelection; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    // Completes at once and adds no section. An empty function would throw here, so a caller has
    // to pass a real one.
    void buildSections(std::function<void()> completion) override { completion(); }
};

TEST(StreamingGenresSelectionPage, OneGenreSelectionOfTheItemsServiceTidalWhenItNamesNone)
{
    for (const auto service : {std::optional<Streaming::Service>(), std::optional(Streaming::Service::Qobuz)}) {
        Data::NavItem item;
        item.service = service;
        item.integerId = 12;
        StreamingGenresSelectionPage page(item);
        int announced = 0, completed = 0;
        // A true announcement adds 1 and a false one 100, so the total of 2 checked below means
        // two builds that each announced true. One true and one false would give 101.
        page.contentChanged = [&](bool changed) { announced += changed ? 1 : 100; };
        page.buildSections([&] { ++completed; });
        // The second build runs on the same page object, so a build that appended would leave two
        // sections.
        page.buildSections([&] { ++completed; });
        EXPECT_EQ(page.viewType(), Data::NavViewType::streamingGenresSelection);
        EXPECT_EQ(page.headerType(), PageHeaderType::none);
        // A list of genres has no cell size to zoom: the header's slider stays as any page's.
        const TestPage plain;
        EXPECT_EQ(page.zoomable, plain.zoomable);
        EXPECT_EQ(page.zoomMinimum, plain.zoomMinimum);
        EXPECT_EQ(page.zoomMaximum, plain.zoomMaximum);
        // This stops the test when the count is wrong, since front() on an empty list is
        // undefined.
        ASSERT_EQ(page.sections.size(), 1u);
        const Data::StackSection& s = page.sections.front();
        EXPECT_EQ(s.kind, 6);
        EXPECT_EQ(s.integerId, 12);
        // With no service in the item the section gets TIDAL; with Qobuz in the item it gets
        // Qobuz.
        EXPECT_EQ(s.service, service.value_or(Streaming::Service::TIDAL));
        EXPECT_EQ(s.otherIntegerId, -1);
        EXPECT_TRUE(s.allowCollapsedDisplay);
        EXPECT_TRUE(s.title.empty() && s.stringId.empty() && s.otherStringId.empty() && !s.option);
        EXPECT_EQ(announced, 2);
        EXPECT_EQ(completed, 2);
    }
}

TEST(SearchRadiosPage, OneSectionOfTheSearchTextHoweverOftenBuilt)
{
    // An empty text, an ordinary one and one of 5000 characters must all reach the section
    // unchanged, so nothing on the way may reject or shorten them.
    for (const std::string& text : {std::string(), std::string("late night jazz"), std::string(5000, 'x')}) {
        Data::NavItem item;
        item.stringId = text;
        item.option = true;
        SearchRadiosPage page(item);
        int completed = 0;
        page.contentChanged = [](bool) {};
        page.buildSections([&] { ++completed; });
        page.buildSections([&] { ++completed; });
        EXPECT_EQ(page.viewType(), Data::NavViewType::searchRadios);
        ASSERT_EQ(page.sections.size(), 1u) << "a second build replaces, never appends";
        const Data::StackSection& s = page.sections.front();
        EXPECT_EQ(s.kind, 27);
        EXPECT_EQ(s.stringId, text);
        EXPECT_EQ(s.integerId, -1);
        EXPECT_EQ(s.otherIntegerId, -1);
        EXPECT_TRUE(s.option);
        EXPECT_FALSE(s.service.has_value());
        EXPECT_EQ(completed, 2);
    }
}

}  // namespace TestFile_presenters_pages_StreamingGenresSelectionPageTest
