// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/StreamingPurchasedPage.h"

#include "foundation/strings/LocalizedString.h"
#include "streaming/client/StreamingServiceClient.h"

namespace Corvelane::Controller {

// Builds the purchases page of one service from the kinds its client reports, albums ahead of
// tracks. The client is looked up at build time through the stored function and not kept, so a
// rebuild sees the client of that moment.
StreamingPurchasedPage::StreamingPurchasedPage(Streaming::Service service, ClientLookup client)
    : service(service), m_client(std::move(client))
{
    zoomable = true;
}

void StreamingPurchasedPage::buildSections(std::function<void()> completion)
{
    constexpr std::uint32_t kSellsTracks = 1;
    constexpr std::uint32_t kSellsAlbums = 2;
    // An empty lookup or a null client gives kinds 0: the page then has no sections but still
    // announces itself and completes.
    const auto client = m_client ? m_client() : nullptr;
    const std::uint32_t kinds = client ? client->purchaseKinds() : 0;
    std::vector<Data::StackSection> purchased;
    auto add = [this, &purchased](Data::StackContentKind kind, const char* title, std::int64_t breadcrumbEntry) {
        Data::StackSection section;
        section.kind = kind;
        section.title = Util::localizedString(title);
        section.service = service;
        section.integerId = -1;
        section.otherIntegerId = -1;
        section.allowCollapsedDisplay = true;
        // Each section fills its own entry of the breadcrumb's info line.
        section.showsBreadcrumb = true;
        section.breadcrumbIndex = breadcrumbEntry;
        section.breadcrumbAtIndex = true;
        purchased.push_back(std::move(section));
    };
    // The breadcrumb entry belongs to the kind, not to the position: a service that sells tracks
    // alone still fills entry 1.
    if (kinds & kSellsAlbums) add(17, "StackStreamingPurchasedAlbums", 0);
    if (kinds & kSellsTracks) add(45, "StackStreamingPurchasedTracks", 1);
    sections = std::move(purchased);
    if (contentChanged) contentChanged(true);
    if (completion) completion();
}

}  // namespace Corvelane::Controller
