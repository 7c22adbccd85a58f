// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RemoteSlices.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace Corvelane::Testing {

void expectSlicePage(const std::string& page, std::size_t listed, std::size_t items)
{
    rapidjson::Document document;
    document.Parse(page.c_str());
    ASSERT_TRUE(document.IsObject() && document.HasMember("items")) << page.substr(0, 200);
    EXPECT_EQ(document["totalItems"].GetUint64(), listed);
    EXPECT_EQ(document["items"].Size(), items);
}

}  // namespace Corvelane::Testing
