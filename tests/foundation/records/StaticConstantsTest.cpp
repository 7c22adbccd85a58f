// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/AdminLists.h"
#include "foundation/records/OnlineService.h"
#include "foundation/records/StreamingService.h"
#include "foundation/records/TrackAttributeOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace TestFile_foundation_records_StaticConstantsTest {

using Corvelane::Streaming::Service;

// Pins constants and small lookups that other code relies on: the services with their numbers and
// words, the order of track attributes, the two admin lists and the addresses built from the
// online service host. The service tests go from word or number to Service and back. The address
// tests change a host setting shared by the whole process, so they read it first and put it back
// at the end.
TEST(StaticConstants, ServicesIterateQobuzTidalHra)
{
    const std::vector<Service> order(Corvelane::Streaming::allServices.begin(),
                                     Corvelane::Streaming::allServices.end());
    EXPECT_EQ(order, (std::vector<Service>{Service::Qobuz, Service::TIDAL, Service::HRA}));
    // The numbers do not follow the order above: TIDAL comes second in the list but has number 2,
    // while HRA comes last with number 1.
    EXPECT_EQ(static_cast<int>(Service::Qobuz), 0);
    EXPECT_EQ(static_cast<int>(Service::HRA), 1);
    EXPECT_EQ(static_cast<int>(Service::TIDAL), 2);
}

TEST(StaticConstants, ServiceWords)
{
    struct Case {
        const char* word;
        std::optional<Service> service;
    };
    const std::vector<Case> cases{
        {"qobuz", Service::Qobuz},
        {"hrastreaming", Service::HRA},
        {"tidal", Service::TIDAL},
        {"Qobuz", std::nullopt},          // names are case-sensitive
        {"hraStreaming", std::nullopt},   // only the lower-case stored word
        {"", std::nullopt},
        {"tidal ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Corvelane::Streaming::serviceFromWord(c.word), c.service);
        // The way back is tried just for words that name a service; the others have no Service to
        // turn into a word.
        if (c.service) {
            EXPECT_EQ(Corvelane::Streaming::serviceWord(*c.service), c.word);
        }
    }
    // Embedded zero byte: "tidal\0x" is not "tidal".
    EXPECT_EQ(Corvelane::Streaming::serviceFromWord(std::string_view("tidal\0x", 7)), std::nullopt);
    // 7 matches none of the three services, and the answer is an empty word.
    EXPECT_EQ(Corvelane::Streaming::serviceWord(static_cast<Service>(7)), "");
    EXPECT_EQ(Corvelane::Streaming::serviceFromNumber(2), Service::TIDAL);
    EXPECT_EQ(Corvelane::Streaming::serviceFromNumber(3), std::nullopt);
    EXPECT_EQ(Corvelane::Streaming::serviceFromNumber(-1), std::nullopt);
}

TEST(StaticConstants, TrackAttributeOrderIsAPermutationStartingAt3)
{
    const auto& order = Corvelane::Data::trackAttributeOrder;
    // An ASSERT, because front(), back() and the indexing below need the 37 entries to be there.
    ASSERT_EQ(order.size(), 37u);
    EXPECT_EQ(order.front(), 3u);
    EXPECT_EQ(order.back(), 34u);
    // Sorting a copy leaves the shared constant alone. If the sorted values are exactly 0 to 36,
    // no index is missing or doubled.
    auto sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (std::uint32_t i = 0; i < 37; ++i)
        EXPECT_EQ(sorted[i], i);
}

TEST(StaticConstants, AdminListsStartEmptyAndLastfmAddress)
{
    EXPECT_TRUE(Corvelane::Controller::allowedAudioDeviceModelIds.empty());
    EXPECT_TRUE(Corvelane::Controller::syncedLibraryPaths.empty());
    const auto saved = Corvelane::Net::onlineServiceHost();
    // No built-in host: until one is set, nothing is sent to the online service.
    EXPECT_EQ(saved, "");
    Corvelane::Net::setOnlineServiceHost("127.0.0.1:8080");
    EXPECT_EQ(Corvelane::Net::lastfmApiBase(), "https://127.0.0.1:8080/api/lastfm");
    // The checks above are EXPECTs, which carry on after a failure, so the host is still restored
    // for later tests.
    Corvelane::Net::setOnlineServiceHost(saved);
}

TEST(StaticConstants, RadioDirectoryAddressesFollowTheHostSettingAndAreEmptyWithoutOne)
{
    const auto saved = Corvelane::Net::onlineServiceHost();
    // Cleared explicitly, so the empty answers below do not depend on what the host was before.
    Corvelane::Net::setOnlineServiceHost("");
    EXPECT_EQ(Corvelane::Net::radioDirectoryBaseUrl(), "");
    EXPECT_EQ(Corvelane::Net::radioDirectoryLoginUrl(), "");
    Corvelane::Net::setOnlineServiceHost("directory.test:8443");
    EXPECT_EQ(Corvelane::Net::radioDirectoryBaseUrl(), "https://directory.test:8443/api/airable");
    EXPECT_EQ(Corvelane::Net::radioDirectoryLoginUrl(), Corvelane::Net::radioDirectoryBaseUrl() + "Login");
    Corvelane::Net::setOnlineServiceHost(saved);
}

}  // namespace TestFile_foundation_records_StaticConstantsTest
