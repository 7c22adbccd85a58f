#include "foundation/system/SystemInfo.h"

#include "platform/xdg/XdgFolders.h"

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

}  // namespace Corvelane::Util
