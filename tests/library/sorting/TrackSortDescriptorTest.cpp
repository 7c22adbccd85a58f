// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON form of a track sort criterion.

#include "library/sorting/TrackSortDescriptor.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_library_sorting_TrackSortDescriptorTest {

using namespace Corvelane::Data;

// Two criteria are written into one array and compared with the exact text, so member order and
// spacing count on output. Reading is then tried on a table of inputs, where an empty optional
// marks one that must be refused.
TEST(TrackSortDescriptorJson, RoundTripAndRefusals)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartArray();
    TrackSortDescriptor{12, false}.toJson(writer);
    TrackSortDescriptor{1, true}.toJson(writer);
    writer.EndArray();
    EXPECT_STREQ(buffer.GetString(), R"([{"key":12,"asc":false},{"key":1,"asc":true}])");

    // Members may come in either order and a negative key is accepted, but both members must be
    // present with their exact types. 4294967296 is 2^32, one past what 32 bits hold: cut down to
    // them it would read as key 0, so it has to be refused instead.
    const std::vector<std::pair<std::string, std::optional<TrackSortDescriptor>>> cases = {
        {R"({"key":31,"asc":true})", TrackSortDescriptor{31, true}},
        {R"({"asc":false,"key":-2})", TrackSortDescriptor{-2, false}},
        {R"({"key":31})", std::nullopt},
        {R"({"key":"31","asc":true})", std::nullopt},
        {R"({"key":4294967296,"asc":true})", std::nullopt},
        {R"({"key":1.5,"asc":true})", std::nullopt},
        {R"({"key":1,"asc":1})", std::nullopt},
        {R"([1,true])", std::nullopt},
    };
    for (const auto& [json, expected] : cases) {
        rapidjson::Document document;
        document.Parse(json.c_str());
        if (expected) {
            EXPECT_EQ(TrackSortDescriptor::fromJson(document), *expected) << json;
        } else {
            // Reaching ADD_FAILURE means the input was accepted. The message is compared too, so a
            // runtime_error with another text does not pass for the refusal.
            try {
                TrackSortDescriptor::fromJson(document);
                ADD_FAILURE() << json;
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Unable to construct from JSON object");
            }
        }
    }
}

}  // namespace TestFile_library_sorting_TrackSortDescriptorTest
