#include "foundation/system/SystemInfo.h"

#include "platform/xdg/XdgFolders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace Corvelane::Util {

namespace {

std::mutex g_supportFolderMutex;
std::string g_supportFolder;

}  // namespace

std::string applicationSupportFolder()
{
    // Under a lock: the first call can come from several threads at once.
    std::lock_guard lock(g_supportFolderMutex);
    if (!g_supportFolder.empty()) return g_supportFolder;
    const std::string base = Platform::xdgDataHome();
    if (base.empty()) return {};
    g_supportFolder = base + "/Corvelane";
    std::filesystem::create_directories(g_supportFolder);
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
    if (fs::is_directory(CORVELANE_RESOURCES_INSTALL_DIR, ec)) return CORVELANE_RESOURCES_INSTALL_DIR;
    return CORVELANE_RESOURCES_BUILD_DIR;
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

std::uint64_t physicalMemorySize()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return (static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)) >> 20;
}

}  // namespace Corvelane::Util
