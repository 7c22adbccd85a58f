// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SourceTree.h"

#include "platform/process/BuildPaths.h"

namespace Corvelane::Testing {

// Gives tests the paths of the source tree, the build tree, the program and the helpers built
// under "tests", all derived from Platform::BuildPaths. The functions only join strings and do not
// look whether a file exists.
std::string sourceDir()
{
    return Platform::BuildPaths::sourceDir();
}

std::string buildDir()
{
    return Platform::BuildPaths::binaryDir();
}

std::string programPath()
{
    return Platform::BuildPaths::program();
}

std::string scriptedRendererPath()
{
    return buildDir() + "/tests/cvl_scripted_upnp_renderer";
}

std::string oneFormatPcmPluginPath()
{
    return buildDir() + "/tests/libasound_module_pcm_cvl_one_format.so";
}

std::string powerCutLibraryPath()
{
    return buildDir() + "/tests/libcvl_power_cut.so";
}

std::string controlsHarnessPath()
{
    return buildDir() + "/tests/cvl_controls_harness";
}

std::string windowShotPath()
{
    return buildDir() + "/tests/cvl_window_shot";
}

std::string colourWindowsPath()
{
    return buildDir() + "/tests/cvl_colour_windows";
}

// Comes in single quotes, ready for a shell command line, while the other functions return bare
// paths.
std::string xServerRun()
{
    return "'" + sourceDir() + "/tests/support/x-server-run.sh'";
}

}  // namespace Corvelane::Testing
