// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/strings/LocalizedString.h"

#include "foundation/log/Log.h"
#include "foundation/strings/EmbeddedStrings.h"
#include "foundation/strings/Languages.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Files.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace Corvelane::Util {

namespace {

namespace fs = std::filesystem;

// Looked up by the caller's text as it is: a key given as a literal makes no string of its own.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
using Table = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

struct Tables {
    Table main;
    Table help;
};

// A table file is a few hundred kilobytes at most; a larger one is not read.
constexpr std::size_t kMaxTableBytes = 8 * 1024 * 1024;

// The tables are read once and then only looked up, from any thread: a lookup reads the
// published pointer without taking a lock. The mutex only orders the first read (and a
// test's reload). Tables once published are never freed, so a lookup that raced a reload
// still reads valid texts.
std::mutex g_mutex;
std::atomic<const Tables*> g_tables{nullptr};
std::vector<std::unique_ptr<const Tables>>& retainedStringTables()
{
    static auto* tables = new std::vector<std::unique_ptr<const Tables>>();
    return *tables;
}

// Every file of a folder, in name order; a key already read keeps its first text.
void readFolder(const fs::path& folder, Table& table)
{
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json" && it->is_regular_file(ec)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto json = readSmallFile(file.string(), kMaxTableBytes);
        if (!json) {
            logMessage("String table unreadable or too large: " + file.string(), LogError);
            continue;
        }
        rapidjson::Document doc;
        Platform::parseJsonText(doc, *json);
        if (doc.HasParseError() || !doc.IsObject()) {
            logMessage("String table is not a JSON object: " + file.string(), LogError);
            continue;
        }
        for (const auto& member : doc.GetObject()) {
            if (!member.value.IsString()) continue;
            table.emplace(std::string(member.name.GetString(), member.name.GetStringLength()),
                          std::string(member.value.GetString(), member.value.GetStringLength()));
        }
    }
}

std::unique_ptr<const Tables> loadTables()
{
    auto tables = std::make_unique<Tables>();
    const fs::path root = fs::path(resourcesFolder()) / "strings";
    const std::string language = stringTableLanguage();
    // The chosen language first, English behind it for texts not translated yet.
    for (const std::string& folder : {language, std::string("en")}) {
        readFolder(root / folder, tables->main);
        readFolder(root / folder / "help", tables->help);
        if (folder == "en") break;
    }
    // Behind them the English texts compiled in: a key still gets its text where the tables
    // cannot be read (a program run by another user from a checkout only its owner can read).
    for (const auto& s : embeddedEnglishStrings(false)) tables->main.emplace(s.key, s.text);
    for (const auto& s : embeddedEnglishStrings(true)) tables->help.emplace(s.key, s.text);
    return tables;
}

const Tables& currentTables()
{
    if (const Tables* tables = g_tables.load(std::memory_order_acquire)) return *tables;
    std::lock_guard lock(g_mutex);
    if (const Tables* tables = g_tables.load(std::memory_order_relaxed)) return *tables;
    auto& retained = retainedStringTables();
    retained.push_back(loadTables());
    g_tables.store(retained.back().get(), std::memory_order_release);
    return *retained.back();
}

bool isFlag(char c)
{
    return c == '-' || c == '+' || c == '#' || c == '0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isConversion(char c)
{
    return std::string_view("@sSdiuoxXfFeEgGaAcCp").find(c) != std::string_view::npos;
}

// The length of the placeholder starting at format[at] ("%"), or 0 when none starts there;
// `position` receives an explicit "N$" index (1-based) or 0.
std::size_t placeholderLength(const std::string& format, std::size_t at, std::size_t& position)
{
    std::size_t i = at + 1;
    position = 0;
    std::size_t digitsEnd = i;
    while (digitsEnd < format.size() && isDigit(format[digitsEnd])) ++digitsEnd;
    if (digitsEnd > i && digitsEnd < format.size() && format[digitsEnd] == '$' && digitsEnd - i < 4) {
        position = static_cast<std::size_t>(std::atoi(format.substr(i, digitsEnd - i).c_str()));
        i = digitsEnd + 1;
    }
    while (i < format.size() && isFlag(format[i])) ++i;
    while (i < format.size() && isDigit(format[i])) ++i;
    if (i < format.size() && format[i] == '.') {
        ++i;
        while (i < format.size() && isDigit(format[i])) ++i;
    }
    while (i < format.size() && std::string_view("hlqLzjt").find(format[i]) != std::string_view::npos) ++i;
    if (i < format.size() && isConversion(format[i])) return i + 1 - at;
    return 0;
}

}  // namespace

std::string localizedString(std::string_view key, bool helpTable)
{
    const Tables& tables = currentTables();
    const Table& table = helpTable ? tables.help : tables.main;
    const auto it = table.find(key);
    return it == table.end() ? std::string(key) : it->second;
}

std::string fillPlaceholders(const std::string& format, const std::vector<std::string>& values)
{
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            // The text up to the next placeholder in one piece.
            const std::size_t percent = std::min(format.find('%', i), format.size());
            out.append(format, i, percent - i);
            i = percent - 1;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t position = 0;
        const std::size_t length = placeholderLength(format, i, position);
        if (length == 0) {
            out += '%';
            continue;
        }
        const std::size_t index = position > 0 ? position - 1 : next++;
        if (index < values.size()) out += values[index];
        i += length - 1;
    }
    return out;
}

std::string stringTableLanguage()
{
    std::string language = preferredUiLanguage();
    if (language.empty()) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* v = std::getenv(name); v && *v) {
                language = v;
                break;
            }
        }
        language = language.substr(0, language.find_first_of("_.@"));
        if (language == "zh") language = "zh-Hans";
    }
    // Only a plain language code names a folder.
    const bool plain = !language.empty() && language.size() <= 16 &&
                       std::all_of(language.begin(), language.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
                       });
    if (!plain || language == "C" || language == "POSIX") return "en";
    return language;
}

void reloadLocalizedStringsForTesting()
{
    // The old tables stay readable for a lookup still holding them.
    std::lock_guard lock(g_mutex);
    g_tables.store(nullptr, std::memory_order_release);
}

}  // namespace Corvelane::Util
