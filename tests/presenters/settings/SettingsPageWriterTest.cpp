// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page writer against RapidJSON's streaming writer, which the remote app's
// pages were first written with: the same bytes for texts that need escaping (quotes,
// backslashes, every control character, UTF-8, DEL), for numbers, and for nesting.

#include "presenters/settings/SettingsPageWriter.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_SettingsPageWriterTest {
namespace {

std::string everyByteBelowSpace()
{
    std::string text;
    for (int c = 0; c < 0x20; ++c) text.push_back(static_cast<char>(c));
    return text;
}

}  // namespace

TEST(SettingsPageWriter, WritesTheSameBytesAsTheStreamingWriter)
{
    std::vector<std::string> texts = {
        "", "plain", "a \"quoted\" word", "back\\slash", everyByteBelowSpace(), "tab\tline\nfeed\r",
        "Ünïcødé ♫ 音楽 🎵", std::string("nul\0inside", 10), "del\x7f", "/slash/", "\x80\xff broken",
    };
    // Texts longer than one eight-byte word, with a byte that needs care (or a high byte,
    // which needs none) at every place of the first two words.
    for (const char special : {'"', '\\', '\n', '\x01', '\x1f', '\x7f', '\x80'})
        for (std::size_t at = 0; at < 18; ++at) {
            std::string text(18, 'x');
            text[at] = special;
            texts.push_back(text);
        }
    const std::vector<double> reals = {0, 0.5, -0.0, 1.0 / 3, 1e21, 123456789.125, -2.5e-7, 100};

    Settings::SettingsPageWriter ours;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> theirs(buffer);
    theirs.StartArray();
    for (const auto& text : texts) {
        ours.beginItem(text);
        theirs.StartObject();
        theirs.Key("type");
        theirs.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        ours.key(text);
        theirs.Key(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        ours.beginArray();
        theirs.StartArray();
        for (const double real : reals) {
            ours.real(real);
            theirs.Double(real);
        }
        ours.flag(true);
        theirs.Bool(true);
        ours.beginObject();
        theirs.StartObject();
        ours.endObject();
        theirs.EndObject();
        ours.endArray();
        theirs.EndArray();
        ours.endItem();
        theirs.EndObject();
    }
    ours.slider("volume", true, "50 %", false, -3.9, 1e19, 42.7);
    ours.enumeration("Order", "order", {"a", "b\"c"}, 1);
    theirs.StartObject();
    theirs.Key("type");
    theirs.String("slider");
    theirs.Key("settingId");
    theirs.String("volume");
    theirs.Key("minValue");
    theirs.Int64(-3);
    theirs.Key("maxValue");
    theirs.Int64(0);
    theirs.Key("currentValue");
    theirs.Int64(42);
    theirs.Key("isInt");
    theirs.Bool(true);
    theirs.Key("text");
    theirs.String("50 %");
    theirs.Key("enabled");
    theirs.Bool(false);
    theirs.EndObject();
    theirs.StartObject();
    theirs.Key("type");
    theirs.String("enum");
    theirs.Key("name");
    theirs.String("Order");
    theirs.Key("settingId");
    theirs.String("order");
    theirs.Key("enumValues");
    theirs.StartArray();
    theirs.String("a");
    theirs.String("b\"c");
    theirs.EndArray();
    theirs.Key("selectedValueIndex");
    theirs.Int(1);
    theirs.Key("enabled");
    theirs.Bool(true);
    theirs.EndObject();
    theirs.EndArray();
    EXPECT_EQ(ours.document(), std::string(buffer.GetString(), buffer.GetSize()));
    // The document can be taken again.
    EXPECT_EQ(ours.document(), std::string(buffer.GetString(), buffer.GetSize()));
}

// Items written apart and placed with raw() give the page written in one go, wherever they
// stand: first, between items, last, and when there are none.
TEST(SettingsPageWriter, ItemsTakenApartArePlacedAsWritten)
{
    const auto writeParts = [](Settings::SettingsPageWriter& page, int from, int to) {
        for (int i = from; i < to; ++i) {
            if (i % 2 == 0) page.boolean("switch \"" + std::to_string(i) + "\"", "id" + std::to_string(i), i % 4 == 0);
            else page.enumeration("choice", "id" + std::to_string(i), {"a", "b\n"}, 1, true, "sure?", "OK");
        }
    };
    for (const auto& [first, last] : std::vector<std::pair<int, int>>{{0, 2}, {1, 3}, {2, 4}, {2, 2}, {0, 4}}) {
        SCOPED_TRACE(std::to_string(first) + " to " + std::to_string(last));
        Settings::SettingsPageWriter whole;
        writeParts(whole, 0, 4);
        Settings::SettingsPageWriter apart(16);
        writeParts(apart, first, last);
        const std::string items = apart.takeItems();
        Settings::SettingsPageWriter placed;
        writeParts(placed, 0, first);
        if (!items.empty()) placed.raw(items);
        writeParts(placed, last, 4);
        EXPECT_EQ(placed.takeDocument(), whole.document());
    }
}

}  // namespace TestFile_presenters_settings_SettingsPageWriterTest
}  // namespace Corvelane::Testing
