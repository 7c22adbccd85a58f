// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/system/SystemInfo.h"

#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/icu/IcuStandardCompare.h"
#include "platform/openssl/Sha256.h"
#include "platform/process/BuildPaths.h"
#include "platform/process/Spawn.h"
#include "foundation/util/Files.h"
#include "platform/xdg/XdgFolders.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace Corvelane::Util {

namespace {

std::mutex g_supportFolderMutex;
std::string g_supportFolder;

// Mixed into the machine id, so our identifier cannot be matched with other programs'.
constexpr std::string_view kMachineIdSalt = "Corvelane Forge platform identifier 1\n";
// The system files are small; anything larger is not what we look for.
constexpr std::size_t kMaxSystemFileBytes = 64 * 1024;
constexpr std::size_t kMaxBrowserUrlBytes = 8192;

std::string readSystemFile(const char* path)
{
    return readSmallFile(path, kMaxSystemFileBytes).value_or(std::string());
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// One value of an os-release file: quoted in double quotes (with backslash escapes) or
// single quotes, or bare.
std::string unquote(std::string_view value)
{
    value = trimmed(value);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return std::string(value.substr(1, value.size() - 2));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    std::string out;
    value = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

}  // namespace

std::string applicationSupportFolder()
{
    // Under a lock: the first call can come from several threads at once.
    std::lock_guard lock(g_supportFolderMutex);
    if (!g_supportFolder.empty()) return g_supportFolder;
    const std::string base = Platform::xdgDataHome();
    if (base.empty()) return {};
    g_supportFolder = base + "/Corvelane";
    // The folder keeps the log, the library and the paired devices: a new one is the
    // owner's alone. One made earlier keeps the rights its owner gave it.
    std::filesystem::create_directories(base);
    if (std::filesystem::create_directory(g_supportFolder))
        std::filesystem::permissions(g_supportFolder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    return g_supportFolder;
}

void resetApplicationSupportFolderForTesting()
{
    std::lock_guard lock(g_supportFolderMutex);
    g_supportFolder.clear();
}

std::string resourcesFolder()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exeDir = Platform::executableFolder();
    const fs::path installed = exeDir.parent_path() / "share" / "corvelane";
    if (!exeDir.empty() && fs::is_directory(installed, ec)) return installed.string();
    return Platform::BuildPaths::resourcesBuildDir();
}

std::string currentLocaleId()
{
    // The first of these that is set wins, as in setlocale().
    std::string value;
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        if (const char* v = std::getenv(name); v && *v) {
            value = v;
            break;
        }
    }
    value = value.substr(0, value.find_first_of(".@"));
    // ICU would read C and POSIX as en_US_POSIX, which orders "B" before "a".
    if (value.empty() || value == "C" || value == "POSIX") return "en_US";
    for (char c : value) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return "en_US";
    }
    return value;
}

void returnFreedMemory()
{
    ::malloc_trim(0);
}

std::uint64_t physicalMemorySize()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return (static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)) >> 20;
}

std::string platformUuidFromMachineId(std::string_view machineId)
{
    machineId = trimmed(machineId);
    if (machineId.empty()) return {};
    auto digest = Platform::sha256(std::string(kMachineIdSalt) + std::string(machineId));
    // Marked as a vendor-defined UUID (version 8, RFC variant).
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x80);
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uuid;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) uuid += '-';
        uuid += kHex[digest[i] >> 4];
        uuid += kHex[digest[i] & 0x0F];
    }
    return uuid;
}

std::string platformUuid()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const std::string id = readSystemFile(path);
        if (!trimmed(id).empty()) return platformUuidFromMachineId(id);
    }
    return {};
}

std::string versionNumberFromText(std::string_view text)
{
    const std::size_t a = text.find('.');
    const std::size_t b = a == std::string_view::npos ? a : text.find('.', a + 1);
    if (a == std::string_view::npos || b == std::string_view::npos || a < 2) return std::string(text);
    const std::size_t c = text.find(' ', b);
    if (c == std::string_view::npos || c - b > 4) return std::string(text.substr(a - 2, b - (a - 2)));
    return std::string(text.substr(a - 2, c - (a - 2)));
}

std::string osVersionTextFromOsRelease(std::string_view osReleaseText)
{
    std::string version;
    std::istringstream lines{std::string(osReleaseText)};
    for (std::string line; std::getline(lines, line);) {
        const std::string_view view = trimmed(line);
        if (view.substr(0, 11) == "VERSION_ID=") version = unquote(view.substr(11));
    }
    return "Linux " + (version.empty() ? std::string() : versionNumberFromText(version));
}

std::string osVersionText()
{
    // Pages that show it are built at every request; the file is read at the first.
    static const std::string version = [] {
        std::string text = readSystemFile("/etc/os-release");
        if (text.empty()) text = readSystemFile("/usr/lib/os-release");
        return osVersionTextFromOsRelease(text);
    }();
    return version;
}

bool isBrowserUrl(std::string_view address)
{
    if (address.empty() || address.size() > kMaxBrowserUrlBytes) return false;
    std::size_t schemeLength = 0;
    for (std::string_view scheme : {"http://", "https://"}) {
        if (address.size() < scheme.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            char c = address[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = same && c == scheme[i];
        }
        if (same) schemeLength = scheme.size();
    }
    if (schemeLength == 0) return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F || c == '\\') return false;
    // A host must follow the scheme.
    const std::string_view rest = address.substr(schemeLength);
    const std::size_t hostEnd = rest.find_first_of("/?#");
    return hostEnd != 0 && !rest.empty();
}

void openUrlInBrowser(const std::string& address)
{
    if (!isBrowserUrl(address)) return;
    // An argument vector: the address is never read by a shell.
    const pid_t pid = Platform::spawnProgram({"xdg-open", address});
    if (pid < 0) {
        logMessage("Could not start xdg-open", LogError);
        return;
    }
    Dispatch::runAsync([pid] { Platform::waitForProgram(pid); }, Dispatch::Priority::Low);
}

int localizedStandardCompare(const std::string& a, const std::string& b)
{
    return Platform::icuStandardCompare(currentLocaleId(), a, b);
}

std::string localizedStandardSortKey(const std::string& text)
{
    return Platform::icuStandardSortKey(currentLocaleId(), text);
}

}  // namespace Corvelane::Util
