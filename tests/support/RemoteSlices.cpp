// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RemoteSlices.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>

namespace Corvelane::Testing {

// Checks the text of a list page for tests, either by parsing it as JSON and comparing its two
// counts, or by comparing it byte for byte with an expected page.
void expectSlicePage(const std::string& page, std::size_t listed, std::size_t items)
{
    rapidjson::Document document;
    document.Parse(page.c_str());
    ASSERT_TRUE(document.IsObject() && document.HasMember("items")) << page.substr(0, 200);
    EXPECT_EQ(document["totalItems"].GetUint64(), listed);
    EXPECT_EQ(document["items"].Size(), items);
}

std::string pageDifference(const std::string& page, const std::string& expected)
{
    if (page == expected) return {};
    // Given both ends, mismatch stops at the shorter text: "abc" against "abcd" differs from byte
    // 3, where the first substr is empty.
    const auto differs = std::mismatch(page.begin(), page.end(), expected.begin(), expected.end());
    return "from byte " + std::to_string(differs.first - page.begin()) + ": " +
           page.substr(std::size_t(differs.first - page.begin()), 160) + "\n  where a whole read gives: " +
           expected.substr(std::size_t(differs.second - expected.begin()), 160);
}

}  // namespace Corvelane::Testing
