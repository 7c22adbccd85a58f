// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rapidjson/JsonParse.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace Corvelane::Platform {
namespace TestFile_platform_rapidjson_JsonParseTest {
namespace {

// Holds the JSON parse helper to its nesting limit, its modes and its place as the program's only
// caller of the parser. Texts built here, many by wrapping a value in brackets (depth 2 gives
// [[1]]), go through parseJsonText into a fresh document; the resulting tree is measured with an
// explicit stack and, where the case gives a shape, written out again and compared. The last test
// parses no JSON: it reads the source folders line by line and lists each line that calls a parser
// directly.
std::string nested(std::size_t depth, const std::string& inner = "1")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The deepest nesting of arrays and objects in `value`, walked without recursion.
std::size_t treeDepth(const rapidjson::Value& value)
{
    std::size_t deepest = 0;
    // Each entry pairs a value with the number of containers around it. For [1,[2]] the root
    // enters at 0 and counts 1, the inner array enters at 1 and counts 2, and the numbers add
    // nothing. The stack lives on the heap, so a tree far deeper than the limit would fail the
    // test, not exhaust the call stack.
    std::vector<std::pair<const rapidjson::Value*, std::size_t>> pending = {{&value, 0}};
    while (!pending.empty()) {
        // This has to be a copy: the entry is popped at once, and the pushes below may move the
        // vector's storage.
        const auto [v, depth] = pending.back();
        pending.pop_back();
        if (v->IsArray()) {
            deepest = std::max(deepest, depth + 1);
            for (const auto& element : v->GetArray())
                pending.emplace_back(&element, depth + 1);
        } else if (v->IsObject()) {
            deepest = std::max(deepest, depth + 1);
            // Only member values are followed, since names are strings and cannot nest.
            for (const auto& member : v->GetObject())
                pending.emplace_back(&member.value, depth + 1);
        }
    }
    return deepest;
}

// The depth and the shape are looked at only when the text parses; an empty shape means the tree
// is not compared.
struct ParseCase {
    const char* name;
    std::string text;
    bool parses;
    std::size_t depth;  // of the parsed tree
    std::string shape;  // the parsed tree written out again, when short enough to compare
};

TEST(JsonParse, NothingParsedNestsPastTheLimitAndTheValuesBesideADeepOneStay)
{
    const std::size_t max = kJsonMaxDepth;
    const std::vector<ParseCase> cases = {
        {"at the limit", nested(max), true, max, ""},
        {"one past the limit: the innermost array reads as null", nested(max + 1), true, max, ""},
        {"a million levels between two neighbours", "[1," + nested(1000000) + ",3]", true, max, ""},
        {"a deep member beside others", "{\"a\":1,\"b\":" + nested(500000) + ",\"c\":[2]}", true, max, ""},
        {"200,000 open brackets", std::string(200000, '['), false, 0, ""},
        {"400,000 open objects", std::string(400000, '{'), false, 0, ""},
        {"objects in arrays, closed", [] {
             // 300 rounds open two containers each, 600 levels in all, so objects and arrays must
             // count towards one limit together.
             std::string s;
             for (int i = 0; i < 300; ++i)
                 s += "{\"a\":[";
             s += "1";
             for (int i = 0; i < 300; ++i)
                 s += "]}";
             return s;
         }(), true, max, ""},
        {"brackets inside strings do not nest", "[\"" + std::string(100000, '[') + "\\\"{{\"]", true, 1, ""},
        {"shallow text is read as written", "{\"a\":[1,{\"b\":null}],\"c\":\"]\"}", true, 3,
         "{\"a\":[1,{\"b\":null}],\"c\":\"]\"}"},
        {"not JSON", "{\"a\":", false, 0, ""},
        {"empty", "", false, 0, ""},
        {"a trailing second value", "[1] [2]", false, 0, ""},
    };
    for (const auto& c : cases) {
        rapidjson::Document document;
        EXPECT_EQ(parseJsonText(document, c.text), c.parses) << c.name;
        // The return value and the document's own error state have to agree, as a caller may look
        // at either.
        EXPECT_EQ(document.HasParseError(), !c.parses) << c.name;
        if (!c.parses)
            continue;
        EXPECT_EQ(treeDepth(document), c.depth) << c.name;
        if (!c.shape.empty()) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            document.Accept(writer);
            // The writer puts no spaces between tokens, so a shape in the table must be written
            // without them too.
            EXPECT_EQ(buffer.GetString(), c.shape) << c.name;
        }
    }
    // The neighbours of the deep value are the values written.
    rapidjson::Document document;
    ASSERT_TRUE(parseJsonText(document, "[1," + nested(1000000) + ",3]"));
    // Three elements mean that the deep value still fills its place between the neighbours. The
    // indexing below relies on this size, so a wrong one ends the test here.
    ASSERT_EQ(document.Size(), 3u);
    EXPECT_EQ(document[0].GetInt(), 1);
    EXPECT_EQ(document[2].GetInt(), 3);
    // The answer is the offset of the first bracket past the limit. This text opens with max + 1
    // brackets at offsets 0 to max, so the one too many is at max; text within the limit gives
    // npos.
    EXPECT_EQ(jsonNestingExceededAt(nested(max + 1)), max);
    EXPECT_EQ(jsonNestingExceededAt(nested(max)), std::string_view::npos);
}

TEST(JsonParse, ModesKeepTheirMeaning)
{
    rapidjson::Document document;
    // The number has more digits than a double can hold. The comparison is exact, so a result off
    // by even the last bit fails.
    ASSERT_TRUE(parseJsonText(document, "[0.1000000000000000055511151231257827]", JsonParseMode::fullPrecision));
    EXPECT_EQ(document[0].GetDouble(), 0.1);
    // The byte 0xff occurs nowhere in UTF-8: the default mode lets it through, and
    // validateEncoding refuses it.
    EXPECT_TRUE(parseJsonText(document, "[\"\xff\"]"));
    EXPECT_FALSE(parseJsonText(document, "[\"\xff\"]", JsonParseMode::validateEncoding));
    // Nesting past the limit must not cost the encoding check: the bad byte is still refused when
    // a too deep value follows it.
    EXPECT_FALSE(parseJsonText(document, "[\"\xff\"," + nested(1000) + "]", JsonParseMode::validateEncoding));
}

// Every parse of JSON in the program goes through the helper above; a direct call to the
// parser anywhere else is how the deep-nesting crashes came in.
TEST(JsonParse, NoOtherParseCallInTheProgram)
{
    namespace fs = std::filesystem;
    // The member forms need a dot or an arrow before a capital Parse, so document.Parse<0>(text)
    // matches and Platform::parseJsonText(document, text) does not.
    const std::regex call(R"((\.|->)\s*Parse(Insitu|Stream)?\s*(<[^;]*>)?\s*\(|nlohmann::[a-z_]*json::parse|json::parse\s*\(|(\.|->)\s*ParseStream\s*<)");
    std::vector<std::string> found;
    std::size_t scanned = 0;
    for (const char* top : {"app", "analysis", "audio", "controller", "foundation", "library", "platform", "presenters",
                            "remote", "renderers", "streaming", "ui", "fuzz"}) {
        const fs::path root = fs::path(Testing::sourceDir()) / top;
        // The iterator throws when a folder in the list does not exist, so a renamed folder fails
        // the test and does not silently drop out of the scan.
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            const std::string relative = fs::relative(entry.path(), Testing::sourceDir()).string();
            // A search from the end limited to position 0 is a test for a prefix. The helper's own
            // folder is left out, as the parser is called there.
            if (relative.rfind("platform/rapidjson/", 0) == 0)
                continue;
            ++scanned;
            std::ifstream in(entry.path());
            std::string line;
            // Every form the pattern knows spells "Parse" or "parse": a line without "arse" is
            // passed over before the (slow) regular expression.
            for (int number = 1; std::getline(in, line); ++number)
                if (line.find("arse") != std::string::npos && std::regex_search(line, call))
                    found.push_back(relative + ":" + std::to_string(number) + ": " + line);
        }
    }
    // An empty list of findings proves something only if files were read, so a scan that met too
    // few of them fails.
    EXPECT_GT(scanned, 500u);
    std::ostringstream list;
    for (const auto& f : found)
        list << f << "\n";
    EXPECT_TRUE(found.empty()) << "parse JSON through Platform::parseJsonText instead:\n" << list.str();
}

}  // namespace
}  // namespace TestFile_platform_rapidjson_JsonParseTest
}  // namespace Corvelane::Platform
