// SPDX-License-Identifier: GPL-3.0-or-later
// The purchases page of a service: the sections by what the service sells; and the header an
// artist page shows the remote.

#include "foundation/records/NavItem.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"
#include "presenters/pages/StackPageFactory.h"
#include "presenters/pages/StreamingPurchasedPage.h"
#include "remote/navigation/StackDocuments.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_StreamingPurchasedPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

class SellingClient final : public Streaming::UnavailableServiceClient {
public:
    // Inside the initializer kinds(kinds) the outer name is the member and the inner one the
    // parameter.
    SellingClient(Service service, std::uint32_t kinds) : UnavailableServiceClient(service), kinds(kinds) {}
    // What the page goes by when it picks its sections: the cases below answer 2, 3 and 0 for one,
    // two and no sections.
    std::uint32_t purchaseKinds() const override { return kinds; }
    std::uint32_t kinds;
};

}  // namespace

TEST(StreamingPurchasedPage, SectionsFollowWhatTheServiceSells)
{
    struct Case {
        const char* why;
        Service service;
        std::uint32_t kinds;
        std::vector<Data::StackContentKind> sections;
    };
    // The service and what it sells vary separately: Qobuz appears with 3 and with 0, so the
    // sections must come from the client's answer and not from the service's name.
    const Case cases[] = {
        {"albums only", Service::HRA, 2, {17}},
        {"albums, then tracks", Service::Qobuz, 3, {17, 45}},
        {"albums, then tracks", Service::TIDAL, 3, {17, 45}},
        {"nothing sold", Service::Qobuz, 0, {}},
    };
    for (const auto& c : cases) {
        auto client = std::make_shared<SellingClient>(c.service, c.kinds);
        // The page is given a function that returns the client. The lambda holds its own shared
        // pointer, so the client lives as long as the page can ask for it.
        StreamingPurchasedPage page(c.service, [client] { return client; });
        int changed = 0;
        page.contentChanged = [&changed](bool) { ++changed; };
        int done = 0;
        page.buildSections([&done] { ++done; });
        // Checked right after the call with no queue run in between, so the build has to complete
        // before it returns, also when nothing is sold.
        EXPECT_EQ(done, 1) << c.why;
        EXPECT_EQ(changed, 1) << c.why;
        // The loop below indexes both lists by the expected size, so a shorter page must end the
        // test here.
        ASSERT_EQ(page.sections.size(), c.sections.size()) << c.why;
        for (std::size_t i = 0; i < c.sections.size(); ++i) {
            const auto& section = page.sections[i];
            EXPECT_EQ(section.kind, c.sections[i]) << c.why;
            EXPECT_EQ(section.service, c.service) << c.why;
            EXPECT_EQ(section.integerId, -1);
            EXPECT_EQ(section.otherIntegerId, -1);
            EXPECT_TRUE(section.allowCollapsedDisplay);
            // The breadcrumb index follows the kind, 0 for 17 and 1 for the other one, which here
            // equals the section's place.
            EXPECT_EQ(section.breadcrumbIndex, section.kind == 17 ? 0 : 1);
        }
        EXPECT_EQ(page.viewType(), Data::NavViewType::streamingPurchased);
        EXPECT_EQ(static_cast<int>(page.viewType()), 20);
        EXPECT_EQ(page.headerType(), PageHeaderType::none);
    }
    // A second page without a contentChanged callback and with an empty completion: the build must
    // cope with both being unset.
    StreamingPurchasedPage page(Service::Qobuz, [] { return std::make_shared<SellingClient>(Service::Qobuz, 3); });
    page.buildSections(nullptr);
    ASSERT_EQ(page.sections.size(), 2u);
    EXPECT_EQ(page.sections[0].title, Util::localizedString("StackStreamingPurchasedAlbums"));
    EXPECT_EQ(page.sections[1].title, Util::localizedString("StackStreamingPurchasedTracks"));
    // Without a client the page has nothing to show.
    StreamingPurchasedPage offline(Service::Qobuz, nullptr);
    // Here the function that supplies the client is itself empty, so the build has to check it
    // before calling it.
    offline.buildSections(nullptr);
    EXPECT_TRUE(offline.sections.empty());
}

TEST(ArtistPageHeader, TheRemoteHeaderOfAnArtistPageIsTheArtistHeader)
{
    Data::NavItem item;
    item.viewType = Data::NavViewType::artistDetails;
    item.integerId = 123456;
    item.service = Service::Qobuz;
    // The page is built without an application controller, which the factory must accept for this
    // kind of item in a remote request.
    auto page = buildStackPage(nullptr, item, ListModelMode::RemoteRequest);
    ASSERT_TRUE(page);
    EXPECT_EQ(static_cast<int>(page->viewType()), 9);
    Remote::RemotePageEntry entry;
    entry.page = remoteStackPage(page, nullptr);
    const std::string header = Remote::stackHeaderJson(entry);
    // Only the type member is looked for, so other members of the header may change without
    // breaking this test.
    EXPECT_NE(header.find(R"("type":"artist")"), std::string::npos) << header;
}

}  // namespace TestFile_presenters_pages_StreamingPurchasedPageTest
