#include "platform/rapidjson/JsonParse.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace Corvelane::Platform {
namespace TestFile_platform_rapidjson_JsonParseTest {
namespace {

std::string nested(std::size_t depth, const std::string& inner = "1")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

struct ParseCase {
    const char* name;
    std::string text;
    bool parses;
    std::size_t errorOffset;  // where a refused text's error stands (npos: not checked)
};

TEST(JsonParse, NestingPastTheLimitIsRefusedAtTheBracketThatGoesPastIt)
{
    const std::vector<ParseCase> cases = {
        {"at the limit", nested(kJsonMaxDepth), true, std::string::npos},
        {"one past the limit", nested(kJsonMaxDepth + 1), false, kJsonMaxDepth},
        {"200,000 open brackets", std::string(200000, '['), false, kJsonMaxDepth},
        {"400,000 objects", std::string(400000, '{'), false, std::string::npos},
        {"mixed objects and arrays", [] {
             std::string s;
             for (int i = 0; i < 300; ++i)
                 s += "{\"a\":[";
             return s;
         }(), false, std::string::npos},
        {"brackets inside strings do not nest", "[\"" + std::string(100000, '[') + "\\\"{{\"]", true, std::string::npos},
        {"deep enough after a long string", "[\"]]]]\"," + nested(kJsonMaxDepth - 1) + "]", true, std::string::npos},
        {"not JSON", "{\"a\":", false, std::string::npos},
        {"empty", "", false, std::string::npos},
        {"a trailing second value", "[1] [2]", false, std::string::npos},
    };
    for (const auto& c : cases) {
        rapidjson::Document document;
        EXPECT_EQ(parseJsonText(document, c.text), c.parses) << c.name;
        EXPECT_EQ(document.HasParseError(), !c.parses) << c.name;
        if (!c.parses && c.errorOffset != std::string::npos) {
            EXPECT_EQ(document.GetErrorOffset(), c.errorOffset) << c.name;
        }
    }
}

TEST(JsonParse, ModesKeepTheirMeaning)
{
    rapidjson::Document document;
    ASSERT_TRUE(parseJsonText(document, "[0.1000000000000000055511151231257827]", JsonParseMode::fullPrecision));
    EXPECT_EQ(document[0].GetDouble(), 0.1);
    EXPECT_TRUE(parseJsonText(document, "[\"\xff\"]"));
    EXPECT_FALSE(parseJsonText(document, "[\"\xff\"]", JsonParseMode::validateEncoding));
    EXPECT_FALSE(parseJsonText(document, std::string(1000, '[') + "\"\xff\"", JsonParseMode::validateEncoding));
}

// Every parse of JSON in the program goes through the helper above; a direct call to the
// parser anywhere else is how the deep-nesting crashes came in.
TEST(JsonParse, NoOtherParseCallInTheProgram)
{
    namespace fs = std::filesystem;
    const std::regex call(R"((\.|->)\s*Parse(Insitu|Stream)?\s*(<[^;]*>)?\s*\(|nlohmann::[a-z_]*json::parse|json::parse\s*\(|(\.|->)\s*ParseStream\s*<)");
    std::vector<std::string> found;
    std::size_t scanned = 0;
    for (const char* top : {"app", "analysis", "audio", "controller", "foundation", "library", "platform", "presenters",
                            "remote", "renderers", "streaming", "ui", "fuzz"}) {
        const fs::path root = fs::path(Testing::sourceDir()) / top;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            const std::string relative = fs::relative(entry.path(), Testing::sourceDir()).string();
            if (relative.rfind("platform/rapidjson/", 0) == 0)
                continue;
            ++scanned;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
                if (std::regex_search(line, call))
                    found.push_back(relative + ":" + std::to_string(number) + ": " + line);
        }
    }
    EXPECT_GT(scanned, 500u);
    std::ostringstream list;
    for (const auto& f : found)
        list << f << "\n";
    EXPECT_TRUE(found.empty()) << "parse JSON through Platform::parseJsonText instead:\n" << list.str();
}

}  // namespace
}  // namespace TestFile_platform_rapidjson_JsonParseTest
}  // namespace Corvelane::Platform
