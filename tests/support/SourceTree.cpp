#include "tests/support/SourceTree.h"

#include "BuildPaths.h"

namespace Corvelane::Testing {

std::string sourceDir()
{
    return CORVELANE_SOURCE_DIR;
}

std::string buildDir()
{
    return CORVELANE_BINARY_DIR;
}

std::string programPath()
{
    return CORVELANE_PROGRAM;
}

std::string scriptedRendererPath()
{
    return CORVELANE_BINARY_DIR "/tests/cvl_scripted_upnp_renderer";
}

std::string oneFormatPcmPluginPath()
{
    return CORVELANE_BINARY_DIR "/tests/libasound_module_pcm_cvl_one_format.so";
}

std::string controlsHarnessPath()
{
    return CORVELANE_BINARY_DIR "/tests/cvl_controls_harness";
}

std::string windowShotPath()
{
    return CORVELANE_BINARY_DIR "/tests/cvl_window_shot";
}

std::string colourWindowsPath()
{
    return CORVELANE_BINARY_DIR "/tests/cvl_colour_windows";
}

std::string xServerRun()
{
    return "'" + sourceDir() + "/tests/support/x-server-run.sh'";
}

}  // namespace Corvelane::Testing
