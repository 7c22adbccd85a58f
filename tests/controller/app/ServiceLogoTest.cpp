// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/ServiceLogo.h"

#include "foundation/defaults/UserDefaults.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/utilities/ServiceLogos.h"

#include <gtest/gtest.h>

namespace TestFile_controller_app_ServiceLogoTest {

using namespace Corvelane;

TEST(ServiceLogoPng, FollowsTheDarkModeUserDefault)
{
    const Streaming::UnavailableServiceClient tidal(Streaming::Service::TIDAL);
    // The default outlives this test, so its value is kept and put back after the loop.
    const auto saved = Util::UserDefaults::getInteger("DarkMode");
    for (const bool dark : {false, true}) {
        Util::UserDefaults::setInteger("DarkMode", dark ? 1 : 0);
        const auto png = Controller::serviceLogoPng(tidal);
        EXPECT_EQ(png, Streaming::logoPngBytes(tidal.logoPngBase64(dark))) << dark;
        // A PNG signature has eight bytes, with the letters at offsets 1 to 3. Stopping here on a
        // shorter result keeps the iterators below within the data.
        ASSERT_GE(png.size(), 8u);
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    }
    Util::UserDefaults::setInteger("DarkMode", saved);
}

}  // namespace TestFile_controller_app_ServiceLogoTest
