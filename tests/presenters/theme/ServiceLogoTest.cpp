// SPDX-License-Identifier: GPL-3.0-or-later
// The small service logo: which artwork each stored service number gives, and the theme and
// button flags it is drawn with.

#include "presenters/theme/ServiceLogo.h"

#include "presenters/theme/Palette.h"

#include <gtest/gtest.h>

#include <climits>

namespace TestFile_presenters_theme_ServiceLogoTest {

using namespace Corvelane::Theme;

TEST(ServiceLogo, EachServiceNumberGivesItsArtworkAndAnyOtherNone)
{
    const bool wasDark = darkModeEnabled();
    struct Case {
        std::int32_t service;
        std::optional<ServiceLogoArt> art;
    };
    const Case cases[] = {{0, ServiceLogoArt::qobuz}, {1, ServiceLogoArt::hraStreaming}, {2, ServiceLogoArt::tidal},
                          {3, std::nullopt},          {-1, std::nullopt},                {INT_MIN, std::nullopt},
                          {INT_MAX, std::nullopt}};
    for (const bool dark : {false, true}) {
        setDarkModeEnabled(dark);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.service);
            const auto logo = serviceSmallLogo(c.service, true, false);
            ASSERT_EQ(logo.has_value(), c.art.has_value());
            if (!logo) continue;
            EXPECT_EQ(*logo, (ServiceLogoDrawing{*c.art, dark, true, false}));
        }
    }
    // The button's own states pass through as they are.
    EXPECT_EQ(serviceSmallLogo(2, false, true), (ServiceLogoDrawing{ServiceLogoArt::tidal, true, false, true}));
    setDarkModeEnabled(wasDark);
}

}  // namespace TestFile_presenters_theme_ServiceLogoTest
