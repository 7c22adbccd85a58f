// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the user bought at one streaming service: the purchased albums, then the purchased
// tracks, each only when the service sells that kind. Main thread.

#include "presenters/pages/StackPage.h"

#include <functional>
#include <memory>

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class StreamingPurchasedPage final : public StackPage {
public:
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>()>;

    // A navigation item without a service opens the Qobuz purchases.
    StreamingPurchasedPage(Streaming::Service service, ClientLookup client);

    Data::NavViewType viewType() const override { return Data::NavViewType::streamingPurchased; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    // Albums (kind 17) when the service sells them, then tracks (kind 45); none without a client.
    void buildSections(std::function<void()> completion) override;

    const Streaming::Service service;

private:
    ClientLookup m_client;
};

}  // namespace Corvelane::Controller
