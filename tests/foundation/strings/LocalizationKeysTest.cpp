// SPDX-License-Identifier: GPL-3.0-or-later
// Every key the program hands to the localisation lookup has an English text: a key without
// one reaches the window and the remote apps as the bare key. The keys are collected from the
// sources: the texts written in each lookup, and, in a file that looks keys up from a table or
// through a helper, every key-shaped text of that file that is not a setting's name.

#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

namespace TestFile_foundation_strings_LocalizationKeysTest {

using namespace Corvelane;

namespace {

namespace fs = std::filesystem;

// Key-shaped texts in such files that are no key: names of stored settings and formats.
const std::set<std::string> kNotKeys = {
    "RecomputeSortKeysAtNextStart",     // a user default
    "LocalFavoriteTracksSortAscending", // a library preference
    "LocalFavoriteTracksSortCriteria",  // a library preference
    "SearchActiveSources",              // a library preference
    "SourceListShortcuts",              // a library preference
    "SourceListNewPlaylists",           // a library preference
    "CertifiedDeviceProposalAnswered",  // a user default
    "LibraryWritesUnfinished",          // a user default
    "TrackListColumnsLocalTrackList",   // a library preference
    "WavPack",                          // a file format's own name
    "HiRes",                            // a badge's accessible name, the same in every language
};

// The functions that read or write a stored setting: their texts are settings' names.
const char* const kSettingCalls[] = {"getInteger", "setInteger", "getString", "setString", "getValue", "setValue",
                                     "removeValue", "getDouble",  "setDouble", "FindMember", "Key",      "panelVisible",
                                     "serviceKey",  "storeValues"};

// The arguments of every call of `name` in `text`, read up to the closing parenthesis.
std::vector<std::string> callArguments(const std::string& text, const std::string& name)
{
    std::vector<std::string> found;
    for (std::size_t at = text.find(name + "("); at != std::string::npos; at = text.find(name + "(", at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
        std::size_t i = at + name.size() + 1;
        int depth = 1;
        const std::size_t start = i;
        for (; i < text.size() && depth > 0; ++i) {
            const char c = text[i];
            if (c == '(') ++depth;
            else if (c == ')') --depth;
            else if (c == '"' || c == '\'') {
                for (++i; i < text.size() && text[i] != c; ++i)
                    if (text[i] == '\\') ++i;
            }
        }
        found.push_back(text.substr(start, i - start - 1));
    }
    return found;
}

std::vector<std::string> literals(const std::string& text)
{
    static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

std::set<std::string> tableKeys(const std::string& folder)
{
    std::set<std::string> keys;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        const std::string text = Testing::readFile(entry.path().string());
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        EXPECT_TRUE(!document.HasParseError() && document.IsObject()) << entry.path();
        if (document.HasParseError() || !document.IsObject()) continue;
        for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
            keys.insert(member->name.GetString());
    }
    return keys;
}

}  // namespace

TEST(LocalizationKeys, EveryKeyTheProgramLooksUpHasAnEnglishText)
{
    const std::string root = Testing::sourceDir();
    const auto texts = tableKeys(root + "/resources/strings/en");
    const auto helpTexts = tableKeys(root + "/resources/strings/en/help");

    std::map<std::string, std::string> sources;
    for (const char* floor : {"platform", "foundation", "library", "audio", "analysis", "remote", "streaming",
                              "renderers", "controller", "presenters", "ui", "app"}) {
        if (!fs::is_directory(root + "/" + floor)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root + "/" + floor)) {
            const auto extension = entry.path().extension();
            if (extension == ".cpp" || extension == ".h")
                sources[fs::relative(entry.path(), root).string()] = Testing::readFile(entry.path().string());
        }
    }
    std::set<std::string> settingNames;
    for (const auto& [path, text] : sources)
        for (const char* call : kSettingCalls)
            for (const auto& arguments : callArguments(text, call))
                for (const auto& name : literals(arguments)) settingNames.insert(name);

    static const std::regex keyShape("[A-Z][a-z0-9]+[A-Z][A-Za-z0-9_]*");
    static const std::regex helpFlag(R"(,\s*true\s*$)");
    std::size_t looked = 0;
    std::vector<std::string> missing;
    for (const auto& [path, text] : sources) {
        if (path == "foundation/strings/LocalizedString.cpp" || path == "foundation/strings/LocalizedString.h") continue;
        bool throughTable = false;
        for (const auto& arguments : callArguments(text, "localizedString")) {
            const auto keys = literals(arguments);
            const bool help = std::regex_search(arguments, helpFlag);
            throughTable = throughTable || keys.empty();
            for (const auto& key : keys) {
                ++looked;
                if (!(help ? helpTexts : texts).count(key)) missing.push_back(path + ": " + key);
            }
        }
        if (!throughTable) continue;
        for (const auto& key : literals(text)) {
            if (!std::regex_match(key, keyShape) || settingNames.count(key) || kNotKeys.count(key)) continue;
            ++looked;
            if (!texts.count(key) && !helpTexts.count(key)) missing.push_back(path + " (table or helper): " + key);
        }
    }
    EXPECT_GT(looked, 300u);  // the walk found the program's lookups
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    std::string list;
    for (const auto& line : missing) list += "\n  " + line;
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys without an English text:" << list;
}

// Two files of one table giving one key different texts: which one shows would depend on
// the order the files are read in.
TEST(LocalizationKeys, NoKeyHasTwoDifferentEnglishTexts)
{
    const std::string folder = Testing::sourceDir() + "/resources/strings/en";
    std::map<std::string, std::pair<std::string, std::string>> seen;  // key: file, text
    std::vector<std::string> clashes;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        const std::string text = Testing::readFile(entry.path().string());
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError() || !document.IsObject()) continue;
        for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
            if (!member->value.IsString()) continue;
            const std::string key = member->name.GetString(), value = member->value.GetString();
            const auto [at, fresh] = seen.emplace(key, std::make_pair(entry.path().filename().string(), value));
            if (!fresh && at->second.second != value)
                clashes.push_back(key + " in " + at->second.first + " and " + entry.path().filename().string());
        }
    }
    std::sort(clashes.begin(), clashes.end());
    std::string list;
    for (const auto& line : clashes) list += "\n  " + line;
    EXPECT_TRUE(clashes.empty()) << list;
}

}  // namespace TestFile_foundation_strings_LocalizationKeysTest
